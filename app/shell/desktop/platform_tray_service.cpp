#include "app/shell/desktop/platform_tray_service.h"

#include "app/shell/components/country_flag.h"

#include <QFile>
#include <QGuiApplication>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>
#include <stdexcept>

namespace vosk {

namespace {

PlatformTrayService::IconFactory& defaultFactoryRef() {
  static PlatformTrayService::IconFactory factory = &PlatformTrayService::platformIcon;
  return factory;
}

// Labels are shown as they stand: a "&" in a node's name is no mnemonic.
QString nativeLabel(const QString& label) {
  QString text = label;
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return text;
}

}  // namespace

QString TrayService::assetOf(TrayIconState state) {
  switch (state) {
    case TrayIconState::partial: return QStringLiteral("assets/icons/tray/tray_partial.ico");
    case TrayIconState::active: return QStringLiteral("assets/icons/tray/tray_active.ico");
    case TrayIconState::idle: break;
  }
  return QStringLiteral("assets/icons/tray/tray_idle.ico");
}

PlatformTrayService::Submenu::~Submenu() {
  if (menu) clear(*menu, entries);
}

PlatformTrayService::PlatformTrayService(IconFactory factory) : factory_(std::move(factory)) {}

PlatformTrayService::~PlatformTrayService() { dispose(); }

PlatformTrayService::IconFactory PlatformTrayService::setDefaultFactory(IconFactory factory) {
  IconFactory previous = std::move(defaultFactoryRef());
  defaultFactoryRef() = factory ? std::move(factory) : IconFactory(&PlatformTrayService::platformIcon);
  return previous;
}

QPlatformSystemTrayIcon* PlatformTrayService::platformIcon() {
  QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
  return theme ? theme->createPlatformSystemTrayIcon() : nullptr;
}

void PlatformTrayService::install() {
  if (icon_) return;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("the tray needs the GUI application");
  const IconFactory& make = factory_ ? factory_ : defaultFactoryRef();
  std::unique_ptr<QPlatformSystemTrayIcon> icon(make ? make() : nullptr);
  if (!icon || !icon->isSystemTrayAvailable()) throw std::runtime_error("no system tray on this display");
  icon_ = std::move(icon);
  QObject::connect(icon_.get(), &QPlatformSystemTrayIcon::activated, &context_,
                   [this](QPlatformSystemTrayIcon::ActivationReason reason) {
                     // The platform opens the menu by itself on a right click.
                     if (reason == QPlatformSystemTrayIcon::Context) return;
                     if (onClick) onClick();
                   });
  icon_->init();
  // Null where the platform has no native menus: the icon still shows and takes clicks.
  menu_.reset(icon_->createMenu());
  if (menu_) {
    QObject::connect(menu_.get(), &QPlatformMenu::aboutToShow, &context_, [this] { open_ = true; });
    QObject::connect(menu_.get(), &QPlatformMenu::aboutToHide, &context_, [this] {
      open_ = false;
      // After the loop that ran the menu, and so after the choice made in it.
      if (pending_) QMetaObject::invokeMethod(&context_, [this] { apply(); }, Qt::QueuedConnection);
    });
    icon_->updateMenu(menu_.get());
    apply();
  }
}

std::optional<QIcon> PlatformTrayService::iconImage(const QString& asset) {
  const auto cached = imageCache_.constFind(asset);
  if (cached != imageCache_.constEnd()) return *cached;
  std::optional<QIcon> image;
  const QString path = QStringLiteral(":/") + asset;
  static const QString flags = QStringLiteral("assets/icons/flags/");
  if (asset.startsWith(flags) && QFile::exists(path)) {
    // With its sharper renderings for screens of a higher density.
    image = CountryFlag::menuIcon(asset.mid(flags.size()).section(QLatin1Char('.'), 0, 0));
  } else if (QFile::exists(path)) {
    QIcon icon(path);
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) image = icon;
  }
  imageCache_.insert(asset, image);
  return image;
}

void PlatformTrayService::setIconAsset(TrayIconState state) {
  if (!icon_) return;
  if (auto image = iconImage(assetOf(state))) icon_->updateIcon(*image);
}

void PlatformTrayService::fill(QPlatformMenu& menu, std::vector<Entry>& entries, const QList<TrayMenuItem>& items) {
  for (const TrayMenuItem& model : items) {
    Entry entry;
    entry.item.reset(menu.createMenuItem());
    if (!entry.item) return;
    QPlatformMenuItem& item = *entry.item;
    item.setTag(quintptr(entries.size() + 1));
    item.setIsSeparator(model.separator);
    item.setVisible(true);
    if (!model.separator) {
      item.setText(nativeLabel(model.label));
      item.setEnabled(!model.disabled);
      if (model.children) {
        entry.submenu = std::make_unique<Submenu>();
        entry.submenu->menu.reset(menu.createSubMenu());
        if (entry.submenu->menu) {
          // Filled before it hangs from its item, as the platform builds its own menus.
          fill(*entry.submenu->menu, entry.submenu->entries, *model.children);
          item.setMenu(entry.submenu->menu.get());
        } else {
          entry.submenu.reset();
          item.setEnabled(false);
        }
      } else if (!model.id.isEmpty()) {
        // Queued: the choice is acted on from the event loop, after the platform's code that
        // reported it, since acting may rebuild this menu and free the item.
        QObject::connect(
            &item, &QPlatformMenuItem::activated, &context_,
            [this, id = model.id] {
              if (onMenuItem) onMenuItem(id);
            },
            Qt::QueuedConnection);
      }
    }
    menu.insertMenuItem(&item, nullptr);
    // The picture once the item is in its menu: Windows draws only a bitmap set on a placed item.
    if (!model.separator && !model.icon.isEmpty())
      if (auto image = iconImage(model.icon)) {
        item.setIcon(*image);
        menu.syncMenuItem(&item);
      }
    entries.push_back(std::move(entry));
  }
}

void PlatformTrayService::clear(QPlatformMenu& menu, std::vector<Entry>& entries) {
  // Each item leaves its menu before it goes; a submenu goes after the item it hung from.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->item) menu.removeMenuItem(it->item.get());
    it->item.reset();
    it->submenu.reset();
  }
  entries.clear();
}

void PlatformTrayService::apply() {
  if (!menu_ || !pending_ || (open_ && holdWhileOpen_)) return;
  const QList<TrayMenuItem> items = std::move(*pending_);
  pending_.reset();
  clear(*menu_, entries_);
  fill(*menu_, entries_, items);
}

void PlatformTrayService::setMenu(const QList<TrayMenuItem>& items) {
  pending_ = items;
  apply();
}

void PlatformTrayService::setTooltip(const QString& text) {
  if (icon_) icon_->updateToolTip(text);
}

void PlatformTrayService::dispose() {
  if (icon_) {
    icon_->cleanup();
    icon_.reset();
  }
  if (menu_) {
    clear(*menu_, entries_);
    menu_.reset();
  }
  pending_.reset();
  open_ = false;
}

}  // namespace vosk
