// Arbitrary rescue files: each ends in a verified configuration, none, or a runtime_error, never
// a crash. The first byte picks how far in the input goes: 0 the body as downloaded, 1 a
// plaintext sealed under the key, 2 a JSON text whose endpoints and doh are signed with the
// provider key (so the member reading runs) before sealing.
#include "app/foundation/crypto.h"
#include "app/service/transport/json_text.h"
#include "app/service/discovery/rescue_config_client.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace vosk;

namespace {
const QByteArray& aesKey() {
  static const QByteArray k(32, '\x24');
  return k;
}
const QByteArray& seed() {
  static const QByteArray s(32, '\x11');
  return s;
}
QByteArray sealed(const QByteArray& plaintext) {
  const QByteArray nonce(12, '\x07');
  return crypto::base64Encode(nonce + crypto::aes256GcmSeal(aesKey(), nonce, plaintext));
}
RescueConfigClient& client() {
  static int argc = 1;
  static char name[] = "rescue_file_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static RescueConfigClient c(nullptr);
  static const bool keyed = [] {
    c.setKeys(aesKey(), crypto::ed25519PublicFromPrivate(seed()));
    return true;
  }();
  (void)keyed;
  return c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QByteArray body;
  bool signedInput = false;
  switch (data[0] % 3) {
    case 0: body = rest; break;
    case 1: body = sealed(rest); break;
    default: {
      auto parsed = JsonText::parse(rest);
      if (!parsed || !parsed->is_object() || !parsed->contains("endpoints")) return 0;
      Json message = Json::object();
      message["endpoints"] = (*parsed)["endpoints"];
      message["doh"] = parsed->contains("doh") ? (*parsed)["doh"] : Json();
      try {
        (*parsed)["sig"] = crypto::base64Encode(crypto::ed25519Sign(seed(), JsonText::compact(message))).toStdString();
        body = sealed(JsonText::compact(*parsed));
      } catch (const nlohmann::json::exception&) {
        return 0;  // a text that is not UTF-8 cannot be written back
      }
      signedInput = true;
    }
  }
  try {
    const auto config = client().open(body, QStringLiteral("http://127.0.0.1/x"));
    // Only a file signed with the provider key can ever be accepted.
    if (config && !signedInput) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
