#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vosk {

// The host's `getSealKeyId` on the VPN channel: the core's seal key id, empty when the core
// gives none; fails when the core library is not loaded. The VPN bridge serves it; until it is
// registered, the seal key id stays unknown.
class SealKeyChannel {
 public:
  virtual ~SealKeyChannel() = default;
  virtual QCoro::Task<QString> getSealKeyId() = 0;
};

}  // namespace vosk
