/*
 * Puts TCP sockets on both platforms behind one set of blocking calls. Failures come back as
 * kInvalidSocket, false or a non-positive count, and the listening and connecting calls also fill
 * an optional error text. Those two start the socket library themselves and hand the caller a
 * socket that must later go to Close. Connecting uses non-blocking mode only while it waits, so
 * the socket it returns blocks in Recv and SendAll like an accepted one.
 */
#pragma once
// The few socket operations the stand-ins and their tests need, over Winsock or BSD sockets.
// Header-only and std-only besides the system's socket headers.
#include <cstdint>
#include <cstring>
#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vosk::sim::net {

#if defined(_WIN32)
using Socket = SOCKET;
inline constexpr Socket kInvalidSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
#endif

// Winsock needs starting once per process; harmless to call again.
inline bool InitSockets() {
#if defined(_WIN32)
  // A function-local static is initialised once even when threads race here; later calls return
  // the first result, including a failure.
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
#else
  return true;
#endif
}

// Read this straight after the failing call, since another socket call may overwrite the value.
inline int LastError() {
#if defined(_WIN32)
  return WSAGetLastError();
#else
  return errno;
#endif
}

inline std::string ErrorText(int code) {
#if defined(_WIN32)
  switch (code) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAEADDRINUSE: return "address already in use";
    case WSAETIMEDOUT: return "i/o timeout";
    case WSAEACCES: return "permission denied";
    case WSAEHOSTUNREACH: return "no route to host";
    case WSAENETUNREACH: return "network is unreachable";
    default: return "socket error " + std::to_string(code);
  }
#else
  // Worded by hand so that a timeout reads the same on both platforms.
  if (code == ETIMEDOUT) return "i/o timeout";
  return std::strerror(code);
#endif
}

inline void Close(Socket s) {
  if (s == kInvalidSocket) return;
#if defined(_WIN32)
  closesocket(s);
#else
  ::close(s);
#endif
}

// Ends both directions so that a thread blocked in Recv on this socket returns.
inline void ShutdownBoth(Socket s) {
  if (s == kInvalidSocket) return;
#if defined(_WIN32)
  ::shutdown(s, SD_BOTH);
#else
  ::shutdown(s, SHUT_RDWR);
#endif
}

// Ends sending only. The peer sees end of stream, while this side can still receive what the peer
// has left to send.
inline void ShutdownWrite(Socket s) {
  if (s == kInvalidSocket) return;
#if defined(_WIN32)
  ::shutdown(s, SD_SEND);
#else
  ::shutdown(s, SHUT_WR);
#endif
}

// Returns the bytes read, 0 once the peer has finished sending, or a negative value on error or
// timeout.
inline long Recv(Socket s, void* buffer, size_t size) {
#if defined(_WIN32)
  return ::recv(s, static_cast<char*>(buffer), static_cast<int>(size), 0);
#else
  return static_cast<long>(::recv(s, buffer, size, 0));
#endif
}

// Loops because send may accept only part of the data. A false result can follow a partial send,
// and the caller is not told how much went out.
inline bool SendAll(Socket s, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
#if defined(_WIN32)
    const int n = ::send(s, p, static_cast<int>(size), 0);
#elif defined(MSG_NOSIGNAL)
    // Without this flag, writing to a connection the peer has closed raises SIGPIPE, which ends
    // the process by default.
    const long n = static_cast<long>(::send(s, p, size, MSG_NOSIGNAL));
#else
    const long n = static_cast<long>(::send(s, p, size, 0));
#endif
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

inline bool SendAll(Socket s, const std::string& text) { return SendAll(s, text.data(), text.size()); }

// A Recv that waits longer than ms fails (returns -1) instead of blocking for good.
inline void SetRecvTimeout(Socket s, int ms) {
#if defined(_WIN32)
  const DWORD value = static_cast<DWORD>(ms);
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value), sizeof value);
#else
  timeval value{};
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  value.tv_sec = ms / 1000;
  value.tv_usec = (ms % 1000) * 1000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
#endif
}

// Turns off Nagle's algorithm, so small writes are not held back to be merged with later ones.
inline void SetNoDelay(Socket s) {
  int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// Listens on host:port (port 0 picks a free one); `bound_port` receives the port in use.
inline Socket ListenTcp(const std::string& host, uint16_t port, uint16_t* bound_port, std::string* error) {
  InitSockets();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Takes dotted IPv4 text only; a name such as "localhost" is refused here without a lookup,
  // before a socket exists.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    if (error) *error = "invalid listen address " + host;
    return kInvalidSocket;
  }
  Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kInvalidSocket) {
    if (error) *error = "socket: " + ErrorText(LastError());
    return kInvalidSocket;
  }
#if defined(_WIN32)
  // Windows lets a second socket take a bound port with SO_REUSEADDR; refuse that instead.
  BOOL exclusive = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
#else
  // Lets a restarted listener bind its port again while old connections still linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 64) != 0) {
    // Saved before Close, which could overwrite the error code.
    const int code = LastError();
    Close(s);
    if (error) *error = "listen tcp " + host + ":" + std::to_string(port) + ": bind: " + ErrorText(code);
    return kInvalidSocket;
  }
  // Asks the system for the port because with port 0 the number is chosen during bind.
  if (bound_port) {
    sockaddr_in actual{};
    socklen_t length = sizeof actual;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&actual), &length);
    *bound_port = ntohs(actual.sin_port);
  }
  return s;
}

// Does not retry. An invalid result goes to the caller, which has to tell a stopped listener from
// a passing failure.
inline Socket Accept(Socket listener) {
  Socket s = ::accept(listener, nullptr, nullptr);
  if (s != kInvalidSocket) SetNoDelay(s);
  return s;
}

// Connects to host:port (a literal address or a name) within timeout_ms.
inline Socket ConnectTcp(const std::string& host, uint16_t port, int timeout_ms, std::string* error) {
  InitSockets();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // A literal address needs no resolver (which reads its files and takes locks on every call).
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    // Clearing this sends a host that is not a literal address on to the second, resolving lookup.
    found = nullptr;
    hints.ai_flags = 0;
  }
  if (!found && (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)) {
    if (error) *error = "lookup " + host + ": no such host";
    return kInvalidSocket;
  }
  std::string last = "connection failed";
  // Addresses are tried in the order of the lookup. Each gets its own wait of timeout_ms, and the
  // first to connect wins.
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    Socket s = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (s == kInvalidSocket) continue;
#if defined(_WIN32)
    u_long nonblocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonblocking);
#else
    // Non-blocking mode makes connect return at once so that poll can bound the wait. The old
    // flags are kept to restore blocking mode on success.
    const int flags = ::fcntl(s, F_GETFL, 0);
    ::fcntl(s, F_SETFL, flags | O_NONBLOCK);
#endif
    int rc = ::connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen));
    int code = 0;
    if (rc != 0) {
      code = LastError();
#if defined(_WIN32)
      const bool pending = code == WSAEWOULDBLOCK;
#else
      const bool pending = code == EINPROGRESS;
#endif
      if (pending) {
#if defined(_WIN32)
        WSAPOLLFD pfd{};
        pfd.fd = s;
        pfd.events = POLLWRNORM;
        rc = ::WSAPoll(&pfd, 1, timeout_ms);
#else
        pollfd pfd{};
        pfd.fd = s;
        pfd.events = POLLOUT;
        // A signal can interrupt poll before anything has happened on the socket, so the wait
        // starts again.
        do {
          rc = ::poll(&pfd, 1, timeout_ms);
        } while (rc < 0 && errno == EINTR);
#endif
        if (rc == 0) {
#if defined(_WIN32)
          code = WSAETIMEDOUT;
#else
          code = ETIMEDOUT;
#endif
        } else {
          // Readiness alone does not mean success, as a refused connection also wakes the poll.
          // SO_ERROR holds the outcome, with 0 for connected.
          int so_error = 0;
          socklen_t length = sizeof so_error;
          ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &length);
          code = rc < 0 ? LastError() : so_error;
        }
      }
    }
    if (code == 0) {
#if defined(_WIN32)
      u_long blocking = 0;
      ::ioctlsocket(s, FIONBIO, &blocking);
#else
      ::fcntl(s, F_SETFL, flags);
#endif
      SetNoDelay(s);
      ::freeaddrinfo(found);
      return s;
    }
    // Overwritten for each address that fails to connect, so the caller sees the last such
    // failure.
    last = "dial tcp " + host + ":" + service + ": connect: " + ErrorText(code);
    Close(s);
  }
  ::freeaddrinfo(found);
  if (error) *error = last;
  return kInvalidSocket;
}

}  // namespace vosk::sim::net
