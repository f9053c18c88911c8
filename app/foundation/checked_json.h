#pragma once
#include <QByteArrayView>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vosk {

// JSON text this process did not just write itself - a network reply, or a file on disk that
// anything may have changed - read with the same guards: bounded nesting (copying, printing
// and comparing a value recurse once per level, so a deep one would overrun the stack), strict
// UTF-8, and an error text in place of an exception.
class CheckedJson {
 public:
  static constexpr int kMaxDepth = 256;

  // One complete JSON value; nullopt with *error set for anything else.
  static std::optional<nlohmann::json> parse(QByteArrayView bytes, QString* error = nullptr);
  static std::optional<nlohmann::ordered_json> parseOrdered(QByteArrayView bytes, QString* error = nullptr);

  static bool isValidUtf8(QByteArrayView bytes);
  // Deepest nesting of arrays and objects, counting only brackets outside strings.
  static int nestingDepth(QByteArrayView bytes);
};

}  // namespace vosk
