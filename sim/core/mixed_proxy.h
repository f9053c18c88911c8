#pragma once
// The core's local mixed inbound: HTTP (CONNECT and absolute-form requests) and SOCKS5 on one
// port, relaying to the requested destination and counting the bytes in each direction.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace vosk::sim {

class MixedProxy {
 public:
  MixedProxy();
  ~MixedProxy();
  MixedProxy(const MixedProxy&) = delete;
  MixedProxy& operator=(const MixedProxy&) = delete;

  // Binds host:port and starts serving; false with `error` set when the port can't be bound.
  // Relayed bytes are added to the counters, which must outlive the proxy.
  bool Start(const std::string& host, uint16_t port, std::atomic<int64_t>* up, std::atomic<int64_t>* down,
             std::string* error);
  // Closes the port and every open connection; waits for the serving threads.
  void Stop();

  uint16_t port() const { return port_; }

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread accept_thread_;
  uint16_t port_ = 0;
};

}  // namespace vosk::sim
