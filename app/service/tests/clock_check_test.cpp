// The boot's clock check against the provider stand-in's time server.
#include "app/foundation/clock_check.h"

#include "app/foundation/build_settings.h"
#include "sim/provider/ntp_responder.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace vosk::test {
namespace {

// Runs ClockCheck against a local NTP responder while a fake clock stands still unless a test
// advances it. The scope refers to the clock, so the clock is declared first and outlives it.
class ClockCheckTest : public ::testing::Test {
 protected:
  // ClockCheck keeps its last offset and sync time in static state, so it is reset before and
  // after each test. The responder must be listening before its address goes into the server list.
  void SetUp() override {
    ClockCheck::resetForTest();
    ASSERT_TRUE(ntp.listen());
    useServers({ntp.serverAddress()});
  }
  void TearDown() override {
    BuildSettings::clearOverrides();
    ClockCheck::resetForTest();
  }
  void useServers(const QStringList& servers) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& s : servers) list.push_back(s.toStdString());
    BuildSettings::setOverride(BuildSettings::kNtpServers, list);
  }

  FakeClock clock;
  FakeClock::Scope scope{clock};
  sim::NtpResponder ntp;
};

TEST_F(ClockCheckTest, SkewVerdictAtTheSixtySecondBoundary) {
  const struct {
    qint64 skewMs;
    TimeSyncResult result;
  } cases[] = {
      {0, TimeSyncResult::ok},
      {60'000, TimeSyncResult::ok},
      {-60'000, TimeSyncResult::ok},
      {60'001, TimeSyncResult::skewed},
      {-60'001, TimeSyncResult::skewed},
      {3'600'000, TimeSyncResult::skewed},
  };
  for (const auto& c : cases) {
    ntp.setSkewMs(c.skewMs);
    EXPECT_EQ(runTask(ClockCheck::syncClock()), c.result) << c.skewMs;
    // The offset is stored for skewed verdicts too, and it equals the skew exactly because the
    // clock does not move during the query.
    EXPECT_EQ(ClockCheck::lastNtpOffsetMs(), c.skewMs);
    EXPECT_EQ(ClockCheck::lastNtpSyncAt(), clock.now());
  }
}

TEST_F(ClockCheckTest, FirstAnswerAmongSeveralServersCounts) {
  sim::NtpResponder silent1, silent2;
  ASSERT_TRUE(silent1.listen());
  ASSERT_TRUE(silent2.listen());
  silent1.setSilent(true);
  silent2.setSilent(true);
  ntp.setSkewMs(-90'000);
  // The malformed entry must not stop the servers after it from being asked, and the one that
  // answers stands last.
  useServers({silent1.serverAddress(), "not a server:x", silent2.serverAddress(), ntp.serverAddress()});
  EXPECT_EQ(runTask(ClockCheck::syncClock()), TimeSyncResult::skewed);
  EXPECT_EQ(ClockCheck::lastNtpOffsetMs(), -90'000);
  clock.advance(ClockCheck::kQueryTimeoutMs);  // the silent servers' queries end too
}

TEST_F(ClockCheckTest, NoServerAnsweringIsOkAndStoresNothing) {
  ntp.setSilent(true);
  sim::NtpResponder other;
  ASSERT_TRUE(other.listen());
  other.setSilent(true);
  useServers({ntp.serverAddress(), other.serverAddress()});
  TaskProbe<TimeSyncResult> check(ClockCheck::syncClock());
  // Both queries must be out before the clock moves, so that the advance below runs against
  // queries already in flight.
  ASSERT_TRUE(detail::spinUntil([&] { return ntp.requestCount() == 1 && other.requestCount() == 1; }, 5000));
  clock.advance(ClockCheck::kQueryTimeoutMs - 1);
  EXPECT_FALSE(check.done());
  clock.advance(1);
  ASSERT_TRUE(check.done());
  EXPECT_EQ(check.get(), TimeSyncResult::ok);
  EXPECT_FALSE(ClockCheck::lastNtpOffsetMs());
  EXPECT_FALSE(ClockCheck::lastNtpSyncAt());
}

TEST_F(ClockCheckTest, BuiltInServersAreFivePublicOnes) {
  // SetUp has overridden the list, so the override has to go before the built-in value can be
  // read.
  BuildSettings::clearOverrides();
  EXPECT_EQ(BuildSettings::stringList(BuildSettings::kNtpServers).size(), 5);
}

}  // namespace
}  // namespace vosk::test
