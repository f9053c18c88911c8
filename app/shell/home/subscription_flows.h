#pragma once
#include <QPointer>

#include "app/shell/home/home_ports.h"

class QObject;

namespace vosk {

// The home controller's way to the subscription card's flows while the shell route lives: the
// renewal and the depleted-quota options, with the tab shell's controller for their tab jumps.
class SubscriptionFlows final : public SubscriptionFlowsPort {
 public:
  explicit SubscriptionFlows(QObject* tabs) : tabs_(tabs) {}
  void renewSubscription() override;
  void showDepletedOptions() override;

 private:
  QPointer<QObject> tabs_;
};

}  // namespace vosk
