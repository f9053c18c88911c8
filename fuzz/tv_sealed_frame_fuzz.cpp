// Arbitrary frames of the TV's event socket and arbitrary reply bodies, opened under a known
// pairing key: every input ends in an event, a dropped frame or a failed request, never a
// crash. Inputs starting with 0x01 are a plaintext that the TV seals under the key: it opens to
// the same object when it is one (once: the same nonce again is a replay) and is dropped else.
#include "app/foundation/crypto.h"
#include "app/service/transport/json_text.h"
#include "app/support/tv/tv_protocol.h"
#include "app/support/tv/tv_push_client.h"

#include <cstdint>
#include <cstdlib>

using namespace vosk;

namespace {
const QByteArray& key() {
  static const QByteArray k(tv::kKeySize, '\x5a');
  return k;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TvPushClient client;
  client.adoptKeyForTest(key());
  if (!bytes.isEmpty() && bytes[0] == '\x01') {
    const QByteArray plaintext = bytes.mid(1);
    const QByteArray nonce = crypto::randomBytes(tv::kNonceSize);
    const QByteArray sealed = crypto::aes256GcmSeal(key(), nonce, plaintext);
    const QString frame = QStringLiteral("{\"n\":\"%1\",\"d\":\"%2\"}")
                              .arg(QString::fromLatin1(crypto::base64Encode(nonce)), QString::fromLatin1(crypto::base64Encode(sealed)));
    const std::optional<Json> event = client.openFrame(frame);
    const std::optional<Json> expected = JsonText::parse(plaintext);
    const bool isObject = expected && expected->is_object() && JsonText::isValidUtf8(plaintext);
    if (event.has_value() != isObject) std::abort();
    if (event && *event != *expected) std::abort();
    if (client.openFrame(frame)) std::abort();  // the same nonce again
    return 0;
  }
  (void)client.openFrame(QString::fromUtf8(bytes));
  try {
    (void)client.readResponse(JsonText::parse(bytes));
  } catch (const TvProtocolError&) {
  }
  return 0;
}
