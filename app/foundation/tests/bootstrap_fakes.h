/*
 * Replaces the window, the bootstrap host, the error reporter and the frame clock with recorders
 * that tests can inspect and make fail. The bootstrap under test drives them through their
 * interfaces, while a test reads the public fields afterwards or sets failInit and rootFailure
 * beforehand. Two fakes hand control back to the test: the host keeps the retry callback, and the
 * frame clock holds its callbacks until frame() is called.
 */
#pragma once
// Stand-ins for what surrounds the bootstrap: the window, the reporter and frames.
#include "app/foundation/app_log_files.h"
#include "app/foundation/bootstrap.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/ui_host.h"
#include "app/foundation/window_manager.h"
#include "store_test_helpers.h"

#include <QFile>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

namespace vosk::test {

// Writes most calls as short text, so one list comparison covers both order and arguments. show,
// focus and setCloseListener leave no entry; show only changes `visible`.
class FakeWindowManager final : public WindowManager {
 public:
  QStringList calls;
  bool preventClose = false;
  bool visible = false;
  std::function<void()> closeListener;
  bool failInit = false;

  void ensureInitialized() override {
    // Throws before anything is recorded, so a failed start leaves `calls` empty.
    if (failInit) throw std::runtime_error("no window");
    calls << "init";
  }
  void setMinimumSize(const QSizeF& s) override { calls << QStringLiteral("min %1x%2").arg(s.width()).arg(s.height()); }
  void setSize(const QSizeF& s, bool animate) override {
    calls << QStringLiteral("size %1x%2%3").arg(s.width()).arg(s.height()).arg(animate ? " animated" : "");
  }
  void center() override { calls << "center"; }
  void setTitleBarHidden(bool hidden, bool buttons) override {
    // The flags are formatted as numbers: hidden without buttons reads "titlebar hidden=1
    // buttons=0".
    calls << QStringLiteral("titlebar hidden=%1 buttons=%2").arg(hidden).arg(buttons);
  }
  void setPreventClose(bool prevent) override {
    preventClose = prevent;
    calls << QStringLiteral("preventClose %1").arg(prevent);
  }
  bool isPreventClose() const override { return preventClose; }
  void setCloseListener(std::function<void()> l) override { closeListener = std::move(l); }
  void show() override { visible = true; }
  void hide() override {
    visible = false;
    calls << "hide";
  }
  void focus() override {}
  bool isVisible() const override { return visible; }
};

class FakeBootstrapHost final : public BootstrapHost {
 public:
  FakeWindowManager window;
  int deferred = 0;
  int allowed = 0;
  int rootRuns = 0;
  std::function<void()> rootFailure;  // throws to make the root fail
  // Takes over the stores given to the root, so they stay open for the test after the bootstrap
  // has returned.
  BootStores stores;
  std::exception_ptr failureShown;
  std::function<QCoro::Task<void>()> retry;
  int failureApps = 0;

  WindowManager& windowManager() override { return window; }
  void deferFirstFrame() override { ++deferred; }
  void allowFirstFrame() override { ++allowed; }
  QCoro::Task<void> runAppRoot(BootStores s) override {
    // Runs before the counter is raised, so rootRuns counts successful starts only and a failed
    // start leaves `stores` untouched.
    if (rootFailure) rootFailure();
    ++rootRuns;
    stores = std::move(s);
    co_return;
  }
  void runFailureApp(std::exception_ptr error, std::function<QCoro::Task<void>()> r) override {
    ++failureApps;
    failureShown = error;
    // Kept so that a test can press retry itself by calling host.retry().
    retry = std::move(r);
  }
};

class FakeReporter final : public ErrorReporter {
 public:
  bool enabled = false;
  int inits = 0;
  ErrorReporterOptions options;
  std::vector<ReportEvent> sent;

  bool isEnabled() const override { return enabled; }
  // The options are stored before the runner is awaited, so events sent during startup already
  // pass through beforeSend. An exception from the runner travels on to whoever awaits init.
  QCoro::Task<void> init(ErrorReporterOptions o, std::function<QCoro::Task<void>()> runner) override {
    ++inits;
    options = std::move(o);
    enabled = true;
    co_await runner();
  }
  void captureException(std::exception_ptr error, const QMap<QString, QString>& tags) override {
    ReportEvent e;
    e.exception = error;
    e.tags = tags;
    deliver(std::move(e));
  }
  void captureMessage(const QString& message, const QString& level, const QMap<QString, QString>& tags) override {
    ReportEvent e;
    e.message = message;
    e.level = level;
    e.tags = tags;
    deliver(std::move(e));
  }

 private:
  // Applies beforeSend as the filter it is: an empty result drops the event, otherwise the
  // returned event is kept, with any changes made to it. `sent` therefore holds what would leave
  // the app.
  void deliver(ReportEvent e) {
    if (options.beforeSend) {
      auto kept = options.beforeSend(std::move(e));
      if (kept) sent.push_back(std::move(*kept));
    } else {
      sent.push_back(std::move(e));
    }
  }
};

class ManualFrameClock final : public FrameClock {
 public:
  std::vector<std::function<void()>> pending;
  void afterCurrentFrame(std::function<void()> fn) override { pending.push_back(std::move(fn)); }
  void afterNextFrame(std::function<void()> fn) override { pending.push_back(std::move(fn)); }
  void frame() {
    // The list is taken out before it is run. A callback may register another one, which then
    // waits for the next frame() and cannot invalidate this loop.
    auto run = std::move(pending);
    pending.clear();
    for (auto& fn : run) fn();
  }
};

// The application log lines of the daily log without their time stamps.
inline QStringList logLines() { return dailyLogLines(); }

}  // namespace vosk::test
