/*
 * Runs a TCP proxy that serves SOCKS5 and HTTP clients on one port. Start opens the listener and
 * an accept thread, which gives each accepted client a detached handler thread. A handler peeks at
 * the first byte to choose the protocol, dials the requested target, then relays bytes both ways
 * and counts them. All these threads hold one Shared object, whose mutex guards the closed flag,
 * the handler count and the set of open sockets. Stop sets the flag, shuts the sockets to break
 * blocking calls, joins the accept thread and waits a limited time for the handlers.
 */
#include "sim/core/mixed_proxy.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "sim/common/socket_shim.h"

namespace vosk::sim {

// Held by shared_ptr in each thread, so a handler that outlasts Stop's wait, or the MixedProxy
// itself, still has a valid mutex and socket set.
struct MixedProxy::Shared {
  std::mutex mutex;
  std::condition_variable idle;
  bool closed = false;
  // Raised by AcceptLoop before the handler thread starts and lowered as that handler's last step,
  // so Stop also counts a client whose thread has not begun to run.
  int active_handlers = 0;
  std::set<net::Socket> open_sockets;
  net::Socket listener = net::kInvalidSocket;
  // Both counters are borrowed from the caller of Start and must stay alive until the handlers
  // have ended.
  std::atomic<int64_t>* up = nullptr;
  std::atomic<int64_t>* down = nullptr;

  // Registers a socket so that Stop can break its blocking reads; false once closed.
  bool Track(net::Socket s) {
    std::lock_guard<std::mutex> lock(mutex);
    // Stop sets the flag and walks the set under this same lock, so a socket is either in the set
    // in time to be shut or refused here. A refused socket stays the caller's to close.
    if (closed) return false;
    open_sockets.insert(s);
    return true;
  }
  // Forgets and closes a socket under the lock, so that Stop never shuts a reused descriptor.
  void Release(net::Socket s) {
    std::lock_guard<std::mutex> lock(mutex);
    open_sockets.erase(s);
    net::Close(s);
  }
};

namespace {

using Shared = MixedProxy::Shared;

// Reads from a socket with a small look-ahead buffer, so that the bytes read past a request
// header are forwarded rather than lost.
class Stream {
 public:
  explicit Stream(net::Socket s) : s_(s) {}

  // Uses up buffered bytes before reading more. If the stream ends early the result is false and
  // `out` may be partly written.
  bool ReadExact(void* out, size_t size) {
    char* p = static_cast<char*>(out);
    while (size > 0) {
      if (buffer_.size() > offset_) {
        const size_t n = std::min(size, buffer_.size() - offset_);
        std::memcpy(p, buffer_.data() + offset_, n);
        offset_ += n;
        p += n;
        size -= n;
        continue;
      }
      if (!Fill()) return false;
    }
    return true;
  }

  // Reads up to and including the blank line that ends an HTTP header.
  bool ReadHeader(std::string& out, size_t limit = 64 * 1024) {
    while (true) {
      // Searches all unread bytes again after each read, so a blank line split across two reads is
      // still found.
      const std::string pending(buffer_.begin() + static_cast<long>(offset_), buffer_.end());
      const size_t end = pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        out = pending.substr(0, end + 4);
        // Stops just past the blank line; body bytes that arrived with the header stay for
        // TakeBuffered.
        offset_ += end + 4;
        return true;
      }
      if (pending.size() > limit || !Fill()) return false;
    }
  }

  // Leaves the offset alone, so the protocol handler reads the same byte again.
  bool Peek(uint8_t& out) {
    if (buffer_.size() <= offset_ && !Fill()) return false;
    out = static_cast<uint8_t>(buffer_[offset_]);
    return true;
  }

  // Call this before Relay: Pump reads the socket directly and would never see bytes held here.
  std::string TakeBuffered() {
    std::string rest(buffer_.begin() + static_cast<long>(offset_), buffer_.end());
    buffer_.clear();
    offset_ = 0;
    return rest;
  }

 private:
  bool Fill() {
    char chunk[4096];
    const long n = net::Recv(s_, chunk, sizeof chunk);
    if (n <= 0) return false;
    // Dropping the buffer once it is used up keeps it from growing over a long exchange; otherwise
    // new bytes go after the unread ones.
    if (offset_ == buffer_.size()) {
      buffer_.clear();
      offset_ = 0;
    }
    buffer_.insert(buffer_.end(), chunk, chunk + n);
    return true;
  }

  net::Socket s_;
  std::vector<char> buffer_;
  size_t offset_ = 0;
};

// Copies one direction until end of stream, then half-closes the other side.
void Pump(net::Socket from, net::Socket to, std::atomic<int64_t>& counter) {
  char buffer[16 * 1024];
  while (true) {
    const long n = net::Recv(from, buffer, sizeof buffer);
    if (n <= 0) break;
    if (!net::SendAll(to, buffer, static_cast<size_t>(n))) break;
    // Counted only after the whole chunk was sent. The counter is atomic because handlers of
    // several clients add to it at once.
    counter += n;
  }
  net::ShutdownWrite(to);
}

// Runs one direction on a second thread and the other on the calling thread. It returns only when
// both have ended, so the caller may then release the upstream socket.
void Relay(const std::shared_ptr<Shared>& shared, net::Socket client, net::Socket upstream) {
  std::thread downstream([shared, client, upstream] { Pump(upstream, client, *shared->down); });
  Pump(client, upstream, *shared->up);
  downstream.join();
}

// Splits "host:port", "host" or "[v6]:port". "example.com:8080" gives 8080, "[::1]" gives ::1 with
// the default port, and "host:" fails. On false, `host` and `port` may already have been changed.
bool ParseHostPort(const std::string& text, uint16_t default_port, std::string& host, uint16_t& port) {
  std::string rest = text;
  port = default_port;
  if (!rest.empty() && rest[0] == '[') {  // [v6]:port
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      rest = rest.substr(1);
    } else {
      return !host.empty();
    }
  } else {
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
      host = rest;
      return !host.empty();
    }
    host = rest.substr(0, colon);
    rest = rest.substr(colon + 1);
  }
  // Five digits at most keep the value below 100000, so it cannot overflow before the range check.
  if (rest.empty() || rest.size() > 5) return false;
  long value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value <= 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return !host.empty();
}

net::Socket Dial(const std::shared_ptr<Shared>& shared, const std::string& host, uint16_t port) {
  std::string error;
  net::Socket s = net::ConnectTcp(host, port, 10000, &error);
  if (s == net::kInvalidSocket) return s;
  // A Stop during the connect shows up here, and the new socket is closed instead of used. A valid
  // result is tracked and must go to Release.
  if (!shared->Track(s)) {
    net::Close(s);
    return net::kInvalidSocket;
  }
  return s;
}

// Follows the SOCKS5 order: greeting, method choice, request, reply, then relayed data. Early
// returns leave the client socket open, because ServeClient releases it.
void ServeSocks5(const std::shared_ptr<Shared>& shared, net::Socket client, Stream& in) {
  uint8_t head[2];
  if (!in.ReadExact(head, 2) || head[0] != 5) return;
  // The second greeting byte is the length of the method list. The list is read to move past it;
  // the answer does not depend on it.
  std::vector<uint8_t> methods(head[1]);
  if (!methods.empty() && !in.ReadExact(methods.data(), methods.size())) return;
  const uint8_t choice[2] = {5, 0};  // no authentication
  if (!net::SendAll(client, choice, 2)) return;

  uint8_t request[4];
  if (!in.ReadExact(request, 4) || request[0] != 5) return;
  std::string host;
  if (request[3] == 1) {
    uint8_t a[4];
    if (!in.ReadExact(a, 4)) return;
    host = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
  } else if (request[3] == 3) {
    uint8_t length = 0;
    if (!in.ReadExact(&length, 1)) return;
    host.resize(length);
    if (length && !in.ReadExact(host.data(), length)) return;
  } else if (request[3] == 4) {
    uint8_t a[16];
    if (!in.ReadExact(a, 16)) return;
    char text[64];
    inet_ntop(AF_INET6, a, text, sizeof text);
    host = text;
  } else {
    const uint8_t reply[10] = {5, 8, 0, 1, 0, 0, 0, 0, 0, 0};  // address type not supported
    net::SendAll(client, reply, sizeof reply);
    return;
  }
  uint8_t port_bytes[2];
  if (!in.ReadExact(port_bytes, 2)) return;
  // The port comes high byte first: 0x01 0xBB is 443.
  const uint16_t port = static_cast<uint16_t>((port_bytes[0] << 8) | port_bytes[1]);
  if (request[1] != 1) {  // only CONNECT
    const uint8_t reply[10] = {5, 7, 0, 1, 0, 0, 0, 0, 0, 0};
    net::SendAll(client, reply, sizeof reply);
    return;
  }
  net::Socket upstream = Dial(shared, host, port);
  if (upstream == net::kInvalidSocket) {
    // This code answers each kind of dial failure, including a failed lookup and a timeout.
    const uint8_t reply[10] = {5, 5, 0, 1, 0, 0, 0, 0, 0, 0};  // connection refused
    net::SendAll(client, reply, sizeof reply);
    return;
  }
  const uint8_t ok[10] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  // Picks up data a client sent without waiting for the reply. It has to go upstream before Relay
  // starts, or the byte order would break.
  const std::string early = in.TakeBuffered();
  if (net::SendAll(client, ok, sizeof ok) && (early.empty() || net::SendAll(upstream, early))) {
    *shared->up += static_cast<int64_t>(early.size());
    Relay(shared, client, upstream);
  }
  shared->Release(upstream);
}

void ServeHttp(const std::shared_ptr<Shared>& shared, net::Socket client, Stream& in) {
  std::string header;
  if (!in.ReadHeader(header)) return;
  const size_t line_end = header.find("\r\n");
  const std::string line = header.substr(0, line_end);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  // Equal positions mean a single space, so one of the three parts of the request line is missing.
  if (sp1 == std::string::npos || sp2 == sp1) {
    net::SendAll(client, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const std::string method = line.substr(0, sp1);
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = line.substr(sp2 + 1);

  std::string host;
  uint16_t port = 0;
  std::string forward;
  if (method == "CONNECT") {
    if (!ParseHostPort(target, 443, host, port)) {
      net::SendAll(client, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
  } else {
    const std::string scheme = "http://";
    // Other methods need an absolute target; a plain "GET /" names no host to dial and gets a 400.
    if (target.compare(0, scheme.size(), scheme) != 0) {
      net::SendAll(client, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    const size_t path_start = target.find('/', scheme.size());
    const std::string authority = target.substr(scheme.size(), path_start == std::string::npos
                                                                   ? std::string::npos
                                                                   : path_start - scheme.size());
    const std::string path = path_start == std::string::npos ? "/" : target.substr(path_start);
    if (!ParseHostPort(authority, 80, host, port)) {
      net::SendAll(client, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    // Origin form, without the proxy's own headers; one request per connection keeps it simple.
    forward = method + " " + path + " " + version + "\r\n";
    size_t pos = line_end + 2;
    while (pos < header.size()) {
      const size_t end = header.find("\r\n", pos);
      // An empty line, where `end` equals `pos`, closes the header.
      if (end == std::string::npos || end == pos) break;
      const std::string field = header.substr(pos, end - pos);
      pos = end + 2;
      std::string name = field.substr(0, field.find(':'));
      // Header names are case-insensitive, hence the lowering. The cast is needed because tolower
      // is undefined for negative values other than EOF.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection" ||
          name == "keep-alive")
        continue;
      forward += field + "\r\n";
    }
    // Asks the server to close after its response, which ends the relay. Later requests on the
    // same connection would pass through Relay without being rewritten.
    forward += "Connection: close\r\n\r\n";
  }

  net::Socket upstream = Dial(shared, host, port);
  if (upstream == net::kInvalidSocket) {
    net::SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  bool ok = true;
  if (method == "CONNECT") {
    ok = net::SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  } else {
    ok = net::SendAll(upstream, forward);
    if (ok) *shared->up += static_cast<int64_t>(forward.size());
  }
  // Holds the start of a request body, or tunnel data sent early. It follows the rewritten header
  // so that the server sees both in order.
  const std::string early = in.TakeBuffered();
  if (ok && !early.empty()) {
    ok = net::SendAll(upstream, early);
    if (ok) *shared->up += static_cast<int64_t>(early.size());
  }
  if (ok) Relay(shared, client, upstream);
  shared->Release(upstream);
}

void ServeClient(std::shared_ptr<Shared> shared, net::Socket client) {
  Stream in(client);
  // SOCKS5 opens with its version byte, HTTP with a method name.
  uint8_t first = 0;
  if (in.Peek(first)) {
    if (first == 5) ServeSocks5(shared, client, in);
    else ServeHttp(shared, client, in);
  }
  // The socket is released before the count drops, so once Stop sees zero the handlers' sockets
  // are closed. This also runs when the client left without sending a byte.
  shared->Release(client);
  std::lock_guard<std::mutex> lock(shared->mutex);
  if (--shared->active_handlers == 0) shared->idle.notify_all();
}

void AcceptLoop(std::shared_ptr<Shared> shared, net::Socket listener) {
  while (true) {
    net::Socket client = net::Accept(listener);
    if (client == net::kInvalidSocket) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      // Stop sets the flag before it wakes accept, so a failure with the flag set means shutdown;
      // other failures lead to another accept.
      if (shared->closed) return;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->closed) {
        // This client was never put in the set, so it is closed directly rather than through
        // Release.
        net::Close(client);
        return;
      }
      // Tracked and counted under the same lock as the flag check, so Stop sees both changes or
      // neither.
      shared->open_sockets.insert(client);
      ++shared->active_handlers;
    }
    std::thread(ServeClient, shared, client).detach();
  }
}

}  // namespace

MixedProxy::MixedProxy() : shared_(std::make_shared<Shared>()) {}

// Destroying a std::thread that is still joinable would terminate the program, so the accept
// thread must be joined first.
MixedProxy::~MixedProxy() { Stop(); }

bool MixedProxy::Start(const std::string& host, uint16_t port, std::atomic<int64_t>* up,
                       std::atomic<int64_t>* down, std::string* error) {
  Stop();
  // A fresh object per run keeps a leftover handler of the previous run on its own closed flag and
  // counters.
  shared_ = std::make_shared<Shared>();
  shared_->up = up;
  shared_->down = down;
  uint16_t bound = 0;
  net::Socket listener = net::ListenTcp(host, port, &bound, error);
  // No thread exists yet at this point, so a later Stop returns at once.
  if (listener == net::kInvalidSocket) return false;
  shared_->listener = listener;
  port_ = bound;
  accept_thread_ = std::thread(AcceptLoop, shared_, listener);
  return true;
}

void MixedProxy::Stop() {
  // A joinable thread marks a running proxy, which makes repeated calls harmless.
  if (!accept_thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->closed = true;
    for (net::Socket s : shared_->open_sockets) net::ShutdownBoth(s);
  }
#if defined(_WIN32)
  net::Close(shared_->listener);  // wakes accept()
  accept_thread_.join();
#else
  // The descriptor is closed only after the join; otherwise its number could be reused while the
  // loop still calls accept on it.
  net::ShutdownBoth(shared_->listener);  // wakes accept()
  accept_thread_.join();
  net::Close(shared_->listener);
#endif
  shared_->listener = net::kInvalidSocket;
  // Waiting comes after the join because from then on no new handler can raise the count.
  std::unique_lock<std::mutex> lock(shared_->mutex);
  // Handlers end as soon as their sockets are shut; the bound only guards against a stuck peer.
  shared_->idle.wait_for(lock, std::chrono::seconds(5), [this] { return shared_->active_handlers == 0; });
  port_ = 0;
}

}  // namespace vosk::sim
