#include "app/service/models/server_node.h"

#include "app/service/models/json_read.h"

namespace vosk {
namespace {

bool flagOr(const Json& json, const char* key, bool fallback) {
  const Json* v = JsonRead::find(json, key);
  return v && !v->is_null() ? JsonRead::asFlag(v) : fallback;
}

bool isUpperLetter(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

// A flag emoji (two regional indicators) or a standalone two-letter upper-case word.
std::optional<QString> codeInName(const QString& name) {
  const QList<uint> points = name.toUcs4();
  for (qsizetype i = 0; i + 1 < points.size(); ++i) {
    const uint a = points[i], b = points[i + 1];
    if (a >= 0x1F1E6 && a <= 0x1F1FF && b >= 0x1F1E6 && b <= 0x1F1FF)
      return QString(QChar(char16_t('A' + (a - 0x1F1E6)))) + QChar(char16_t('A' + (b - 0x1F1E6)));
  }
  for (qsizetype i = 0; i + 1 < name.size(); ++i) {
    if (!isUpperLetter(name[i]) || !isUpperLetter(name[i + 1])) continue;
    const bool startsWord = i == 0 || !name[i - 1].isLetterOrNumber();
    const bool endsWord = i + 2 == name.size() || !name[i + 2].isLetterOrNumber();
    const QString code = name.mid(i, 2);
    if (startsWord && endsWord && code != QLatin1String("XX")) return code;
  }
  return std::nullopt;
}

}  // namespace

ServerNode ServerNode::fromJson(const Json& json) {
  ServerNode n;
  n.id = JsonRead::asInt(json, "id");
  n.name = JsonRead::text(json, "name");
  if (const Json* rate = JsonRead::find(json, "rate"); rate && !rate->is_null()) n.rate = JsonRead::textForm(*rate);
  n.country = JsonRead::text(json, "country");
  if (const Json* tags = JsonRead::find(json, "tags"); tags && tags->is_array())
    for (const Json& t : *tags)
      if (t.is_string()) n.tags.append(JsonRead::textForm(t));
  n.isOnline = JsonRead::asFlag(json, "is_online");
  n.lastCheckAt = JsonRead::asNum(json, "last_check_at");
  n.ingressV4 = flagOr(json, "ingress_v4", true);
  n.ingressV6 = flagOr(json, "ingress_v6", false);
  n.ipv4 = flagOr(json, "ipv4", true);
  n.ipv6 = flagOr(json, "ipv6", false);
  n.sealed = JsonRead::object(json, "sealed");
  n.cdnProvider = JsonRead::optText(json, "cdn_provider");
  return n;
}

QString ServerNode::countryCode(const ServerNode& node) {
  if (!node.country.isEmpty() && node.country != QLatin1String("XX")) return node.country;
  return codeInName(node.name).value_or(QStringLiteral("XX"));
}

}  // namespace vosk
