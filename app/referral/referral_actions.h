#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vosk {

// Where the referral and activity screens lead: the shell's tabs, the top-up, a notice, the
// plans tab's membership offers.
class ReferralActions {
 public:
  static constexpr int kTopUpDelayMs = 360;
  static constexpr int kPlanFocusDelayMs = 350;

  // Selects a tab of the shell (when its controller is there) and returns to the shell.
  static void jumpTo(int tab);
  // The profile tab, a short pause for its page, then the top-up sheet until it closes.
  static QCoro::Task<void> openTopUp();
  // The notice in its dialog (marked read), refreshing the notices once when it is not known;
  // the notices screen when it is not to be found.
  static QCoro::Task<void> openNotice(qint64 id);
  // An activity's call to action: "invite", "buy" or "recharge".
  static void runCta(const QString& action);
  // The invite screen's membership offers: the plans tab, this screen closed, then the first
  // partner plan (one that allows custom builds when `buildOnly`) brought into view.
  static QCoro::Task<void> openPartnerPlan(bool buildOnly);
};

}  // namespace vosk
