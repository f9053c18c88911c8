#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <utility>

#include "app/service/models/activity.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/user_info.h"

namespace vosk {

// One row of the reward dialog. Icons and tones are names the screens map to glyphs and palette
// colours: icons "wallet", "clock", "bolt", "gift"; tones "primary", "accent".
struct RewardDialogItem {
  QString icon;
  QString title;
  QString value;
  QString tone = QStringLiteral("primary");
  QVariantMap toMap() const;
};

// The texts, tones and calls to action of activities, rewards and grants, as the activity cards,
// the detail sheet, the rewards list and the reward dialog show them.
class ActivityPresenter {
 public:
  static QString rewardLabel(const RewardValue& reward);
  static QString rewardKindLabel(ActivityRewardKind kind);
  static QString rewardIcon(ActivityRewardKind kind);
  static QString typeLabel(ActivityType type);
  // "primary", "accent", "info", "success" or "secondary".
  static QString typeTone(ActivityType type);
  static QString windowText(const Activity& activity);
  // The reward itself, or its one-time fallback for a user on a plan that never expires
  // (second: whether it was replaced).
  static std::pair<RewardValue, bool> effective(const RewardValue& reward, const UserInfo* user);
  static bool requiresPaid(const Activity& activity);
  // The unreached tier with the smallest count (the first of equals); none when all are reached.
  static std::optional<InviteTier> nextTier(const ActivityProgress& progress);
  // The call to action of a kind: {label, icon, action: "invite"|"buy"|"recharge"}; empty for
  // unknown.
  static QVariantMap cta(ActivityType type);
  // The tier bar: {progress, markers: [{share, achieved, granted, count}]}; empty without tiers.
  static QVariantMap tierBar(const ActivityProgress& progress);
  // A grant-status chip for a status code: {text, tone}.
  static QVariantMap statusChip(int code);

  static QVariantMap card(const Activity& activity, const UserInfo* user);
  static QVariantMap detail(const Activity& activity, const UserInfo* user);
  static QVariantMap grantRow(const ActivityGrant& grant);
  // The dialog row of a newly granted reward.
  static RewardDialogItem rewardItem(const ActivityGrant& grant);
};

}  // namespace vosk
