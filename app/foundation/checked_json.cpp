/*
 * Parses JSON text behind guards that run before the parser does: empty input, nesting depth, then
 * UTF-8 validity. Both public parse functions share one template and differ only in whether
 * objects keep their key order. Each failure, including an exception from the parser, ends as
 * nullopt plus an optional error text.
 */
#include "app/foundation/checked_json.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

template <typename JsonType>
std::optional<JsonType> parseChecked(QByteArrayView bytes, QString* error) {
  auto fail = [&](const QString& why) -> std::optional<JsonType> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.isEmpty()) return fail(QStringLiteral("empty JSON text"));
  // Depth 256 still passes and 257 is refused, before any nested value is built.
  if (CheckedJson::nestingDepth(bytes) > CheckedJson::kMaxDepth) return fail(QStringLiteral("JSON nested too deeply"));
  if (!CheckedJson::isValidUtf8(bytes)) return fail(QStringLiteral("invalid UTF-8"));
  try {
    return JsonType::parse(bytes.begin(), bytes.end());
  } catch (const typename JsonType::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
}

}  // namespace

int CheckedJson::nestingDepth(QByteArrayView bytes) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : bytes) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        deepest = std::max(deepest, ++depth);
        break;
      case ']':
      case '}':
        // Stray closing brackets must not take the count below zero, where they would hide later
        // openings: "]][[" still counts 2.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

bool CheckedJson::isValidUtf8(QByteArrayView bytes) {
  // Most texts are plain ASCII, which is valid as it stands; only the others need decoding.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end && *p < 0x80) ++p;
  if (p == end) return true;
  // Stateless makes a sequence cut off at the end an error instead of keeping it for a next chunk.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() converts only when its result becomes a QString, so this must stay ahead of
  // hasError().
  const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

std::optional<nlohmann::json> CheckedJson::parse(QByteArrayView bytes, QString* error) {
  return parseChecked<nlohmann::json>(bytes, error);
}

std::optional<nlohmann::ordered_json> CheckedJson::parseOrdered(QByteArrayView bytes, QString* error) {
  return parseChecked<nlohmann::ordered_json>(bytes, error);
}

}  // namespace vosk
