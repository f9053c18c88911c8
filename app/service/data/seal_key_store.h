#pragma once
#include "app/service/shared_task.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vosk {

class SealKeyChannel;

// The core's seal key id, read once over the VPN channel and kept until exit (it belongs to the
// core on this machine, not to the account). Concurrent callers share one channel call.
class SealKeyStore {
 public:
  static constexpr qint64 kFetchLimitMs = 10'000;

  // Without a channel, the one registered in the ServiceRegistry is used at each fetch.
  explicit SealKeyStore(SealKeyChannel* channel = nullptr) : channel_(channel) {}

  const std::optional<QString>& keyId() const { return keyId_; }
  bool hasKeyId() const { return keyId_ && !keyId_->isEmpty(); }

  // Completes when the id is known or the one attempt under way has ended; never fails.
  QCoro::Task<void> ensure();
  // One attempt to read the id; stores a non-empty result; never fails.
  QCoro::Task<void> fetch();

 private:
  SealKeyChannel* channel_;
  std::optional<QString> keyId_;
  std::shared_ptr<SharedTask<bool>> pendingFetch_;
};

}  // namespace vosk
