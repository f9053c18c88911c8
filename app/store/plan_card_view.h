#pragma once
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>
#include <optional>

#include "app/service/models/plan.h"
#include "app/store/period_key.h"
#include "app/store/plan_prices.h"

namespace vosk {

// Who looks at the cards: the account's pack and membership, and whether savings are shown.
struct PlanViewer {
  std::optional<qint64> planId;
  std::optional<qint64> promoterPlanId;
  bool showSavings = false;
};

// What a plan card draws, as plain values for QML, one value at a time (PlanCardModel serves
// them as roles). Texts are message keys with their parameters, so a change of language needs
// no rebuild:
//   id, name, partner, icon, accent, accentEnd, tagline, footnote,
//   features [{icon, text, highlight}], current, currentKey, membershipBadge, hot,
//   chips [{key, text}] (a key, or a text already made), fromPrice (cents, -1 for none),
//   periods [{period, labelKey, price, save (-1 for none)}], defaultPeriod,
//   notRenewable, drawn
// An open card's figures for its period come from stats(): [{icon, value, valueKey, unit,
// unitKey, labelKey, n}].
class PlanCardView {
 public:
  // The periods a card sells: a pack's only as the sales channel offers them.
  static PriceMap prices(const Plan& plan);
  static bool isCurrent(const Plan& plan, const PlanViewer& viewer);
  static QString icon(const Plan& plan);
  static QPair<QColor, QColor> colours(const Plan& plan);
  static QVariantList features(const Plan& plan);
  static QVariantList chips(const Plan& plan);
  static QVariantList periods(const Plan& plan, const PlanViewer& viewer);
  static QVariantList stats(const Plan& plan, PeriodKey period);
  // The glyph of a feature's icon name; the check-in-circle outline for any other name.
  static QString featureIcon(const QString& name);
  // "2 TB" for whole terabytes, else "1536 GB"; split into value and unit.
  static QPair<QString, QString> traffic(qint64 gigabytes);
};

}  // namespace vosk
