/*
 * Keeps the plans together with the viewer they are shown to, and computes each role on reading
 * through PlanCardView and PlanPrices. setPlans() replaces both at once and compares ids by
 * position to choose between an in-place update and a reset. The Role enum, data() and roleNames()
 * must change together, since QML and value() reach a role by its name.
 */
#include "app/store/plan_card_model.h"

#include <algorithm>

#include "app/store/plan_prices.h"

namespace vosk {

void PlanCardModel::setPlans(QList<Plan> plans, const PlanViewer& viewer) {
  // Sizes are compared first because std::equal reads as many old rows as there are new ones. Ids
  // 1, 2, 3 becoming 1, 3, 2 are different rows and cause a reset.
  const bool sameRows = plans.size() == plans_.size() &&
                        std::equal(plans.cbegin(), plans.cend(), plans_.cbegin(),
                                   [](const Plan& a, const Plan& b) { return a.id == b.id; });
  if (sameRows) {
    plans_ = std::move(plans);
    viewer_ = viewer;
    // Two empty lists also count as the same rows, but have no first or last index to report.
    if (!plans_.isEmpty()) emit dataChanged(index(0), index(int(plans_.size()) - 1));
    return;
  }
  beginResetModel();
  plans_ = std::move(plans);
  viewer_ = viewer;
  endResetModel();
  // Sent after every reset, even when another order or other plans leave the count as it was.
  emit countChanged();
}

// The list is flat, so a valid parent has no children.
int PlanCardModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(plans_.size()); }

QVariant PlanCardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= plans_.size()) return {};
  const Plan& plan = plans_.at(index.row());
  const bool partner = plan.kind == PlanKind::partner;
  switch (Role(role)) {
    case IdRole: return plan.id;
    case NameRole: return plan.name;
    case PartnerRole: return partner;
    case IconRole: return PlanCardView::icon(plan);
    case AccentRole: return PlanCardView::colours(plan).first;
    case AccentEndRole: return PlanCardView::colours(plan).second;
    case TaglineRole: return plan.content->tagline.value_or(QString());
    case FootnoteRole: return plan.content->footnote.value_or(QString());
    case FeaturesRole: return PlanCardView::features(plan);
    case CurrentRole: return PlanCardView::isCurrent(plan, viewer_);
    case CurrentKeyRole:
      return partner ? QStringLiteral("plans.badge.current_membership") : QStringLiteral("plans.badge.current");
    case MembershipBadgeRole: return partner && !PlanCardView::isCurrent(plan, viewer_);
    case HotRole: return !PlanCardView::isCurrent(plan, viewer_) && plan.content->highlight;
    case ChipsRole: return PlanCardView::chips(plan);
    // -1 means there is no starting price: always for a partner plan, and for others when no price
    // is left.
    case FromPriceRole: return partner ? qint64(-1) : PlanPrices::minPrice(PlanCardView::prices(plan)).value_or(-1);
    case PeriodsRole: return PlanCardView::periods(plan, viewer_);
    case DefaultPeriodRole: return int(PlanPrices::defaultPeriod(PlanCardView::prices(plan)));
    // This build sells directly: no store product can renew the plan instead.
    case NotRenewableRole: return plan.renew == 0 && viewer_.planId == plan.id;
    case DrawnRole: return !PlanCardView::prices(plan).isEmpty();
  }
  return {};
}

QHash<int, QByteArray> PlanCardModel::roleNames() const {
  static const QHash<int, QByteArray> names = {
      {IdRole, "id"},
      {NameRole, "name"},
      {PartnerRole, "partner"},
      {IconRole, "icon"},
      {AccentRole, "accent"},
      {AccentEndRole, "accentEnd"},
      {TaglineRole, "tagline"},
      {FootnoteRole, "footnote"},
      {FeaturesRole, "features"},
      {CurrentRole, "current"},
      {CurrentKeyRole, "currentKey"},
      {MembershipBadgeRole, "membershipBadge"},
      {HotRole, "hot"},
      {ChipsRole, "chips"},
      {FromPriceRole, "fromPrice"},
      {PeriodsRole, "periods"},
      {DefaultPeriodRole, "defaultPeriod"},
      {NotRenewableRole, "notRenewable"},
      {DrawnRole, "drawn"},
  };
  return names;
}

int PlanCardModel::rowOf(qint64 planId) const {
  // If an id occurs twice, the first row is returned.
  const auto it = std::find_if(plans_.cbegin(), plans_.cend(), [planId](const Plan& p) { return p.id == planId; });
  return it == plans_.cend() ? -1 : int(it - plans_.cbegin());
}

QVariant PlanCardModel::value(int row, const QByteArray& roleName) const {
  // The name is looked up backwards in the hash. -1 cannot be a real role, as they start above
  // Qt::UserRole. A row out of range gives an invalid index, which data() answers with an empty
  // value.
  const int role = roleNames().key(roleName, -1);
  return role < 0 ? QVariant() : data(index(row), role);
}

}  // namespace vosk
