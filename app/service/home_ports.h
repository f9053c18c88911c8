#pragma once
// What the home controller reaches of the notices popup and of the store: stand-ins until those
// screens exist. Nothing registered means "no popup to show" and "no plan list to renew from".
#include <QList>
#include <QCoro/QCoroTask>

#include "app/service/models/notice.h"

namespace vosk {

enum class UnreadPopupAction { viewAll, acknowledged, dismissed };

struct UnreadPopupResult {
  UnreadPopupAction action = UnreadPopupAction::dismissed;
  QList<Notice> notices;  // the notices the popup showed
};

class NoticePopupPort {
 public:
  virtual ~NoticePopupPort() = default;
  // Without a context to show it in: dismissed with no notices.
  virtual QCoro::Task<UnreadPopupResult> show(QList<Notice> notices) = 0;
};

// The renewal of the current plan: the store's own management page for an auto-renewing store
// subscription, else the plan list and its renewal sheet.
class RenewalPort {
 public:
  virtual ~RenewalPort() = default;
  // Opens the store's management page when a store subscription renews automatically.
  virtual bool openStoreManagementIfAutoRenewing() = 0;
  virtual bool hasPlan(qint64 planId) const = 0;
  // Loads the plan list; never fails.
  virtual QCoro::Task<void> loadPlans() = 0;
  virtual void showRenewSheet(qint64 planId) = 0;
};

}  // namespace vosk
