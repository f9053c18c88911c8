/*
 * Reads server list entries into ServerNode values and works out a country for a node. fromJson
 * fills the fields, sending the address-family flags through readFlag because they come in several
 * encodings. countryCode works on a finished node and looks at its name only when the country
 * field gives no answer.
 */
#include "app/service/models/server_node.h"

#include "app/service/models/json_read.h"

namespace vosk {
namespace {

// Node names of the service carry the country in Chinese; the order decides when a name holds
// more than one of them.
struct CountryName {
  // Null-terminated UTF-16, since countryCode passes it to QString::fromUtf16 without a length.
  const char16_t* name;
  const char* code;
};
constexpr CountryName kCountryNames[] = {
    {u"香港", "HK"},     {u"日本", "JP"},   {u"美国", "US"},   {u"新加坡", "SG"}, {u"台湾", "TW"},
    {u"韩国", "KR"},     {u"英国", "GB"},   {u"德国", "DE"},   {u"法国", "FR"},   {u"加拿大", "CA"},
    {u"澳大利亚", "AU"}, {u"俄罗斯", "RU"}, {u"印度", "IN"},   {u"越南", "VN"},   {u"泰国", "TH"},
    {u"马来西亚", "MY"}, {u"菲律宾", "PH"}, {u"印尼", "ID"},   {u"土耳其", "TR"},
};

}  // namespace

bool ServerNode::readFlag(const Json* value, bool fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  // Tested as a double so that a fraction such as 0.5 counts as set instead of being cut to 0.
  if (value->is_number_float()) return value->get<double>() != 0.0;
  if (value->is_number()) return JsonRead::asInt(value) != 0;
  const QString text = JsonRead::textForm(*value).toLower();
  if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes")) return true;
  // Empty text is a definite false, even where the fallback is true; only unrecognised text
  // reaches the fallback.
  if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no"))
    return false;
  return fallback;
}

ServerNode ServerNode::fromJson(const Json& json) {
  ServerNode n;
  n.id = JsonRead::asInt(json, "id");
  n.name = JsonRead::text(json, "name");
  // A missing or null rate keeps the default "1". Numbers and texts both end up as text.
  if (const Json* rate = JsonRead::find(json, "rate"); rate && !rate->is_null()) n.rate = JsonRead::textForm(*rate);
  // Upper case here lets countryCode recognise a lower-case "xx" as the placeholder.
  n.country = JsonRead::text(json, "country").toUpper();
  if (const Json* tags = JsonRead::find(json, "tags"); tags && tags->is_array())
    for (const Json& t : *tags) n.tags.append(JsonRead::textForm(t));
  n.isOnline = JsonRead::asInt(json, "is_online");
  n.lastCheckAt = JsonRead::asNum(json, "last_check_at");
  // The fallbacks repeat the member defaults: an entry that says nothing about address families
  // counts as IPv4 only.
  n.ingressV4 = readFlag(JsonRead::find(json, "ingress_v4"), true);
  n.ingressV6 = readFlag(JsonRead::find(json, "ingress_v6"), false);
  n.ipv4 = readFlag(JsonRead::find(json, "ipv4"), true);
  n.ipv6 = readFlag(JsonRead::find(json, "ipv6"), false);
  n.sealed = JsonRead::object(json, "sealed");
  n.cdnProvider = JsonRead::optText(json, "cdn_provider");
  return n;
}

QString ServerNode::countryCode(const ServerNode& node) {
  if (!node.country.isEmpty() && node.country != QLatin1String("XX")) return node.country.toUpper();
  // Table order wins over position in the name: a name with 日本 before 香港 still gives HK.
  for (const CountryName& row : kCountryNames)
    if (node.name.contains(QString::fromUtf16(row.name))) return QString::fromLatin1(row.code);
  return QStringLiteral("XX");
}

}  // namespace vosk
