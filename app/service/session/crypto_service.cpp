/*
 * Forwards to the foundation crypto functions and keeps no state, so one object can serve every
 * caller. The outputs chain: a key pair and the peer's public key give a shared secret, which
 * deriveSessionKey turns into the 32-byte key that encrypt and decrypt take. Both of those need
 * the same associated data, byte for byte, or opening fails.
 */
#include "app/service/session/crypto_service.h"

#include "app/foundation/crypto.h"

#include <QString>

namespace vosk {

CryptoService::KeyPair CryptoService::newKeyPair() const {
  const crypto::KeyPair kp = crypto::x25519GenerateKeyPair();
  return {kp.privateKey, kp.publicKey};
}

QByteArray CryptoService::sharedSecret(const KeyPair& pair, QByteArrayView serverPublicKey) const {
  return crypto::x25519SharedSecret(pair.privateKey, serverPublicKey);
}

// Info and salt change places on the way down, because hkdfSha256 takes the salt first. Both are
// byte views, so a swap would compile and silently derive a different key.
QByteArray CryptoService::deriveSessionKey(QByteArrayView sharedSecret, QByteArrayView info, QByteArrayView salt) const {
  return crypto::hkdfSha256(sharedSecret, salt, info, 32);
}

CryptoService::Sealed CryptoService::encrypt(QByteArrayView aad, QByteArrayView key, QByteArrayView plaintext) const {
  Sealed out;
  // Repeating a nonce under one key breaks GCM, so it is drawn here and returned rather than taken
  // from the caller.
  out.nonce = crypto::randomBytes(crypto::kGcmNonceSize);
  crypto::GcmSealed sealed = crypto::aes256GcmSealDetached(key, out.nonce, plaintext, aad);
  out.ciphertext = std::move(sealed.ciphertext);
  out.tag = std::move(sealed.tag);
  return out;
}

std::optional<QByteArray> CryptoService::decrypt(QByteArrayView aad, QByteArrayView ciphertext, QByteArrayView key,
                                                 QByteArrayView nonce, QByteArrayView tag) const {
  // A wrong length ends as nullopt, just like a failed tag, before the primitive sees the input.
  if (key.size() != crypto::kAes256KeySize || nonce.size() != crypto::kGcmNonceSize || tag.size() != crypto::kGcmTagSize)
    return std::nullopt;
  return crypto::aes256GcmOpenDetached(key, nonce, ciphertext, tag, aad);
}

QByteArray CryptoService::hmacSha256(QByteArrayView key, QByteArrayView message) const {
  return crypto::hmacSha256(key, message);
}

QByteArray CryptoService::sha256(QByteArrayView data) const { return crypto::sha256(data); }

QByteArray CryptoService::randomSecure(int count) { return crypto::randomBytes(count); }

QString CryptoService::hex(QByteArrayView bytes) { return QString::fromLatin1(bytes.toByteArray().toHex()); }

}  // namespace vosk
