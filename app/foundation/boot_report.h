#pragma once
#include <QString>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vosk {

// Pure helpers for failure texts: shortening, masking addresses before a text leaves the
// machine, the one-line summary of an endpoint race, and recognising failures that a wrong
// system clock caused.
class BootReport {
 public:
  static constexpr qint64 kNtpOffsetFreshMs = 600'000;
  static constexpr qint64 kSkewThresholdMs = 60'000;

  // The text unchanged when it has at most n characters, else its first n and "…".
  static QString truncate(const QString& text, int n);
  // IPv4 192.0.2.17 → 192.*.*.17; IPv6 2001:db8::1 → 2001:*:1; host names keep their first
  // label (alpha.beta.gamma → alpha.***; two labels → ***.***); version numbers stay.
  static QString maskAddresses(const QString& text);
  // "dns[<host>=<layer>(<n>),…] candidates=<n> outcomes[<outcome>:<n> …] winner=<url|none>"
  static QString dnsSummary(const nlohmann::ordered_json& raceReport);
  // The service error code of the failure (or of the API failure inside an HTTP failure).
  static std::optional<QString> apiErrorCode(const std::exception_ptr& error);
  // The clock-skew error codes, or a certificate error that fits a fresh NTP offset beyond a
  // minute (not yet valid with the local clock behind, expired with it ahead).
  static bool isClockSkew(const std::exception_ptr& error, std::optional<qint64> ntpOffsetMs,
                          std::optional<qint64> ntpSyncAtMs, qint64 nowMs);
  // The boot's error classes that count as network failures: API and HTTP-client failures,
  // socket errors and time-outs.
  static bool isNetworkFailure(const std::exception_ptr& error);
};

}  // namespace vosk
