/*
 * Produces rescue file bodies in two stages: plaintext() assembles and signs the JSON, then seal()
 * encrypts it and encodes it as base64. Faults in the signature or field types go in during the
 * first stage, so those variants still decrypt; build() makes the remaining broken variants from
 * raw bytes or from a finished seal.
 */
#include "sim/provider/rescue_file.h"

#include "app/foundation/crypto.h"

namespace vosk::sim {

using ordered_json = nlohmann::ordered_json;

namespace {
QByteArray compact(const ordered_json& j) { return QByteArray::fromStdString(j.dump(-1, ' ', false)); }
}  // namespace

QByteArray RescueFile::signedMessage(const ordered_json& endpoints, const ordered_json& doh) {
  ordered_json m = ordered_json::object();
  m["endpoints"] = endpoints;
  // A null doh is still signed as "doh":null, although plaintext() leaves the member out of the
  // file.
  m["doh"] = doh;
  return compact(m);
}

QByteArray RescueFile::plaintext(Variant variant) const {
  ordered_json ep = endpoints;
  // Changed before signing, so the signature covers the wrong type and still verifies.
  if (variant == Variant::wrongTypes) ep["relay_ips"] = "127.0.0.1";
  QByteArray message = signedMessage(ep, doh);
  if (variant == Variant::reorderedSig) {
    ordered_json m = ordered_json::object();
    m["doh"] = doh;
    m["endpoints"] = ep;
    message = compact(m);
  }
  QByteArray seed = signingSeed;
  if (variant == Variant::wrongSig) seed = crypto::ed25519GenerateKeyPair().privateKey;
  ordered_json file = ordered_json::object();
  file["endpoints"] = ep;
  if (!doh.is_null()) file["doh"] = doh;
  if (variant != Variant::missingSig)
    file["sig"] = crypto::base64Encode(crypto::ed25519Sign(seed, message)).toStdString();
  return compact(file);
}

QByteArray RescueFile::seal(const QByteArray& aesKey, const QByteArray& plaintext) {
  const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceSize);
  return crypto::base64Encode(nonce + crypto::aes256GcmSeal(aesKey, nonce, plaintext));
}

QByteArray RescueFile::build(Variant variant) const {
  switch (variant) {
    case Variant::shortFile: return crypto::base64Encode(crypto::randomBytes(27));
    case Variant::notBase64: return "this is not base64 ***";
    case Variant::nonUtf8: return seal(aesKey, QByteArray("{\"endpoints\":\"\xff\xfe\"}"));
    case Variant::notJson: return seal(aesKey, QByteArray());
    case Variant::badTag: {
      QByteArray raw = *crypto::base64Decode(seal(aesKey, plaintext()));
      // The tag comes last in the sealed bytes, so flipping the final byte's lowest bit spoils
      // authentication without changing the length.
      raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 0x01);
      return crypto::base64Encode(raw);
    }
    default: return seal(aesKey, plaintext(variant)) + "\n";
  }
}

}  // namespace vosk::sim
