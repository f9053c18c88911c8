/*
 * Each datagram is parsed just far enough to find its question, then answered from a zone keyed by
 * lower-case name, with the current mode deciding how the reply is built or spoiled. Building a
 * reply needs no socket and changes no state, so it can be called directly; the socket handler
 * only reads, counts and sends. An empty reply means that nothing goes back.
 */
#include "sim/provider/dns_responder.h"

#include <QUdpSocket>

namespace vosk::sim {
namespace {

void put16(QByteArray& out, int v) { out.append(char((v >> 8) & 0xff)).append(char(v & 0xff)); }

// The question's name as text and the offset just past the question; -1 when malformed.
qsizetype readQuestion(const QByteArray& q, QString* name) {
  // The question starts after the fixed 12-byte header.
  qsizetype pos = 12;
  QStringList labels;
  while (pos < q.size()) {
    const int len = static_cast<unsigned char>(q[pos]);
    if (len == 0) {
      *name = labels.join(u'.');
      // Past the zero byte come two bytes of type and two of class. For "a.b" the zero byte is at
      // 16, so the question ends at 21.
      return pos + 1 + 4 <= q.size() ? pos + 1 + 4 : -1;
    }
    // Lengths above 63 include compression pointers; refusing them means the position only moves
    // forward and the loop ends.
    if (len > 63 || pos + 1 + len > q.size()) return -1;
    labels << QString::fromUtf8(q.mid(pos + 1, len));
    pos += 1 + len;
  }
  return -1;
}

}  // namespace

DnsResponder::DnsResponder(QObject* parent) : QObject(parent), socket_(new QUdpSocket(this)) {
  connect(socket_, &QUdpSocket::readyRead, this, &DnsResponder::onReadyRead);
}

DnsResponder::~DnsResponder() = default;

bool DnsResponder::listen(const QHostAddress& address, quint16 port) {
  // Other addresses are refused before binding. Port 0 lets the system choose, and port() then
  // reports the choice.
  if (!address.isLoopback()) return false;
  return socket_->bind(address, port);
}

quint16 DnsResponder::port() const { return socket_->localPort(); }

QString DnsResponder::server() const { return QStringLiteral("%1:%2").arg(socket_->localAddress().toString()).arg(port()); }

QByteArray DnsResponder::reply(const QByteArray& query) const {
  if (query.size() < 12) return {};
  QString name;
  const qsizetype end = readQuestion(query, &name);
  if (end < 0) return {};
  if (mode_ == Mode::silent) return {};
  if (mode_ == Mode::shortPacket) return query.left(7);
  const QStringList ips = zone_.value(name.toLower());
  int id = (static_cast<unsigned char>(query[0]) << 8) | static_cast<unsigned char>(query[1]);
  // XOR with a nonzero constant changes any ID: 0x1234 becomes 0x486e.
  if (mode_ == Mode::wrongId) id ^= 0x5a5a;
  const bool cname = mode_ == Mode::cnameThenA && !ips.isEmpty();
  const bool loop = mode_ == Mode::compressionLoop;
  // The count must match the records appended below: two addresses with a CNAME make 3. The loop
  // mode announces 2.
  const int answers = loop ? 2 : int(ips.size()) + (cname ? 1 : 0);
  QByteArray out;
  put16(out, id);
  put16(out, 0x8180);  // a response, recursion desired and available
  put16(out, 1);
  put16(out, answers);
  put16(out, 0);
  put16(out, 0);
  // The question is echoed byte for byte at offset 12, which the 0xC00C name pointers below rely
  // on.
  out.append(query.mid(12, end - 12));
  if (loop) {
    // A name that is a pointer to itself, then an A record whose name points at that pointer.
    const int self = int(out.size());
    // Two high bits mark a pointer and the rest is an offset. With the question ending at 21 this
    // is 0xC015, stored at offset 21 itself.
    put16(out, 0xC000 | self);
    put16(out, 1);
    put16(out, 1);
    out.append(4, '\0');
    put16(out, 4);
    out.append("\x7f\x00\x00\x01", 4);
    put16(out, 0xC000 | self);
    return out;  // the second answer is cut short
  }
  if (cname) {
    put16(out, 0xC00C);
    put16(out, 5);  // CNAME
    put16(out, 1);
    // TTL of 60 seconds. The explicit length is needed because the leading zero byte would end a
    // plain C string.
    out.append("\x00\x00\x00\x3c", 4);
    // The literal is split so that the "a" isn't read as another hex digit of the escape. The
    // target is "alias" followed by the queried name, 8 bytes in all.
    const QByteArray target = QByteArray("\x05" "alias") + QByteArray("\xC0\x0C", 2);
    put16(out, int(target.size()));
    out.append(target);
  }
  for (const QString& ip : ips) {
    put16(out, 0xC00C);
    put16(out, 1);
    put16(out, 1);
    out.append("\x00\x00\x00\x3c", 4);
    put16(out, 4);
    // One byte per dotted part; the fixed length of 4 above requires zone entries to be dotted
    // IPv4 addresses.
    for (const QString& part : ip.split(u'.')) out.append(char(part.toInt()));
  }
  return out;
}

void DnsResponder::onReadyRead() {
  while (socket_->hasPendingDatagrams()) {
    QHostAddress from;
    quint16 fromPort = 0;
    QByteArray datagram(int(std::max<qint64>(socket_->pendingDatagramSize(), 0)), '\0');
    const qint64 n = socket_->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
    if (n < 0) continue;
    datagram.truncate(n);
    // Counted before the reply is built, so malformed and deliberately unanswered queries count
    // too.
    ++queries_;
    const QByteArray answer = reply(datagram);
    if (!answer.isEmpty()) socket_->writeDatagram(answer, from, fromPort);
  }
}

}  // namespace vosk::sim
