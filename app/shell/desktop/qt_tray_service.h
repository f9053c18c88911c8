#pragma once
#include "app/shell/desktop/tray_service.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace vosk {

// The tray through Qt Widgets (QSystemTrayIcon and QMenu); needs a QApplication. Images come from
// the application's resources (":/" + the asset path) and are loaded once per path.
class QtTrayService final : public TrayService {
 public:
  QtTrayService();
  ~QtTrayService() override;

  void install() override;
  void setIconAsset(TrayIconState state) override;
  void setMenu(const QList<TrayMenuItem>& items) override;
  void setTooltip(const QString& text) override;
  void dispose() override;

  // The menu now attached (built even without an icon, so that it can be looked at).
  QMenu* menu() const { return menu_.get(); }
  std::optional<QIcon> iconImage(const QString& asset);

 private:
  void fill(QMenu* menu, const QList<TrayMenuItem>& items);

  std::unique_ptr<QSystemTrayIcon> trayIcon_;
  std::unique_ptr<QMenu> menu_;
  QHash<QString, std::optional<QIcon>> imageCache_;
};

}  // namespace vosk
