#pragma once
#include <QByteArray>
#include <optional>

namespace vosk {

// gzip streams (deflate level 6 by default, 15-bit window, memory level 8).
class Gzip {
 public:
  static QByteArray compress(const QByteArray& data, int level = 6);
  // nullopt for anything that is not one complete gzip stream, or when the output would pass
  // maxBytes.
  static std::optional<QByteArray> decompress(const QByteArray& gz, qsizetype maxBytes = 64 * 1024 * 1024);
};

}  // namespace vosk
