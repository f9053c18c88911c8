/*
 * Pins down how a confirm or alert dialog settles its result. Pressing confirm closes the dialog
 * with true, or first runs an optional action coroutine; the dialog is busy meanwhile, closes when
 * the action succeeds and stays open when it fails. The first tests and the last drive the
 * controller directly and finish the action by hand, so each step can be checked between two
 * calls. Two others go through AppDialogs, which hands its requests to the current UiHost. Toasts
 * and the error mapper are process-wide, so the fixture sets them up and undoes them around each
 * test.
 */
#include <gtest/gtest.h>

#include "app/foundation/error_reports.h"
#include "app/shell/common/completion.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/overlays/app_dialogs.h"
#include "app/shell/overlays/app_toast.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

struct DialogFixture : ::testing::Test {
  FakeClock clock;
  // Each scope follows the fake it installs, so on destruction the scope ends before its clock
  // goes.
  FakeClock::Scope clockScope{clock};
  FakeFrameClock frames;
  FakeFrameClock::Scope frameScope{frames};
  DialogFixture() {
    AppToast::instance().setOverlayAvailable(true);
    // An error mapping like the service client's, which the running client installs.
    ErrorReports::installMessageMapper([](std::exception_ptr e) {
      try {
        // An exception_ptr cannot be inspected directly, so it is rethrown to get at the message.
        // The prefix lets a test see that a toast's title came through this mapper.
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        return QStringLiteral("mapped: ") + QString::fromUtf8(x.what());
      } catch (...) {
        return QStringLiteral("mapped");
      }
    });
  }
  ~DialogFixture() override {
    ErrorReports::installMessageMapper(nullptr);
    // A toast left behind would otherwise be current() in the next test, and several of them
    // expect none.
    AppToast::instance().clear();
    AppToast::instance().setOverlayAvailable(false);
  }
};

// An action the test finishes or fails by hand.
struct ManualAction {
  int runs = 0;
  std::shared_ptr<Completion<bool>> gate = std::make_shared<Completion<bool>>();
  std::function<QCoro::Task<void>()> fn() {
    // The closure refers to this object, which therefore has to outlive the runs it starts.
    return [this]() -> QCoro::Task<void> {
      ++runs;
      // The run holds on to the gate it started with, because fail() replaces the member while the
      // run is still waiting.
      auto g = gate;
      const bool ok = co_await *g;
      if (!ok) throw std::runtime_error("request failed");
    };
  }
  // The gate stays completed, so a further run would pass straight through.
  void succeed() { gate->complete(true); }
  void fail() {
    auto g = gate;
    // The new gate is in place before the old one is completed, because completing it resumes the
    // waiting run at once. A later try must wait on an open gate instead of the one that has just
    // failed.
    gate = std::make_shared<Completion<bool>>();
    g->complete(false);
  }
};

}  // namespace

TEST_F(DialogFixture, ConfirmWithoutActionClosesTrueAndCancelFalse) {
  AppDialogController a(AppDialogController::Kind::confirm, ConfirmOptions{.title = "t"});
  // The completion is passed as a parameter and not captured: the lambda is a temporary that is
  // gone after this statement, while a coroutine's parameters live on in its frame.
  TaskProbe<bool> ra([](Completion<bool> c) -> QCoro::Task<bool> { co_return co_await c; }(a.result()));
  a.confirmPressed();
  ASSERT_TRUE(ra.done());
  EXPECT_TRUE(ra.get());

  AppDialogController b(AppDialogController::Kind::confirm, ConfirmOptions{.title = "t"});
  b.cancelPressed();
  EXPECT_TRUE(b.isClosed());
  // Here the result is awaited after the dialog has closed, so a late caller must still get the
  // answer.
  EXPECT_FALSE([&] { return runTask([](Completion<bool> c) -> QCoro::Task<bool> { co_return co_await c; }(b.result())); }());
}

TEST_F(DialogFixture, BarrierClosesOnlyAConfirmWithoutAction) {
  AppDialogController plain(AppDialogController::Kind::confirm, ConfirmOptions{.title = "t"});
  EXPECT_TRUE(plain.dismissible());
  plain.barrierTapped();
  EXPECT_TRUE(plain.isClosed());

  ManualAction action;
  AppDialogController withAction(AppDialogController::Kind::confirm, ConfirmOptions{.title = "t", .action = action.fn()});
  // The action has not been started, so it is its mere presence that blocks the barrier, not the
  // busy state.
  withAction.barrierTapped();
  EXPECT_FALSE(withAction.isClosed());

  AppDialogController alert(AppDialogController::Kind::alert, ConfirmOptions{.title = "t"});
  EXPECT_FALSE(alert.hasCancel());
  // An alert has neither a cancel button nor a barrier that closes it, which leaves the confirm
  // button.
  alert.barrierTapped();
  EXPECT_FALSE(alert.isClosed());
  alert.confirmPressed();
  EXPECT_TRUE(alert.isClosed());
}

TEST_F(DialogFixture, AFailingActionShowsAnErrorToastAndKeepsTheDialogOpenForAnotherTry) {
  ManualAction action;
  AppDialogController d(AppDialogController::Kind::confirm, ConfirmOptions{.title = "t", .action = action.fn()});
  d.confirmPressed();
  EXPECT_TRUE(d.busy());
  d.confirmPressed();  // ignored while busy
  d.cancelPressed();   // the cancel link is hidden while busy
  // Still one run, so the second press did not start the action again.
  EXPECT_EQ(action.runs, 1);
  EXPECT_FALSE(d.isClosed());

  action.fail();
  // No events are pumped: fail() resumes the action within the call, and the dialog has dealt with
  // the exception by the time it returns.
  EXPECT_FALSE(d.busy());
  EXPECT_FALSE(d.isClosed());
  ASSERT_NE(AppToast::instance().current(), nullptr);
  EXPECT_EQ(AppToast::instance().current()->typeName(), "error");
  EXPECT_EQ(AppToast::instance().current()->title(), "mapped: request failed");

  // The second run waits on the gate that fail() put in place, until succeed() opens it.
  d.confirmPressed();
  EXPECT_EQ(action.runs, 2);
  action.succeed();
  EXPECT_TRUE(d.isClosed());
  EXPECT_TRUE(runTask([](Completion<bool> c) -> QCoro::Task<bool> { co_return co_await c; }(d.result())));
}

TEST_F(DialogFixture, AnActionFailingAfterTheDialogClosedIsDroppedSilently) {
  ManualAction action;
  AppDialogController d(AppDialogController::Kind::confirm, ConfirmOptions{.title = "t", .action = action.fn()});
  d.confirmPressed();
  // Unlike the cancel button, this closes the dialog even while it is busy, and the result is
  // false.
  d.closeFromOutside();
  action.fail();
  // With the dialog closed nobody is left to try again, so the failure is not shown.
  EXPECT_EQ(AppToast::instance().current(), nullptr);
  EXPECT_FALSE(runTask([](Completion<bool> c) -> QCoro::Task<bool> { co_return co_await c; }(d.result())));
}

TEST_F(DialogFixture, AnActionOutlivesItsDialogWithWhatItCaptured) {
  // The host deletes a dialog once it has closed; an action still on its way keeps running, and
  // what its closure holds must still be there when its request comes back.
  auto gate = std::make_shared<Completion<bool>>();
  // The pointer is moved into the closure below, so the weak pointer follows the closure's
  // lifetime and nothing else's.
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> heldByAction = captured;
  int stepsAfterTheWait = 0;
  // Created with new so that it can be deleted in the middle of its action, as the host would.
  auto* d = new AppDialogController(AppDialogController::Kind::confirm,
                                    ConfirmOptions{.title = "t", .action = [gate, captured = std::move(captured),
                                                                            &stepsAfterTheWait]() -> QCoro::Task<void> {
                                      co_await *gate;
                                      // A coroutine lambda reaches its captures through the
                                      // closure object, not through its own frame. This read after
                                      // the wait therefore works only if something keeps the
                                      // closure alive once the dialog is gone. It adds 1 + 0,
                                      // hence the 1 expected below.
                                      stepsAfterTheWait += 1 + *captured;
                                    }});
  d->confirmPressed();
  d->closeFromOutside();
  delete d;
  EXPECT_FALSE(heldByAction.expired()) << "the action's closure went with the dialog";
  gate->complete(true);
  EXPECT_EQ(stepsAfterTheWait, 1);
  EXPECT_TRUE(heldByAction.expired()) << "and goes once the action has ended";
}

TEST_F(DialogFixture, AnActionThatThrowsBeforeSuspendingIsHandledTheSameWay) {
  AppDialogController d(AppDialogController::Kind::confirm,
                        ConfirmOptions{.title = "t", .action = []() -> QCoro::Task<void> {
                                         throw std::runtime_error("at once");
                                         // Not reached, but it makes the lambda a coroutine.
                                         // Without it the exception would leave the call itself
                                         // instead of being stored in the task.
                                         co_return;
                                       }});
  d.confirmPressed();
  EXPECT_FALSE(d.busy());
  EXPECT_FALSE(d.isClosed());
  EXPECT_EQ(AppToast::instance().current()->title(), "mapped: at once");
}

TEST_F(DialogFixture, EntryPointsWithoutANavigatorAnswerTheirNothingValue) {
  // The process-wide host is the no-navigator stand-in until an application root installs one.
  EXPECT_FALSE(UiHost::instance().hasNavigator());
  // The value for nothing is false for a confirm and an invalid QVariant for a sheet; an alert
  // simply returns.
  EXPECT_FALSE(runTask(AppDialogs::confirm(ConfirmOptions{.title = "t"})));
  runTask(AppDialogs::alert("t", "m"));
  EXPECT_FALSE(runTask(AppDialogs::showSheet("qrc:/x.qml", "title")).isValid());

  FakeUiHost host;
  host.navigator = false;
  FakeUiHost::Scope scope(host);
  EXPECT_FALSE(runTask(AppDialogs::confirm(ConfirmOptions{.title = "t"})));
  // The request did not get as far as being recorded, so a host without a navigator is not shown
  // the dialog at all.
  EXPECT_TRUE(host.confirms.empty());
}

TEST_F(DialogFixture, FakeHostScriptsAnswersAndRunsConfirmActions) {
  FakeUiHost host;
  FakeUiHost::Scope scope(host);
  int ran = 0;
  host.answerConfirm(true);
  EXPECT_TRUE(runTask(AppDialogs::confirm(ConfirmOptions{.title = "t", .action = [&]() -> QCoro::Task<void> {
                                                            ++ran;
                                                            co_return;
                                                          }})));
  // A scripted yes also runs the action, as a real press would, and runs it once.
  EXPECT_EQ(ran, 1);
  host.answerSheet(QVariant(7));
  EXPECT_EQ(runTask(AppDialogs::showSheet("qrc:/s.qml", "Pick")).toInt(), 7);
  EXPECT_EQ(host.sheets.back().options.title, "Pick");

  // The scripted 7 has been used up by the sheet before, so this one stays pending until
  // completeSheet() answers it.
  TaskProbe<QVariant> pending(AppDialogs::showSheet("qrc:/s.qml", "Again"));
  EXPECT_FALSE(pending.done());
  EXPECT_TRUE(host.completeSheet(QVariant()));
  ASSERT_TRUE(pending.done());
  EXPECT_FALSE(pending.get().isValid());
}

TEST_F(DialogFixture, AnActionRefusingTheContentKeepsTheDialogOpenWithoutAToast) {
  int runs = 0;
  AppDialogController d(AppDialogController::Kind::confirm, ConfirmOptions{.title = "t", .action = [&]() -> QCoro::Task<void> {
                                                                             // Only the first run refuses. This exception means
                                                                             // that the dialog stays open for a correction, and
                                                                             // no error toast is due.
                                                                             if (++runs == 1) throw ConfirmRefused();
                                                                             co_return;
                                                                           }});
  d.confirmPressed();
  EXPECT_FALSE(d.busy());
  EXPECT_FALSE(d.isClosed());
  EXPECT_EQ(AppToast::instance().current(), nullptr);
  d.confirmPressed();
  EXPECT_TRUE(d.isClosed());
}
