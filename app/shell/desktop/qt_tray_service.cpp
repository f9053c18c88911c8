/*
 * Builds a widget menu from the tray model and hangs it on a system tray icon. The menu and the
 * icon have separate lives: a menu set before the icon exists is kept and attached on install,
 * while pictures and tooltips set that early are dropped. Clicks leave through the two callbacks
 * of the base class, which are looked up at the moment of the click.
 */
#include "app/shell/desktop/qt_tray_service.h"

#include "app/shell/components/country_flag.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <stdexcept>

namespace vosk {

QString TrayService::assetOf(TrayIconState state) {
  switch (state) {
    case TrayIconState::partial: return QStringLiteral("assets/icons/tray/tray_partial.ico");
    case TrayIconState::active: return QStringLiteral("assets/icons/tray/tray_active.ico");
    case TrayIconState::idle: break;
  }
  return QStringLiteral("assets/icons/tray/tray_idle.ico");
}

QtTrayService::QtTrayService() = default;

QtTrayService::~QtTrayService() { dispose(); }

void QtTrayService::install() {
  // The icon is created hidden; the first setIconAsset call after this shows it.
  if (trayIcon_) return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("the tray needs the widgets application");
  if (!QSystemTrayIcon::isSystemTrayAvailable()) throw std::runtime_error("no system tray on this display");
  trayIcon_ = std::make_unique<QSystemTrayIcon>();
  if (menu_) trayIcon_->setContextMenu(menu_.get());
  QObject::connect(trayIcon_.get(), &QSystemTrayIcon::activated, trayIcon_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // The context menu opens by itself on a right click.
                     if (reason == QSystemTrayIcon::Context) return;
                     if (onClick) onClick();
                   });
}

std::optional<QIcon> QtTrayService::iconImage(const QString& asset) {
  const auto cached = imageCache_.constFind(asset);
  // A failed load is cached as an empty optional too, so a missing asset is looked for only once.
  if (cached != imageCache_.constEnd()) return *cached;
  std::optional<QIcon> image;
  const QString path = QStringLiteral(":/") + asset;
  static const QString flags = QStringLiteral("assets/icons/flags/");
  // For "assets/icons/flags/de.png" the prefix is cut to leave "de.png", and the part before the
  // first dot, "de", is the code passed on.
  if (asset.startsWith(flags) && QFile::exists(path)) {
    // With its sharper renderings for screens of a higher density.
    image = CountryFlag::menuIcon(asset.mid(flags.size()).section(QLatin1Char('.'), 0, 0));
  } else if (QFile::exists(path)) {
    QIcon icon(path);
    // An icon made from an unreadable file is still not null; having no sizes is what gives it
    // away.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) image = icon;
  }
  imageCache_.insert(asset, image);
  return image;
}

void QtTrayService::setIconAsset(TrayIconState state) {
  if (!trayIcon_) return;
  if (auto image = iconImage(assetOf(state))) trayIcon_->setIcon(*image);
  // Shown even when the picture failed to load, in which case the previous one stays.
  trayIcon_->setVisible(true);
}

void QtTrayService::fill(QMenu* menu, const QList<TrayMenuItem>& items) {
  for (const TrayMenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    // Tests that a list is present, not that it has items: an empty list still gives a submenu.
    // The row's own id is not connected.
    if (item.children) {
      QMenu* sub = menu->addMenu(item.label);
      if (!item.icon.isEmpty())
        if (auto image = iconImage(item.icon)) sub->setIcon(*image);
      fill(sub, *item.children);
      continue;
    }
    QAction* action = menu->addAction(item.label);
    action->setEnabled(!item.disabled);
    if (!item.icon.isEmpty())
      if (auto image = iconImage(item.icon)) action->setIcon(*image);
    if (!item.id.isEmpty()) {
      // Copied because the lambda outlives the model list. The action is the connection's context,
      // so the connection ends with its menu.
      const QString id = item.id;
      QObject::connect(action, &QAction::triggered, action, [this, id] {
        if (onMenuItem) onMenuItem(id);
      });
    }
  }
}

void QtTrayService::setMenu(const QList<TrayMenuItem>& items) {
  auto menu = std::make_unique<QMenu>();
  fill(menu.get(), items);
  // The tray icon does not own its menu, so the pointer has to be switched before the old menu is
  // given up.
  if (trayIcon_) trayIcon_->setContextMenu(menu.get());
  // The old menu goes after the new one is attached; a click being delivered from it finishes first.
  if (menu_) menu_.release()->deleteLater();
  menu_ = std::move(menu);
}

void QtTrayService::setTooltip(const QString& text) {
  if (trayIcon_) trayIcon_->setToolTip(text);
}

void QtTrayService::dispose() {
  if (trayIcon_) {
    // Detached first so that the icon never points at a menu due for deletion. A second call finds
    // both pointers empty and does nothing.
    trayIcon_->setContextMenu(nullptr);
    trayIcon_->hide();
    trayIcon_.reset();
  }
  if (menu_) menu_.release()->deleteLater();
}

}  // namespace vosk
