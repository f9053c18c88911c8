/*
 * Converts the marks between a map and JSON text; ids become strings there because JSON member
 * names must be text.
 */
#include "app/service/data/stored_marks.h"

#include "app/service/models/json_read.h"

namespace vosk {

std::optional<QMap<qint64, qint64>> StoredMarks::decode(const QString& text) {
  const Json decoded = Json::parse(text.toStdString());
  if (!decoded.is_object()) return std::nullopt;
  QMap<qint64, qint64> marks;
  // For example, {"7": "1700", "x": 5} yields the single mark 7 → 1700: the text value is parsed,
  // while the name "x" gives id 0 and is skipped.
  for (auto it = decoded.begin(); it != decoded.end(); ++it) {
    const qint64 id = JsonRead::parseInteger(QString::fromStdString(it.key())).value_or(0);
    if (id == 0) continue;
    const Json& value = it.value();
    marks.insert(id, value.is_number() ? JsonRead::asInt(&value)
                                       : JsonRead::parseInteger(JsonRead::textForm(value)).value_or(0));
  }
  return marks;
}

QString StoredMarks::encode(const QMap<qint64, qint64>& marks) {
  Json object = Json::object();
  for (auto it = marks.cbegin(); it != marks.cend(); ++it) object[std::to_string(it.key())] = it.value();
  return QString::fromStdString(object.dump());
}

}  // namespace vosk
