// Arbitrary DNS-over-HTTPS reply bodies: each ends in a list of public addresses with a TTL,
// or in the reader's runtime_error, never a crash.
#include "app/service/discovery/dns_resolver.h"
#include "app/service/discovery/ipv4.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace vosk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const DnsResolver::DohAnswer answer = DnsResolver::parseDohReply(bytes);
    for (const QString& ip : answer.ips)
      if (!Ipv4::isPublic(ip)) std::abort();
    if (answer.minTtlSec > DnsResolver::kMaxTtlSec) std::abort();
    if (answer.ips.isEmpty() && answer.minTtlSec != DnsResolver::kMaxTtlSec) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
