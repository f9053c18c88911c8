#pragma once
#include "app/nodes/cidr.h"

#include <QStringList>

namespace vosk {

// Which of the service's address ranges the optimizer may probe. Candidates get TCP connects
// and downloads, so a reply that names private, loopback, link-local, shared (CGNAT), multicast,
// unspecified, documentation or other reserved space, or a range far wider than any provider
// network, must not turn the client into a scanner of the user's own network or of the internet.
// The test setting "cdn.allow_loopback" admits 127.0.0.0/8, so tests can run against local
// listeners.
class CdnRangePolicy {
 public:
  static constexpr const char* kAllowLoopbackSetting = "cdn.allow_loopback";
  static constexpr int kMinPrefixV4 = 8;   // at most 2^24 addresses in one range
  static constexpr int kMinPrefixV6 = 16;  // at most 2^112 addresses in one range

  // The range texts of one family (with ":" for IPv6) that are well-formed, public unicast and
  // not too wide, in order. Each refused text is added to `refused` with its reason.
  static QStringList usable(const QStringList& texts, bool isV6, QStringList* refused);
  static bool acceptsV4(const Ipv4Range& range);
  static bool acceptsV6(const Ipv6Range& range);
  // A single address (a remembered good address) under the same rules.
  static bool acceptsAddress(const QString& address, bool isV6);
};

}  // namespace vosk
