#pragma once
#include "app/nodes/cdn_candidate.h"

namespace vosk {

// A candidate that answered the TCP connect, with its connect time.
struct CdnPingResult {
  CdnCandidate candidate;
  int latencyMs = 0;
};

}  // namespace vosk
