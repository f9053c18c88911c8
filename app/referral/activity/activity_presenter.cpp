/*
 * Turns activity, reward and grant records into translated strings and string-keyed QVariantMaps
 * for display. The functions are static and keep no state, so a result depends on the arguments
 * and the current texts. detail starts from the map card builds and adds rows and notes to it.
 * Both pass activity rewards through effective before labelling them, while grantRow and
 * rewardItem show a grant's reward exactly as recorded. Unknown kinds get neutral fallbacks, so a
 * record of an unrecognised kind still yields something to show.
 */
#include "app/referral/activity/activity_presenter.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"

namespace vosk {
namespace {

QString tr(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }
QString num(qint64 n) { return QString::number(n); }

// Whole numbers are printed straight from the integer, so large values don't pass through a
// double; only fractional ones go to Format::plainNumber.
QString plain(const JsonNumber& n) { return n.isInteger ? QString::number(n.integer) : Format::plainNumber(n.decimal); }

}  // namespace

QVariantMap RewardDialogItem::toMap() const {
  return {{QStringLiteral("icon"), icon}, {QStringLiteral("title"), title}, {QStringLiteral("value"), value}, {QStringLiteral("tone"), tone}};
}

// Cents, days and bytes are reduced to whole numbers with truncated() before formatting.
// Percentages go through plain instead and so keep their decimals: 12.5 stays fractional in the
// text.
QString ActivityPresenter::rewardLabel(const RewardValue& reward) {
  switch (reward.kind) {
    case ActivityRewardKind::balanceCents:
      return tr("activity.center.reward.balance", {{QStringLiteral("v"), Format::currency(reward.amount.truncated())}});
    case ActivityRewardKind::balancePercent:
      return tr("activity.center.reward.balancePercent", {{QStringLiteral("n"), plain(reward.amount)}});
    case ActivityRewardKind::planDays:
      return tr("activity.center.reward.planDays", {{QStringLiteral("n"), num(reward.amount.truncated())}});
    case ActivityRewardKind::trafficBytes:
      return tr("activity.center.reward.traffic", {{QStringLiteral("v"), Format::bytes(double(reward.amount.truncated()))}});
    case ActivityRewardKind::trafficPercent:
      return tr("activity.center.reward.trafficPercent", {{QStringLiteral("n"), plain(reward.amount)}});
    case ActivityRewardKind::unknown:
      break;
  }
  // Reached for unknown, and also for a value outside the enumerators, so each path returns a
  // label.
  return tr("activity.center.reward.unknown");
}

// Names the category without its amount, so a fixed sum and a percentage of the same thing share
// one label. detail uses it beside rewardLabel, and rewardItem uses it when a grant has no
// activity name.
QString ActivityPresenter::rewardKindLabel(ActivityRewardKind kind) {
  switch (kind) {
    case ActivityRewardKind::balanceCents:
    case ActivityRewardKind::balancePercent:
      return tr("activity.center.reward.label.balance");
    case ActivityRewardKind::planDays:
      return tr("activity.center.reward.label.planDays");
    case ActivityRewardKind::trafficBytes:
    case ActivityRewardKind::trafficPercent:
      return tr("activity.center.reward.label.traffic");
    case ActivityRewardKind::unknown:
      break;
  }
  return tr("activity.center.reward.unknown");
}

QString ActivityPresenter::rewardIcon(ActivityRewardKind kind) {
  switch (kind) {
    case ActivityRewardKind::balanceCents:
    case ActivityRewardKind::balancePercent:
      return QStringLiteral("wallet");
    case ActivityRewardKind::planDays:
      return QStringLiteral("clock");
    case ActivityRewardKind::trafficBytes:
    case ActivityRewardKind::trafficPercent:
      return QStringLiteral("bolt");
    case ActivityRewardKind::unknown:
      break;
  }
  return QStringLiteral("gift");
}

QString ActivityPresenter::typeLabel(ActivityType type) {
  switch (type) {
    case ActivityType::rechargeBonus: return tr("activity.center.type.rechargeBonus");
    case ActivityType::purchaseGift: return tr("activity.center.type.purchaseGift");
    case ActivityType::purchaseCashback: return tr("activity.center.type.purchaseCashback");
    case ActivityType::inviteReward: return tr("activity.center.type.inviteReward");
    case ActivityType::unknown: break;
  }
  return tr("activity.center.type.unknown");
}

QString ActivityPresenter::typeTone(ActivityType type) {
  switch (type) {
    case ActivityType::rechargeBonus: return QStringLiteral("primary");
    case ActivityType::purchaseGift: return QStringLiteral("accent");
    case ActivityType::purchaseCashback: return QStringLiteral("info");
    case ActivityType::inviteReward: return QStringLiteral("success");
    case ActivityType::unknown: break;
  }
  return QStringLiteral("secondary");
}

// Without an end date the permanent wording is chosen, and it receives only the start parameter.
QString ActivityPresenter::windowText(const Activity& activity) {
  const QString start = Format::date(activity.startedAt);
  if (!activity.endedAt) return tr("activity.center.card.windowPermanent", {{QStringLiteral("start"), start}});
  return tr("activity.center.card.window", {{QStringLiteral("start"), start}, {QStringLiteral("end"), Format::date(activity.endedAt)}});
}

// The fallback applies only when all conditions hold: a planDays reward that carries one, a known
// user, a plan id above 0 and no expiry date. For example, 30 plan days with a fallback of 500
// cents become the 500 cents for a user with plan 3 and no expiry. A null user, plan id 0 or an
// expiry date keeps the original reward and returns false.
std::pair<RewardValue, bool> ActivityPresenter::effective(const RewardValue& reward, const UserInfo* user) {
  if (reward.kind == ActivityRewardKind::planDays && reward.onetimeFallback && user && user->planId && *user->planId > 0 &&
      !user->expiredAt)
    return {*reward.onetimeFallback, true};
  return {reward, false};
}

// The type checks come before the reads because get<bool>() throws on a JSON value that is not a
// boolean. A missing key, the number 1 or the string "true" therefore all count as not required.
bool ActivityPresenter::requiresPaid(const Activity& activity) {
  if (!activity.conditions || !activity.conditions->is_object()) return false;
  const auto it = activity.conditions->find("require_paid");
  return it != activity.conditions->end() && it->is_boolean() && it->get<bool>();
}

// One pass over the tiers, without relying on their order: unreached tiers of 10 and then 5 give
// 5. The strict comparison keeps the earlier of two equal counts. Only the reached flag matters
// here, not the grant status.
std::optional<InviteTier> ActivityPresenter::nextTier(const ActivityProgress& progress) {
  std::optional<InviteTier> next;
  for (const InviteTier& t : progress.inviteTiers)
    if (!t.reached && (!next || t.count < next->count)) next = t;
  return next;
}

// Both purchase kinds share the buy action. The action string is a fixed identifier and is not
// translated, unlike the label beside it.
QVariantMap ActivityPresenter::cta(ActivityType type) {
  switch (type) {
    case ActivityType::inviteReward:
      return {{QStringLiteral("label"), tr("activity.center.cta.invite")}, {QStringLiteral("icon"), QStringLiteral("groupAdd")},
              {QStringLiteral("action"), QStringLiteral("invite")}};
    case ActivityType::purchaseGift:
    case ActivityType::purchaseCashback:
      return {{QStringLiteral("label"), tr("activity.center.cta.buy")}, {QStringLiteral("icon"), QStringLiteral("bag")},
              {QStringLiteral("action"), QStringLiteral("buy")}};
    case ActivityType::rechargeBonus:
      return {{QStringLiteral("label"), tr("activity.center.cta.recharge")}, {QStringLiteral("icon"), QStringLiteral("wallet")},
              {QStringLiteral("action"), QStringLiteral("recharge")}};
    case ActivityType::unknown:
      break;
  }
  return {};
}

// Progress and markers are measured against the largest tier count. With tiers of 5 and 10 and 3
// invites, progress is 0.3 and the markers sit at 0.5 and 1.0.
QVariantMap ActivityPresenter::tierBar(const ActivityProgress& progress) {
  QVariantMap bar;
  if (progress.inviteTiers.isEmpty()) return bar;
  // Starting at 1 keeps the divisions below from dividing by zero when the tier counts are all
  // zero.
  qint64 maxCount = 1;
  for (const InviteTier& t : progress.inviteTiers) maxCount = std::max(maxCount, t.count);
  // The clamp matters once invites exceed the top tier: 12 of 10 fills the bar at 1.0 instead of
  // overshooting it.
  bar.insert(QStringLiteral("progress"), std::clamp(double(progress.inviteCount) / double(maxCount), 0.0, 1.0));
  QVariantList markers;
  for (const InviteTier& t : progress.inviteTiers) {
    QVariantMap m;
    m.insert(QStringLiteral("share"), std::clamp(double(t.count) / double(maxCount), 0.0, 1.0));
    // A tier with a grant record counts as achieved whatever the status, so a revoked grant keeps
    // its marker achieved even if the reached flag is false.
    m.insert(QStringLiteral("achieved"), t.reached || t.grantStatus.has_value());
    // An empty optional compares unequal to 1, so a tier without a grant is simply not granted.
    m.insert(QStringLiteral("granted"), t.grantStatus == 1);
    m.insert(QStringLiteral("count"), t.count);
    markers << m;
  }
  bar.insert(QStringLiteral("markers"), markers);
  return bar;
}

// Codes other than 1 and 2 are shown as pending. That includes the 0 which detail passes for a
// tier that is reached but has no grant yet.
QVariantMap ActivityPresenter::statusChip(int code) {
  if (code == 1) return {{QStringLiteral("text"), tr("activity.center.status.granted")}, {QStringLiteral("tone"), QStringLiteral("success")}};
  if (code == 2) return {{QStringLiteral("text"), tr("activity.center.status.revoked")}, {QStringLiteral("tone"), QStringLiteral("secondary")}};
  return {{QStringLiteral("text"), tr("activity.center.status.pending")}, {QStringLiteral("tone"), QStringLiteral("warning")}};
}

// The reward, onetimeNote and lines keys are set for each activity type, empty where nothing
// applies, whereas tierBar is present only for invite activities. detail reuses this whole map, so
// a key changed here changes there too.
QVariantMap ActivityPresenter::card(const Activity& activity, const UserInfo* user) {
  QVariantMap card;
  card.insert(QStringLiteral("name"), activity.name);
  card.insert(QStringLiteral("typeLabel"), typeLabel(activity.type));
  card.insert(QStringLiteral("typeTone"), typeTone(activity.type));
  card.insert(QStringLiteral("window"), windowText(activity));
  card.insert(QStringLiteral("cta"), cta(activity.type));
  QStringList lines;  // the summary's plain lines, in order
  QString reward;     // an emphasised reward line
  bool replaced = false;
  const ActivityProgress& p = activity.progress;
  switch (activity.type) {
    case ActivityType::purchaseGift:
    case ActivityType::purchaseCashback:
      if (activity.rewards) {
        // The fallback is applied before the unknown check, so it is the reward actually shown
        // that decides whether a line appears. An unknown one leaves both the reward text and the
        // note empty.
        const auto [value, wasReplaced] = effective(*activity.rewards, user);
        if (value.kind != ActivityRewardKind::unknown) {
          reward = rewardLabel(value);
          replaced = wasReplaced;
        }
      }
      lines << (p.myGrantCount < 1 ? tr("activity.center.card.purchase.none")
                                   : tr("activity.center.card.purchase.count", {{QStringLiteral("n"), num(p.myGrantCount)}}));
      break;
    case ActivityType::rechargeBonus:
      if (!p.rechargeTiers.isEmpty()) {
        // Picks the largest bonus among the tiers whatever their order; an activity without
        // recharge tiers adds no line at all.
        qint64 best = 0;
        for (const RechargeTier& t : p.rechargeTiers) best = std::max(best, t.bonus);
        lines << tr("activity.center.card.recharge", {{QStringLiteral("v"), Format::currency(best)}});
      }
      break;
    case ActivityType::inviteReward: {
      card.insert(QStringLiteral("tierBar"), tierBar(p));
      const auto next = nextTier(p);
      // Shows how many invites are still needed: with the next tier at 5 and 3 invites made, the
      // text gets 2. The maxed wording appears when no unreached tier is left, which is also the
      // case when the list is empty.
      const QString tail = next ? tr("activity.center.card.invite.next", {{QStringLiteral("n"), num(next->count - p.inviteCount)}})
                                : tr("activity.center.card.invite.maxed");
      lines << tr("activity.center.card.invite.progress", {{QStringLiteral("n"), num(p.inviteCount)}}) + QStringLiteral(" · ") + tail;
      break;
    }
    case ActivityType::unknown:
      break;
  }
  card.insert(QStringLiteral("reward"), reward);
  card.insert(QStringLiteral("onetimeNote"), replaced ? tr("activity.center.reward.onetimeNote") : QString());
  card.insert(QStringLiteral("lines"), lines);
  return card;
}

// Keys from card stay in the map and the ones below are added beside them. The section, row and
// note keys are inserted for each type, possibly empty; progressTitle is set only for invite
// activities.
QVariantMap ActivityPresenter::detail(const Activity& activity, const UserInfo* user) {
  QVariantMap d = card(activity, user);
  // An absent notice id becomes an invalid QVariant, which keeps it distinct from an id of 0.
  d.insert(QStringLiteral("noticeId"), activity.noticeId ? QVariant(*activity.noticeId) : QVariant());
  const ActivityProgress& p = activity.progress;
  QVariantList rows;  // reward rows: {label, value, chip (optional)}
  QStringList progressNotes;  // lines under the progress bar
  QStringList notes;          // lines under the reward rows
  QString section;
  bool replacedAny = false;
  switch (activity.type) {
    case ActivityType::inviteReward: {
      progressNotes << tr("activity.center.detail.invite.count", {{QStringLiteral("n"), num(p.inviteCount)}});
      if (requiresPaid(activity)) progressNotes << tr("activity.center.detail.invite.requirePaid");
      section = tr("activity.center.detail.tiers");
      for (const InviteTier& t : p.inviteTiers) {
        QVariantMap row;
        row.insert(QStringLiteral("label"), tr("activity.center.detail.invite.tier", {{QStringLiteral("n"), num(t.count)}}));
        QString value;
        if (t.reward) {
          // The fallback is decided tier by tier, so one list can mix replaced and original
          // rewards. A single replacement is enough to switch on the note below the rows.
          const auto [reward, replaced] = effective(*t.reward, user);
          value = rewardLabel(reward);
          replacedAny = replacedAny || replaced;
        }
        // A tier without a reward still gets its row, with an empty value, so its threshold and
        // status remain visible.
        row.insert(QStringLiteral("value"), value);
        // Locked needs both signs to be missing. A reached tier without a grant falls to code 0
        // and reads as pending, and a tier with a grant shows that grant's status even if the
        // reached flag is false.
        if (!t.grantStatus && !t.reached)
          row.insert(QStringLiteral("chip"), QVariantMap{{QStringLiteral("text"), tr("activity.center.status.locked")},
                                                         {QStringLiteral("tone"), QStringLiteral("locked")}});
        else
          row.insert(QStringLiteral("chip"), statusChip(int(t.grantStatus.value_or(0))));
        rows << row;
      }
      d.insert(QStringLiteral("progressTitle"), tr("activity.center.detail.progress"));
      break;
    }
    case ActivityType::purchaseGift:
    case ActivityType::purchaseCashback:
      section = tr("activity.center.detail.rewards");
      if (activity.rewards) {
        const auto [reward, replaced] = effective(*activity.rewards, user);
        // An unknown reward adds no row here, matching the empty reward line in card; the grant
        // count below is added either way.
        if (reward.kind != ActivityRewardKind::unknown) {
          rows << QVariantMap{{QStringLiteral("label"), rewardKindLabel(reward.kind)}, {QStringLiteral("value"), rewardLabel(reward)}};
          replacedAny = replaced;
        }
      }
      notes << tr("activity.center.detail.purchase.count", {{QStringLiteral("n"), num(p.myGrantCount)}});
      break;
    case ActivityType::rechargeBonus:
      section = tr("activity.center.detail.tiers");
      for (const RechargeTier& t : p.rechargeTiers) {
        // The bonus is wrapped as a balance reward so that rewardLabel words it like other balance
        // rewards. No fallback is set, and effective is not consulted.
        RewardValue bonus;
        bonus.kind = ActivityRewardKind::balanceCents;
        bonus.amount = JsonNumber::ofInt(t.bonus);
        rows << QVariantMap{{QStringLiteral("label"), tr("activity.center.detail.recharge.tier", {{QStringLiteral("a"), Format::currency(t.amount)}})},
                            {QStringLiteral("value"), rewardLabel(bonus)}};
      }
      break;
    case ActivityType::unknown:
      break;
  }
  d.insert(QStringLiteral("section"), section);
  d.insert(QStringLiteral("rows"), rows);
  d.insert(QStringLiteral("progressNotes"), progressNotes);
  d.insert(QStringLiteral("notes"), notes);
  // Kept apart from card's onetimeNote, which covers purchase rewards only. A fallback used in an
  // invite tier is reported here alone.
  d.insert(QStringLiteral("detailNote"), replacedAny ? tr("activity.center.reward.onetimeNote") : QString());
  return d;
}

QVariantMap ActivityPresenter::grantRow(const ActivityGrant& grant) {
  QVariantMap row;
  row.insert(QStringLiteral("icon"), rewardIcon(grant.reward.kind));
  row.insert(QStringLiteral("title"), rewardLabel(grant.reward));
  row.insert(QStringLiteral("revoked"), grant.status == ActivityGrantStatus::revoked);
  QString sub;
  // The separator is added together with the name, so a nameless grant shows just its date.
  if (grant.activityName && !grant.activityName->isEmpty()) sub = *grant.activityName + QStringLiteral(" · ");
  // A grant without a grant date shows its creation date instead.
  sub += Format::dateTime(grant.grantedAt ? grant.grantedAt : grant.createdAt);
  row.insert(QStringLiteral("subtitle"), sub);
  // statusChip works on numeric codes, so the enum is converted with wireCode first.
  row.insert(QStringLiteral("chip"), statusChip(wireCode(grant.status)));
  return row;
}

// The title says where the reward came from and the value is a bare figure, unlike rewardLabel's
// full phrase. The tone is not set and stays at the struct's default, "primary".
RewardDialogItem ActivityPresenter::rewardItem(const ActivityGrant& grant) {
  RewardDialogItem item;
  item.icon = rewardIcon(grant.reward.kind);
  item.title = grant.activityName && !grant.activityName->isEmpty() ? *grant.activityName : rewardKindLabel(grant.reward.kind);
  const RewardValue& r = grant.reward;
  switch (r.kind) {
    case ActivityRewardKind::balanceCents: item.value = QStringLiteral("+") + Format::currency(r.amount.truncated()); break;
    case ActivityRewardKind::balancePercent: item.value = plain(r.amount) + QStringLiteral("%"); break;
    case ActivityRewardKind::planDays:
      item.value = QStringLiteral("+") + tr("activity.checkin.unit.days", {{QStringLiteral("n"), num(r.amount.truncated())}});
      break;
    case ActivityRewardKind::trafficBytes: item.value = QStringLiteral("+") + Format::bytes(double(r.amount.truncated())); break;
    case ActivityRewardKind::trafficPercent: item.value = QStringLiteral("+") + plain(r.amount) + QStringLiteral("%"); break;
    // The dash covers callers that pass an unknown kind; RewardNotice::showArrived filters those
    // out before calling.
    case ActivityRewardKind::unknown: item.value = QStringLiteral("—"); break;
  }
  return item;
}

}  // namespace vosk
