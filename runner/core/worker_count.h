#pragma once
// The host's detached workers, counted. Whoever hands the VPN plugin its own core, proxy and
// sleeper waits here for the last worker before destroying them; the process-wide ones live as
// long as the process and need no waiting.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vosk {

class WorkerCount {
 public:
  void Enter();
  void Leave();
  // True once no worker runs; false when `limit` passed first.
  bool WaitIdle(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace vosk
