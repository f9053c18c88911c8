#pragma once
#include "app/foundation/connectivity_watcher.h"

namespace vosk::test {

// A connectivity watcher the test scripts: report() changes the current list and emits it (as
// the platform would, repeats included); failQueries makes checkConnectivity() throw.
class FakeConnectivityWatcher final : public ConnectivityWatcher {
 public:
  explicit FakeConnectivityWatcher(ConnectionKinds current = {ConnectionKind::wifi}) : current_(std::move(current)) {}

  ConnectionKinds checkConnectivity() override;

  // Sets the current list without emitting (a change the platform has not announced yet).
  void setCurrent(ConnectionKinds kinds) { current_ = std::move(kinds); }
  // Sets the current list and emits it.
  void report(ConnectionKinds kinds);
  void setFailQueries(bool fail) { failQueries_ = fail; }
  int queries() const { return queries_; }

 private:
  ConnectionKinds current_;
  bool failQueries_ = false;
  int queries_ = 0;
};

}  // namespace vosk::test
