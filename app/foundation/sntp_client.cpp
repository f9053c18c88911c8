/*
 * Measures how far a time server's clock is from the local one with a single UDP exchange.
 * queryOffset connects a socket, sends the packet from buildRequest and hands incoming datagrams
 * to parseReply, which checks them and works out the offset. The reply, a socket error and the
 * timer all complete one shared AsyncResult that the coroutine awaits. The send time ties the
 * steps together: it goes out in the request and must come back unchanged in the reply.
 */
#include "app/foundation/sntp_client.h"

#include "app/foundation/async_result.h"
#include "app/foundation/clock.h"
#include "app/foundation/host_port.h"
#include "app/foundation/timeout_exception.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace vosk {
namespace {

constexpr qint64 kNtpToUnixSeconds = 2'208'988'800LL;  // 1900-01-01 to 1970-01-01

quint64 readStamp(const QByteArray& packet, int at) {
  return qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(packet.constData()) + at);
}

}  // namespace

quint64 SntpClient::toNtp(qint64 unixMs) {
  // Integer division cuts towards zero, so a negative time with a remainder is moved down one
  // second to keep millis within 0 to 999: -1 gives second -1 and 999 ms.
  const qint64 seconds = unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0);
  const qint64 millis = unixMs - seconds * 1000;
  // Cut down, not rounded: 1 ms becomes 4294967 instead of 4294967.296. Without the half unit that
  // fromNtp adds, it would come back as 0 ms.
  const quint64 fraction = (quint64(millis) << 32) / 1000;
  return (quint64(seconds + kNtpToUnixSeconds) << 32) | fraction;
}

qint64 SntpClient::fromNtp(quint64 ntp) {
  const qint64 seconds = qint64(ntp >> 32) - kNtpToUnixSeconds;
  // Rounded, so that a timestamp made by toNtp comes back to the same millisecond.
  const qint64 millis = qint64(((ntp & 0xFFFFFFFFULL) * 1000 + (1ULL << 31)) >> 32);
  // Rounding can bring millis to 1000 for a fraction close to a full second; the sum then simply
  // carries into the next second.
  return seconds * 1000 + millis;
}

QByteArray SntpClient::buildRequest(qint64 transmitMs) {
  QByteArray packet(kPacketSize, '\0');
  packet[0] = char(0x23);  // no leap warning, version 4, mode 3 (client)
  qToBigEndian<quint64>(toNtp(transmitMs), reinterpret_cast<uchar*>(packet.data()) + 40);
  return packet;
}

std::optional<qint64> SntpClient::parseReply(const QByteArray& reply, qint64 originMs, qint64 receivedMs,
                                              QString* reason) {
  auto fail = [reason](const char* why) -> std::optional<qint64> {
    if (reason) *reason = QString::fromLatin1(why);
    return std::nullopt;
  };
  if (reply.size() < kPacketSize) return fail("short reply");
  const auto first = quint8(reply[0]);
  const int leap = first >> 6;
  const int mode = first & 0x7;
  const auto stratum = quint8(reply[1]);
  if (mode != 4 && mode != 5) return fail("not a server reply");
  if (stratum == 0) return fail("kiss-o'-death reply");
  if (leap == 3) return fail("server clock not synchronised");
  // toNtp gives the same bits for the same millisecond, so the echoed stamp can be compared
  // exactly.
  if (readStamp(reply, 24) != toNtp(originMs)) return fail("reply to another request");
  const quint64 receive = readStamp(reply, 32);
  const quint64 transmit = readStamp(reply, 40);
  if (receive == 0 || transmit == 0) return fail("reply without timestamps");
  const qint64 t2 = fromNtp(receive);
  const qint64 t3 = fromNtp(transmit);
  // Averaging the two differences cancels the travel time when it is equal both ways. Sent at
  // 1000, received by the server at 1600, answered at 1610 and back at 1110 gives (600 + 500) / 2
  // = 550.
  const double offset = (double(t2 - originMs) + double(t3 - receivedMs)) / 2.0;
  return qint64(std::llround(offset));
}

QCoro::Task<qint64> SntpClient::queryOffset(QString server, qint64 timeoutMs) {
  const auto target = HostPort::parse(server, kDefaultPort);
  if (!target) throw std::invalid_argument("bad NTP server: " + server.toStdString());
  Clock& clock = Clock::instance();
  AsyncResult<qint64> result;
  // Freed with deleteLater: the reply that completes the query arrives inside the socket's own
  // signal, and the waiting coroutine resumes right there.
  auto* socket = new QUdpSocket;
  // Shared by two handlers: written when the request goes out, read when a reply is judged.
  auto sentAt = std::make_shared<qint64>(0);
  // The request goes out once the name resolved and the socket is connected: a connected UDP
  // socket receives only its peer's datagrams.
  QObject::connect(socket, &QUdpSocket::connected, socket, [socket, sentAt, &clock] {
    *sentAt = clock.nowMs();
    socket->write(buildRequest(*sentAt));
  });
  QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, sentAt, result, &clock]() mutable {
    // One readyRead can stand for several datagrams, so the loop drains them all; a rejected one
    // leaves the query waiting.
    while (socket->hasPendingDatagrams()) {
      const QByteArray datagram = socket->receiveDatagram().data();
      if (auto offset = parseReply(datagram, *sentAt, clock.nowMs())) {
        result.set(*offset);
        return;
      }
    }
  });
  QObject::connect(socket, &QUdpSocket::errorOccurred, socket, [socket, result]() mutable {
    result.fail(std::make_exception_ptr(std::runtime_error(socket->errorString().toStdString())));
  });
  TimerHandle timer = clock.schedule(timeoutMs, nullptr, [result, server, timeoutMs]() mutable {
    result.fail(std::make_exception_ptr(TimeoutException(QStringLiteral("NTP query to ") + server, timeoutMs)));
  });
  socket->connectToHost(target->host, target->port);
  // Needed on success and on failure alike. The handlers are disconnected first because the socket
  // lives on until the event loop deletes it.
  auto finish = [socket, &timer] {
    timer.cancel();
    socket->disconnect();
    socket->deleteLater();
  };
  try {
    const qint64 offset = co_await result;
    finish();
    co_return offset;
  } catch (...) {
    finish();
    throw;
  }
}

}  // namespace vosk
