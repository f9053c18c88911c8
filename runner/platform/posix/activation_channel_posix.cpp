/*
 * Carries one short message per connection from a later run to the running one over a Unix stream
 * socket. The listener owns a thread that waits on the socket and on a wake pipe, reads each peer
 * up to its end of stream, and passes complete messages to the handler on that same thread. The
 * sender connects, writes everything and shuts down its side, which is the end mark the reader
 * waits for. Destruction sets a flag, writes to the pipe and joins before it closes the
 * descriptors.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "runner/platform/activation_channel.h"

namespace vosk::platform {
namespace {

bool Address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating NUL: with Linux's 108-byte sun_path, 107
  // characters pass and 108 are refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  // Clamped at 0, because a negative timeout would make poll wait forever.
  return left > 0 ? static_cast<int>(left) : 0;
}

class PosixListener final : public ActivationListener {
 public:
  PosixListener(std::string path, int fd, int wake_read, int wake_write, Handler handler)
      : path_(std::move(path)), fd_(fd), wake_read_(wake_read), wake_write_(wake_write), handler_(std::move(handler)) {
    // Started in the constructor body, when all members are initialised, since Run uses them at
    // once.
    thread_ = std::thread([this] { Run(); });
  }

  ~PosixListener() override {
    // The flag goes first, so the thread sees it once the byte wakes it from a poll without
    // timeout. The join must precede the closes, or the thread could poll descriptors that are
    // already gone.
    stopping_ = true;
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wake_write_, &b, 1);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::close(wake_read_);
    ::close(wake_write_);
    ::unlink(path_.c_str());
  }

 private:
  void Run() {
    while (!stopping_) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake byte is never read out, so the pipe stays readable and also ends a Read in
      // progress.
      if (stopping_ || (fds[1].revents & POLLIN)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      std::string message;
      const bool whole = Read(peer, message);
      ::close(peer);
      if (whole && !stopping_) handler_(std::move(message));
    }
  }

  // The whole message, up to the sender's end; false when it took too long, was too long or
  // came from another user.
  bool Read(int peer, std::string& message) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel reports the peer's user, so this check comes before any byte is read.
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::getuid()) return false;
    // One deadline for the whole message: a peer that trickles bytes can't extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{peer, POLLIN, 0}, {wake_read_, POLLIN, 0}};
      const int wait = RemainingMs(deadline);
      if (wait == 0) return false;
      const int ready = ::poll(fds, 2, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
      const ssize_t n = ::read(peer, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      // Checked before appending, so message never grows past kMaxMessage; exactly that size is
      // still accepted.
      if (message.size() + static_cast<size_t>(n) > kMaxMessage) return false;
      message.append(buffer, static_cast<size_t>(n));
    }
  }

  std::string path_;
  int fd_;
  int wake_read_;
  int wake_write_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ActivationListener> ActivationListener::Start(const std::string& name, Handler handler) {
  sockaddr_un address{};
  if (!handler || !Address(name, address)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // A leftover of a crashed run: the caller holds the instance lock, so nobody else uses it.
  ::unlink(name.c_str());
  // The mode is narrowed between bind and listen: until listen runs, no connection can succeed, so
  // there is no moment with wider access.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(name.c_str(), 0600) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return nullptr;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(name.c_str());
    return nullptr;
  }
  return std::unique_ptr<ActivationListener>(new PosixListener(name, fd, wake[0], wake[1], std::move(handler)));
}

// True means the kernel took every byte, not that the listener accepted the message or ran its
// handler.
bool SendActivation(const std::string& name, std::string_view message, int timeout_ms) {
  sockaddr_un address{};
  if (message.size() > ActivationListener::kMaxMessage || !Address(name, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  size_t sent = 0;
  bool ok = true;
  while (sent < message.size()) {
    pollfd out = {fd, POLLOUT, 0};
    const int wait = RemainingMs(deadline);
    if (wait == 0 || ::poll(&out, 1, wait) <= 0) {
      ok = false;
      break;
    }
    // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error here; otherwise SIGPIPE could
    // end the process.
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
  return ok;
}

}  // namespace vosk::platform
