#include <gtest/gtest.h>

#include "app/foundation/local_notifier.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

// Callers await show() on their way (reminders, drop notices): it must never keep them waiting.
TEST(LocalNotifier, StartAndShowCompleteAtOnce) {
  LocalNotifier notifier;
  notifier.start();
  EXPECT_TRUE(notifier.started());
  TaskProbe<void> shown(notifier.show(QStringLiteral("title"), QStringLiteral("body")));
  EXPECT_TRUE(shown.done());
  EXPECT_FALSE(shown.failed());
}
