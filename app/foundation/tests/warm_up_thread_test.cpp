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

}  // namespace
}  // namespace vosk
