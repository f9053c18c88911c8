#pragma once
#include <QString>
#include <optional>

namespace vosk {

// A host (name or address) and a port, as settings write them: "host", "host:port",
// "[v6 address]:port" or a bare IPv6 address.
struct HostPort {
  QString host;
  quint16 port = 0;

  // None when the text is empty, a bracket is not closed, or the port is not 1-65535.
  static std::optional<HostPort> parse(const QString& text, quint16 defaultPort);
  // host:port, with an IPv6 address in brackets.
  QString text() const;

  bool operator==(const HostPort&) const = default;
};

}  // namespace vosk
