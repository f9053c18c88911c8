#pragma once
#include "app/foundation/enum_names.h"
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// What the service made of a checkout request, by its wire `type`.
enum class CheckoutKind { balancePaid, qrImage, redirectUrl, externalRedirect, unknown };

// The reply of `order/checkout` (read from the reply's top level): its kind and raw `data`.
struct CheckoutResult {
  CheckoutKind kind = CheckoutKind::unknown;
  Json data;

  // -1, 0, 1, 2 for the first four kinds, -99 for unknown.
  static int wireCode(CheckoutKind kind);
  static CheckoutKind kindOf(qint64 code);
  // The text to show or open: `data` when the kind carries one and it is a text.
  std::optional<QString> payload() const;
  // A result worth keeping: its payload is present and not empty.
  bool reusable() const;

  // `type`: a number (truncated), else numeric text, else -99.
  static CheckoutResult fromJson(const Json& json);
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::CheckoutKind, "balancePaid", "qrImage", "redirectUrl", "externalRedirect", "unknown");
