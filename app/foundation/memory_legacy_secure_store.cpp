/*
 * Plays a legacy secure store from a hash in memory: each public call is logged, then passes
 * through apply, which may throw, suspend or delay it, and only then touches the values. A call
 * that throws or hangs therefore changes nothing.
 */
#include "app/foundation/memory_legacy_secure_store.h"

#include "app/foundation/clock.h"

#include <stdexcept>

namespace vosk {

QCoro::Task<void> MemoryLegacySecureStore::apply(Fault fault, const QString& what) {
  switch (fault.behaviour) {
    case Behaviour::Normal:
      break;
    case Behaviour::Throw:
      throw std::runtime_error(QStringLiteral("legacy store %1 failed").arg(what).toStdString());
    case Behaviour::Hang: {
      AsyncResult<void> never;
      // The store keeps its own copy and never resolves it, so the awaiting caller stays
      // suspended.
      hung_.push_back(never);
      co_await never;
      break;
    }
    case Behaviour::Delay:
      co_await Clock::instance().sleep(fault.delayMs);
      break;
  }
}

QCoro::Task<std::optional<QString>> MemoryLegacySecureStore::read(const QString& name) {
  calls_ << QStringLiteral("read:") + name;
  // A name without a configured fault gets a default Fault, which is Normal.
  co_await apply(readFaults_.value(name), QStringLiteral("read"));
  // Looked up after the fault, so a value changed during a delay is seen.
  const auto it = values_.constFind(name);
  if (it == values_.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<void> MemoryLegacySecureStore::remove(const QString& name) {
  calls_ << QStringLiteral("remove:") + name;
  co_await apply(removeFault_, QStringLiteral("remove"));
  values_.remove(name);
}

QCoro::Task<void> MemoryLegacySecureStore::deleteAll() {
  calls_ << QStringLiteral("deleteAll");
  co_await apply(deleteAllFault_, QStringLiteral("deleteAll"));
  values_.clear();
}

}  // namespace vosk
