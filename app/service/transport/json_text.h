#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vosk {

// JSON as the service client reads and writes it. Objects keep their key order: the order of
// an error reply's fields is meaningful, and request bodies are encoded in the order built.
using Json = nlohmann::ordered_json;

// Reading and writing JSON text safely: whatever bytes arrive from the network become either a
// value or an error text, never a crash (nesting depth is bounded, UTF-8 is checked strictly).
class JsonText {
 public:
  static constexpr int kMaxDepth = 256;

  // One complete JSON value; nullopt with *error set for anything else.
  static std::optional<Json> parse(QByteArrayView bytes, QString* error = nullptr);
  // Compact JSON text (no insignificant white space, keys in object order) in UTF-8.
  // Throws nlohmann::json::exception for strings that are not valid UTF-8.
  static QByteArray compact(const Json& value);

  static bool isValidUtf8(QByteArrayView bytes);
  // Deepest nesting of arrays and objects, counting only brackets outside strings.
  static int nestingDepth(QByteArrayView bytes);

  static std::string toStd(const QString& text) { return text.toStdString(); }
  static QString toQString(const std::string& text) { return QString::fromStdString(text); }
  // The value as text when it is a JSON string, else nullopt.
  static std::optional<QString> string(const Json& object, const char* key);
  // A short printable form of a value for log lines (cut after maxChars characters).
  static QString preview(const Json& value, int maxChars = 300);
};

}  // namespace vosk
