#pragma once
#include <QString>

namespace vosk {

class ActivityService;
class LocalStorage;

// Celebrates rewards that arrived since the last look: after each successful activity refresh,
// the granted rewards above the account's mark are shown in the reward dialog once. The mark is
// kept per account (the user's uuid) and moves only once the dialog has opened; rewards granted
// before the first look on this installation are marked without a dialog.
class RewardNotice {
 public:
  static constexpr const char* kMarkKey = "activity.celebrated_grant_id";
  static constexpr const char* kMarkSetKey = "activity.celebrated_grant_id.set";

  // The keys of one account.
  static QString markKey(const QString& uuid);
  static QString markSetKey(const QString& uuid);

  // Reads the grants, the account from the user service and the mark from `storage`.
  static void showArrived(ActivityService& service, LocalStorage& storage, const QString& uuid);
  // The binding's hook: the registered user service and store.
  static void showArrivedFromRegistry(ActivityService& service);
  // A dialog of this check is open (a refresh meanwhile finds nothing new).
  static bool celebrating();
};

}  // namespace vosk
