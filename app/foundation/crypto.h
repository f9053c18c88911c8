#pragma once
// The application's only door to cryptography: OpenSSL 3 EVP behind plain functions on
// QByteArray. Every OpenSSL return value is checked; a failure of the library (or a misuse such as a
// key of the wrong size) throws CryptoError. Checks on untrusted input that may legitimately fail
// (a GCM tag that does not match, a signature that does not verify, text that is not base64) answer
// with an empty optional / false instead of throwing. Where the build opens libcrypto on first
// use, a missing or unusable library is reported the same way: CryptoError (false from
// ed25519Verify); constantTimeEquals, wipe and base64 never need the library.
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vosk::crypto {

class CryptoError : public std::runtime_error {
 public:
  explicit CryptoError(const std::string& what) : std::runtime_error(what) {}
};

inline constexpr int kSha256Size = 32;
inline constexpr int kSha512Size = 64;
inline constexpr int kAes256KeySize = 32;
inline constexpr int kGcmNonceSize = 12;
inline constexpr int kGcmTagSize = 16;
inline constexpr int kX25519KeySize = 32;
inline constexpr int kEd25519PrivateKeySize = 32;  // the RFC 8032 seed
inline constexpr int kEd25519PublicKeySize = 32;
inline constexpr int kEd25519SignatureSize = 64;

// Cryptographically secure random bytes (OpenSSL's DRBG).
QByteArray randomBytes(int count);

QByteArray sha256(QByteArrayView data);
// SHA-256 of a stream read in pieces (a file too large to hold): `read` fills up to `size` bytes
// of `buffer` and returns how many it gave, 0 at the end, or -1 when reading failed, which
// answers none.
std::optional<QByteArray> sha256Stream(const std::function<qint64(char* buffer, qint64 size)>& read);
QByteArray sha512(QByteArrayView data);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// HKDF-SHA256. An empty salt means "no salt" (a hash-length string of zeros).
QByteArray hkdfSha256Extract(QByteArrayView salt, QByteArrayView ikm);
QByteArray hkdfSha256Expand(QByteArrayView prk, QByteArrayView info, int length);
QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, int length);

// Compares in time independent of where the inputs differ (lengths are not secret).
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);
// Overwrites the buffer's bytes with zeros in a way the optimiser keeps.
void wipe(QByteArray& bytes);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag.
struct GcmSealed {
  QByteArray ciphertext;
  QByteArray tag;
};
GcmSealed aes256GcmSealDetached(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                QByteArrayView aad = {});
// Returns ciphertext followed by the tag.
QByteArray aes256GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                         QByteArrayView aad = {});
// Empty optional when the tag does not authenticate (or the tag is not 16 bytes). A key or nonce
// of the wrong size is a programming error and throws.
std::optional<QByteArray> aes256GcmOpenDetached(QByteArrayView key, QByteArrayView nonce,
                                                QByteArrayView ciphertext, QByteArrayView tag,
                                                QByteArrayView aad = {});
// Takes ciphertext followed by the tag; input shorter than a tag does not authenticate.
std::optional<QByteArray> aes256GcmOpen(QByteArrayView key, QByteArrayView nonce,
                                        QByteArrayView ciphertextAndTag, QByteArrayView aad = {});

struct KeyPair {
  QByteArray privateKey;  // 32 raw bytes
  QByteArray publicKey;   // 32 raw bytes
};

// X25519 (RFC 7748) with raw 32-byte keys.
KeyPair x25519GenerateKeyPair();
QByteArray x25519PublicFromPrivate(QByteArrayView privateKey);
// Throws CryptoError for keys of the wrong size and for a peer key that yields the all-zero secret.
QByteArray x25519SharedSecret(QByteArrayView privateKey, QByteArrayView peerPublicKey);

// Ed25519 (RFC 8032, pure) with raw 32-byte seed / public key and 64-byte signatures.
KeyPair ed25519GenerateKeyPair();
QByteArray ed25519PublicFromPrivate(QByteArrayView privateKey);
QByteArray ed25519Sign(QByteArrayView privateKey, QByteArrayView message);
// Never throws: any malformed key or signature simply does not verify.
bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) noexcept;

// Base64 (RFC 4648 §4) and base64url (§5). Decoding is strict: only the alphabet's characters, no
// whitespace, padding exactly as the mode asks, no impossible lengths and no stray bits in the last
// character. Anything else yields an empty optional.
enum class Padding { Required, Forbidden, Optional };

QByteArray base64Encode(QByteArrayView data);
QByteArray base64UrlEncode(QByteArrayView data, bool withPadding = false);
std::optional<QByteArray> base64Decode(QByteArrayView text, Padding padding = Padding::Required);
std::optional<QByteArray> base64UrlDecode(QByteArrayView text, Padding padding = Padding::Optional);

}  // namespace vosk::crypto
