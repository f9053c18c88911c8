/*
 * Reads an identity from an opened reply, accepting it only with an id, a secret and an integer
 * version. The fallback id serves a refresh reply that leaves device_id out; registration passes
 * none.
 */
#include "app/service/device/device_identity.h"

#include "app/service/transport/api_exception.h"

namespace vosk {

DeviceIdentity DeviceIdentity::fromJson(const Json& reply, const std::optional<QString>& fallbackId) {
  std::optional<QString> id = JsonText::string(reply, "device_id");
  if (!id) id = fallbackId;
  const auto secret = JsonText::string(reply, "device_secret");
  const bool verOk = reply.is_object() && reply.contains("secret_ver") && reply["secret_ver"].is_number_integer();
  if (!id || !secret || !verOk) throw ApiException::withBody(QStringLiteral("malformed device payload"), reply);
  const Json& ver = reply["secret_ver"];
  // An unsigned version above INT64_MAX is capped there instead of turning negative in the cast.
  const qint64 version = ver.is_number_unsigned()
                             ? static_cast<qint64>(std::min<std::uint64_t>(ver.get<std::uint64_t>(), INT64_MAX))
                             : ver.get<std::int64_t>();
  return DeviceIdentity{*id, *secret, version};
}

}  // namespace vosk
