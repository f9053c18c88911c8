#pragma once
#include <QAbstractListModel>
#include <QList>

#include "app/service/models/plan.h"
#include "app/store/plan_card_view.h"

namespace vosk {

// One list of plan cards for QML. A row keeps its plan; every role is worked out when a
// delegate reads it, so building the list costs what the plans cost to keep, and the text of a
// plan's content is read only for the cards a view makes. The roles are PlanCardView's card
// values (id, name, partner, icon, accent, accentEnd, tagline, footnote, features, current,
// currentKey, membershipBadge, hot, chips, fromPrice, periods, defaultPeriod, notRenewable,
// drawn).
class PlanCardModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    PartnerRole,
    IconRole,
    AccentRole,
    AccentEndRole,
    TaglineRole,
    FootnoteRole,
    FeaturesRole,
    CurrentRole,
    CurrentKeyRole,
    MembershipBadgeRole,
    HotRole,
    ChipsRole,
    FromPriceRole,
    PeriodsRole,
    DefaultPeriodRole,
    NotRenewableRole,
    DrawnRole,
  };

  using QAbstractListModel::QAbstractListModel;

  // The same plans in the same order update their rows in place (an open card keeps its
  // chosen period); any other list replaces the rows.
  void setPlans(QList<Plan> plans, const PlanViewer& viewer);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(plans_.size()); }
  bool contains(qint64 planId) const { return rowOf(planId) >= 0; }
  // The row of a plan, or -1.
  Q_INVOKABLE int rowOf(qint64 planId) const;
  // A role's value by its QML name, as a delegate reads it; invalid for an unknown name or row.
  QVariant value(int row, const QByteArray& roleName) const;

 signals:
  void countChanged();

 private:
  QList<Plan> plans_;
  PlanViewer viewer_;
};

}  // namespace vosk
