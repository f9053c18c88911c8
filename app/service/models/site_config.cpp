/*
 * Reads the site configuration reply into a SiteConfig. fromJson goes through the fields once and
 * leaves the withdrawal limit and the withdrawal methods to two readers that take the raw value
 * and accept several shapes. Those two give a default or an empty list for a shape they don't
 * know, so an odd value there does not spoil the rest of the configuration.
 */
#include "app/service/models/site_config.h"

#include "app/service/models/json_read.h"

#include <cmath>
#include <cstdint>

namespace vosk {
namespace {

// `absent` is used only when the key is not found; a value that is found, even null, is left to
// asFlag.
bool flagOr(const Json& json, const char* key, bool absent) {
  const Json* v = JsonRead::find(json, key);
  return v ? JsonRead::asFlag(v) : absent;
}

QString textOrEmpty(const Json& object, const char* key) {
  const Json* v = JsonRead::find(object, key);
  return v && !v->is_null() ? JsonRead::textForm(*v) : QString();
}

// Rounding comes before the cut because decimal amounts are inexact in binary: 0.29 * 100 is
// slightly below 29 and would be cut to 28.
qint64 centsOf(double yuan) { return JsonRead::truncate(std::round(yuan * 100.0)); }

}  // namespace

qint64 SiteConfig::readWithdrawLimit(const Json* value) {
  // Floats go first, since is_number() is true for them as well and the integer branch would lose
  // the fraction.
  if (value && value->is_number_float()) return centsOf(value->get<double>());
  if (value && value->is_number()) {
    const qint64 yuan = JsonRead::asInt(value);
    // Beyond these bounds yuan * 100 would overflow qint64, which is undefined for signed
    // integers, so the product is formed as a double.
    if (yuan > INT64_MAX / 100 || yuan < INT64_MIN / 100) return centsOf(double(yuan));
    return yuan * 100;
  }
  if (value && value->is_string()) {
    const QString text = JsonRead::textForm(*value).trimmed();
    // Whole amounts stay in exact integer arithmetic: "100" gives 10000. Text such as "12.5", or
    // an integer too large to multiply, goes on to the decimal reading, where 12.5 gives 1250.
    if (const auto i = JsonRead::parseInteger(text); i && *i <= INT64_MAX / 100 && *i >= INT64_MIN / 100) return *i * 100;
    if (const auto d = JsonRead::parseDecimal(text)) return centsOf(*d);
  }
  return kDefaultWithdrawLimitCents;
}

QList<WithdrawMethod> SiteConfig::withdrawMethodsOf(const Json* value) {
  QList<WithdrawMethod> out;
  if (!value || !value->is_array()) return out;
  // Objects and plain strings may be mixed in one array. Entries keep their order and duplicates
  // stay; an object without a value is skipped, and one without a label shows its value.
  for (const Json& e : *value) {
    if (e.is_object()) {
      WithdrawMethod m;
      m.value = textOrEmpty(e, "value");
      if (m.value.isEmpty()) continue;
      m.label = textOrEmpty(e, "label");
      if (m.label.isEmpty()) m.label = m.value;
      out.append(m);
    } else if (e.is_string() && !e.get_ref<const std::string&>().empty()) {
      const QString s = JsonRead::textForm(e);
      out.append(WithdrawMethod{s, s});
    }
  }
  return out;
}

SiteConfig SiteConfig::fromJson(const Json& json) {
  SiteConfig c;
  c.isEmailVerify = JsonRead::asFlag(json, "is_email_verify");
  c.isInviteForce = JsonRead::asFlag(json, "is_invite_force");
  c.isAnonymousRegister = JsonRead::asFlag(json, "is_anonymous_register");
  // Gift cards and, below, plan changes count as enabled when the reply leaves the key out,
  // matching the member defaults.
  c.isGiftcardEnable = flagOr(json, "is_giftcard_enable", true);
  c.withdrawClose = JsonRead::asFlag(json, "withdraw_close");
  c.withdrawLimitCents = readWithdrawLimit(JsonRead::find(json, "withdraw_limit_yuan"));
  c.withdrawMethods = withdrawMethodsOf(JsonRead::find(json, "withdraw_methods"));
  c.websiteUrl = JsonRead::optText(json, "website_url");
  c.clientIpRegion = JsonRead::optText(json, "client_ip_region");
  c.planChangeEnable = flagOr(json, "plan_change_enable", true);
  c.surplusEnable = JsonRead::asFlag(json, "surplus_enable");
  c.currencySymbol = JsonRead::text(json, "currency_symbol", QStringLiteral("¥"));
  if (const Json* notice = JsonRead::find(json, "urgent_notice"); notice && notice->is_object()) {
    UrgentNotice n{JsonRead::text(*notice, "title"), JsonRead::text(*notice, "content")};
    // A notice with both texts empty is treated as none, so a set urgentNotice has at least one
    // text to show.
    if (!n.title.isEmpty() || !n.content.isEmpty()) c.urgentNotice = n;
  }
  return c;
}

}  // namespace vosk
