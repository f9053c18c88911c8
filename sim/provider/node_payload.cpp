#include "sim/provider/node_payload.h"

#include "sim/common/sealed_payload.h"

namespace vosk::sim {

nlohmann::ordered_json sealNodePayload(const QString& sealKeyId, const QString& host, int port, const QString& tag) {
  // One definition of the format, shared with the stand-in core that opens it.
  return nlohmann::ordered_json::parse(
      SealNodePayload(sealKeyId.toStdString(), host.toStdString(), static_cast<uint16_t>(port), tag.toStdString()));
}

}  // namespace vosk::sim
