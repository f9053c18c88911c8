#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

namespace vosk {

// Dotted IPv4 texts.
class Ipv4 {
 public:
  // Exactly four decimal octets from 0 to 255, the first most significant.
  static std::optional<quint32> parse(const QString& text);
  static QString text(quint32 value);
};

}  // namespace vosk
