#pragma once
// The order family of the demo service: the account's orders (paged), creation with its price
// preview (promotion codes, personal, membership and surplus discounts, the balance), the
// payment methods and their checkout answers (a QR code, a payment page, an outside payment
// application, the balance), the status (a script a test may set), balance payment,
// cancellation and the top-up bonus tiers. A checkout link points at the stand-in's own payment
// page "/pay", whose opening pays the order; the next status checks complete it and apply it
// to the account.
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace vosk::sim {

class ProviderServer;

class OrderRoutes {
 public:
  static constexpr const char* kOrdersPath = "/api/v1/app/order/fetch";
  static constexpr const char* kPayPage = "/pay";

  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);

  // The order with that trade number (any account), or nullptr.
  static nlohmann::json* order(ProviderServer& server, const QString& tradeNo);
  // What opening the payment page does: the pending order is paid (status 1) by that method.
  static bool markPaid(ProviderServer& server, const QString& tradeNo, const QString& paymentName = QStringLiteral("Alipay"));
  // The statuses the next checks of an order answer, one each (the last one stays).
  static void scriptChecks(ProviderServer& server, const QString& tradeNo, const std::vector<int>& statuses);
  // The payment page's address for an order and method.
  static QString payLink(const ProviderServer& server, const QString& tradeNo, long long method);
};

}  // namespace vosk::sim
