// Arbitrary reply bytes through JSON decoding and envelope opening: every input ends in an
// opened object or an ApiException, never a crash. Inputs starting with 0x01 are instead used
// as a plaintext that is sealed under the session and must open to the same object.
#include "app/service/transport/api_exception.h"
#include "app/service/session/envelope.h"

#include <cstdint>
#include <cstdlib>

using namespace vosk;

namespace {
const CryptoService& crypto() {
  static CryptoService c;
  return c;
}
const Session& session() {
  static const Session s{QStringLiteral("fuzz-session"), QByteArray(32, '\x42'), 2'000'000'000};
  return s;
}
const Session* lookup(const QString& sid) { return sid == session().sessionId ? &session() : nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString path = QStringLiteral("/api/v1/app/user/info");
  if (!bytes.isEmpty() && bytes[0] == '\x01') {
    const QByteArray plaintext = bytes.mid(1);
    const Json sealed = Envelope::seal(crypto(), session(), QString(), path, plaintext, 1767225600,
                                       QString::fromLatin1(Envelope::kReplyDirection));
    try {
      const Json opened = Envelope::open(crypto(), sealed, QString(), path, true, lookup);
      // Whatever opened was a JSON object whose text parses back to the same value.
      const auto again = JsonText::parse(plaintext);
      if (!again || *again != opened) std::abort();
    } catch (const ApiException&) {
    }
    return 0;
  }
  const auto body = JsonText::parse(bytes);
  try {
    Envelope::open(crypto(), body ? *body : Json(), QString(), path, true, lookup);
  } catch (const ApiException&) {
  }
  return 0;
}
