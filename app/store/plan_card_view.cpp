/*
 * Turns a plan into the values its card draws: glyphs, colours, literal texts, label keys, and
 * lists of maps for QML. Values that need a label travel as keys, in fields separate from literal
 * text. Partner plans branch off to show discount and commission where other plans show traffic
 * and devices. prices() decides which periods are offered, and both periods() and the card model
 * go through it, so the price list and the values derived from it agree.
 */
#include "app/store/plan_card_view.h"

#include <QHash>
#include <QVariantMap>

#include "app/store/plan_style.h"

namespace vosk {
namespace {

// The text is built from a single UTF-16 unit, so a code above 0xFFFF would not fit.
QString glyph(char16_t code) { return QString(QChar(code)); }

constexpr char16_t kDataUsage = 0xe1af;
constexpr char16_t kDevices = 0xe1b1;
constexpr char16_t kClock = 0xe8b5;
constexpr char16_t kEventBusy = 0xe615;
constexpr char16_t kPercent = 0xeb58;
constexpr char16_t kSavings = 0xe2eb;
constexpr char16_t kAllInclusive = 0xeb3d;
constexpr char16_t kCheckCircleOutline = 0xe92d;

// Callers fill either value or valueKey, and at most one of unit and unitKey; the others stay
// empty. n carries a number that belongs to the key, as validity() uses it.
QVariantMap stat(char16_t icon, const QString& value, const QString& valueKey, const QString& unit,
                 const QString& unitKey, const char* labelKey, const QString& n = {}) {
  return {{QStringLiteral("icon"), glyph(icon)},   {QStringLiteral("value"), value},
          {QStringLiteral("valueKey"), valueKey},  {QStringLiteral("unit"), unit},
          {QStringLiteral("unitKey"), unitKey},    {QStringLiteral("labelKey"), QString::fromLatin1(labelKey)},
          {QStringLiteral("n"), n}};
}

QVariantMap validity(PeriodKey period, bool membership) {
  // The unlimited period has 0 months, so it is handled before a month label is asked for.
  // Memberships and ordinary plans get different icons and keys for it.
  if (period == PeriodKey::forever_)
    return membership ? stat(kAllInclusive, {}, QStringLiteral("plans.stat.forever"), {}, {}, "plans.stat.validity")
                      : stat(kEventBusy, {}, QStringLiteral("plans.stat.never"), {}, {}, "plans.stat.validity");
  const auto [key, n] = PlanPrices::monthsLabel(period);
  return stat(kClock, {}, key, {}, {}, "plans.stat.validity", n);
}

// The periods' label keys as QStrings, made once for all cards.
const QString& labelKeyOf(PeriodKey period) {
  static const QList<QString> keys = [] {
    QList<QString> out;
    for (const PeriodOption& o : PeriodOption::all()) {
      // Each label is stored at its enum value, growing the list as needed, so the lookup by index
      // below holds whatever the order of the table.
      if (out.size() <= int(o.period)) out.resize(int(o.period) + 1);
      out[int(o.period)] = QString::fromLatin1(o.labelKey);
    }
    return out;
  }();
  return keys.at(int(period));
}

QVariantMap chip(const QString& key, const QString& text) {
  return {{QStringLiteral("key"), key}, {QStringLiteral("text"), text}};
}

}  // namespace

QPair<QString, QString> PlanCardView::traffic(qint64 gigabytes) {
  // Whole multiples of 1024 alone become TB: 2048 gives "2" and "TB", while 1536 stays "1536" and
  // "GB", so nothing is rounded.
  if (gigabytes >= 1024 && gigabytes % 1024 == 0) return {QString::number(gigabytes / 1024), QStringLiteral("TB")};
  return {QString::number(gigabytes), QStringLiteral("GB")};
}

QString PlanCardView::featureIcon(const QString& name) {
  static const QHash<QString, char16_t> codes = {
      {QStringLiteral("bolt"), 0xea0b},          {QStringLiteral("flash_on"), 0xe3e7},
      {QStringLiteral("speed"), 0xe9e4},         {QStringLiteral("rocket_launch"), 0xeb9b},
      {QStringLiteral("public"), 0xe80b},        {QStringLiteral("language"), 0xe894},
      {QStringLiteral("hub"), 0xe9f4},           {QStringLiteral("router"), 0xe328},
      {QStringLiteral("devices_other"), 0xe337}, {QStringLiteral("data_usage"), 0xe1af},
      {QStringLiteral("storage"), 0xe1db},       {QStringLiteral("autorenew"), 0xe863},
      {QStringLiteral("event_busy"), 0xe615},    {QStringLiteral("schedule"), 0xe8b5},
      {QStringLiteral("shield"), 0xe9e0},        {QStringLiteral("verified_user"), 0xe8e8},
      {QStringLiteral("lock"), 0xe897},          {QStringLiteral("vpn_lock"), 0xe62f},
      {QStringLiteral("fingerprint"), 0xe90d},   {QStringLiteral("workspace_premium"), 0xe7af},
      {QStringLiteral("military_tech"), 0xea3f}, {QStringLiteral("emoji_events"), 0xea23},
      {QStringLiteral("diamond"), 0xead3},       {QStringLiteral("star"), 0xe838},
      {QStringLiteral("percent"), 0xeb58},       {QStringLiteral("savings"), 0xe2eb},
      {QStringLiteral("card_giftcard"), 0xe8f6}, {QStringLiteral("support_agent"), 0xf0e2},
      {QStringLiteral("headset_mic"), 0xe311},   {QStringLiteral("all_inclusive"), 0xeb3d},
  };
  // Every card asks for a few icons each: the glyph texts are made once, not per card.
  static const QHash<QString, QString> glyphs = [] {
    // This reads the code table above, which must therefore be initialised first. A new icon needs
    // an entry only there.
    QHash<QString, QString> out;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) out.insert(it.key(), glyph(it.value()));
    return out;
  }();
  static const QString fallback = glyph(kCheckCircleOutline);
  // A name without an entry gets the outlined check mark, so a feature is never left without an
  // icon.
  return glyphs.value(name, fallback);
}

QVariantList PlanCardView::stats(const Plan& plan, PeriodKey period) {
  QVariantList items;
  if (plan.kind == PlanKind::partner) {
    // A missing or zero discount adds no entry; 15 gives "15" with the unit "%". The commission
    // rate follows the same rule.
    if (const qint64 d = plan.promoterDiscount.value_or(0); d > 0)
      items.append(stat(kPercent, QString::number(d), {}, QStringLiteral("%"), {}, "plans.stat.discount"));
    if (const qint64 r = plan.promoterCommissionRate.value_or(0); r > 0)
      items.append(stat(kSavings, QString::number(r), {}, QStringLiteral("%"), {}, "plans.stat.rebate"));
    // Validity is added without a condition, so a partner plan with neither rate still has one
    // entry.
    items.append(validity(period, true));
    return items;
  }
  const qint64 t = plan.transferEnable.value_or(0);
  // The unlimited period has no monthly cycle to count by, so its traffic is labelled as a total.
  const char* trafficLabel = period == PeriodKey::forever_ ? "plans.stat.traffic_total" : "plans.stat.traffic_monthly";
  // A missing, zero or negative allowance shows as unlimited.
  if (t < 1) {
    items.append(stat(kDataUsage, QStringLiteral("∞"), {}, {}, {}, trafficLabel));
  } else {
    const auto [value, unit] = traffic(t);
    items.append(stat(kDataUsage, value, {}, unit, {}, trafficLabel));
  }
  const qint64 d = plan.deviceLimit.value_or(0);
  // Below 1 the whole value is a label key. Otherwise the number is literal and its unit is a key:
  // a limit of 5 gives the value "5" with the concurrent_unit key.
  if (d < 1)
    items.append(stat(kDevices, {}, QStringLiteral("plans.stat.unlimited_devices"), {}, {}, "plans.stat.concurrent"));
  else
    items.append(stat(kDevices, QString::number(d), {}, {}, QStringLiteral("plans.stat.concurrent_unit"), "plans.stat.concurrent"));
  items.append(validity(period, false));
  return items;
}

PriceMap PlanCardView::prices(const Plan& plan) {
  PriceMap prices = PlanPrices::byPeriod(plan);
  // A partner plan keeps all the prices found for it, while other plans pass through a further
  // filter by plan id.
  return plan.kind == PlanKind::partner ? prices : PlanPrices::storeOnly(prices, plan.id);
}

bool PlanCardView::isCurrent(const Plan& plan, const PlanViewer& viewer) {
  // The two kinds are compared with separate viewer fields, so a viewer can have a current partner
  // plan and a current ordinary plan together.
  return plan.kind == PlanKind::partner ? viewer.promoterPlanId == plan.id : viewer.planId == plan.id;
}

QString PlanCardView::icon(const Plan& plan) { return PlanStyle::iconFor(plan.id, plan.kind == PlanKind::partner); }

QPair<QColor, QColor> PlanCardView::colours(const Plan& plan) {
  return PlanStyle::gradientFor(plan.id, plan.kind == PlanKind::partner);
}

QVariantList PlanCardView::features(const Plan& plan) {
  QVariantList features;
  for (const PlanFeature& f : plan.content->features)
    features.append(QVariantMap{{QStringLiteral("icon"), featureIcon(f.icon)},
                                {QStringLiteral("text"), f.text},
                                {QStringLiteral("highlight"), f.highlight}});
  return features;
}

QVariantList PlanCardView::chips(const Plan& plan) {
  QVariantList chips;
  if (plan.kind == PlanKind::partner) {
    // Zero or missing rates are left out here too, so a partner plan may return an empty list of
    // chips.
    if (const qint64 d = plan.promoterDiscount.value_or(0); d > 0)
      chips.append(chip(QStringLiteral("plans.membership.discount"), QString::number(d) + QLatin1Char('%')));
    if (const qint64 r = plan.promoterCommissionRate.value_or(0); r > 0)
      chips.append(chip(QStringLiteral("plans.membership.rebate"), QString::number(r) + QLatin1Char('%')));
    return chips;
  }
  const qint64 t = plan.transferEnable.value_or(0);
  if (t < 1) {
    // Here the key carries the whole label and the text is empty. A limited plan does the reverse:
    // 2048 gives an empty key and the text "2 TB".
    chips.append(chip(QStringLiteral("plans.stat.unlimited"), {}));
  } else {
    const auto [value, unit] = traffic(t);
    chips.append(chip({}, value + QLatin1Char(' ') + unit));
  }
  return chips;
}

QVariantList PlanCardView::periods(const Plan& plan, const PlanViewer& viewer) {
  const PriceMap prices = PlanCardView::prices(plan);
  QVariantList periods;
  for (const auto& [period, price] : prices) {
    // The saving is worked out from the filtered prices, so it compares only periods that are
    // offered. Hidden savings and periods without one both reach QML as -1.
    const std::optional<int> save = viewer.showSavings ? PlanPrices::savingPercent(prices, period) : std::nullopt;
    periods.append(QVariantMap{{QStringLiteral("period"), int(period)},
                               {QStringLiteral("labelKey"), labelKeyOf(period)},
                               {QStringLiteral("price"), price},
                               {QStringLiteral("save"), save.value_or(-1)}});
  }
  return periods;
}

}  // namespace vosk
