#pragma once
// The notification-area icon behind a small interface: the desktop controller builds the menu as
// a list of items and hands it over whole; the platform's form turns it into a native menu. Tests
// read the same model.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vosk {

struct TrayMenuItem {
  QString id;  // delivered on click; empty for separators and lines that do nothing
  QString label;
  bool disabled = false;
  bool separator = false;
  std::optional<QList<TrayMenuItem>> children;  // a submenu
  QString icon;                                 // asset path ("assets/icons/flags/de.png") or empty

  static TrayMenuItem line(QString id, QString label, bool disabled = false) {
    TrayMenuItem item;
    item.id = std::move(id);
    item.label = std::move(label);
    item.disabled = disabled;
    return item;
  }
  static const TrayMenuItem& separatorItem() {
    static const TrayMenuItem item = [] {
      TrayMenuItem s;
      s.separator = true;
      return s;
    }();
    return item;
  }
};

enum class TrayIconState { idle, partial, active };

class TrayService {
 public:
  virtual ~TrayService() = default;

  // Creates the icon once (a second call does nothing); throws when the platform has no tray.
  virtual void install() = 0;
  // The icon's picture for the state, and the icon shown.
  virtual void setIconAsset(TrayIconState state) = 0;
  // A new native menu from the list; the one attached before is destroyed.
  virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
  virtual void setTooltip(const QString& text) = 0;
  // Detaches and destroys the menu, hides and destroys the icon.
  virtual void dispose() = 0;

  static QString assetOf(TrayIconState state);

  std::function<void()> onClick;
  std::function<void(const QString& id)> onMenuItem;
};

}  // namespace vosk
