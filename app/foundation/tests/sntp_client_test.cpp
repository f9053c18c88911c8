/*
 * Checks the SNTP client's time conversion, request building and reply parsing, and the host and
 * port parser for server settings. The parsing tests are pure: they build a request for a fixed
 * time, turn it into a reply with replyTo and pass the arrival time by hand. The query test sends
 * real UDP over the loopback address under a fake clock, so its offset can be compared exactly.
 */
#include "app/foundation/sntp_client.h"

#include "app/foundation/host_port.h"

#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <gtest/gtest.h>

namespace vosk {
namespace {

// A server reply to `request` whose receive and transmit stamps are serverMs.
QByteArray replyTo(const QByteArray& request, qint64 serverMs, quint8 first = 0x24, quint8 stratum = 2) {
  QByteArray reply(SntpClient::kPacketSize, '\0');
  reply[0] = char(first);
  reply[1] = char(stratum);
  // The request's transmit stamp at byte 40 comes back as the reply's origin stamp at byte 24. The
  // client matches replies to its request by this echo.
  memcpy(reply.data() + 24, request.constData() + 40, 8);
  qToBigEndian<quint64>(SntpClient::toNtp(serverMs), reinterpret_cast<uchar*>(reply.data()) + 32);
  qToBigEndian<quint64>(SntpClient::toNtp(serverMs), reinterpret_cast<uchar*>(reply.data()) + 40);
  return reply;
}

TEST(SntpClient, TimestampsRoundTripToTheMillisecond) {
  // Times before 1970 must also survive: -1001 ms becomes second 2,208,988,798 plus a fraction of
  // .999. The fraction is binary, so careless truncation would lose a millisecond.
  for (const qint64 ms : {0LL, 1LL, 999LL, 1'767'225'600'123LL, 1'767'225'660'001LL, -1LL, -1001LL})
    EXPECT_EQ(SntpClient::fromNtp(SntpClient::toNtp(ms)), ms) << ms;
  EXPECT_EQ(SntpClient::toNtp(0) >> 32, 2'208'988'800ULL);
}

TEST(SntpClient, OffsetIsTheMeanOfBothLegs) {
  const qint64 t1 = 1'767'225'600'000;
  const QByteArray request = SntpClient::buildRequest(t1);
  EXPECT_EQ(quint8(request[0]), 0x23);
  ASSERT_EQ(request.size(), 48);
  // Server 60 s ahead, 40 ms round trip each way: T2 = t1+20+60000, T3 = T2, T4 = t1+40.
  QByteArray reply = replyTo(request, t1 + 20 + 60'000);
  // The legs are T2 - T1 = 60,020 and T3 - T4 = 59,980; their mean is 60,000, so an equal delay
  // each way cancels out.
  EXPECT_EQ(SntpClient::parseReply(reply, t1, t1 + 40), 60'000);
  EXPECT_EQ(SntpClient::parseReply(replyTo(request, t1 - 90'000), t1, t1), -90'000);
}

TEST(SntpClient, RefusesRepliesThatAreNotAnAnswerToUs) {
  const qint64 t1 = 1'767'225'600'000;
  const QByteArray request = SntpClient::buildRequest(t1);
  // Each case departs from an acceptable reply in one respect: one byte short, client mode,
  // stratum 0, leap bits 3, or an origin stamp 1 ms off.
  const struct {
    QByteArray reply;
    const char* reason;
  } cases[] = {
      {replyTo(request, t1).left(47), "short reply"},
      {replyTo(request, t1, 0x23), "not a server reply"},
      {replyTo(request, t1, 0x24, 0), "kiss-o'-death reply"},
      {replyTo(request, t1, 0xE4), "server clock not synchronised"},
      {replyTo(SntpClient::buildRequest(t1 + 1), t1), "reply to another request"},
  };
  for (const auto& c : cases) {
    QString reason;
    EXPECT_FALSE(SntpClient::parseReply(c.reply, t1, t1, &reason)) << c.reason;
    // Comparing the reason shows that the intended check refused the reply, not another one.
    EXPECT_EQ(reason, QString::fromLatin1(c.reason));
  }
}

TEST(HostPort, SettingsForms) {
  using H = HostPort;
  EXPECT_EQ(H::parse("time.example", 123), (H{"time.example", 123}));
  EXPECT_EQ(H::parse(" 127.0.0.1:40123 ", 123), (H{"127.0.0.1", 40123}));
  EXPECT_EQ(H::parse("[::1]:5000", 123), (H{"::1", 5000}));
  EXPECT_EQ(H::parse("[::1]", 443), (H{"::1", 443}));
  // Several colons without brackets mean a bare IPv6 address, so the default port applies.
  EXPECT_EQ(H::parse("2001:db8::1", 443), (H{"2001:db8::1", 443}));
  for (const char* bad : {"", "host:", "host:0", "host:70000", "[::1", "[::1]x", ":123", "[]:5"})
    EXPECT_FALSE(H::parse(QString::fromLatin1(bad), 123)) << bad;
  EXPECT_EQ((H{"::1", 9}).text(), "[::1]:9");
  EXPECT_EQ((H{"10.0.0.1", 9}).text(), "10.0.0.1:9");
}

TEST(SntpClient, SkipsForeignDatagramsAndTakesTheAnswer) {
  test::FakeClock clock;
  test::FakeClock::Scope scope(clock);
  QUdpSocket server;
  // Port 0 lets the system choose a free port, which the query reads back through localPort.
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QUdpSocket::readyRead, [&] {
    while (server.hasPendingDatagrams()) {
      const QNetworkDatagram d = server.receiveDatagram();
      // First a reply to some other request, then garbage, then the answer.
      server.writeDatagram(d.makeReply(replyTo(SntpClient::buildRequest(1), clock.nowMs())));
      server.writeDatagram(d.makeReply("junk"));
      // The test never advances the clock, so both legs are exactly -1500.
      server.writeDatagram(d.makeReply(replyTo(d.data(), clock.nowMs() - 1500)));
    }
  });
  const auto offset = test::runTask(SntpClient::queryOffset(QStringLiteral("127.0.0.1:%1").arg(server.localPort()), 3000));
  EXPECT_EQ(offset, -1500);
}

TEST(SntpClient, BadServerNameFailsAtOnce) {
  // Port 0 is refused as a setting, and the exception reaches the caller through the task.
  EXPECT_THROW(test::runTask(SntpClient::queryOffset(QStringLiteral("host:0"), 3000)), std::invalid_argument);
}

}  // namespace
}  // namespace vosk
