/*
 * Interprets a checkout reply. fromJson maps the wire type to a CheckoutKind and copies data
 * unchanged; payload later decides from the kind and the JSON type whether that data is usable
 * text, and reusable builds on payload.
 */
#include "app/service/models/checkout_result.h"

#include "app/service/models/json_read.h"

namespace vosk {

// For the four known kinds this is the inverse of kindOf. No case there matches -99, so unknown
// also survives the round trip.
int CheckoutResult::wireCode(CheckoutKind kind) {
  switch (kind) {
    case CheckoutKind::balancePaid: return -1;
    case CheckoutKind::qrImage: return 0;
    case CheckoutKind::redirectUrl: return 1;
    case CheckoutKind::externalRedirect: return 2;
    case CheckoutKind::unknown: break;
  }
  return -99;
}

CheckoutKind CheckoutResult::kindOf(qint64 code) {
  switch (code) {
    case -1: return CheckoutKind::balancePaid;
    case 0: return CheckoutKind::qrImage;
    case 1: return CheckoutKind::redirectUrl;
    case 2: return CheckoutKind::externalRedirect;
    default: return CheckoutKind::unknown;
  }
}

std::optional<QString> CheckoutResult::payload() const {
  if (kind != CheckoutKind::qrImage && kind != CheckoutKind::redirectUrl && kind != CheckoutKind::externalRedirect)
    return std::nullopt;
  if (!data.is_string()) return std::nullopt;
  return QString::fromStdString(data.get<std::string>());
}

bool CheckoutResult::reusable() const {
  const auto text = payload();
  return text && !text->isEmpty();
}

CheckoutResult CheckoutResult::fromJson(const Json& json) {
  CheckoutResult r;
  const Json* type = JsonRead::find(json, "type");
  const bool readable = type && (type->is_number() || type->is_string());
  // A missing, null or boolean type, or text that yields no number, becomes -99 and so the unknown
  // kind.
  r.kind = kindOf(readable ? JsonRead::asIntLenient(type).value_or(-99) : -99);
  // Without a data member, data stays a JSON null, for which payload returns nothing.
  if (const Json* data = JsonRead::find(json, "data")) r.data = *data;
  return r;
}

}  // namespace vosk
