/*
 * Forwards both requests to SubscriptionActions with the tab controller, which the QPointer turns
 * into null once that object is destroyed.
 */
#include "app/shell/home/subscription_flows.h"

#include "app/shell/home/subscription_actions.h"

namespace vosk {

void SubscriptionFlows::renewSubscription() { SubscriptionActions::renewSubscription(tabs_.data()); }

void SubscriptionFlows::showDepletedOptions() { SubscriptionActions::showDepletedOptions(tabs_.data()); }

}  // namespace vosk
