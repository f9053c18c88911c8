/*
 * Checks the guards that stop a tap, load, refresh or navigation from being repeated, with time
 * and frames moved by hand. A test starts an action through a guard, leaves it suspended on a
 * Gate, tries again, then finishes the gate and looks at what ran. Run counters show whether a
 * call was let through, and task probes show how its task ended. Frame-based guards reopen when
 * the test ends fake frames, and interval-based ones when it advances the fake clock.
 */
#include <gtest/gtest.h>

#include "app/shell/common/completion.h"
#include "app/shell/common/paged_list_controller.h"
#include "app/shell/components/refresh_icon_button_controller.h"
#include "app/shell/components/refresh_wrapper_controller.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/frame/app_navigator.h"
#include "app/shell/overlays/app_toast.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Each fake is declared before the scope that installs it, so the scopes are destroyed first.
// AppToast is a shared instance that outlives the test, which is why the destructor has to put it
// back.
struct GuardFixture : ::testing::Test {
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeFrameClock frames;
  FakeFrameClock::Scope frameScope{frames};
  FakeUiHost host;
  FakeUiHost::Scope hostScope{host};
  GuardFixture() { AppToast::instance().setOverlayAvailable(true); }
  ~GuardFixture() override {
    // The destructor body runs before the members are destroyed, so frame work the test left
    // behind still finds the fakes installed.
    frames.settle();
    AppToast::instance().clear();
    AppToast::instance().setOverlayAvailable(false);
  }
};

// An asynchronous action the test completes or fails by hand.
struct Gate {
  // Counts runs started, whatever their outcome; a call the guard refused leaves it unchanged.
  int runs = 0;
  // Belongs to the latest run: the next one replaces it, so finish an earlier run before starting
  // another.
  std::shared_ptr<Completion<bool>> pending;
  std::function<QCoro::Task<void>()> fn() {
    return [this]() -> QCoro::Task<void> {
      ++runs;
      pending = std::make_shared<Completion<bool>>();
      // The local copy lives in the coroutine frame and keeps the completion alive. After the
      // await the body uses nothing captured, so the lambda may be gone by then.
      auto p = pending;
      if (!co_await *p) throw std::runtime_error("boom");
    };
  }
  // Needs a started run, since pending is null until then; false makes the waiting coroutine
  // throw.
  void finish(bool ok) { pending->complete(ok); }
};

}  // namespace

TEST_F(GuardFixture, StaticTapGuardRunsOneActionPerFrame) {
  int opened = 0;
  EXPECT_TRUE(TapGuard::run([&] { ++opened; }));
  EXPECT_FALSE(TapGuard::run([&] { ++opened; }));  // double tap in the same frame
  EXPECT_EQ(opened, 1);
  // One frame end is enough for the static guard; runSync below needs two.
  frames.endFrame();
  EXPECT_TRUE(TapGuard::run([&] { ++opened; }));
  EXPECT_EQ(opened, 2);
}

TEST_F(GuardFixture, RunSyncStaysClosedUntilAfterTheNextFrameEvenWhenTheActionThrows) {
  TapGuard guard;
  int runs = 0;
  EXPECT_TRUE(guard.runSync([&] { ++runs; }));
  EXPECT_FALSE(guard.runSync([&] { ++runs; }));
  frames.endFrame();  // the current frame ends: still closed until the next one is drawn
  EXPECT_TRUE(guard.busy());
  frames.endFrame();
  EXPECT_FALSE(guard.busy());
  // The exception reaches the caller, yet the guard stays closed for its frames just as after a
  // normal run.
  EXPECT_THROW(guard.runSync([&] {
    ++runs;
    throw std::runtime_error("tap failed");
  }),
               std::runtime_error);
  EXPECT_TRUE(guard.busy());
  frames.settle();
  EXPECT_FALSE(guard.busy());
  // Two of the three calls ran: the first and the throwing one.
  EXPECT_EQ(runs, 2);
}

TEST_F(GuardFixture, RunAsyncIgnoresCallsWhileRunningAndReopensAfterAFailure) {
  TapGuard guard;
  Gate gate;
  TaskProbe<void> first(guard.runAsync(gate.fn()));
  TaskProbe<void> second(guard.runAsync(gate.fn()));
  EXPECT_TRUE(second.done());  // ignored
  EXPECT_EQ(gate.runs, 1);
  // Resumes the waiting coroutine directly, so the next line can check the result without running
  // an event loop.
  gate.finish(false);
  ASSERT_TRUE(first.failed());
  EXPECT_FALSE(guard.busy());
  TaskProbe<void> third(guard.runAsync(gate.fn()));
  EXPECT_EQ(gate.runs, 2);
  gate.finish(true);
  EXPECT_TRUE(third.done() && !third.failed());
}

TEST_F(GuardFixture, RunBusyReportsBusyAndPassesResultsAndFailures) {
  BaseController controller;
  std::vector<bool> seen;
  // Stores the value read while the signal is delivered, so the order of changes is checked as
  // well as the final state.
  QObject::connect(&controller, &BaseController::busyChanged, [&] { seen.push_back(controller.busy()); });
  const int v = runTask(controller.runBusy<int>([]() -> QCoro::Task<int> { co_return 5; }));
  EXPECT_EQ(v, 5);
  EXPECT_THROW(runTask(controller.runBusy<void>([]() -> QCoro::Task<void> {
                 throw std::runtime_error("x");
                 // Not reached, but it makes the lambda a coroutine: the exception then ends up in
                 // the task instead of leaving the call itself.
                 co_return;
               })),
               std::runtime_error);
  EXPECT_FALSE(controller.busy());
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

// A failure is shown according to what the list already has: with nothing loaded it becomes the
// error state without a toast, and after a successful load it becomes a toast while the state
// stays loaded.
TEST_F(GuardFixture, RunLoadMovesBetweenStatesAndNeverThrows) {
  PagedListController list;
  Gate gate;
  TaskProbe<void> firstLoad(list.runLoad(gate.fn()));
  EXPECT_EQ(list.status(), PageState::loading);
  gate.finish(false);
  ASSERT_TRUE(firstLoad.done());
  EXPECT_FALSE(firstLoad.failed());
  EXPECT_EQ(list.status(), PageState::error);
  EXPECT_EQ(list.error(), "error.generic");  // the mapped text (no table here), never the raw error
  EXPECT_EQ(AppToast::instance().current(), nullptr);

  TaskProbe<void> retry(list.runLoad(gate.fn()));
  EXPECT_FALSE(list.hasError());  // cleared when the load starts
  gate.finish(true);
  EXPECT_EQ(list.status(), PageState::loaded);

  TaskProbe<void> reload(list.runLoad(gate.fn()));
  gate.finish(false);
  EXPECT_EQ(list.status(), PageState::loaded);  // the list stays; a toast tells the failure
  ASSERT_NE(AppToast::instance().current(), nullptr);
  EXPECT_EQ(AppToast::instance().current()->title(), "error.generic");
  EXPECT_FALSE(list.hasError());
}

// A list whose fetch is the gate.
struct GatedList : PagedListController {
  Gate gate;
  // The temporary function is destroyed when this statement ends. That works because a QCoro::Task
  // starts at once, so the lambda has used its captured pointer before it first suspends.
  QCoro::Task<void> fetch() override { return gate.fn()(); }
};

TEST_F(GuardFixture, OpeningAListStartsItsFirstLoadUnlessOneRanOrRuns) {
  GatedList list;
  list.open();
  EXPECT_EQ(list.gate.runs, 1);
  EXPECT_EQ(list.status(), PageState::loading);
  list.open();  // a second open of the same screen
  EXPECT_EQ(list.gate.runs, 1);
  list.gate.finish(true);
  EXPECT_EQ(list.status(), PageState::loaded);

  GatedList loaded;
  // Loads without open(), so the run count below tells whether open() added a second load.
  TaskProbe<void> earlier(loaded.reload());
  loaded.gate.finish(true);
  loaded.open();
  EXPECT_EQ(loaded.gate.runs, 1) << "an already loaded list loaded again on open";

  GatedList failed;
  TaskProbe<void> first(failed.reload());
  failed.gate.finish(false);
  ASSERT_EQ(failed.status(), PageState::error);
  failed.open();
  EXPECT_EQ(failed.gate.runs, 2) << "a list in its error state is loaded again when opened";
  failed.gate.finish(true);
  EXPECT_EQ(failed.status(), PageState::loaded);
}

TEST_F(GuardFixture, PullToRefreshIsThrottledToOncePerMinuteAndReArmsAfterAFailure) {
  RefreshWrapperController wrapper;
  Gate gate;
  TaskProbe<void> a(wrapper.onRefresh(gate.fn()));
  gate.finish(true);
  clock.advance(59'000);
  TaskProbe<void> b(wrapper.onRefresh(gate.fn()));  // 59 s later: nothing
  EXPECT_TRUE(b.done());
  EXPECT_EQ(gate.runs, 1);
  // Exactly 60,000 ms after the first refresh, so the limit itself is already accepted.
  clock.advance(1'000);
  TaskProbe<void> c(wrapper.onRefresh(gate.fn()));
  EXPECT_EQ(gate.runs, 2);
  gate.finish(false);
  EXPECT_TRUE(c.failed());  // the failure reaches the indicator
  TaskProbe<void> d(wrapper.onRefresh(gate.fn()));  // re-armed at once
  EXPECT_EQ(gate.runs, 3);
  gate.finish(true);
}

TEST_F(GuardFixture, RefreshIconIgnoresTapsWhileRefreshingEvenAfterTheInterval) {
  RefreshIconButtonController button;
  Gate gate;
  TaskProbe<bool> first(button.onTap(gate.fn()));
  EXPECT_TRUE(button.refreshing());
  clock.advance(61'000);
  TaskProbe<bool> during(button.onTap(gate.fn()));
  ASSERT_TRUE(during.done());
  EXPECT_FALSE(during.get());
  gate.finish(true);
  EXPECT_TRUE(first.get());
  EXPECT_FALSE(button.refreshing());

  // The interval counts from the tap, not from the end of the refresh: the first one ended at this
  // same moment, 61 s after its tap.
  TaskProbe<bool> accepted(button.onTap(gate.fn()));  // 61 s after the first accepted tap
  gate.finish(true);
  EXPECT_TRUE(accepted.get());
  clock.advance(30'000);
  TaskProbe<bool> soon(button.onTap(gate.fn()));  // within 60 s of the last accepted tap
  EXPECT_FALSE(soon.get());
  // The clock is now at 121 s, 60 s after the tap accepted at 61 s; the tap refused at 91 s did
  // not restart the interval.
  clock.advance(30'000);
  TaskProbe<bool> failing(button.onTap(gate.fn()));
  gate.finish(false);  // swallowed, and the button re-arms at once
  EXPECT_TRUE(failing.get());
  EXPECT_FALSE(button.refreshing());
  TaskProbe<bool> again(button.onTap(gate.fn()));
  EXPECT_EQ(gate.runs, 4);
  gate.finish(true);
  EXPECT_TRUE(again.get());
}

TEST_F(GuardFixture, NavigationHappensOncePerFrameAndNotToTheCurrentRoute) {
  host.replaceAll("/shell");
  // Refused because it is the current route, and without using up the frame: the next call in the
  // same frame succeeds.
  EXPECT_FALSE(AppNavigator::toNamedOnce("/shell"));
  EXPECT_TRUE(AppNavigator::toNamedOnce("/orders"));
  EXPECT_FALSE(AppNavigator::toNamedOnce("/tickets"));  // same frame
  EXPECT_EQ(host.routes, (QStringList{"/shell", "/orders"}));
  frames.endFrame();
  EXPECT_TRUE(AppNavigator::toNamedOnce("/tickets"));
  EXPECT_EQ(host.currentRoute(), "/tickets");
  frames.endFrame();
  // The frame was ended first and the route is a new one, so the missing navigator is the one
  // reason left to refuse.
  host.navigator = false;
  EXPECT_FALSE(AppNavigator::toNamedOnce("/invite"));
}
