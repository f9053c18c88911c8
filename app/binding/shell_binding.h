#pragma once
#include "app/shell/frame/route_binding.h"

namespace vosk {

class HomeController;

// The binding of "/shell": the home tab's controller for as long as the tab shell is on the
// route stack, started with the application's lifecycle. The page gets it as `homeController`.
class ShellBinding final : public RouteBinding {
  Q_OBJECT
 public:
  explicit ShellBinding(QObject* parent = nullptr);
  ~ShellBinding() override;

  QVariantMap pageProperties() const override;
  HomeController* home() const { return home_; }

 private:
  HomeController* home_ = nullptr;
};

}  // namespace vosk
