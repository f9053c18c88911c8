/*
 * Replaces the window, the tray and the command runner with in-memory versions, so that shell code
 * can be tested without a desktop. The shell calls them through their base classes, and a test
 * then reads the counters and lists they leave behind. In the other direction the test plays the
 * user or the system: it presses close, raises an event or clicks a menu item, and the fake passes
 * that on to the callback the shell has registered. Switches on the tray and the scheduler make
 * their calls fail.
 */
#pragma once
// Stand-ins for what the desktop shell drives: the window (recording, raising its own events),
// the tray (recording every picture, tooltip and menu), and the task scheduler's command line
// (answering each call from a script).
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/foundation/window_manager.h"
#include "app/shell/desktop/tray_service.h"
#include "app/vpn/command_runner.h"

namespace vosk::test {

// Sizing, centring and title bar calls leave no trace here. A repeated show() or hide() is counted
// even when it changes nothing.
class RecordingWindow final : public WindowManager {
 public:
  void ensureInitialized() override {}
  void setMinimumSize(const QSizeF&) override {}
  void setSize(const QSizeF&, bool) override {}
  void center() override {}
  void setTitleBarHidden(bool, bool) override {}
  void setPreventClose(bool prevent) override { preventClose = prevent; }
  bool isPreventClose() const override { return preventClose; }
  void setCloseListener(std::function<void()> listener) override { closeListener = std::move(listener); }
  void show() override { visible = true, ++shows; }
  void hide() override { visible = false, ++hides; }
  void focus() override { ++focuses; }
  bool isVisible() const override { return visible; }
  void setEventListener(std::function<void(Event)> listener) override { events = std::move(listener); }
  void minimize() override { ++minimizes; }
  void maximize() override { maximized = true; }
  void restoreFromMaximized() override { maximized = false; }
  bool isMaximized() const override { return maximized; }
  bool isFullScreen() const override { return fullScreen; }
  void startDragging() override { ++drags; }
  // Counts the call and tells onDestroy; the close listener is not called and visible keeps its
  // value.
  void destroy() override {
    ++destroys;
    if (onDestroy) onDestroy();
  }

  // The user's close button, as the window reports it.
  void pressClose() {
    // The press is reported and nothing more: the window stays visible and preventClose is not
    // consulted, so what follows is up to the listener.
    if (closeListener) closeListener();
  }
  void raise(Event event) {
    if (events) events(event);
  }

  bool preventClose = true;
  // The window starts out visible, so a test that expects it to be shown has to look at shows.
  bool visible = true;
  bool maximized = false;
  bool fullScreen = false;
  int shows = 0, hides = 0, focuses = 0, minimizes = 0, drags = 0, destroys = 0;
  std::function<void()> closeListener;
  std::function<void(Event)> events;
  std::function<void()> onDestroy;  // the host's end of the window
};

class RecordingTray final : public TrayService {
 public:
  void install() override {
    // Counted before the throw, so a failed attempt shows up too.
    ++installs;
    if (noTray) throw std::runtime_error("no system tray on this display");
  }
  void setIconAsset(TrayIconState state) override { icons.push_back(state); }
  void setMenu(const QList<TrayMenuItem>& items) override { menus.push_back(items); }
  void setTooltip(const QString& text) override { tooltips << text; }
  void dispose() override { ++disposals; }

  // Needs at least one setMenu() before it, as back() on an empty vector is undefined. item()
  // checks for that, ids() does not.
  const QList<TrayMenuItem>& menu() const { return menus.back(); }
  // The ids of the menu's top level ("-" for separators).
  QStringList ids() const {
    QStringList out;
    for (const TrayMenuItem& item : menu()) out << (item.separator ? QStringLiteral("-") : item.id);
    return out;
  }
  const TrayMenuItem* item(const QString& id) const {
    // A std::function, because the search calls itself for submenus. It goes depth first: an
    // item's children are searched before its next sibling, and the first match wins.
    std::function<const TrayMenuItem*(const QList<TrayMenuItem>&)> find = [&](const QList<TrayMenuItem>& items) -> const TrayMenuItem* {
      for (const TrayMenuItem& i : items) {
        if (i.id == id) return &i;
        if (i.children)
          if (const TrayMenuItem* found = find(*i.children)) return found;
      }
      return nullptr;
    };
    return menus.empty() ? nullptr : find(menu());
  }
  void click(const QString& id) {
    // The id is passed on without being looked up in the menu, so it need not be in it.
    if (onMenuItem) onMenuItem(id);
  }

  bool noTray = false;
  int installs = 0, disposals = 0;
  std::vector<TrayIconState> icons;
  std::vector<QList<TrayMenuItem>> menus;
  QStringList tooltips;
};

class ScriptedScheduler final : public CommandRunner {
 public:
  QCoro::Task<Result> run(QString program, QStringList arguments) override {
    calls.push_back(Call{program, arguments});
    // The call is already recorded at this point. Since run() is a coroutine, the exception is
    // kept in its task and reaches the caller when that is awaited.
    if (throws) throw CommandFailedException(QStringLiteral("cannot start ") + program);
    Result result = answer ? answer(arguments) : Result{};
    co_return result;
  }
  // The verbs of the calls so far ("/Query", "/Query /XML", "/Create", "/Delete").
  QStringList verbs() const {
    QStringList out;
    // The /XML test comes first because both kinds of query start with /Query. A call without
    // arguments gives an empty string.
    for (const Call& c : calls) out << (c.arguments.contains(QStringLiteral("/XML")) ? QStringLiteral("/Query /XML") : c.arguments.value(0));
    return out;
  }
  std::vector<Call> calls;
  std::function<Result(const QStringList&)> answer;
  bool throws = false;
};

}  // namespace vosk::test
