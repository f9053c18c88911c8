#pragma once
#include <QObject>
#include <QString>
#include <optional>

#include "app/service/transport/json_text.h"

namespace vosk {

enum class OrderCategory { subscription, deposit, reset };

// A status's message key and palette tone ("warning", "accent", "secondary", "success").
struct OrderStatusLabel {
  QString key;
  QString tone;
};

// The labels every order screen shows the same way: category, status, period, order type, the
// store of store-billed orders and the expiry countdown. Also the QML singleton "OrderFormat".
class OrderDisplay : public QObject {
  Q_OBJECT
 public:
  explicit OrderDisplay(QObject* parent = nullptr) : QObject(parent) {}

  // "deposit"/"store_topup" → deposit, "reset_price" → reset, anything else → subscription.
  static OrderCategory categoryOf(const QString& period);
  static QString categoryName(OrderCategory category);
  static OrderStatusLabel statusLabel(std::optional<qint64> status);
  // The period's display text: its label, the text itself when unknown, "—" when empty.
  static QString periodLabel(const QString& period);
  // Billed by an app store: `payment_type` "StoreIAP" and nothing paid in money or balance.
  static bool isStoreBilled(const std::optional<QString>& paymentType, qint64 totalAmount, qint64 balanceAmount);
  // "Google Play" when the payment's name mentions google, else "App Store" (translated).
  static QString storeLabel(const std::optional<QString>& paymentName);
  // 25 h → "1d 1h", 3661 s → "01:01:01", 59 s → "00:59"; none for a negative number.
  static std::optional<QString> countdown(qint64 seconds);
  // The message key of an order type (1 new … 9 deposit), none for others.
  static std::optional<QString> typeLabelKey(std::optional<qint64> type);

  // Reading an order record: `status`, `type` and amounts as numbers or numeric text.
  static std::optional<qint64> numberIn(const Json& order, const char* key);
  static QString textIn(const Json& order, const char* key);

  // For the screens.
  Q_INVOKABLE QString money(double cents) const;
  Q_INVOKABLE QString countdownText(double seconds) const;  // "" for none
  Q_INVOKABLE QString dateTime(double seconds) const;
  Q_INVOKABLE QString statusKey(int status) const { return statusLabel(status).key; }
  Q_INVOKABLE QString statusTone(int status) const { return statusLabel(status).tone; }
};

}  // namespace vosk
