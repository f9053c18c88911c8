/*
 * Obtains the key id from the channel under a time limit and keeps it in memory. Callers of
 * ensure() meet on one SharedTask, which runs fetch(), and fetch() turns a failure into a log
 * line. After ensure() the caller must still check hasKeyId().
 */
#include "app/service/data/seal_key_store.h"

#include "app/foundation/service_registry.h"
#include "app/foundation/state_error.h"
#include "app/foundation/with_timeout.h"
#include "app/service/transport/api_exception.h"
#include "app/service/data/seal_key_channel.h"
#include "app/service/service_log.h"

namespace vosk {
namespace {

// Gives the void fetch a value to share; true means ended, not that an id was found.
QCoro::Task<bool> fetchAsFlag(SealKeyStore* store) {
  co_await store->fetch();
  co_return true;
}

}  // namespace

QCoro::Task<void> SealKeyStore::ensure() {
  if (hasKeyId()) co_return;
  // A finished fetch counts as none: a caller after a failed fetch starts a new one.
  std::shared_ptr<SharedTask<bool>> pending = pendingFetch_;
  if (!pending || pending->done()) {
    pending = SharedTask<bool>::start(fetchAsFlag(this));  // the store lives as long as the process
    pendingFetch_ = pending;
  }
  co_await pending->wait();
  // Another waiter may have cleared this attempt and started a newer one, which must stay.
  if (pendingFetch_ == pending) pendingFetch_.reset();
}

QCoro::Task<void> SealKeyStore::fetch() {
  SealKeyChannel* channel = channel_ ? channel_ : ServiceRegistry::instance().find<SealKeyChannel>();
  std::exception_ptr failure;
  try {
    if (!channel) throw StateError(QStringLiteral("no VPN channel"));
    QCoro::Task<QString> call = channel->getSealKeyId();
    const QString id = co_await withTimeout(std::move(call), kFetchLimitMs, QStringLiteral("getSealKeyId"));
    // An empty id is not stored, so a later ensure() asks again.
    if (!id.isEmpty()) {
      keyId_ = id;
      ServiceLog::info(QStringLiteral("seal key id: ") + id);
    }
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  ServiceLog::warn(QStringLiteral("getSealKeyId failed: ") + errorText(failure));
}

}  // namespace vosk
