#pragma once
#include "app/shell/desktop/tray_service.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

class QPlatformMenu;
class QPlatformMenuItem;
class QPlatformSystemTrayIcon;

namespace vosk {

// The tray through the platform plugin's own notification-area icon and native menus, so the
// client needs no widgets: on Windows the shell's icon with a Win32 popup menu, elsewhere the
// StatusNotifier icon over D-Bus where a host is registered. Images come from the application's
// resources (":/" + the asset path) and are loaded once per path.
class PlatformTrayService final : public TrayService {
 public:
  // Makes the platform's icon (owned by the caller); null where the platform has no tray.
  using IconFactory = std::function<QPlatformSystemTrayIcon*()>;

  // Without a factory the icon comes from defaultFactory().
  explicit PlatformTrayService(IconFactory factory = {});
  ~PlatformTrayService() override;

  void install() override;
  void setIconAsset(TrayIconState state) override;
  void setMenu(const QList<TrayMenuItem>& items) override;
  void setTooltip(const QString& text) override;
  void dispose() override;

  std::optional<QIcon> iconImage(const QString& asset);

  // Whether a new menu waits while the old one is open and goes in when it closes. Windows
  // tracks an open popup in a modal loop of its own that still runs our timers, and its choice
  // arrives by item id after the loop ends: items replaced in between would be freed under the
  // open menu or lose the choice. The D-Bus menu takes updates while open, and hosts do not
  // always report its closing.
  void setHoldMenuWhileOpen(bool hold) { holdWhileOpen_ = hold; }

  // The factory every service made without one uses: the platform theme's icon. A test swaps in
  // a platform of its own and gets the previous factory back.
  static IconFactory setDefaultFactory(IconFactory factory);
  static QPlatformSystemTrayIcon* platformIcon();

 private:
  struct Entry;
  struct Submenu {
    std::unique_ptr<QPlatformMenu> menu;
    std::vector<Entry> entries;
    ~Submenu();
  };
  struct Entry {
    std::unique_ptr<QPlatformMenuItem> item;
    std::unique_ptr<Submenu> submenu;
  };

  void fill(QPlatformMenu& menu, std::vector<Entry>& entries, const QList<TrayMenuItem>& items);
  static void clear(QPlatformMenu& menu, std::vector<Entry>& entries);
  void apply();

  IconFactory factory_;
  std::unique_ptr<QPlatformSystemTrayIcon> icon_;
  std::unique_ptr<QPlatformMenu> menu_;  // the icon's one menu for its whole life, refilled
  std::vector<Entry> entries_;
  std::optional<QList<TrayMenuItem>> pending_;  // the latest model not yet in the native menu
  bool open_ = false;
#ifdef Q_OS_WIN
  bool holdWhileOpen_ = true;
#else
  bool holdWhileOpen_ = false;
#endif
  QObject context_;  // ends the platform's signals into this service with it
  QHash<QString, std::optional<QIcon>> imageCache_;
};

}  // namespace vosk
