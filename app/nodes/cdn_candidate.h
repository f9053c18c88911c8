#pragma once
#include <QString>

namespace vosk {

// One address the optimizer may try for a provider.
struct CdnCandidate {
  QString ip;  // dotted IPv4 or canonical IPv6
  QString providerKey;
  bool isV6 = false;

  bool operator==(const CdnCandidate&) const = default;
};

}  // namespace vosk
