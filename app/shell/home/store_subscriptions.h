#pragma once

namespace vosk {

// The app-store subscription of builds that sell through an app store. This build sells
// directly and registers none; the card and the depleted sheet then act as without a store
// subscription.
class StoreSubscriptions {
 public:
  virtual ~StoreSubscriptions() = default;
  virtual bool hasSubscription() const = 0;
  // The current store subscription exists and renews automatically.
  virtual bool isAutoRenewing() const = 0;
  // The store's own subscription-management page, in an outside application.
  virtual void openManageSubscriptions() = 0;
};

}  // namespace vosk
