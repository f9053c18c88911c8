/*
 * Serves canned HTTP replies on loopback and fetches them back through a proxy, so a test can
 * prove that traffic really passed. The server's constructor starts an accept thread, which hands
 * every connection to a thread of its own; the destructor joins them all. The three fetch calls
 * differ only in how they open the path: each then sends one GET, reads until the peer closes and
 * parses the whole text. They return nullopt when connecting, a proxy handshake or parsing fails.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 and the client calls that reach it directly or through a
// local proxy (HTTP absolute form, HTTP CONNECT, SOCKS5). For tests of the stand-in core and
// the host: nothing here ever leaves the loopback interface.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/common/socket_shim.h"

namespace vosk::sim {

class LoopbackHttpServer {
 public:
  // Answers every GET with `body` (200), except paths starting "/bytes/N", which get N bytes.
  explicit LoopbackHttpServer(std::string body = "hello through the tunnel") : body_(std::move(body)) {
    // Port 0 lets the system choose. The thread starts last, when all members exist and port_ is
    // settled; without a listener no thread runs.
    listener_ = net::ListenTcp("127.0.0.1", 0, &port_, nullptr);
    if (listener_ != net::kInvalidSocket) thread_ = std::thread([this] { Loop(); });
  }
  ~LoopbackHttpServer() {
    // Set before the listener is disturbed, so that Loop ends when its Accept fails instead of
    // retrying.
    stopping_ = true;
#if defined(_WIN32)
    net::Close(listener_);
    if (thread_.joinable()) thread_.join();
#else
    // Shutting down wakes the blocked Accept. The descriptor is closed only after the join, so its
    // number cannot be reused while Loop still passes it on.
    net::ShutdownBoth(listener_);
    if (thread_.joinable()) thread_.join();
    net::Close(listener_);
#endif
    // The accept thread has ended, so handlers_ can no longer grow. Serve never takes this mutex,
    // so joining under it cannot deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& t : handlers_) t.join();
  }

  uint16_t port() const { return port_; }
  int requests() const { return requests_.load(); }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Loop() {
    while (!stopping_) {
      net::Socket client = net::Accept(listener_);
      if (client == net::kInvalidSocket) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      handlers_.emplace_back([this, client] { Serve(client); });
    }
  }

  void Serve(net::Socket client) {
    std::string request;
    char buffer[4096];
    // The request head may arrive in pieces; reading ends at its blank line, or early if the peer
    // closes.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const long n = net::Recv(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    if (request.compare(0, 4, "GET ") == 0) {
      // Counted before the reply goes out, so a client holding its response already finds itself
      // in requests().
      ++requests_;
      const size_t path_end = request.find(' ', 4);
      const std::string path = request.substr(4, path_end - 4);
      std::string body = body_;
      // "GET /bytes/5 HTTP/1.1" gives the path "/bytes/5"; the digits after its 7-character prefix
      // yield a body of five 'z'.
      if (path.compare(0, 7, "/bytes/") == 0) body.assign(static_cast<size_t>(std::atoll(path.c_str() + 7)), 'z');
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      net::SendAll(client, head) && net::SendAll(client, body);
    } else {
      net::SendAll(client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // Ends the reply, then drains input until the client closes: closing with unread data could
    // reset the connection and lose the reply's tail.
    net::ShutdownWrite(client);
    while (net::Recv(client, buffer, sizeof buffer) > 0) {
    }
    net::Close(client);
  }

  std::string body_;
  net::Socket listener_ = net::kInvalidSocket;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> handlers_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

namespace detail {
// Relies on the peer closing, which is why GetRequest asks for "Connection: close". An error ends
// it the same way, keeping what came so far.
inline std::string ReadAll(net::Socket s) {
  std::string out;
  char buffer[16 * 1024];
  while (true) {
    const long n = net::Recv(s, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}
inline std::optional<HttpResponse> ParseResponse(const std::string& raw) {
  const size_t end = raw.find("\r\n\r\n");
  if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return std::nullopt;
  HttpResponse r;
  // The status follows the 9-character "HTTP/1.1 " prefix; atoi stops at the blank after it.
  r.status = std::atoi(raw.c_str() + 9);
  r.body = raw.substr(end + 4);
  return r;
}
inline std::string GetRequest(const std::string& target, const std::string& host_port) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host_port + "\r\nConnection: close\r\n\r\n";
}
}  // namespace detail

// GET http://127.0.0.1:<port><path> through an HTTP proxy in absolute form.
inline std::optional<HttpResponse> FetchViaHttpProxy(uint16_t proxy_port, uint16_t port, const std::string& path) {
  net::Socket s = net::ConnectTcp("127.0.0.1", proxy_port, 5000, nullptr);
  if (s == net::kInvalidSocket) return std::nullopt;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  net::SendAll(s, detail::GetRequest("http://" + host + path, host));
  const std::string raw = detail::ReadAll(s);
  net::Close(s);
  return detail::ParseResponse(raw);
}

// The same GET through a CONNECT tunnel of an HTTP proxy.
inline std::optional<HttpResponse> FetchViaConnect(uint16_t proxy_port, uint16_t port, const std::string& path) {
  net::Socket s = net::ConnectTcp("127.0.0.1", proxy_port, 5000, nullptr);
  if (s == net::kInvalidSocket) return std::nullopt;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  net::SendAll(s, "CONNECT " + host + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  // Read byte by byte to stop exactly at the blank line, leaving any tunnelled bytes for ReadAll.
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && net::Recv(s, &c, 1) == 1) head += c;
  if (head.compare(0, 12, "HTTP/1.1 200") != 0) {
    net::Close(s);
    return std::nullopt;
  }
  net::SendAll(s, detail::GetRequest(path, host));
  const std::string raw = detail::ReadAll(s);
  net::Close(s);
  return detail::ParseResponse(raw);
}

// The same GET through a SOCKS5 proxy (no authentication, IPv4 address).
inline std::optional<HttpResponse> FetchViaSocks5(uint16_t proxy_port, uint16_t port, const std::string& path) {
  net::Socket s = net::ConnectTcp("127.0.0.1", proxy_port, 5000, nullptr);
  if (s == net::kInvalidSocket) return std::nullopt;
  const uint8_t hello[3] = {5, 1, 0};
  uint8_t choice[2] = {0, 0};
  // The port goes high byte first: 8080 becomes 31, 144.
  const uint8_t request[10] = {5, 1, 0, 1, 127, 0, 0, 1, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
  uint8_t reply[10] = {};
  bool ok = net::SendAll(s, hello, 3) && net::Recv(s, choice, 2) == 2 && choice[1] == 0 &&
            net::SendAll(s, request, 10);
  // The 10-byte reply may come in parts; all of it must be consumed, or its rest would precede the
  // HTTP response and break parsing.
  size_t got = 0;
  while (ok && got < 10) {
    const long n = net::Recv(s, reply + got, 10 - got);
    if (n <= 0) ok = false;
    else got += static_cast<size_t>(n);
  }
  if (!ok || reply[1] != 0) {
    net::Close(s);
    return std::nullopt;
  }
  net::SendAll(s, detail::GetRequest(path, "127.0.0.1:" + std::to_string(port)));
  const std::string raw = detail::ReadAll(s);
  net::Close(s);
  return detail::ParseResponse(raw);
}

// A port that was free a moment ago (bound to port 0, then released).
inline uint16_t FreeLoopbackPort() {
  // Nothing reserves the number once the socket closes, so bind it soon.
  uint16_t port = 0;
  net::Socket s = net::ListenTcp("127.0.0.1", 0, &port, nullptr);
  net::Close(s);
  return port;
}

}  // namespace vosk::sim
