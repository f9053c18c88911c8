#include "app/service/transport/json_text.h"

#include <QStringDecoder>

namespace vosk {

int JsonText::nestingDepth(QByteArrayView bytes) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : bytes) {
    if (inString) {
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
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

bool JsonText::isValidUtf8(QByteArrayView bytes) {
  // Most bodies are plain ASCII, which is valid as it stands; only the others need decoding.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end && *p < 0x80) ++p;
  if (p == end) return true;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

std::optional<Json> JsonText::parse(QByteArrayView bytes, QString* error) {
  auto fail = [&](const QString& why) -> std::optional<Json> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.isEmpty()) return fail(QStringLiteral("empty JSON text"));
  if (nestingDepth(bytes) > kMaxDepth) return fail(QStringLiteral("JSON nested too deeply"));
  if (!isValidUtf8(bytes)) return fail(QStringLiteral("invalid UTF-8"));
  try {
    return Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
}

QByteArray JsonText::compact(const Json& value) {
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QString> JsonText::string(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

QString JsonText::preview(const Json& value, int maxChars) {
  std::string text;
  try {
    text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const Json::exception&) {
    return QStringLiteral("<unprintable>");
  }
  QString out = QString::fromStdString(text);
  if (out.size() > maxChars) out = out.left(maxChars) + QStringLiteral("…");
  return out;
}

}  // namespace vosk
