/*
 * Parses dotted IPv4 text with one strict helper, on whose four integers each check rests, so text
 * that does not parse is neither literal, public nor admissible.
 */
#include "app/service/discovery/ipv4.h"

#include "app/service/discovery/endpoint_settings.h"

#include <QStringList>
#include <array>
#include <optional>

namespace vosk {
namespace {

std::optional<std::array<int, 4>> octets(const QString& text) {
  const QStringList parts = text.split(u'.');
  if (parts.size() != 4) return std::nullopt;
  std::array<int, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const QString& p = parts[i];
    // Three digits at most keep toInt far from overflow, and an empty part, as in "1..2.3", is
    // refused. Leading zeros pass and read as decimal: "010" gives 10.
    if (p.isEmpty() || p.size() > 3) return std::nullopt;
    for (QChar c : p)
      if (c < u'0' || c > u'9') return std::nullopt;
    out[i] = p.toInt();
    if (out[i] > 255) return std::nullopt;
  }
  return out;
}

}  // namespace

bool Ipv4::isLiteral(const QString& text) { return octets(text).has_value(); }

bool Ipv4::isPublic(const QString& text) {
  const auto o = octets(text);
  if (!o) return false;
  const int a = (*o)[0], b = (*o)[1];
  if (a == 0 || a == 10 || a == 127) return false;
  // Only the second octet decides here: 100.63 and 100.128 are public, 100.64 to 100.127 are not.
  if (a == 100 && b >= 64 && b <= 127) return false;
  if (a == 169 && b == 254) return false;
  if (a == 172 && b >= 16 && b <= 31) return false;
  if (a == 192 && b == 168) return false;
  if (a == 198 && (b == 18 || b == 19)) return false;
  if (a >= 224) return false;
  return true;
}

bool Ipv4::isAdmissible(const QString& text) {
  if (isPublic(text)) return true;
  const auto o = octets(text);
  return o && (*o)[0] == 127 && EndpointSettings::admitLoopback();
}

}  // namespace vosk
