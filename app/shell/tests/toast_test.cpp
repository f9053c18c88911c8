/*
 * Drives a toast through its life by hand: the text and type set the display time, the end of a
 * frame turns the entry visible, and the fake clock runs first the display time and then the fade
 * until current() is null again. The fixture puts both fakes in place before the toast exists, so
 * nothing waits for real time. The later tests cover replacement, blank input, the split into
 * title and body, a missing overlay, and the path from an exception to a shown text and a report.
 */
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/foundation/error_reporter.h"
#include "app/foundation/error_reports.h"
#include "app/shell/overlays/app_toast.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"

using namespace vosk;
using vosk::test::FakeClock;
using vosk::test::FakeFrameClock;

namespace {

// Member order matters: the two scopes stand before the toast, so the fakes are in place when it
// is built and, as members are destroyed in reverse, still there when it goes.
struct ToastFixture : ::testing::Test {
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeFrameClock frames;
  FakeFrameClock::Scope frameScope{frames};
  AppToast toast;
  ToastFixture() { toast.setOverlayAvailable(true); }
};

// Counts captured exceptions only; messages are dropped, so they cannot disturb the count.
struct RecordingReporter : ErrorReporter {
  int captured = 0;
  bool isEnabled() const override { return true; }
  QCoro::Task<void> init(ErrorReporterOptions, std::function<QCoro::Task<void>()> run) override { co_await run(); }
  void captureException(std::exception_ptr, const QMap<QString, QString>&) override { ++captured; }
  void captureMessage(const QString&, const QString&, const QMap<QString, QString>&) override {}
};

QString repeat(const QString& s, int n) {
  QString out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// The expected values follow 1200 + 60 × length, held between 2400 and 7800 ms: 21 characters give
// 2460 and 110 give exactly 7800. An error starts at 5000, so its 60 characters last 5000 and not
// 4800.
TEST(AppToastTiming, GrowsWithTheTextWithinTheTypesBounds) {
  struct Case {
    int length;
    AppToastType type;
    int ms;
  } cases[] = {
      {10, AppToastType::success, 2400}, {10, AppToastType::error, 5000},   {60, AppToastType::info, 4800},
      {60, AppToastType::error, 5000},   {500, AppToastType::info, 7800},   {500, AppToastType::warning, 7800},
      {20, AppToastType::info, 2400},    {21, AppToastType::info, 2460},    {110, AppToastType::success, 7800},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppToast::displayTimeMs(QString(c.length, QLatin1Char('a')), c.type), c.ms) << c.length;
  // Characters are counted, not bytes: 60 CJK characters last as long as 60 Latin ones.
  EXPECT_EQ(AppToast::displayTimeMs(repeat(QString::fromUtf8("连"), 60), AppToastType::info), 4800);
}

TEST_F(ToastFixture, ShowsFadesInAfterAFrameAndHidesAfterItsTime) {
  toast.success(QStringLiteral("Copied"));
  AppToastEntry* entry = toast.current();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->typeName(), "success");
  EXPECT_FALSE(entry->shown());
  frames.endFrame();
  EXPECT_TRUE(entry->shown());
  // "Copied" has six characters, so the lower bound of 2400 ms applies; the clock stops one
  // millisecond short of it and then crosses it.
  clock.advance(2399);
  EXPECT_TRUE(entry->shown());
  clock.advance(1);
  EXPECT_FALSE(entry->shown());  // fading out
  EXPECT_EQ(toast.current(), entry);
  clock.advance(AppToast::kFadeOutMs);
  EXPECT_EQ(toast.current(), nullptr);
}

TEST_F(ToastFixture, ANewToastReplacesTheVisibleOneAtOnceAndKeepsItsFullTime) {
  toast.error(QStringLiteral("first"));
  QPointer<AppToastEntry> first = toast.current();
  frames.endFrame();
  clock.advance(100);
  toast.info(QStringLiteral("second"));
  QPointer<AppToastEntry> second = toast.current();
  EXPECT_NE(first, second);
  // An object released with deleteLater goes only when its DeferredDelete event is delivered, and
  // no event loop runs here, so the event is sent by hand before the QPointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());  // removed at once, without a fade
  frames.endFrame();
  // The first toast's 5 s timer is cancelled: it never removes its successor.
  clock.advance(2399);
  EXPECT_EQ(toast.current(), second);
  EXPECT_TRUE(second->shown());
  clock.advance(1 + AppToast::kFadeOutMs);
  EXPECT_EQ(toast.current(), nullptr);
  // A timer left over from the first toast would still be counted here, as its 5000 ms have not
  // passed.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ToastFixture, ATimedOutToastDoesNotRemoveItsSuccessorDuringTheFade) {
  toast.info(QStringLiteral("first"));
  frames.endFrame();
  clock.advance(2400);  // first starts fading
  toast.info(QStringLiteral("second"));
  AppToastEntry* second = toast.current();
  clock.advance(AppToast::kFadeOutMs);
  EXPECT_EQ(toast.current(), second);
}

TEST_F(ToastFixture, BlankMessagesAreIgnored) {
  for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\n\t ")}) {
    toast.error(blank);
    EXPECT_EQ(toast.current(), nullptr);
  }
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ToastFixture, SplitsTitleAndBodyAtTheFirstLineBreak) {
  toast.info(QStringLiteral("Title line\n  body one\nbody two  "));
  EXPECT_EQ(toast.current()->title(), "Title line");
  EXPECT_EQ(toast.current()->body(), "body one\nbody two");
  // A line break with nothing after it leaves the body empty.
  toast.info(QStringLiteral("Only title\n"));
  EXPECT_EQ(toast.current()->title(), "Only title");
  EXPECT_TRUE(toast.current()->body().isEmpty());
  toast.info(QStringLiteral("No break"));
  EXPECT_TRUE(toast.current()->body().isEmpty());
}

TEST_F(ToastFixture, WithoutAnOverlayTheMessageIsOnlyLogged) {
  toast.setOverlayAvailable(false);
  toast.error(QStringLiteral("dropped"));
  EXPECT_EQ(toast.current(), nullptr);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ToastFixture, ShowErrorShowsTheMappedTextNeverTheRawErrorAndReportsIt) {
  RecordingReporter reporter;
  ErrorReporter::setInstance(&reporter);
  toast.showError(std::make_exception_ptr(std::runtime_error("disk on fire")));
  // With no mapper installed the title is the bare message key, and the exception's own text does
  // not appear.
  EXPECT_EQ(toast.current()->title(), "error.generic");  // no translation table in this test
  EXPECT_EQ(toast.current()->typeName(), "error");
  ErrorReports::installMessageMapper([](std::exception_ptr) { return QStringLiteral("mapped text"); });
  toast.showError(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_EQ(toast.current()->title(), "mapped text");
  EXPECT_EQ(reporter.captured, 2);
  // Mapper and reporter are global, and the reporter lives on this stack frame, so both are taken
  // out before the test returns.
  ErrorReports::installMessageMapper(nullptr);
  ErrorReporter::setInstance(nullptr);
}
