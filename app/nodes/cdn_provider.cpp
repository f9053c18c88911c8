/*
 * Builds a CdnProvider from one JSON object of the reply. Range texts are copied without a syntax
 * check, so a malformed one comes to light only when Cidr parses it.
 */
#include "app/nodes/cdn_provider.h"

#include "app/service/models/json_read.h"

namespace vosk {
namespace {

QStringList textList(const Json& object, const char* key) {
  QStringList out;
  if (const Json* v = JsonRead::find(object, key); v && v->is_array())
    for (const Json& e : *v) out.append(JsonRead::textForm(e));
  return out;
}

}  // namespace

CdnProvider CdnProvider::fromJson(const Json& value) {
  CdnProvider p;
  p.key = JsonRead::text(value, "key");
  p.cidrs = textList(value, "cidrs");
  p.blockedIps = textList(value, "blocked_ips");
  p.speedTestUrl = JsonRead::text(value, "speed_test_url");
  return p;
}

}  // namespace vosk
