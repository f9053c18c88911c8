#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vosk {

// The built-in endpoint set and the other fixed values of endpoint discovery, read from the
// build settings (each key has a compiled-in default; the settings file overrides it), so that a
// settings file naming endpoints and keys alone points the client at any provider.
struct EndpointSettings {
  // Setting keys.
  static constexpr const char* kDohResolvers = "endpoint.doh_resolvers";      // 11 HTTPS URLs (JSON DoH)
  static constexpr const char* kPlainDnsServers = "endpoint.plain_dns";       // 5 "ipv4" or "ipv4:port" (53)
  static constexpr const char* kRelayIps = "endpoint.relay_ips";              // 9 IPv4 addresses
  static constexpr const char* kRelayDomains = "endpoint.relay_domains";      // 1 host name
  static constexpr const char* kDirectDomains = "endpoint.direct_domains";    // 2 host names (first = default host)
  static constexpr const char* kHttpsPorts = "endpoint.https_ports";          // [443, 8443, 19527]
  static constexpr const char* kHttpPorts = "endpoint.http_ports";            // [8080, 2095]
  static constexpr const char* kRescueLocations = "rescue.locations";         // 3 URLs, "{token}" replaced
  static constexpr const char* kRescueToken = "rescue.token";                 // 10 lower-case hex characters
  static constexpr const char* kRescueVerifyKey = "rescue.verify_key";        // base64 Ed25519 public key
  static constexpr const char* kRescueAesKey = "rescue.aes_key";              // base64 AES-256 key
  // Test-only: loopback addresses pass the public-address filter of name resolution.
  static constexpr const char* kAdmitLoopback = "dns.admit_loopback";
  // PEM certificates trusted for TLS besides the system's (a test authority).
  static constexpr const char* kTrustCaPem = "tls.trust_ca_pem";

  QStringList dohResolvers;
  QStringList plainDnsServers;
  QStringList relayIps;
  QStringList relayDomains;
  QStringList directDomains;
  QList<int> httpsPorts;
  QList<int> httpPorts;
  QStringList rescueLocations;  // with the token filled in
  QByteArray rescueVerifyKey;   // raw 32 bytes (empty when the setting is unusable)
  QByteArray rescueAesKey;      // raw 32 bytes (empty when the setting is unusable)

  // The first direct domain, or empty when there is none.
  QString defaultHost() const { return directDomains.value(0); }

  // Read now from the build settings.
  static EndpointSettings load();
  static bool admitLoopback();
};

}  // namespace vosk
