/*
 * Scans for one real kind: {none, wifi} is a connection, {none} is not.
 */
#include "app/foundation/connectivity_watcher.h"

#include <algorithm>

namespace vosk {

bool ConnectivityWatcher::isConnection(const ConnectionKinds& kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k != ConnectionKind::none; });
}

}  // namespace vosk
