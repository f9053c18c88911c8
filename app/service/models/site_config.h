#pragma once
#include "app/service/transport/json_text.h"

#include <QList>
#include <QString>
#include <optional>

namespace vosk {

struct WithdrawMethod {
  QString value;
  QString label;
  bool operator==(const WithdrawMethod&) const = default;
};

struct UrgentNotice {
  QString title;
  QString content;
};

// The service's site configuration (`config/site`). The default-constructed value is the one
// held before any load.
struct SiteConfig {
  static constexpr qint64 kDefaultWithdrawLimitCents = 10000;

  bool isEmailVerify = false;
  bool isInviteForce = false;
  bool isAnonymousRegister = false;
  bool isGiftcardEnable = true;
  bool withdrawClose = false;
  qint64 withdrawLimitCents = kDefaultWithdrawLimitCents;
  QList<WithdrawMethod> withdrawMethods;
  std::optional<QString> websiteUrl;
  std::optional<QString> clientIpRegion;
  bool planChangeEnable = true;
  bool surplusEnable = false;
  QString currencySymbol = QStringLiteral("¥");
  std::optional<UrgentNotice> urgentNotice;

  static SiteConfig fromJson(const Json& json);
  // `withdraw_limit_yuan` in cents: a number or numeric text times 100, rounded half away from
  // zero; 10000 when missing or unreadable.
  static qint64 readWithdrawLimit(const Json* value);
  static QList<WithdrawMethod> withdrawMethodsOf(const Json* value);
};

}  // namespace vosk
