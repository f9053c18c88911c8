/*
 * Supplies the values endpoint discovery starts from, taking each from the build settings and
 * otherwise from a default compiled in here. load() gathers them into one EndpointSettings: string
 * lists pass straight through, while ports and keys go through helpers that check them and log
 * what they reject. The two kinds of rejection end differently, as bad ports give way to the
 * built-in list but a bad key ends up empty. Nothing is cached, so each call reads the settings
 * again.
 */
#include "app/service/discovery/endpoint_settings.h"

#include <nlohmann/json.hpp>

#include "app/foundation/build_settings.h"
#include "app/foundation/crypto.h"
#include "app/service/service_log.h"

namespace vosk {
namespace {

// The built-in values. The relay and edge hosts are the provider's; the resolvers are public
// services that answer the JSON form of DNS-over-HTTPS.
const QStringList& builtInDohResolvers() {
  static const QStringList list = {
      QStringLiteral("https://1.1.1.1/dns-query"),      QStringLiteral("https://1.0.0.1/dns-query"),
      QStringLiteral("https://8.8.8.8/resolve"),        QStringLiteral("https://8.8.4.4/resolve"),
      QStringLiteral("https://223.5.5.5/resolve"),      QStringLiteral("https://223.6.6.6/resolve"),
      QStringLiteral("https://120.53.53.53/resolve"),   QStringLiteral("https://1.12.12.12/resolve"),
      QStringLiteral("https://dns.google/resolve"),     QStringLiteral("https://cloudflare-dns.com/dns-query"),
      QStringLiteral("https://dns.alidns.com/dns-query"),
  };
  return list;
}

const QStringList& builtInPlainServers() {
  static const QStringList list = {QStringLiteral("223.5.5.5"), QStringLiteral("119.29.29.29"), QStringLiteral("8.8.8.8"),
                                   QStringLiteral("1.1.1.1"), QStringLiteral("114.114.114.114")};
  return list;
}

const QStringList& builtInRelayIps() {
  static const QStringList list = {
      QStringLiteral("203.0.113.10"), QStringLiteral("203.0.113.11"), QStringLiteral("203.0.113.12"),
      QStringLiteral("203.0.113.13"), QStringLiteral("203.0.113.14"), QStringLiteral("198.51.100.21"),
      QStringLiteral("198.51.100.22"), QStringLiteral("198.51.100.23"), QStringLiteral("198.51.100.24"),
  };
  return list;
}

constexpr char kToken[] = "5e1a9c03b7";
constexpr char kVerifyKey[] = "EGcLm/DctQFuTNZpO6QG0qKyeOuS9b6x0AUzH9vTvjY=";
constexpr char kAesKey[] = "W024U+lzXuOoy9dtJESn7SO/tmVvdBuh/jQ+FIqOu8T=";

// Accepts a list only as a whole: with [443, 70000] the second entry is out of range, so 443 is
// dropped too and the fallback is used. Numbers written as strings or as fractions are rejected in
// the same way.
QList<int> portList(const char* key, QList<int> fallback) {
  const auto value = BuildSettings::value(QString::fromLatin1(key));
  if (!value) return fallback;
  QList<int> out;
  if (value->is_array()) {
    for (const auto& item : *value) {
      if (!item.is_number_integer() || item.get<qint64>() < 1 || item.get<qint64>() > 65535) {
        // Emptying the list tells the check after the loop that an entry was bad.
        out.clear();
        break;
      }
      out << int(item.get<qint64>());
    }
    // An array that is empty in the settings is a valid choice and returns no ports, which leaves
    // out that scheme's port variants. It is told apart from a rejected list by looking at the
    // setting itself.
    if (!out.isEmpty() || value->empty()) return out;
  }
  ServiceLog::warn(QStringLiteral("setting %1 is not a list of ports, using the built-in value").arg(QLatin1String(key)));
  return fallback;
}

// The built-in text stands in only when the setting gives none. A value that is present but does
// not decode to exactly 32 bytes yields an empty array, not the built-in key, so callers have to
// check for empty before using it. Only the length is checked, not whether the bytes form a valid
// key.
QByteArray key32(const char* key, const char* fallback) {
  const QString text = BuildSettings::string(QString::fromLatin1(key), QString::fromLatin1(fallback));
  const auto bytes = crypto::base64Decode(text.toLatin1());
  if (bytes && bytes->size() == 32) return *bytes;
  ServiceLog::warn(QStringLiteral("setting %1 does not hold 32 bytes of base64").arg(QLatin1String(key)));
  return {};
}

}  // namespace

// Reads the settings at the time of the call, so an object loaded earlier does not follow later
// changes.
EndpointSettings EndpointSettings::load() {
  EndpointSettings s;
  s.dohResolvers = BuildSettings::stringList(QString::fromLatin1(kDohResolvers), builtInDohResolvers());
  s.plainDnsServers = BuildSettings::stringList(QString::fromLatin1(kPlainDnsServers), builtInPlainServers());
  s.relayIps = BuildSettings::stringList(QString::fromLatin1(kRelayIps), builtInRelayIps());
  s.relayDomains = BuildSettings::stringList(QString::fromLatin1(kRelayDomains), {QStringLiteral("relay.voskvpn-infra.example")});
  s.directDomains = BuildSettings::stringList(QString::fromLatin1(kDirectDomains),
                                              {QStringLiteral("edge.voskvpn.example"), QStringLiteral("edge2.voskvpn.example")});
  s.httpsPorts = portList(kHttpsPorts, {443, 8443, 19527});
  s.httpPorts = portList(kHttpPorts, {8080, 2095});
  // The token is a setting of its own, so it can be changed without repeating the locations.
  const QString token = BuildSettings::string(QString::fromLatin1(kRescueToken), QString::fromLatin1(kToken));
  const QStringList locations = BuildSettings::stringList(
      QString::fromLatin1(kRescueLocations),
      {QStringLiteral("http://203.0.113.50/api-rescue-{token}/config.bin"),
       QStringLiteral("http://rescue.voskvpn-infra.example/api-rescue-{token}/config.bin"),
       QStringLiteral("https://voskvpn-rescue.storage.example-cloud.com/api-rescue-{token}/config.bin")});
  // Taken by value because replace() edits the string in place. With token abc,
  // "/api-rescue-{token}/config.bin" becomes "/api-rescue-abc/config.bin"; a location without the
  // placeholder is kept as it is.
  for (QString location : locations) s.rescueLocations << location.replace(QLatin1String("{token}"), token);
  s.rescueVerifyKey = key32(kRescueVerifyKey, kVerifyKey);
  s.rescueAesKey = key32(kRescueAesKey, kAesKey);
  return s;
}

// Not part of load(): it is looked up on each call and is off unless the setting turns it on.
bool EndpointSettings::admitLoopback() { return BuildSettings::boolean(QString::fromLatin1(kAdmitLoopback), false); }

}  // namespace vosk
