#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vosk {

// A minimal SNTP client (one request, one reply, over UDP): how far the server's clock is from
// ours. Only a reply from the server we asked (the socket is connected to it) that echoes our
// transmit time is taken; anything else is ignored until the time limit.
class SntpClient {
 public:
  static constexpr quint16 kDefaultPort = 123;
  static constexpr int kPacketSize = 48;

  // Offset in milliseconds, server time minus local time (Clock::instance()). server is a host
  // name or address with an optional port ("time.example", "127.0.0.1:40123", "[::1]:123").
  // Throws when the name cannot be used, on a socket error or a bad reply, and with
  // TimeoutException after timeoutMs.
  static QCoro::Task<qint64> queryOffset(QString server, qint64 timeoutMs);

  // Client request carrying transmitMs (Unix ms) as its transmit timestamp.
  static QByteArray buildRequest(qint64 transmitMs);
  // The offset a reply gives for a request sent at originMs and answered at receivedMs (both
  // Unix ms), or none with the reason: short, not a server reply, unsynchronised, a kiss-o'-death,
  // or not an answer to our request.
  static std::optional<qint64> parseReply(const QByteArray& reply, qint64 originMs, qint64 receivedMs,
                                          QString* reason = nullptr);

  // Unix milliseconds ↔ 64-bit NTP timestamps (seconds since 1900 and a binary fraction).
  static quint64 toNtp(qint64 unixMs);
  static qint64 fromNtp(quint64 ntp);
};

}  // namespace vosk
