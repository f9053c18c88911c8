/*
 * Splits a host-and-port setting into its two parts and joins them again. parse() starts with the
 * whole trimmed text as host and the default port, then replaces them when brackets or a single
 * colon call for it.
 */
#include "app/foundation/host_port.h"

namespace vosk {

std::optional<HostPort> HostPort::parse(const QString& text, quint16 defaultPort) {
  const QString t = text.trimmed();
  HostPort out{t, defaultPort};
  auto takePort = [&out](QStringView digits) {
    bool ok = false;
    const uint p = digits.toUInt(&ok);
    if (!ok || p == 0 || p > 65535) return false;
    out.port = quint16(p);
    return true;
  };
  if (t.startsWith(u'[')) {
    const qsizetype close = t.indexOf(u']');
    if (close < 0) return std::nullopt;
    // For "[::1]:443" close is 4, so the host is "::1" and rest is ":443"; "[::1]" alone keeps the
    // default port.
    out.host = t.mid(1, close - 1);
    const QStringView rest = QStringView(t).mid(close + 1);
    if (!rest.isEmpty() && (!rest.startsWith(u':') || !takePort(rest.mid(1)))) return std::nullopt;
  } else if (t.count(u':') == 1) {
    // One colon separates the port; more than one is a bare IPv6 address.
    const qsizetype colon = t.indexOf(u':');
    out.host = t.left(colon);
    if (!takePort(QStringView(t).mid(colon + 1))) return std::nullopt;
  }
  if (out.host.isEmpty()) return std::nullopt;
  return out;
}

QString HostPort::text() const {
  const QString h = host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host;
  return h + QLatin1Char(':') + QString::number(port);
}

}  // namespace vosk
