#pragma once
// A platform's notification-area icon and native menus as the platform plugin hands them to the
// tray: they keep what they are told, so a test reads the menu the user would see, and they
// report clicks and the menu's opening and closing as the platform does.
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformsystemtrayicon.h>

namespace vosk::test {

class FakePlatformMenu;

class FakePlatformMenuItem final : public QPlatformMenuItem {
 public:
  QString text;
  QIcon icon;  // the picture shown: as on Windows, only one set while the item is in a menu
  bool inMenu = false;
  bool enabled = true;
  bool visible = true;
  bool separator = false;
  FakePlatformMenu* submenu = nullptr;

  void setText(const QString& t) override { text = t; }
  void setIcon(const QIcon& i) override {
    if (inMenu) icon = i;
  }
  void setMenu(QPlatformMenu* menu) override;
  void setVisible(bool v) override { visible = v; }
  void setIsSeparator(bool s) override { separator = s; }
  void setFont(const QFont&) override {}
  void setRole(MenuRole) override {}
  void setCheckable(bool) override {}
  void setChecked(bool) override {}
#if QT_CONFIG(shortcut)
  void setShortcut(const QKeySequence&) override {}
#endif
  void setEnabled(bool e) override { enabled = e; }
  void setIconSize(int) override {}

  // The user picks the item: the platform reports only enabled, plain items.
  bool click() {
    if (!enabled || separator || submenu) return false;
    emit activated();
    return true;
  }
};

class FakePlatformMenu final : public QPlatformMenu {
 public:
  QList<FakePlatformMenuItem*> items;

  void insertMenuItem(QPlatformMenuItem* item, QPlatformMenuItem* before) override {
    auto* fake = static_cast<FakePlatformMenuItem*>(item);
    const qsizetype at = before ? items.indexOf(static_cast<FakePlatformMenuItem*>(before)) : -1;
    if (at < 0) items.append(fake);
    else items.insert(at, fake);
    fake->inMenu = true;
  }
  void removeMenuItem(QPlatformMenuItem* item) override {
    auto* fake = static_cast<FakePlatformMenuItem*>(item);
    items.removeOne(fake);
    fake->inMenu = false;
  }
  void syncMenuItem(QPlatformMenuItem*) override {}
  void syncSeparatorsCollapsible(bool) override {}
  void setText(const QString&) override {}
  void setIcon(const QIcon&) override {}
  void setEnabled(bool) override {}
  void setVisible(bool) override {}
  QPlatformMenuItem* menuItemAt(int position) const override { return items.value(position); }
  QPlatformMenuItem* menuItemForTag(quintptr tag) const override {
    for (FakePlatformMenuItem* item : items)
      if (item->tag() == tag) return item;
    return nullptr;
  }
  QPlatformMenuItem* createMenuItem() const override { return new FakePlatformMenuItem; }
  QPlatformMenu* createSubMenu() const override { return new FakePlatformMenu; }

  // The texts as shown ("-" for a separator).
  QStringList texts() const {
    QStringList out;
    for (const FakePlatformMenuItem* item : items) out << (item->separator ? QStringLiteral("-") : item->text);
    return out;
  }
  FakePlatformMenuItem* item(const QString& text) const {
    for (FakePlatformMenuItem* i : items)
      if (i->text == text) return i;
    return nullptr;
  }
  // The platform shows the menu and closes it again (Windows: around its modal loop).
  void open() { emit aboutToShow(); }
  void close() { emit aboutToHide(); }
};

inline void FakePlatformMenuItem::setMenu(QPlatformMenu* menu) { submenu = static_cast<FakePlatformMenu*>(menu); }

class FakePlatformTrayIcon final : public QPlatformSystemTrayIcon {
 public:
  bool available = true;
  int inits = 0;
  int cleanups = 0;
  QList<QIcon> icons;
  QString tooltip;
  QPointer<QPlatformMenu> menu;         // the one the icon shows
  mutable QPointer<FakePlatformMenu> created;  // the last one it made

  void init() override { ++inits; }
  void cleanup() override { ++cleanups; }
  void updateIcon(const QIcon& icon) override { icons << icon; }
  void updateToolTip(const QString& t) override { tooltip = t; }
  void updateMenu(QPlatformMenu* m) override { menu = m; }
  QRect geometry() const override { return {}; }
  void showMessage(const QString&, const QString&, const QIcon&, MessageIcon, int) override {}
  bool isSystemTrayAvailable() const override { return available; }
  bool supportsMessages() const override { return false; }
  QPlatformMenu* createMenu() const override {
    created = new FakePlatformMenu;
    return created.data();
  }

  FakePlatformMenu* shownMenu() const { return static_cast<FakePlatformMenu*>(menu.data()); }
};

}  // namespace vosk::test
