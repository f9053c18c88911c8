#pragma once

namespace vosk::sim {

class ProviderServer;

// The app-store family, for the builds that sell through an app store:
//   store/products  the store's product ids: consumables (balance credit in cents) and
//                   subscriptions (plan, period, group level)
//   store/verify    a purchase: a consumable credits its amount to the balance once per
//                   transaction id; a subscription moves the account to its plan. A token or
//                   signed transaction "rejected" answers STORE_TXN_REJECTED, "active"
//                   STORE_SUB_ALREADY_ACTIVE; an unknown product STORE_PRODUCT_MISCONFIGURED.
//   store/restore   counts the transactions it has not seen as restored
class StoreRoutes {
 public:
  static constexpr const char* kProductsPath = "/api/v1/app/store/products";
  static constexpr const char* kVerifyPath = "/api/v1/app/store/verify";
  static constexpr const char* kRestorePath = "/api/v1/app/store/restore";
  static void install(ProviderServer& server);
};

}  // namespace vosk::sim
