#include "app/foundation/warm_up_thread.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace vosk {
namespace {

// Where a second core exists the work runs beside the caller, on a thread of its own, which goes
// away once done; with one core nothing starts and the caller keeps the work.
TEST(WarmUpThread, RunsBesideTheCallerOnlyWhereASecondCoreExists) {
  EXPECT_EQ(WarmUpThread::available(), QThread::idealThreadCount() > 1);
  std::atomic<bool> ran{false};
  std::atomic<bool> elsewhere{false};
  QSemaphore done;
  QThread* caller = QThread::currentThread();
  const bool started = WarmUpThread::start(QStringLiteral("test warm-up"), [&] {
    elsewhere = QThread::currentThread() != caller;
    ran = true;
    done.release();
  });
  EXPECT_EQ(started, WarmUpThread::available());
  if (!started) {
    EXPECT_FALSE(ran.load());
    return;
  }
  ASSERT_TRUE(done.tryAcquire(1, 30000));
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(elsewhere.load());
  EXPECT_FALSE(WarmUpThread::start(QStringLiteral("nothing"), {}));
}

// A launch warm-up runs at idle priority; once its result is needed (the first frame is out and
// the UI thread is about to take the same locks) hurry() gives it the normal priority.
TEST(WarmUpThread, ALaunchWarmUpRunsIdleUntilItIsHurried) {
  if (!WarmUpThread::available()) GTEST_SKIP() << "one core: nothing runs beside the caller";
  for (const bool hurried : {false, true}) {
    SCOPED_TRACE(hurried ? "hurried" : "left alone");
    const QString name = hurried ? QStringLiteral("test hurried") : QStringLiteral("test left alone");
    QSemaphore started, go, done;
    std::atomic<int> priority{-1};
    ASSERT_TRUE(WarmUpThread::start(name, [&] {
      started.release();
      go.acquire();
      priority = QThread::currentThread()->priority();
      done.release();
    }));
    ASSERT_TRUE(started.tryAcquire(1, 30000));
    if (hurried) WarmUpThread::hurry(name);
    WarmUpThread::hurry(QStringLiteral("no such warm-up"));  // changes nothing
    go.release();
    ASSERT_TRUE(done.tryAcquire(1, 30000));
    EXPECT_EQ(priority.load(), hurried ? QThread::NormalPriority : QThread::IdlePriority);
  }
}

}  // namespace
}  // namespace vosk
