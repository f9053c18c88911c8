#include "app/service/discovery/dns_packet.h"

namespace vosk {
namespace {

int u16(const QByteArray& b, qsizetype at) {
  return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}

// Moves past a name. Labels and pointers are skipped, never followed, so a pointer loop
// cannot hold the reader; a name running off the end leaves the position past the end.
qsizetype skipName(const QByteArray& b, qsizetype pos) {
  while (pos < b.size()) {
    const int len = static_cast<unsigned char>(b[pos]);
    if (len == 0) return pos + 1;
    if ((len & 0xC0) == 0xC0) return pos + 2;
    pos += len + 1;
  }
  return pos;
}

}  // namespace

QByteArray DnsPacket::buildQuery(quint16 id, const QString& host) {
  QByteArray out;
  out.append(char(id >> 8)).append(char(id & 0xff));
  out.append('\x01').append('\x00');  // recursion desired
  out.append('\x00').append('\x01');  // one question
  out.append(6, '\x00');
  for (const QString& label : host.split(u'.')) {
    const QByteArray bytes = label.toUtf8();
    out.append(char(bytes.size() & 0xff));
    out.append(bytes);
  }
  out.append('\x00');
  out.append('\x00').append('\x01');  // A
  out.append('\x00').append('\x01');  // IN
  return out;
}

QStringList DnsPacket::parseAnswers(const QByteArray& b, quint16 expectedId) {
  QStringList out;
  if (b.size() < 12 || u16(b, 0) != expectedId) return out;
  const int qdcount = u16(b, 4);
  const int ancount = u16(b, 6);
  if (ancount == 0) return out;
  qsizetype pos = 12;
  for (int i = 0; i < qdcount && pos < b.size(); ++i) pos = skipName(b, pos) + 4;
  for (int i = 0; i < ancount; ++i) {
    pos = skipName(b, pos);
    if (pos > b.size() || b.size() - pos < 10) break;
    const int type = u16(b, pos);
    const int rdlength = u16(b, pos + 8);
    if (type == 1 && rdlength == 4 && b.size() - (pos + 10) >= 4) {
      const auto o = [&](int k) { return QString::number(static_cast<unsigned char>(b[pos + 10 + k])); };
      out << o(0) + u'.' + o(1) + u'.' + o(2) + u'.' + o(3);
    }
    pos += 10 + rdlength;
  }
  return out;
}

}  // namespace vosk
