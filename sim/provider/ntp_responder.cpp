/*
 * Answers SNTP requests on a loopback UDP socket. onReadyRead() takes each datagram, has answer()
 * build the reply from the request and the skewed time, and sends it back to the sender. Call
 * listen() before serverAddress() or writeSettingsFile(), since both use the port the socket was
 * bound to.
 */
#include "sim/provider/ntp_responder.h"

#include "app/foundation/host_port.h"
#include "app/foundation/sntp_client.h"
#include "sim/provider/settings_file.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <cstring>

namespace vosk::sim {

NtpResponder::NtpResponder(QObject* parent) : QObject(parent), socket_(new QUdpSocket(this)) {
  connect(socket_, &QUdpSocket::readyRead, this, &NtpResponder::onReadyRead);
}

NtpResponder::~NtpResponder() = default;

bool NtpResponder::listen(const QHostAddress& address, quint16 port) {
  if (!address.isLoopback()) return false;
  return socket_->bind(address, port);
}

void NtpResponder::close() { socket_->close(); }

quint16 NtpResponder::port() const { return socket_->localPort(); }

QString NtpResponder::serverAddress() const { return HostPort{socket_->localAddress().toString(), port()}.text(); }

QByteArray NtpResponder::answer(const QByteArray& request, qint64 nowMs) {
  // The length test comes first because the code below reads fixed offsets. The low three bits of
  // the first byte are the mode, and 3 means client.
  if (request.size() < SntpClient::kPacketSize || (quint8(request[0]) & 0x7) != 3) return {};
  QByteArray reply(SntpClient::kPacketSize, '\0');
  // Bits 3 to 5 hold the version: a first byte of 0x23 is version 4, mode 3, and is answered with
  // 0x24.
  const int version = (quint8(request[0]) >> 3) & 0x7;
  reply[0] = char((version << 3) | 4);  // no leap warning, the client's version, mode 4 (server)
  reply[1] = 2;                         // stratum: synchronised to an upstream server
  reply[2] = request[2];                // poll interval as asked
  reply[3] = char(-20);                 // precision about a microsecond
  memcpy(reply.data() + 12, "LOCL", 4);
  auto* out = reinterpret_cast<uchar*>(reply.data());
  // One stamp fills the reference, receive and transmit fields, so the server appears to spend no
  // time on the request.
  const quint64 stamp = SntpClient::toNtp(nowMs);
  qToBigEndian<quint64>(stamp, out + 16);                 // reference
  // Copied unchanged, as the client uses it to match the reply to its request and to work out the
  // round trip.
  memcpy(reply.data() + 24, request.constData() + 40, 8);  // origin: the client's transmit time
  qToBigEndian<quint64>(stamp, out + 32);                 // receive
  qToBigEndian<quint64>(stamp, out + 40);                 // transmit
  return reply;
}

void NtpResponder::onReadyRead() {
  while (socket_->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = socket_->receiveDatagram();
    // Counted before the silent and validity checks, so requestCount() includes datagrams that get
    // no reply.
    ++requests_;
    if (silent_) continue;
    const vosk::Clock& clock = clock_ ? *clock_ : vosk::Clock::instance();
    const QByteArray reply = answer(datagram.data(), clock.nowMs() + skewMs_);
    if (!reply.isEmpty()) socket_->writeDatagram(datagram.makeReply(reply));
  }
}

bool NtpResponder::writeSettingsFile(const QString& path, QString* error) const {
  return mergeSettingsFile(path, {{"ntp.servers", nlohmann::ordered_json::array({serverAddress().toStdString()})}},
                           error);
}

}  // namespace vosk::sim
