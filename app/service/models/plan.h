#pragma once
#include "app/foundation/enum_names.h"
#include "app/service/transport/json_text.h"
#include "app/service/models/plan_content.h"

#include <QString>
#include <optional>

namespace vosk {

enum class PlanKind { pack, partner };

// One plan of the catalogue (`plan/fetch`). Prices in cents per period; none: not offered.
struct Plan {
  qint64 id = 0;
  std::optional<qint64> transferEnable;  // gigabytes
  std::optional<qint64> deviceLimit;
  QString name;
  qint64 sort = 0;
  qint64 renew = 0;
  LazyPlanContent content;  // read when a view first asks for it
  std::optional<qint64> monthPrice;
  std::optional<qint64> quarterPrice;
  std::optional<qint64> halfYearPrice;
  std::optional<qint64> yearPrice;
  std::optional<qint64> twoYearPrice;
  std::optional<qint64> threeYearPrice;
  std::optional<qint64> onetimePrice;
  std::optional<qint64> resetPrice;
  PlanKind kind = PlanKind::pack;
  std::optional<qint64> promoterDiscount;
  std::optional<qint64> promoterCommissionRate;
  bool inviteBuildEnabled = false;

  static Plan fromJson(const Json& json);
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::PlanKind, "pack", "partner");
