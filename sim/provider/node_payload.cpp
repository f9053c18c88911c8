#include "sim/provider/node_payload.h"

#include "app/foundation/crypto.h"

namespace vosk::sim {

nlohmann::ordered_json sealNodePayload(const QString& sealKeyId, const QString& host, int port, const QString& tag) {
  nlohmann::ordered_json inner;
  inner["host"] = host.toStdString();
  inner["port"] = port;
  inner["tag"] = tag.toStdString();
  const QByteArray text = QByteArray::fromStdString(inner.dump());
  nlohmann::ordered_json out;
  out["v"] = 1;
  out["c"] = sealKeyId.toStdString();
  out["e"] = crypto::base64Encode(text).toStdString();
  return out;
}

}  // namespace vosk::sim
