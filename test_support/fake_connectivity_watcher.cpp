/*
 * Hands out the connection list a test has set; a query is counted before it may throw, so
 * failures count too.
 */
#include "test_support/fake_connectivity_watcher.h"

#include <stdexcept>

namespace vosk::test {

ConnectionKinds FakeConnectivityWatcher::checkConnectivity() {
  ++queries_;
  if (failQueries_) throw std::runtime_error("connectivity query failed");
  return current_;
}

void FakeConnectivityWatcher::report(ConnectionKinds kinds) {
  current_ = kinds;
  emit connectivityChanged(kinds);
}

}  // namespace vosk::test
