#pragma once
#include <QString>
#include <optional>

namespace vosk {

__extension__ typedef unsigned __int128 Uint128;

// IPv6 address texts as the optimizer stores and compares them: one canonical form (lower-case,
// leading zeros dropped, the first longest run of zero groups as "::"), so that addresses
// written differently by the service, the store and the user still match.
class Ipv6 {
 public:
  // The canonical text; a text without ":" or one that does not parse comes back unchanged.
  static QString canonical(const QString& text);
  // Eight hexadecimal groups, or "::" shortening; one pair of brackets allowed. Dotted IPv4
  // tails are not accepted.
  static std::optional<Uint128> parse(const QString& text);
  // Eight groups of four lower-case hexadecimal digits joined by ":".
  static QString expand(Uint128 value);
  // Shortens an expanded text.
  static QString compress(const QString& expanded);
  // compress(expand(value)).
  static QString text(Uint128 value);
};

}  // namespace vosk
