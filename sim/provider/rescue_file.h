#pragma once
// Builds the rescue file the client downloads when no endpoint answers: the JSON object with
// its Ed25519 signature, sealed with AES-256-GCM and written as base64 text. Broken variants
// exercise every way the client must refuse one.
#include <QByteArray>
#include <nlohmann/json.hpp>

namespace vosk::sim {

struct RescueFile {
  enum class Variant {
    good,
    shortFile,       // 27 decoded bytes
    notBase64,
    badTag,          // one tag byte flipped
    nonUtf8,         // the plaintext is not UTF-8
    missingSig,
    wrongSig,        // signed with another key
    reorderedSig,    // signed over doh before endpoints
    wrongTypes,      // relay_ips is a text (signed, so only the types fail)
    notJson,         // a valid seal around text that is not JSON
  };

  QByteArray aesKey;       // 32 bytes
  QByteArray signingSeed;  // Ed25519 seed, 32 bytes
  nlohmann::ordered_json endpoints = nlohmann::ordered_json::object();
  nlohmann::ordered_json doh;  // null: left out of the file

  // The signed message: compact {"endpoints": …, "doh": …} in this order.
  static QByteArray signedMessage(const nlohmann::ordered_json& endpoints, const nlohmann::ordered_json& doh);
  // The plaintext JSON of the file (before sealing).
  QByteArray plaintext(Variant variant = Variant::good) const;
  // The body a location serves.
  QByteArray build(Variant variant = Variant::good) const;
  // Seals any plaintext with a fresh nonce: base64(nonce ‖ ciphertext ‖ tag).
  static QByteArray seal(const QByteArray& aesKey, const QByteArray& plaintext);
};

}  // namespace vosk::sim
