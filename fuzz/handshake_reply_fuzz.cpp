// Arbitrary handshake reply bytes: each ends in a checked reply or an ApiException with one of
// the handshake's messages, never a crash.
#include "app/foundation/crypto.h"
#include "app/service/transport/api_exception.h"
#include "app/service/session/handshake_client.h"

#include <cstdint>
#include <cstdlib>

using namespace vosk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const HandshakeKeys keys = [] {
    HandshakeKeys k;
    k.keys = {{QStringLiteral("fuzz01"), QString::fromLatin1(crypto::base64Encode(QByteArray(32, '\x07')))}};
    k.label = QStringLiteral("vosk/app/session/key/1");
    return k;
  }();
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto body = JsonText::parse(bytes);
  for (const QString base : {QStringLiteral("http://127.0.0.1:1"), QStringLiteral("https://api.example")}) {
    try {
      HandshakeClient::parseReply(body ? *body : Json(), !bytes.isEmpty(), base, keys);
      // No input can carry a valid signature of a key nobody holds.
      std::abort();
    } catch (const ApiException& e) {
      const QString& m = e.message();
      if (m != QLatin1String("empty handshake response") && m != QLatin1String("malformed handshake response") &&
          m != QLatin1String("handshake signature invalid") &&
          m != QLatin1String("handshake not signed (plaintext requires signature)") &&
          !m.startsWith(QLatin1String("unknown handshake sig_kid: ")))
        std::abort();
    }
  }
  return 0;
}
