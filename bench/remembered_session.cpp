/*
 * Prepares a data folder through the client's own storage classes, blocking on each coroutine
 * until it finishes. The three seeds build on each other: the signed-out state is the base, the
 * remembered session adds a token, and the returning session adds the tour flag.
 */
#include "bench/remembered_session.h"

#include <QCoro/QCoroTask>
#include <memory>

#include "app/foundation/app_paths.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/shell/tour/intro_tour.h"

namespace vosk::bench {
namespace {

std::unique_ptr<LocalStorage> openFinishedOnboarding(const QString& folder) {
  // The override stays in place after the seed returns.
  AppPaths::setSupportDirOverride(folder);
  std::unique_ptr<LocalStorage> local = QCoro::waitFor(LocalStorage::open(folder));
  if (!local) return nullptr;
  QCoro::waitFor(local->write(QStringLiteral("onboarding_done"), true));
  QCoro::waitFor(local->write(QStringLiteral("legal.consent_accepted"), true));
  return local;
}

}  // namespace

bool seedRememberedSession(const QString& folder) {
  // The temporary storage is destroyed at the end of this condition, so it is closed before the
  // sealed store works in the same folder.
  if (!openFinishedOnboarding(folder)) return false;
  SealedStoreOptions options;
  options.secretNames = SealedStoreOptions::defaultSecretNames();
  options.freshInstall = true;
  options.folder = folder;
  SecureStorage secure(std::make_shared<SealedStore>(std::move(options)));
  QCoro::waitFor(secure.saveToken(QString::fromLatin1(kRememberedToken)));
  return true;
}

bool seedReturningSession(const QString& folder) {
  if (!seedRememberedSession(folder)) return false;
  // The storage is opened again because the first seed has already released its own.
  std::unique_ptr<LocalStorage> local = QCoro::waitFor(LocalStorage::open(folder));
  if (!local) return false;
  QCoro::waitFor(local->write(QString::fromLatin1(IntroTour::kDoneKey), true));
  return true;
}

bool seedSignedOut(const QString& folder) { return openFinishedOnboarding(folder) != nullptr; }

}  // namespace vosk::bench
