#pragma once
#include <QString>

namespace vosk {

// Dotted IPv4 texts as name resolution sees them.
class Ipv4 {
 public:
  // Four dot-separated integers 0..255.
  static bool isLiteral(const QString& text);
  // A literal outside this-network, private, shared (CGNAT), loopback, link-local,
  // benchmarking and multicast/reserved blocks.
  static bool isPublic(const QString& text);
  // isPublic, or loopback when the test-only setting admits it.
  static bool isAdmissible(const QString& text);
};

}  // namespace vosk
