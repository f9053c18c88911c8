#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace vosk {

// The primitives of the sealed transport, built once: X25519, HKDF-SHA256 (32-byte output),
// AES-256-GCM (12-byte nonce, 16-byte tag), HMAC-SHA256 and SHA-256.
class CryptoService {
 public:
  struct KeyPair {
    QByteArray privateKey;
    QByteArray publicKey;
  };
  struct Sealed {
    QByteArray ciphertext;
    QByteArray nonce;
    QByteArray tag;
  };

  KeyPair newKeyPair() const;
  // Throws crypto::CryptoError for a peer key of the wrong size or one giving the all-zero secret.
  QByteArray sharedSecret(const KeyPair& pair, QByteArrayView serverPublicKey) const;
  QByteArray deriveSessionKey(QByteArrayView sharedSecret, QByteArrayView info, QByteArrayView salt) const;
  // Encrypts under a fresh random nonce.
  Sealed encrypt(QByteArrayView aad, QByteArrayView key, QByteArrayView plaintext) const;
  // nullopt when the tag does not verify or a length is wrong.
  std::optional<QByteArray> decrypt(QByteArrayView aad, QByteArrayView ciphertext, QByteArrayView key,
                                    QByteArrayView nonce, QByteArrayView tag) const;
  QByteArray hmacSha256(QByteArrayView key, QByteArrayView message) const;
  QByteArray sha256(QByteArrayView data) const;

  static QByteArray randomSecure(int count);
  static QString hex(QByteArrayView bytes);  // two lower-case hex digits per byte
};

}  // namespace vosk
