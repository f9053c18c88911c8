#pragma once
#include "app/account/profile_account_port.h"

namespace vosk {

// The account screens' hold on the remembered sign-ins: the registered CredentialsStore.
// A password change updates the account's entry when one is remembered; a deletion drops it.
class ProfileCredentials final : public ProfileCredentialsPort {
 public:
  QCoro::Task<void> passwordChanged(QString email, QString newPassword) override;
  QCoro::Task<void> accountDeleted(QString email) override;
};

}  // namespace vosk
