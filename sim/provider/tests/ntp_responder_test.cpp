// The stand-in time server against the client's SNTP code.
#include "app/foundation/sntp_client.h"
#include "app/foundation/timeout_exception.h"
#include "sim/provider/ntp_responder.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vosk::sim::test {
namespace {

// Each test begins with a responder already listening on its default address and the fake clock in
// force. The clock is declared before the scope that refers to it, so it also outlives it.
class NtpResponderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ntp.listen()); }

  vosk::test::FakeClock clock;
  vosk::test::FakeClock::Scope scope{clock};
  NtpResponder ntp;
};

TEST_F(NtpResponderTest, ReportsItsSkewToTheMillisecond) {
  // Zero, ahead and behind are all tried, two of them with odd milliseconds. The exact comparison
  // would show a single millisecond lost in converting to or from SNTP's binary fractions.
  for (const qint64 skew : {0LL, 60'000LL, -60'001LL, 1234LL}) {
    ntp.setSkewMs(skew);
    EXPECT_EQ(vosk::test::runTask(SntpClient::queryOffset(ntp.serverAddress(), 3000)), skew);
  }
  EXPECT_EQ(ntp.requestCount(), 4);
}

TEST_F(NtpResponderTest, SilentServerTimesOutOnTheClientClock) {
  ntp.setSilent(true);
  vosk::test::TaskProbe<qint64> probe(SntpClient::queryOffset(ntp.serverAddress(), 3000));
  // The clock may move only once the request has arrived. From there 2'999 ms must leave the query
  // pending, and one more reaches the 3000 ms limit.
  ASSERT_TRUE(vosk::test::detail::spinUntil([&] { return ntp.requestCount() == 1; }, 5000));
  clock.advance(2'999);
  EXPECT_FALSE(probe.done());
  clock.advance(1);
  ASSERT_TRUE(probe.failed());
  EXPECT_THROW(probe.get(), TimeoutException);
}

TEST_F(NtpResponderTest, AnswersOnlyClientRequests) {
  QByteArray serverMode = SntpClient::buildRequest(clock.nowMs());
  // The low three bits of the first byte are the SNTP mode: 0x24 ends in 100, a server's reply,
  // while 0x23 below ends in 011, a client's request.
  serverMode[0] = char(0x24);
  EXPECT_TRUE(NtpResponder::answer(serverMode, clock.nowMs()).isEmpty());
  // The mode is right here, but 12 bytes fall short of the 48-byte SNTP header.
  EXPECT_TRUE(NtpResponder::answer(QByteArray(12, '\x23'), clock.nowMs()).isEmpty());
}

TEST_F(NtpResponderTest, WritesItsAddressIntoTheSettingsFileKeepingOtherKeys) {
  QTemporaryDir dir;
  const QString path = dir.filePath("client.json");
  {
    // The inner scope closes the file, so its text is on disk before the responder reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"api.base":"http://127.0.0.1:1"})");
  }
  ASSERT_TRUE(ntp.writeSettingsFile(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const auto j = nlohmann::json::parse(f.readAll().toStdString());
  EXPECT_EQ(j["api.base"], "http://127.0.0.1:1");
  EXPECT_EQ(j["ntp.servers"], nlohmann::json::array({ntp.serverAddress().toStdString()}));
  EXPECT_TRUE(ntp.serverAddress().startsWith("127.0.0.1:"));
}

TEST(NtpResponder, ListensOnLoopbackOnly) {
  NtpResponder ntp;
  EXPECT_FALSE(ntp.listen(QHostAddress::Any));
  EXPECT_TRUE(ntp.listen(QHostAddress::LocalHost));
}

}  // namespace
}  // namespace vosk::sim::test
