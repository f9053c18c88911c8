/*
 * Keeps the remembered sign-ins in step with account changes. The store is looked up on each call,
 * and a missing store or an empty email ends the call with nothing done.
 */
#include "app/account/profile_credentials.h"

#include "app/account/credentials_store.h"
#include "app/foundation/service_registry.h"

#include <algorithm>

namespace vosk {

QCoro::Task<void> ProfileCredentials::passwordChanged(QString email, QString newPassword) {
  auto* store = ServiceRegistry::instance().find<CredentialsStore>();
  if (!store || email.isEmpty()) co_return;
  const auto& entries = store->entries();
  // remember() runs only for an email already in the list, so a password change does not add a
  // sign-in.
  const bool remembered =
      std::any_of(entries.begin(), entries.end(), [&email](const SavedCredential& c) { return c.email == email; });
  if (remembered) co_await store->remember(email, newPassword);
}

QCoro::Task<void> ProfileCredentials::accountDeleted(QString email) {
  auto* store = ServiceRegistry::instance().find<CredentialsStore>();
  if (!store || email.isEmpty()) co_return;
  co_await store->forget(email);
}

}  // namespace vosk
