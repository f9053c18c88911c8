/*
 * Implements hashing, HMAC, HKDF, AES-256-GCM, X25519 and Ed25519 on OpenSSL's EVP calls, and
 * base64, constant-time comparison and wiping in plain C++. The OpenSSL functions share one
 * pattern: check sizes, put the library's objects into unique_ptrs that free them on return or
 * throw, run the init, update and final steps in that order, and compare the length written with
 * the length expected. A step that goes wrong ends in fail, which throws; ed25519Verify answers
 * false instead. HKDF is built on the HMAC function, and the combined GCM calls wrap the detached
 * ones.
 */
#include "app/foundation/crypto.h"

#include "app/foundation/openssl_library.h"

#include <openssl/core_names.h>

#include <array>
#include <climits>
#include <memory>

namespace vosk::crypto {
namespace {

// Every OpenSSL call goes through the table, which opens libcrypto on first use when the build
// asks for that (and throws CryptoError if it cannot).
const OpensslFunctions& ossl() { return OpensslLibrary::functions(); }

// Builds the exception text from the failed step and the newest OpenSSL error, and clears the
// thread's error queue so the next call starts clean.
[[noreturn]] void fail(const char* step) {
  std::string message = std::string("crypto: ") + step + " failed";
  // loaded() may give null and the error queue may be empty; the text then names just the step, as
  // in "crypto: digest length failed".
  if (const OpensslFunctions* lib = OpensslLibrary::loaded()) {
    const unsigned long code = lib->ERR_peek_last_error();
    if (code != 0) {
      char buffer[256];
      lib->ERR_error_string_n(code, buffer, sizeof buffer);
      message += ": ";
      message += buffer;
    }
    lib->ERR_clear_error();
  }
  throw CryptoError(message);
}

// EVP calls report success as 1 but failure as 0 or a negative number, so the test is against 1; a
// plain truth test would take -1 for success.
void check(int ok, const char* step) {
  if (ok != 1) fail(step);
}

const unsigned char* bytes(QByteArrayView v) {
  // OpenSSL dislikes null pointers even for zero lengths in a few places.
  static const unsigned char empty = 0;
  return v.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(v.data());
}

// The non-const data() detaches a shared array, so what OpenSSL writes reaches this array alone.
// The array must already have its final size.
unsigned char* bytes(QByteArray& a) { return reinterpret_cast<unsigned char*>(a.data()); }

// The EVP cipher updates take int lengths. A larger size stops here instead of being cut down by
// the cast, which would process part of the input.
int intSize(QByteArrayView v, const char* what) {
  if (v.size() > INT_MAX) fail(what);
  return static_cast<int>(v.size());
}

// Deleters for the unique_ptrs below. unique_ptr skips them for null, so they run after the
// function table has already produced an object; that matters because an exception leaving a
// destructor would end the process.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { ossl().EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { ossl().EVP_MD_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { ossl().EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { ossl().EVP_PKEY_CTX_free(c); }
};
struct MacFree {
  void operator()(EVP_MAC* m) const { ossl().EVP_MAC_free(m); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { ossl().EVP_MAC_CTX_free(c); }
};
struct KdfFree {
  void operator()(EVP_KDF* k) const { ossl().EVP_KDF_free(k); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* c) const { ossl().EVP_KDF_CTX_free(c); }
};
// Objects from EVP_MD_fetch and EVP_CIPHER_fetch are reference counted and belong to the caller,
// so they need a free like the contexts do.
struct MdFree {
  void operator()(EVP_MD* m) const { ossl().EVP_MD_free(m); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* c) const { ossl().EVP_CIPHER_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// `size` must be the digest length of the algorithm called `name`, because Final writes the whole
// digest without being told how large the buffer is. The length check afterwards confirms that the
// two agree.
QByteArray digest(const char* name, QByteArrayView data, int size) {
  MdCtx ctx(ossl().EVP_MD_CTX_new());
  if (!ctx) fail("EVP_MD_CTX_new");
  std::unique_ptr<EVP_MD, MdFree> md(ossl().EVP_MD_fetch(nullptr, name, nullptr));
  if (!md) fail("EVP_MD_fetch");
  check(ossl().EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr), "EVP_DigestInit_ex2");
  check(ossl().EVP_DigestUpdate(ctx.get(), data.data(), static_cast<size_t>(data.size())), "EVP_DigestUpdate");
  QByteArray out(size, Qt::Uninitialized);
  unsigned int written = 0;
  check(ossl().EVP_DigestFinal_ex(ctx.get(), bytes(out), &written), "EVP_DigestFinal_ex");
  if (written != static_cast<unsigned int>(size)) fail("digest length");
  return out;
}

}  // namespace

// Hashes piece by piece through one reused 1 MiB buffer, so memory use does not grow with the
// input. The result equals sha256 over the same bytes, however the reader splits them.
std::optional<QByteArray> sha256Stream(const std::function<qint64(char* buffer, qint64 size)>& read) {
  MdCtx ctx(ossl().EVP_MD_CTX_new());
  if (!ctx) fail("EVP_MD_CTX_new");
  std::unique_ptr<EVP_MD, MdFree> md(ossl().EVP_MD_fetch(nullptr, "SHA256", nullptr));
  if (!md) fail("EVP_MD_fetch");
  check(ossl().EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr), "EVP_DigestInit_ex2");
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = read(buffer.data(), buffer.size());
    // A count above the buffer size is treated like a failed read, since hashing it would run past
    // the buffer's end.
    if (n < 0 || n > buffer.size()) return std::nullopt;
    // Zero alone ends the stream; a short read just hashes fewer bytes and asks again. A reader
    // that fills the buffer serves 2.5 MiB in four calls: 1, 1 and 0.5 MiB, then 0.
    if (n == 0) break;
    check(ossl().EVP_DigestUpdate(ctx.get(), buffer.constData(), static_cast<size_t>(n)), "EVP_DigestUpdate");
  }
  QByteArray out(kSha256Size, Qt::Uninitialized);
  unsigned int written = 0;
  check(ossl().EVP_DigestFinal_ex(ctx.get(), bytes(out), &written), "EVP_DigestFinal_ex");
  if (written != static_cast<unsigned int>(kSha256Size)) fail("digest length");
  return out;
}

namespace {

std::unique_ptr<EVP_CIPHER, CipherFree> aesGcm() {
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher(ossl().EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  if (!cipher) fail("EVP_CIPHER_fetch(AES-256-GCM)");
  return cipher;
}

// Thrown directly and not through fail, because no OpenSSL error stands behind a wrong size. It
// must run before the init calls, which take bare pointers and would read 32 and 12 bytes whatever
// the views hold.
void requireGcmParams(QByteArrayView key, QByteArrayView nonce) {
  if (key.size() != kAes256KeySize) throw CryptoError("crypto: AES-256-GCM key must be 32 bytes");
  if (nonce.size() != kGcmNonceSize) throw CryptoError("crypto: AES-GCM nonce must be 12 bytes");
}

// Serves both curves, whose raw private keys are 32 bytes long; `type` selects the curve and
// `what` goes into the error text.
Pkey rawPrivateKey(int type, QByteArrayView key, const char* what) {
  if (key.size() != 32) throw CryptoError(std::string("crypto: ") + what + " private key must be 32 bytes");
  Pkey pkey(ossl().EVP_PKEY_new_raw_private_key(type, nullptr, bytes(key), 32));
  if (!pkey) fail("EVP_PKEY_new_raw_private_key");
  return pkey;
}

// `len` goes in as the buffer's capacity and comes back as the number of bytes written, so it has
// to be set before the call and checked after it.
QByteArray rawPublicOf(EVP_PKEY* pkey) {
  size_t len = 32;
  QByteArray out(32, Qt::Uninitialized);
  check(ossl().EVP_PKEY_get_raw_public_key(pkey, bytes(out), &len), "EVP_PKEY_get_raw_public_key");
  if (len != 32) fail("public key length");
  return out;
}

QByteArray rawPrivateOf(EVP_PKEY* pkey) {
  size_t len = 32;
  QByteArray out(32, Qt::Uninitialized);
  check(ossl().EVP_PKEY_get_raw_private_key(pkey, bytes(out), &len), "EVP_PKEY_get_raw_private_key");
  if (len != 32) fail("private key length");
  return out;
}

// Makes a fresh key inside OpenSSL and exports both halves as raw bytes. `name` is the step text
// for a failed keygen and does not choose the algorithm; `type` does.
KeyPair generate(int type, const char* name) {
  PkeyCtx ctx(ossl().EVP_PKEY_CTX_new_id(type, nullptr));
  if (!ctx) fail("EVP_PKEY_CTX_new_id");
  check(ossl().EVP_PKEY_keygen_init(ctx.get()), "EVP_PKEY_keygen_init");
  // A null pointer asks EVP_PKEY_keygen to allocate the key. Pkey takes ownership before the
  // exports, so a throw from either of them still frees it.
  EVP_PKEY* raw = nullptr;
  check(ossl().EVP_PKEY_keygen(ctx.get(), &raw), name);
  Pkey pkey(raw);
  return KeyPair{rawPrivateOf(pkey.get()), rawPublicOf(pkey.get())};
}

}  // namespace

QByteArray randomBytes(int count) {
  if (count < 0) throw CryptoError("crypto: negative random length");
  QByteArray out(count, Qt::Uninitialized);
  // A count of zero gives an empty array without touching the library.
  if (count > 0) check(ossl().RAND_bytes(bytes(out), count), "RAND_bytes");
  return out;
}

QByteArray sha256(QByteArrayView data) { return digest("SHA256", data, kSha256Size); }
QByteArray sha512(QByteArrayView data) { return digest("SHA512", data, kSha512Size); }

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data) {
  std::unique_ptr<EVP_MAC, MacFree> mac(ossl().EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) fail("EVP_MAC_fetch(HMAC)");
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(ossl().EVP_MAC_CTX_new(mac.get()));
  if (!ctx) fail("EVP_MAC_CTX_new");
  // A writable array, since the parameter constructor takes a char*. The parameter keeps a pointer
  // to it, so it must outlive EVP_MAC_init; the size 0 passed below means "use strlen".
  char digestName[] = "SHA256";
  const OSSL_PARAM params[] = {
      ossl().OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      ossl().OSSL_PARAM_construct_end(),
  };
  // bytes(key) matters for an empty key: EVP_MAC_init reads a null key as "no key given", while a
  // non-null pointer with length 0 is a valid empty HMAC key. hkdfSha256Extract depends on this
  // when the salt is empty.
  check(ossl().EVP_MAC_init(ctx.get(), bytes(key), static_cast<size_t>(key.size()), params), "EVP_MAC_init");
  check(ossl().EVP_MAC_update(ctx.get(), bytes(data), static_cast<size_t>(data.size())), "EVP_MAC_update");
  QByteArray out(kSha256Size, Qt::Uninitialized);
  size_t written = 0;
  check(ossl().EVP_MAC_final(ctx.get(), bytes(out), &written, static_cast<size_t>(out.size())), "EVP_MAC_final");
  if (written != static_cast<size_t>(kSha256Size)) fail("HMAC length");
  return out;
}

// The salt takes HMAC's key position and the input key material its message position. Swapping
// them would still run but change every derived key.
QByteArray hkdfSha256Extract(QByteArrayView salt, QByteArrayView ikm) {
  // HMAC zero-pads short keys, so an empty salt is the RFC's string of HashLen zeros.
  return hmacSha256(salt, ikm);
}

QByteArray hkdfSha256Expand(QByteArrayView prk, QByteArrayView info, int length) {
  // HKDF numbers its output blocks with one byte starting at 1, so 255 blocks of 32 bytes, 8160 in
  // total, is the most it can give. A length of 42 takes two blocks and drops the last 22 bytes.
  if (length < 0 || length > 255 * kSha256Size) throw CryptoError("crypto: HKDF output length out of range");
  if (prk.size() < kSha256Size) throw CryptoError("crypto: HKDF pseudorandom key too short");
  if (length == 0) return {};
  std::unique_ptr<EVP_KDF, KdfFree> kdf(ossl().EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) fail("EVP_KDF_fetch(HKDF)");
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(ossl().EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) fail("EVP_KDF_CTX_new");
  char digestName[] = "SHA256";
  // OpenSSL's HKDF extracts first by default. `prk` has been through that step already, so a
  // second extraction would give a different result. The parameter refers to `mode` by address, so
  // it must live until the derive call.
  int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
  // Five slots fit the fullest case: digest, mode, key, info and the end marker. With empty info
  // that entry is left out and the end marker moves to index 3.
  OSSL_PARAM params[5];
  int n = 0;
  params[n++] = ossl().OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0);
  params[n++] = ossl().OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[n++] = ossl().OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(bytes(prk)),
                                                  static_cast<size_t>(prk.size()));
  if (!info.isEmpty())
    params[n++] = ossl().OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<unsigned char*>(bytes(info)),
                                                    static_cast<size_t>(info.size()));
  params[n] = ossl().OSSL_PARAM_construct_end();
  QByteArray out(length, Qt::Uninitialized);
  check(ossl().EVP_KDF_derive(ctx.get(), bytes(out), static_cast<size_t>(length), params), "EVP_KDF_derive(HKDF)");
  return out;
}

QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, int length) {
  QByteArray prk = hkdfSha256Extract(salt, ikm);
  QByteArray out = hkdfSha256Expand(prk, info, length);
  // The intermediate key could derive this output again, and others with different info, so its
  // bytes are cleared once the result exists.
  wipe(prk);
  return out;
}

// These two need no library: comparing a tag or clearing a key must neither load libcrypto nor
// fail (wipe runs in destructors).
bool constantTimeEquals(QByteArrayView a, QByteArrayView b) {
  // Two empty views have equal sizes and skip the loop, so they compare equal.
  if (a.size() != b.size()) return false;
  // Every byte is visited and the differences are only OR-ed together; the volatile
  // accumulator keeps the compiler from stopping at the first difference.
  volatile unsigned char diff = 0;
  const auto* x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* y = reinterpret_cast<const unsigned char*>(b.data());
  for (qsizetype i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(x[i] ^ y[i]);
  return diff == 0;
}

// The array keeps its size and holds zeros afterwards. data() detaches a shared array first, so
// another QByteArray that shared the buffer keeps its bytes and needs its own wipe.
void wipe(QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  // Stores through a volatile pointer are observable behaviour, so they are not elided even
  // when the buffer is freed right after.
  volatile char* p = bytes.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) p[i] = 0;
}

GcmSealed aes256GcmSealDetached(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                                QByteArrayView aad) {
  // The caller must not use a nonce twice with the same key: GCM would repeat its key stream, and
  // both secrecy and authentication would be lost. Nothing here can notice a repeat.
  requireGcmParams(key, nonce);
  auto cipher = aesGcm();
  CipherCtx ctx(ossl().EVP_CIPHER_CTX_new());
  if (!ctx) fail("EVP_CIPHER_CTX_new");
  check(ossl().EVP_EncryptInit_ex2(ctx.get(), cipher.get(), bytes(key), bytes(nonce), nullptr), "EVP_EncryptInit_ex2");
  int len = 0;
  // An update with a null output buffer feeds the additional data, which GCM takes before the
  // first plaintext byte. It also sets `len` to the size of that data, which is why the ciphertext
  // length is counted in `total`.
  if (!aad.isEmpty())
    check(ossl().EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), intSize(aad, "AAD size")), "EVP_EncryptUpdate(aad)");
  GcmSealed sealed;
  sealed.ciphertext = QByteArray(plaintext.size(), Qt::Uninitialized);
  int total = 0;
  if (!plaintext.isEmpty()) {
    check(ossl().EVP_EncryptUpdate(ctx.get(), bytes(sealed.ciphertext), &len, bytes(plaintext),
                            intSize(plaintext, "plaintext size")),
          "EVP_EncryptUpdate");
    // Saved now because the Final call overwrites `len`.
    total = len;
  }
  // GCM is a stream mode: Final writes nothing, but the buffer must still be valid.
  unsigned char tail[16];
  check(ossl().EVP_EncryptFinal_ex(ctx.get(), tail, &len), "EVP_EncryptFinal_ex");
  if (len != 0 || total != plaintext.size()) fail("AES-GCM output length");
  sealed.tag = QByteArray(kGcmTagSize, Qt::Uninitialized);
  // The tag covers the additional data and the whole ciphertext, so it can be fetched only after
  // Final.
  check(ossl().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, sealed.tag.data()), "GCM get tag");
  return sealed;
}

QByteArray aes256GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad) {
  GcmSealed sealed = aes256GcmSealDetached(key, nonce, plaintext, aad);
  // The tag goes last, where aes256GcmOpen cuts it off: 100 bytes of plaintext become 116, the
  // final 16 being the tag.
  return sealed.ciphertext + sealed.tag;
}

std::optional<QByteArray> aes256GcmOpenDetached(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext,
                                                QByteArrayView tag, QByteArrayView aad) {
  requireGcmParams(key, nonce);
  // A tag of the wrong size is bad input, not misuse, so it answers none instead of throwing. The
  // copy further down takes exactly 16 bytes and relies on this test.
  if (tag.size() != kGcmTagSize) return std::nullopt;
  auto cipher = aesGcm();
  CipherCtx ctx(ossl().EVP_CIPHER_CTX_new());
  if (!ctx) fail("EVP_CIPHER_CTX_new");
  check(ossl().EVP_DecryptInit_ex2(ctx.get(), cipher.get(), bytes(key), bytes(nonce), nullptr), "EVP_DecryptInit_ex2");
  int len = 0;
  if (!aad.isEmpty())
    check(ossl().EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(aad), intSize(aad, "AAD size")), "EVP_DecryptUpdate(aad)");
  // What the update writes here is not yet authenticated. It must not leave this function before
  // Final has accepted the tag.
  QByteArray plain(ciphertext.size(), Qt::Uninitialized);
  if (!ciphertext.isEmpty())
    check(ossl().EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, bytes(ciphertext), intSize(ciphertext, "ciphertext size")),
          "EVP_DecryptUpdate");
  // The control call takes a non-const pointer, so the tag is handed over in a copy. It has to be
  // set before Final, which does the comparison.
  std::array<unsigned char, kGcmTagSize> tagCopy{};
  std::copy(bytes(tag), bytes(tag) + kGcmTagSize, tagCopy.begin());
  check(ossl().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tagCopy.data()), "GCM set tag");
  unsigned char tail[16];
  if (ossl().EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1) {
    // Authentication failure is an answer about the input, not a library fault.
    ossl().ERR_clear_error();
    // The decrypted bytes came from input that failed authentication, so they are cleared before
    // the buffer is released.
    wipe(plain);
    return std::nullopt;
  }
  return plain;
}

std::optional<QByteArray> aes256GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertextAndTag,
                                        QByteArrayView aad) {
  requireGcmParams(key, nonce);
  if (ciphertextAndTag.size() < kGcmTagSize) return std::nullopt;
  // 116 bytes split into 100 of ciphertext and 16 of tag. Exactly 16 bytes give an empty
  // ciphertext, which can still authenticate; the size test above keeps `cut` from going negative.
  const qsizetype cut = ciphertextAndTag.size() - kGcmTagSize;
  return aes256GcmOpenDetached(key, nonce, ciphertextAndTag.first(cut), ciphertextAndTag.sliced(cut), aad);
}

KeyPair x25519GenerateKeyPair() { return generate(EVP_PKEY_X25519, "EVP_PKEY_keygen(X25519)"); }

// No separate derivation is needed: OpenSSL computes the public half when it imports a raw private
// key, so importing and exporting is enough.
QByteArray x25519PublicFromPrivate(QByteArrayView privateKey) {
  Pkey pkey = rawPrivateKey(EVP_PKEY_X25519, privateKey, "X25519");
  return rawPublicOf(pkey.get());
}

QByteArray x25519SharedSecret(QByteArrayView privateKey, QByteArrayView peerPublicKey) {
  Pkey own = rawPrivateKey(EVP_PKEY_X25519, privateKey, "X25519");
  if (peerPublicKey.size() != kX25519KeySize) throw CryptoError("crypto: X25519 public key must be 32 bytes");
  Pkey peer(ossl().EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), kX25519KeySize));
  if (!peer) fail("EVP_PKEY_new_raw_public_key(X25519)");
  // The context is bound to the own private key and the peer is added as the other side. Both
  // parties reach the same secret, each with its own private key and the other's public key.
  PkeyCtx ctx(ossl().EVP_PKEY_CTX_new(own.get(), nullptr));
  if (!ctx) fail("EVP_PKEY_CTX_new");
  check(ossl().EVP_PKEY_derive_init(ctx.get()), "EVP_PKEY_derive_init");
  check(ossl().EVP_PKEY_derive_set_peer(ctx.get(), peer.get()), "EVP_PKEY_derive_set_peer");
  size_t len = kX25519KeySize;
  QByteArray secret(kX25519KeySize, Qt::Uninitialized);
  // OpenSSL refuses a low-order peer point (all-zero result), which lands here as a failure.
  check(ossl().EVP_PKEY_derive(ctx.get(), bytes(secret), &len), "EVP_PKEY_derive(X25519)");
  if (len != static_cast<size_t>(kX25519KeySize)) fail("X25519 secret length");
  return secret;
}

KeyPair ed25519GenerateKeyPair() { return generate(EVP_PKEY_ED25519, "EVP_PKEY_keygen(Ed25519)"); }

QByteArray ed25519PublicFromPrivate(QByteArrayView privateKey) {
  Pkey pkey = rawPrivateKey(EVP_PKEY_ED25519, privateKey, "Ed25519");
  return rawPublicOf(pkey.get());
}

// The private key is the 32-byte seed. Ed25519 signatures are deterministic, so the same seed and
// message give the same 64 bytes.
QByteArray ed25519Sign(QByteArrayView privateKey, QByteArrayView message) {
  Pkey pkey = rawPrivateKey(EVP_PKEY_ED25519, privateKey, "Ed25519");
  MdCtx ctx(ossl().EVP_MD_CTX_new());
  if (!ctx) fail("EVP_MD_CTX_new");
  // The digest name stays null because Ed25519 does its own hashing; naming one makes the init
  // fail. It also needs the whole message at once, hence the one-shot EVP_DigestSign and no update
  // calls.
  check(ossl().EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, pkey.get(), nullptr),
        "EVP_DigestSignInit_ex(Ed25519)");
  size_t len = kEd25519SignatureSize;
  QByteArray signature(kEd25519SignatureSize, Qt::Uninitialized);
  check(ossl().EVP_DigestSign(ctx.get(), bytes(signature), &len, bytes(message), static_cast<size_t>(message.size())),
        "EVP_DigestSign(Ed25519)");
  if (len != static_cast<size_t>(kEd25519SignatureSize)) fail("Ed25519 signature length");
  return signature;
}

bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) noexcept {
  if (publicKey.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize) return false;
  // The function is noexcept, so an exception from opening the library has to be caught here; one
  // that escaped would end the process. The calls below report errors by return value.
  const OpensslFunctions* lib = nullptr;
  try {
    lib = &ossl();
  } catch (const CryptoError&) {
    return false;  // without the library nothing verifies
  }
  Pkey pkey(lib->EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), kEd25519PublicKeySize));
  MdCtx ctx(lib->EVP_MD_CTX_new());
  // A key OpenSSL rejects leaves `pkey` null and ends the chain before the null is used. Comparing
  // with 1 keeps negative error codes from counting as a valid signature.
  bool ok = pkey && ctx &&
            lib->EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, pkey.get(), nullptr) == 1 &&
            lib->EVP_DigestVerify(ctx.get(), bytes(signature), kEd25519SignatureSize, bytes(message),
                                  static_cast<size_t>(message.size())) == 1;
  // A signature that does not verify can leave entries in the thread's error queue; a later fail
  // would report them as its own cause.
  lib->ERR_clear_error();
  return ok;
}

// ---- base64 ----

namespace {
constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Differs from the standard alphabet in the values 62 and 63, where '-' and '_' replace '+' and
// '/'.
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Both directions write straight into a buffer sized up front: envelopes carry whole reply
// bodies, and a call per character costs more than the cipher.
QByteArray encode(QByteArrayView data, const char* alphabet, bool pad) {
  const qsizetype groups = data.size() / 3;
  const qsizetype rest = data.size() - groups * 3;
  // One leftover byte needs two characters and two need three; padding fills either up to four.
  // Five bytes make one group with two left over: 7 characters without padding, 8 with it. The
  // size must be exact, as the array is not trimmed later.
  const qsizetype tail = rest == 0 ? 0 : (pad ? 4 : rest + 1);
  QByteArray out(groups * 4 + tail, Qt::Uninitialized);
  char* o = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  for (qsizetype g = 0; g < groups; ++g, in += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit indexes: "Man" is 0x4D616E,
    // giving 19, 22, 5 and 46, or "TWFu".
    const quint32 v = (quint32(in[0]) << 16) | (quint32(in[1]) << 8) | in[2];
    *o++ = alphabet[(v >> 18) & 63];
    *o++ = alphabet[(v >> 12) & 63];
    *o++ = alphabet[(v >> 6) & 63];
    *o++ = alphabet[v & 63];
  }
  if (rest == 1) {
    // The byte sits at the top of the 24 bits, so the second character's low four bits are zero:
    // "M" gives 19 and 16, or "TQ". The decoder insists on those zeros.
    const quint32 v = quint32(in[0]) << 16;
    *o++ = alphabet[(v >> 18) & 63];
    *o++ = alphabet[(v >> 12) & 63];
    if (pad) {
      *o++ = '=';
      *o++ = '=';
    }
  } else if (rest == 2) {
    const quint32 v = (quint32(in[0]) << 16) | (quint32(in[1]) << 8);
    *o++ = alphabet[(v >> 18) & 63];
    *o++ = alphabet[(v >> 12) & 63];
    *o++ = alphabet[(v >> 6) & 63];
    if (pad) *o++ = '=';
  }
  return out;
}

// Character → value for one alphabet; -1 for every byte outside it ('=' included).
struct DecodeTable {
  std::array<qint8, 256> value{};
  explicit DecodeTable(const char* alphabet) {
    value.fill(-1);
    // The cast to unsigned keeps the index within 0 to 255 where char is signed; lookups read the
    // text as unsigned char for the same reason.
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<qint8>(i);
  }
};

std::optional<QByteArray> decode(QByteArrayView text, bool url, Padding padding) {
  // Built once, on the first decode, and then just read; C++ makes this initialisation
  // thread-safe.
  static const DecodeTable stdTable(kStdAlphabet);
  static const DecodeTable urlTable(kUrlAlphabet);
  const std::array<qint8, 256>& table = url ? urlTable.value : stdTable.value;

  qsizetype len = text.size();
  qsizetype pads = 0;
  // Takes off two '=' at most. A third stays in the text and is refused later, as '=' has no value
  // in the table.
  while (pads < 2 && len > 0 && text[len - 1] == '=') {
    --len;
    ++pads;
  }
  if (pads > 0) {
    if (padding == Padding::Forbidden) return std::nullopt;
    // Padded text must be a multiple of four long in Optional mode too, so "TQ=" is refused while
    // "TQ" and "TQ==" both pass.
    if (text.size() % 4 != 0) return std::nullopt;
  } else if (padding == Padding::Required && text.size() % 4 != 0) {
    return std::nullopt;
  }
  const qsizetype tailChars = len % 4;
  // A single leftover character carries 6 bits, too few for a byte, so no input encodes to such a
  // length.
  if (tailChars == 1) return std::nullopt;
  // Padding, when present, must make up exactly the missing characters of the last group.
  if (pads > 0 && tailChars + pads != 4) return std::nullopt;

  const qsizetype groups = len / 4;
  // Two tail characters hold one byte and three hold two: 7 characters give 3 + 2 = 5 bytes.
  QByteArray out(groups * 3 + (tailChars == 0 ? 0 : tailChars - 1), Qt::Uninitialized);
  char* o = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  // Any character outside the alphabet (a '=' in the middle, white space, the other alphabet)
  // makes one of the values negative, and so the OR of the four.
  for (qsizetype g = 0; g < groups; ++g, in += 4) {
    const int a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
    if ((a | b | c | d) < 0) return std::nullopt;
    const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
    *o++ = char(v >> 16);
    *o++ = char((v >> 8) & 0xFF);
    *o++ = char(v & 0xFF);
  }
  if (tailChars > 0) {
    quint32 acc = 0;
    for (qsizetype i = 0; i < tailChars; ++i) {
      const int v = table[in[i]];
      if (v < 0) return std::nullopt;
      acc = (acc << 6) | quint32(v);
    }
    const int bits = int(tailChars) * 6;
    const int bytes = int(tailChars) - 1;
    // Bits that fill no whole byte: 12 - 8 = 4 for two characters, 18 - 16 = 2 for three. "TWE"
    // passes with its low two bits zero and decodes to "Ma"; "TWF" ends in 01 and is refused.
    const int spare = bits - bytes * 8;
    // Leftover bits of the last character must be zero, or two texts would decode to one value.
    if ((acc & ((1u << spare) - 1)) != 0) return std::nullopt;
    acc >>= spare;
    // The lowest byte of `acc` is the last one of the output, so the tail is filled from back to
    // front.
    for (int i = bytes - 1; i >= 0; --i) o[i] = char(acc & 0xFF), acc >>= 8;
  }
  return out;
}
}  // namespace

QByteArray base64Encode(QByteArrayView data) { return encode(data, kStdAlphabet, true); }
QByteArray base64UrlEncode(QByteArrayView data, bool withPadding) { return encode(data, kUrlAlphabet, withPadding); }
// The flag picks the table, so '+' is accepted here and refused by base64UrlDecode, and '-' the
// other way round.
std::optional<QByteArray> base64Decode(QByteArrayView text, Padding padding) { return decode(text, false, padding); }
std::optional<QByteArray> base64UrlDecode(QByteArrayView text, Padding padding) { return decode(text, true, padding); }

}  // namespace vosk::crypto
