#pragma once
#include "app/service/transport/json_text.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vosk {

// The host's node probes on the VPN channel, `ping.run` and `speedtest.run`, which measure nodes
// through the VPN core without connecting. The replies come back as JSON values of the shape the
// host sends (a list of {"ms", "error"} maps; one {"speed_bps", …} map, or null). An error reply
// or a channel that nobody serves fails the call. The VPN side serves it.
class NodeProbeChannel {
 public:
  virtual ~NodeProbeChannel() = default;
  virtual QCoro::Task<Json> runPing(QString outboundsJson, QString configJson, int rounds) = 0;
  virtual QCoro::Task<Json> runSpeedTest(QString outboundJson, QString url, qint64 maxBytes) = 0;
};

}  // namespace vosk
