#pragma once
#include <QCoro/QCoroFwd>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

namespace vosk {

enum class AppToastType { success, info, warning, error };

struct ConfirmOptions {
  QString title;
  QString body;
  QString confirmLabel;  // empty: the text of "common.ok"
  QString cancelLabel;   // empty: the text of "common.cancel"
  bool destructive = false;
  // No cancel link: only the confirm button answers (with an action, not even the barrier).
  bool hideCancel = false;
  // With an action the dialog cannot be dismissed by tapping outside; a failing action shows
  // an error toast and keeps the dialog open.
  std::function<QCoro::Task<void>()> action;
  // Optional custom content (a QML component by URL) shown in place of the body.
  QString contentUrl;
  QVariantMap contentProperties;
  // The content draws the whole card (its own title and buttons): the shared dialog shows
  // nothing of its own around it and hands the content its controller as `dialogController`.
  bool bare = false;
};

// Thrown by a confirm action that refuses what the dialog's own content holds (an editor's
// value): the dialog stays open without an error toast, its content telling what is wrong.
class ConfirmRefused : public std::runtime_error {
 public:
  ConfirmRefused() : std::runtime_error("refused by the dialog's action") {}
};

struct SheetOptions {
  QString title;
  bool scrollable = true;  // the content scrolls inside the sheet's frame
  // False: no drag handle and no close icon, and neither the barrier, a drag, Escape nor the back
  // action closes it; only the content does (sheet.close).
  bool dismissible = true;
  QString icon = {};  // an icon (a glyph of the icon font) before the title, or none
  QString tag = {};   // a short emphasised label after the title, or none
  // Shown as a centred modal card instead of a bottom sheet: no frame title, the content lays
  // out (and scrolls) itself within maxWidth and 78 % of the window's height.
  bool dialog = false;
  int maxWidth = 560;
  // A tap on the dimmed area closes it (as dismissed); Escape and the back key always do.
  bool barrierDismisses = true;
};

// The application's window onto its screens: navigation, dialogs, sheets and toasts. Services
// and controllers talk to screens only through this port, so that they run (and are tested)
// without a window. Every operation copes with "no navigator yet": dialogs answer their
// negative value at once, navigation and toasts are dropped.
class UiHost {
 public:
  virtual ~UiHost() = default;

  virtual bool hasNavigator() const = 0;
  virtual QString currentRoute() const = 0;
  virtual void replaceAll(const QString& route, const QVariantMap& args = {}) = 0;
  virtual void push(const QString& route, const QVariantMap& args = {}) = 0;
  virtual void pop() = 0;
  // A hint that the next navigation goes to `route` (without arguments): its page may be built
  // now, off the screen, so that showing it costs little. Any other navigation drops it.
  virtual void prepare(const QString& route) { (void)route; }

  virtual QCoro::Task<void> alert(const QString& message, const QString& title,
                                  const QString& confirmLabel = {}) = 0;
  virtual QCoro::Task<bool> confirm(ConfirmOptions options) = 0;
  // Shows a bottom sheet (a QML component by URL) and returns the value it closed with;
  // an invalid QVariant when dismissed or when there is no navigator.
  virtual QCoro::Task<QVariant> sheet(const QString& componentUrl, const QVariantMap& properties = {},
                                      SheetOptions options = {}) = 0;
  virtual void toast(AppToastType type, const QString& text) = 0;

  // The process-wide host; a no-navigator stand-in until the application root installs one.
  static UiHost& instance();
  static void setInstance(UiHost* host);  // nullptr restores the stand-in
};

// "After the current frame" and "after the next frame" callbacks, as the screens' frame loop
// delivers them. Tests drive frames by hand.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual void afterCurrentFrame(std::function<void()> fn) = 0;
  virtual void afterNextFrame(std::function<void()> fn) = 0;

  static FrameClock& instance();
  static void setInstance(FrameClock* clock);  // nullptr restores the default (next event-loop turn)
  static bool hasInstance();                   // one was set (the window's, or a test's)
};

}  // namespace vosk
