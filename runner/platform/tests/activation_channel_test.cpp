// The hand-over of a second start to the first: built natively and for Windows (run under wine,
// where the channel is a named pipe).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "runner/platform/activation_channel.h"
#include "runner/platform/process_info.h"
#include "runner/platform/single_instance.h"
#if !defined(_WIN32)
#include "runner/platform/tests/private_runtime_folder.h"
#endif

namespace vosk::platform {
namespace {

// What the listener's thread received, waited for with a bound (the listener answers within
// milliseconds; the bound only keeps a broken channel from hanging the suite).
class Inbox {
 public:
  // Runs on the listener's thread. The list grows under the mutex that WaitFor checks it under, so
  // a wake-up can't slip in between its check and its sleep.
  void Put(std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
    changed_.notify_all();
  }
  // The count is checked before the first sleep too, so messages that came before the call are
  // included. False means 20 seconds passed with fewer than `count`.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return messages_.size() >= count; });
  }
  // Returns a copy, so a test can compare at leisure while the listener's thread may still add.
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

// The process id keeps two runs of the suite apart, `what` the tests within one run.
std::string ChannelName(const char* what) {
  return SingleInstance::ActivationName("Global\\VoskVPN-Test-" + std::string(what) + "-" + std::to_string(CurrentProcessId()));
}

class ActivationChannelTest : public ::testing::Test {
#if !defined(_WIN32)
  // A fixture member outlives the test body, so a listener local to the body is gone before this
  // folder is.
  testing::PrivateRuntimeFolder runtime_;
#endif
};

TEST_F(ActivationChannelTest, MessagesArriveWholeInOrderAndEmptyOnesOnlyRaise) {
  const std::string name = ChannelName("handover");
  ASSERT_FALSE(name.empty());
  // Declared before the listener, whose callback holds a reference to it: locals are destroyed in
  // reverse, so the listener goes first. The other tests keep this order.
  Inbox inbox;
  auto listener = ActivationListener::Start(name, [&](std::string m) { inbox.Put(std::move(m)); });
  ASSERT_NE(listener, nullptr);
  // Holds the same character once percent-escaped and once as raw UTF-8; neither form may be
  // decoded or rewritten on the way.
  const std::string link = "qzbvoskapp://invite?code=ABC123&note=%E4%B8%AD\xE4\xB8\xAD";
  // 25 + 61440 = 61465 bytes, which have to arrive as one message.
  const std::string big = "qzbvoskapp://channel?ref=" + std::string(60 * 1024, 'r');
  ASSERT_TRUE(SendActivation(name, link, 5000));
  ASSERT_TRUE(SendActivation(name, "", 5000));
  ASSERT_TRUE(SendActivation(name, big, 5000));
  ASSERT_TRUE(inbox.WaitFor(3));
  const auto got = inbox.Messages();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], link);
  EXPECT_EQ(got[1], "");
  EXPECT_EQ(got[2], big);
}

TEST_F(ActivationChannelTest, AnOversizedMessageIsRefusedAndTheChannelGoesOn) {
  const std::string name = ChannelName("oversized");
  Inbox inbox;
  auto listener = ActivationListener::Start(name, [&](std::string m) { inbox.Put(std::move(m)); });
  ASSERT_NE(listener, nullptr);
  // One byte over the limit, the smallest size that must be refused.
  EXPECT_FALSE(SendActivation(name, std::string(ActivationListener::kMaxMessage + 1, 'x'), 5000));
  ASSERT_TRUE(SendActivation(name, "qzbvoskapp://open?code=NEXT", 5000));
  ASSERT_TRUE(inbox.WaitFor(1));
  // Exactly one message: nothing of the refused one, not even a part, reached the callback.
  EXPECT_EQ(inbox.Messages(), std::vector<std::string>{"qzbvoskapp://open?code=NEXT"});
}

TEST_F(ActivationChannelTest, NobodyListeningAndAStoppedListenerRefuseTheSender) {
  const std::string name = ChannelName("stopped");
  EXPECT_FALSE(SendActivation(name, "qzbvoskapp://open?code=A", 300));
  {
    Inbox inbox;
    auto listener = ActivationListener::Start(name, [&](std::string m) { inbox.Put(std::move(m)); });
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(SendActivation(name, "x", 5000));
    ASSERT_TRUE(inbox.WaitFor(1));
  }
  // The listener's end stopped its thread and freed the name.
  EXPECT_FALSE(SendActivation(name, "qzbvoskapp://open?code=B", 300));
  Inbox again;
  // Starting on the same name again fails if the first listener left its name taken.
  auto second = ActivationListener::Start(name, [&](std::string m) { again.Put(std::move(m)); });
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(SendActivation(name, "y", 5000));
  ASSERT_TRUE(again.WaitFor(1));
}

}  // namespace
}  // namespace vosk::platform
