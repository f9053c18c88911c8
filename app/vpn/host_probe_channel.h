#pragma once
#include "app/service/data/node_probe_channel.h"
#include "app/service/data/seal_key_channel.h"

#include <memory>

namespace vosk {

class BinaryMessenger;
class EncodableValue;
class HostChannel;

// The host's `getSealKeyId`, `ping.run` and `speedtest.run` on "vosk/vpn": the core's seal key
// id for the node list, and the probes of the node services.
class HostProbeChannel : public SealKeyChannel, public NodeProbeChannel {
 public:
  explicit HostProbeChannel(BinaryMessenger* messenger);
  ~HostProbeChannel() override;

  QCoro::Task<QString> getSealKeyId() override;
  QCoro::Task<Json> runPing(QString outboundsJson, QString configJson, int rounds) override;
  QCoro::Task<Json> runSpeedTest(QString outboundJson, QString url, qint64 maxBytes) override;

  // A channel value as JSON: maps with text keys become objects, lists arrays; byte and number
  // lists become arrays of numbers; other keys are written as their text.
  static Json toJson(const EncodableValue& value);

 private:
  std::unique_ptr<HostChannel> channel_;
};

}  // namespace vosk
