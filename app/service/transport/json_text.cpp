/*
 * Parsing, the UTF-8 check and depth counting are handed to CheckedJson, while writing goes
 * through the JSON library's own dump. Text for a request is written strictly and throws on
 * malformed UTF-8, whereas a log preview replaces the bad bytes and carries on.
 */
#include "app/service/transport/json_text.h"

#include "app/foundation/checked_json.h"

namespace vosk {

static_assert(JsonText::kMaxDepth == CheckedJson::kMaxDepth, "one nesting limit for every text from outside");

int JsonText::nestingDepth(QByteArrayView bytes) { return CheckedJson::nestingDepth(bytes); }

bool JsonText::isValidUtf8(QByteArrayView bytes) { return CheckedJson::isValidUtf8(bytes); }

std::optional<Json> JsonText::parse(QByteArrayView bytes, QString* error) { return CheckedJson::parseOrdered(bytes, error); }

QByteArray JsonText::compact(const Json& value) {
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A value that is no object, a missing key and a value of another type give the same nullopt: the
// number 5 is not turned into text.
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
  // The ellipsis comes on top of the limit, so 400 characters cut at 300 give 301.
  if (out.size() > maxChars) out = out.left(maxChars) + QStringLiteral("…");
  return out;
}

}  // namespace vosk
