#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// One payment method the service offers for an order (`order/getPaymentMethod`). Fees are what
// the method adds on top of the order's amount; the client only shows them.
struct PaymentMethod {
  qint64 id = 0;
  QString name;
  std::optional<QString> payment;  // the gateway's code, opaque to the client
  std::optional<QString> icon;     // image address; none when blank
  qint64 handlingFeeFixed = 0;     // cents
  double handlingFeePercent = 0;
  // The percentage in millionths of a percent, read once from the reply, so that fees are
  // worked out in whole numbers (2.5 % is 2'500'000).
  qint64 handlingFeeMicroPercent = 0;
  bool clientCache = false;

  // The fee for an amount in cents: the fixed part plus amount × percent ÷ 100, rounded half
  // away from zero, in integer arithmetic. Negative fee settings count as none; the result is
  // held within the 64-bit range.
  qint64 feeFor(qint64 amount) const;
  // The fee's parts as the method tile shows them ("2.5% +¥0.30"), empty without a fee.
  QString feeText() const;
  bool hasFee() const { return handlingFeeFixed > 0 || handlingFeeMicroPercent > 0; }

  // Text fields take only text (or nothing) and the percentage only a number (or nothing):
  // anything else throws JsonTypeError, which fails the whole list.
  static PaymentMethod fromJson(const Json& json);
};

}  // namespace vosk
