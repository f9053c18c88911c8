// Arbitrary UDP datagrams through the plain DNS answer reader: every input ends in a list of
// dotted IPv4 texts (possibly empty), never a crash, a hang or a read outside the bytes.
#include "app/service/discovery/dns_packet.h"
#include "app/service/discovery/ipv4.h"

#include <cstdint>
#include <cstdlib>

using namespace vosk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // The ID we expect is the packet's own, so the reader goes past the header.
  const quint16 id = size >= 2 ? quint16((data[0] << 8) | data[1]) : 0;
  const QStringList ips = DnsPacket::parseAnswers(bytes, id);
  for (const QString& ip : ips)
    if (!Ipv4::isLiteral(ip)) std::abort();
  // Every answer holds at least 14 bytes (a pointer name, 10 bytes of header, 4 of data).
  if (ips.size() > 0 && qsizetype(ips.size()) * 14 > bytes.size()) std::abort();
  // Another ID never yields anything.
  if (!DnsPacket::parseAnswers(bytes, quint16(id ^ 1)).isEmpty()) std::abort();
  return 0;
}
