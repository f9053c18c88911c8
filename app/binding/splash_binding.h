#pragma once
#include "app/shell/frame/route_binding.h"

#include <functional>

namespace vosk {

class BootOrchestrator;
class BootSteps;

// The binding of "/splash" (and of an unknown route, which shows the same page): the boot's
// steps over the app-wide services and the orchestrator the page shows. Nothing of the boot
// runs before the first frame: once it has been presented the services are bound (when they
// are not yet) and the boot starts.
class SplashBinding final : public RouteBinding {
  Q_OBJECT
 public:
  struct Host {
    // Runs the function once the first frame has been presented.
    std::function<void(std::function<void()>)> afterFirstFrame;
    // Registers the app-wide services unless they are; false when that failed (the failure
    // has then been shown in place of the application).
    std::function<bool()> bindServices;
  };

  explicit SplashBinding(Host host, QObject* parent = nullptr);
  ~SplashBinding() override;

  QVariantMap pageProperties() const override;
  void pageCreated(QQuickItem* page) override;

  BootOrchestrator* orchestrator() const { return orchestrator_; }
  // Binds the services and starts the boot (what pageCreated schedules).
  void start();

 private:
  Host host_;
  BootSteps* steps_ = nullptr;
  BootOrchestrator* orchestrator_ = nullptr;
  bool started_ = false;
};

}  // namespace vosk
