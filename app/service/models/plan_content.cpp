#include "app/service/models/plan_content.h"

#include <QRegularExpression>

namespace vosk {
namespace {

std::optional<QString> nonEmptyString(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return QString::fromStdString(it->get_ref<const std::string&>());
}

QString stringOrEmpty(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>()) : QString();
}

bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

PlanContent PlanContent::parse(const std::optional<QString>& content) {
  if (!content) return {};
  const QString trimmed = content->trimmed();
  if (trimmed.isEmpty()) return {};
  if (trimmed.startsWith(QLatin1Char('{'))) {
    if (const auto decoded = JsonText::parse(trimmed.toUtf8()); decoded && decoded->is_object()) {
      try {
        return fromJson(*decoded);
      } catch (const std::exception&) {
        // falls back to the line form below
      }
    }
  }
  return fromLines(trimmed);
}

PlanContent PlanContent::parseUtf8(std::string_view content) {
  // The white space QString::trimmed() removes within ASCII; other leading or trailing space
  // makes the JSON reading fail below and takes the QString way, which trims it too.
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::string_view t = content;
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  if (t.empty()) return {};
  if (t.front() == '{') {
    if (const auto decoded = JsonText::parse(QByteArrayView(t.data(), qsizetype(t.size()))); decoded && decoded->is_object()) {
      try {
        return fromJson(*decoded);
      } catch (const std::exception&) {
        // read as lines below
      }
    }
  }
  return parse(QString::fromUtf8(content.data(), qsizetype(content.size())));
}

PlanContent PlanContent::fromLines(const QString& trimmed) {
  static const QRegularExpression separators(QStringLiteral("[\\r\\n;\\x{FF1B}]+"));
  static const QRegularExpression leader(QStringLiteral("^[\\s\\-\\x{2022}\\x{00B7}*]+"));
  PlanContent c;
  for (QString piece : trimmed.split(separators)) {
    piece = piece.remove(leader).trimmed();
    if (piece.isEmpty()) continue;
    c.features.append(PlanFeature{QString(), piece, false});
  }
  return c;
}

PlanContent PlanContent::fromJson(const Json& object) {
  PlanContent c;
  if (const auto it = object.find("features"); it != object.end() && it->is_array()) {
    for (const Json& f : *it) {
      if (f.is_object()) c.features.append(PlanFeature{stringOrEmpty(f, "icon"), stringOrEmpty(f, "text"), isTrue(f, "highlight")});
      else if (f.is_string()) c.features.append(PlanFeature{QString(), QString::fromStdString(f.get<std::string>()), false});
    }
  }
  c.tagline = nonEmptyString(object, "tagline");
  c.footnote = nonEmptyString(object, "footnote");
  c.highlight = isTrue(object, "highlight");
  return c;
}

}  // namespace vosk
