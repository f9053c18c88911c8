/*
 * Pins the crypto wrappers to published vectors, then checks how each one refuses bad input. The
 * refusals follow a pattern: keys, nonces or lengths of impossible size throw CryptoError, while
 * data that fails to authenticate or decode comes back as an empty optional, and a signature that
 * doesn't match as false. Vectors are written as hex and compared as lowercase hex text. Generated
 * keys and random data cover what fixed vectors can't, such as both sides of a key exchange
 * agreeing.
 */
#include "app/foundation/crypto.h"

#include <gtest/gtest.h>

namespace vosk::crypto {
namespace {

// fromHex skips characters that aren't hex digits instead of failing, so a mistyped vector shows
// up only as a wrong result further on.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
std::string toHex(const QByteArray& b) { return b.toHex().toStdString(); }

TEST(Crypto, Sha256AndSha512KnownDigests) {
  EXPECT_EQ(toHex(sha256("{}")), "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
  EXPECT_EQ(toHex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(toHex(sha512("abc")),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(toHex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, HmacSha256Rfc4231Case1) {
  EXPECT_EQ(toHex(hmacSha256(QByteArray(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
}

TEST(Crypto, HkdfRfc5869Cases1And3) {
  const QByteArray ikm(22, '\x0b');
  // Extract and expand are checked one after the other first, so that a failure of the combined
  // call below can be traced to one of the steps.
  const QByteArray prk = hkdfSha256Extract(hex("000102030405060708090a0b0c"), ikm);
  EXPECT_EQ(toHex(prk), "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
  const char* okm1 = "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865";
  // 42 bytes need two 32-byte HMAC blocks, the second cut to 10, so both the chaining of blocks
  // and the truncation are covered.
  EXPECT_EQ(toHex(hkdfSha256Expand(prk, hex("f0f1f2f3f4f5f6f7f8f9"), 42)), okm1);
  EXPECT_EQ(toHex(hkdfSha256(ikm, hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42)), okm1);
  // Case 3: no salt, no info.
  EXPECT_EQ(toHex(hkdfSha256(ikm, {}, {}, 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(Crypto, HkdfRejectsImpossibleLengths) {
  // HKDF numbers its blocks with a single byte starting at 1, so 255 blocks of 32 bytes, 8160 in
  // all, is the most it can give. One byte more must throw; the last check asks for exactly the
  // limit.
  EXPECT_THROW(hkdfSha256("ikm", {}, {}, 255 * 32 + 1), CryptoError);
  EXPECT_THROW(hkdfSha256("ikm", {}, {}, -1), CryptoError);
  EXPECT_TRUE(hkdfSha256("ikm", {}, {}, 0).isEmpty());
  EXPECT_EQ(hkdfSha256("ikm", {}, {}, 255 * 32).size(), 255 * 32);
}

TEST(Crypto, AesGcmKnownVectors) {
  // McGrew & Viega GCM test cases 13 and 14 (AES-256, zero key and nonce).
  const QByteArray key(32, '\0');
  const QByteArray nonce(12, '\0');
  // With no plaintext the sealed result is the 16-byte tag alone, hence 32 hex digits.
  EXPECT_EQ(toHex(aes256GcmSeal(key, nonce, {})), "530f8afbc74536b9a963b4f1c4cb738b");
  const GcmSealed sealed = aes256GcmSealDetached(key, nonce, QByteArray(16, '\0'));
  EXPECT_EQ(toHex(sealed.ciphertext), "cea7403d4d606b6e074ec5d3baf39d18");
  EXPECT_EQ(toHex(sealed.tag), "d0d1c8a799996bf0265b98b5d48ab919");
  const auto opened = aes256GcmOpenDetached(key, nonce, sealed.ciphertext, sealed.tag);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, QByteArray(16, '\0'));
}

TEST(Crypto, AesGcmRoundTripWithAadAndTamperRejection) {
  const QByteArray key = randomBytes(32);
  const QByteArray nonce = randomBytes(12);
  const QByteArray plain = "the quick brown fox";
  const QByteArray box = aes256GcmSeal(key, nonce, plain, "aad-1");
  // The box is the ciphertext, as long as the plaintext, followed by the tag. The detached check
  // further down cuts it at that same place.
  ASSERT_EQ(box.size(), plain.size() + kGcmTagSize);
  EXPECT_EQ(aes256GcmOpen(key, nonce, box, "aad-1").value_or("x"), plain);

  EXPECT_FALSE(aes256GcmOpen(key, nonce, box, "aad-2").has_value()) << "wrong AAD";
  EXPECT_FALSE(aes256GcmOpen(key, nonce, box).has_value()) << "missing AAD";
  // Writing to the copy detaches it from box, so the later checks still start from an intact one.
  QByteArray flipped = box;
  flipped[0] = char(flipped[0] ^ 1);
  EXPECT_FALSE(aes256GcmOpen(key, nonce, flipped, "aad-1").has_value()) << "ciphertext bit flip";
  QByteArray badTag = box;
  badTag[badTag.size() - 1] = char(badTag[badTag.size() - 1] ^ 0x80);
  EXPECT_FALSE(aes256GcmOpen(key, nonce, badTag, "aad-1").has_value()) << "tag bit flip";
  // 15 bytes can't hold a tag. That is bad data, not a wrong call, so it gives no value instead of
  // throwing.
  EXPECT_FALSE(aes256GcmOpen(key, nonce, box.left(15), "aad-1").has_value()) << "shorter than a tag";
  // The ciphertext is whole here and only the tag is short: right(15) leaves out its first byte.
  EXPECT_FALSE(aes256GcmOpenDetached(key, nonce, box.left(plain.size()), box.right(15), "aad-1").has_value());
  EXPECT_FALSE(aes256GcmOpen(randomBytes(32), nonce, box, "aad-1").has_value()) << "wrong key";
}

TEST(Crypto, AesGcmRejectsWrongKeyOrNonceSizes) {
  EXPECT_THROW(aes256GcmSeal(QByteArray(16, 'k'), QByteArray(12, 'n'), "x"), CryptoError);
  EXPECT_THROW(aes256GcmSeal(QByteArray(32, 'k'), QByteArray(16, 'n'), "x"), CryptoError);
  // The box of 20 bytes is long enough to hold a tag and the nonce size is right, so the 31-byte
  // key is the reason to throw.
  EXPECT_THROW(aes256GcmOpen(QByteArray(31, 'k'), QByteArray(12, 'n'), QByteArray(20, 'c')), CryptoError);
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer) {
  EXPECT_EQ(randomBytes(0).size(), 0);
  const QByteArray a = randomBytes(32), b = randomBytes(32);
  EXPECT_EQ(a.size(), 32);
  EXPECT_NE(a, b);
  EXPECT_THROW(randomBytes(-1), CryptoError);
}

// The first scalar begins with a5, whose low three bits are 101. X25519 clears those bits before
// multiplying, so this vector passes only if the private key is clamped. In the second part each
// side uses its own private key with the other's public key, and both must reach the same secret.
TEST(Crypto, X25519Rfc7748) {
  // Section 5.2, first scalar-multiplication vector.
  EXPECT_EQ(toHex(x25519SharedSecret(hex("a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec"),
                                     hex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
            "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
  // Section 6.1 Diffie-Hellman.
  const QByteArray alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const QByteArray bob = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  const QByteArray alicePub = x25519PublicFromPrivate(alice);
  const QByteArray bobPub = x25519PublicFromPrivate(bob);
  EXPECT_EQ(toHex(alicePub), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(toHex(bobPub), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  EXPECT_EQ(toHex(x25519SharedSecret(alice, bobPub)), shared);
  EXPECT_EQ(toHex(x25519SharedSecret(bob, alicePub)), shared);
}

TEST(Crypto, X25519GeneratedPairsAgreeAndBadKeysThrow) {
  // The secret is compared from both sides because no expected value exists for fresh keys.
  const KeyPair a = x25519GenerateKeyPair(), b = x25519GenerateKeyPair();
  EXPECT_EQ(a.publicKey, x25519PublicFromPrivate(a.privateKey));
  EXPECT_EQ(x25519SharedSecret(a.privateKey, b.publicKey), x25519SharedSecret(b.privateKey, a.publicKey));
  EXPECT_THROW(x25519SharedSecret(a.privateKey, QByteArray(31, 'x')), CryptoError);
  EXPECT_THROW(x25519PublicFromPrivate(QByteArray(33, 'x')), CryptoError);
  // The all-zero point gives the all-zero secret, which must never be used as a key.
  EXPECT_THROW(x25519SharedSecret(a.privateKey, QByteArray(32, '\0')), CryptoError);
}

TEST(Crypto, Ed25519Rfc8032Test1) {
  const QByteArray secret = hex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
  const QByteArray pub = ed25519PublicFromPrivate(secret);
  EXPECT_EQ(toHex(pub), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Ed25519 signatures are deterministic: the same key and message give the same 64 bytes, which
  // is why a signature can be compared with a fixed text.
  const QByteArray sig = ed25519Sign(secret, {});
  EXPECT_EQ(toHex(sig),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
            "d25bf5f0595bbe24655141438e7a100b");
  EXPECT_TRUE(ed25519Verify(pub, {}, sig));
}

// Verify answers false for keys and signatures of the wrong length too, so a caller can pass on
// received bytes without checking sizes first. Signing with a key of the wrong size is different
// and throws.
TEST(Crypto, Ed25519VerifyAnswersFalseForAnythingWrong) {
  const KeyPair kp = ed25519GenerateKeyPair();
  EXPECT_EQ(kp.publicKey, ed25519PublicFromPrivate(kp.privateKey));
  const QByteArray sig = ed25519Sign(kp.privateKey, "message");
  EXPECT_TRUE(ed25519Verify(kp.publicKey, "message", sig));
  EXPECT_FALSE(ed25519Verify(kp.publicKey, "messagf", sig));
  QByteArray bent = sig;
  // Byte 10 lies in the first half of the signature, and the length stays 64, so this is refused
  // for its content and not its size.
  bent[10] = char(bent[10] ^ 4);
  EXPECT_FALSE(ed25519Verify(kp.publicKey, "message", bent));
  EXPECT_FALSE(ed25519Verify(kp.publicKey, "message", sig.left(63)));
  EXPECT_FALSE(ed25519Verify(kp.publicKey, "message", sig + "x"));
  EXPECT_FALSE(ed25519Verify(kp.publicKey.left(31), "message", sig));
  EXPECT_FALSE(ed25519Verify({}, "message", {}));
  EXPECT_FALSE(ed25519Verify(ed25519GenerateKeyPair().publicKey, "message", sig));
  EXPECT_THROW(ed25519Sign(QByteArray(31, 's'), "m"), CryptoError);
}

TEST(Crypto, ConstantTimeEquals) {
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
  EXPECT_TRUE(constantTimeEquals("", ""));
  // A difference in any single byte or bit, first and last included, is seen.
  const QByteArray tag = hex("000102030405060708090a0b0c0d0e0f");
  for (int i = 0; i < tag.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) {
      // A fresh copy for each round keeps exactly one bit different: 16 bytes of 8 bits make 128
      // comparisons.
      QByteArray other = tag;
      other[i] = static_cast<char>(other[i] ^ (1 << bit));
      EXPECT_FALSE(constantTimeEquals(tag, other)) << i << "/" << bit;
    }
  EXPECT_TRUE(constantTimeEquals(tag, QByteArray(tag)));
}

TEST(Crypto, WipeZeroesEveryByteAndKeepsTheSize) {
  QByteArray key = randomBytes(32);
  // Makes sure that at least one byte isn't zero beforehand, so the comparison with zeros can't
  // pass without wipe doing anything.
  key[0] = 'k';
  // constData() doesn't detach, so this is the address of the buffer that held the key. The check
  // relies on key being its only owner, since writing to a shared QByteArray moves it to a new
  // buffer.
  const char* storage = key.constData();
  wipe(key);
  EXPECT_EQ(key, QByteArray(32, '\0'));
  EXPECT_EQ(key.constData(), storage);  // cleared in place, not replaced by a fresh buffer
  QByteArray empty;
  wipe(empty);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(Crypto, Base64Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(plain), QByteArray(encoded)) << plain;
    EXPECT_EQ(base64Decode(encoded).value_or("<none>"), QByteArray(plain)) << encoded;
    QByteArray unpadded(encoded);
    while (unpadded.endsWith('=')) unpadded.chop(1);
    // The URL form leaves out padding unless asked for it, and its decoder by default takes text
    // with or without it.
    EXPECT_EQ(base64UrlEncode(plain), unpadded);
    EXPECT_EQ(base64UrlEncode(plain, true), QByteArray(encoded));
    EXPECT_EQ(base64UrlDecode(unpadded).value_or("<none>"), QByteArray(plain));
    EXPECT_EQ(base64UrlDecode(encoded).value_or("<none>"), QByteArray(plain));
  }
  // The bits 11111011 11111111 split into 62, 63 and 60 after two zero bits are added. 62 and 63
  // are the characters in which the alphabets differ, and 60 is 8 in both.
  const QByteArray binary = hex("fbff");  // uses the two alphabet-specific characters
  EXPECT_EQ(base64Encode(binary), "+/8=");
  EXPECT_EQ(base64UrlEncode(binary), "-_8");
  EXPECT_EQ(base64Decode("+/8=").value_or(""), binary);
  EXPECT_EQ(base64UrlDecode("-_8").value_or(""), binary);
}

TEST(Crypto, Base64DecodeIsStrict) {
  struct Case {
    const char* text;
    bool url;
    Padding padding;
    const char* why;
  };
  // The stray-bit rows keep one text per value. In Zh== the h is 100001, but one byte uses only
  // its top two bits and the other four must be zero, as in Zg==. In Zm9= the 9 is 111101 and its
  // last two bits must be zero. Five characters can't occur, since the fifth adds 6 bits, less
  // than a byte.
  const Case rejected[] = {
      {"Zm9vYg", false, Padding::Required, "missing padding"},
      {"Zm9vYg=", false, Padding::Required, "half padding"},
      {"Zm9vYg===", false, Padding::Optional, "too much padding"},
      {"Zm9v Yg==", false, Padding::Required, "whitespace"},
      {"Zm9vYg==\n", false, Padding::Required, "trailing newline"},
      {"Zm=vYg==", false, Padding::Required, "padding in the middle"},
      {"Zm9vY", false, Padding::Optional, "impossible length"},
      {"Zh==", false, Padding::Required, "stray bits in the last character"},
      {"Zm9=", false, Padding::Required, "stray bits before one pad"},
      {"-_8=", false, Padding::Required, "url alphabet in standard text"},
      {"+/8", true, Padding::Optional, "standard alphabet in url text"},
      {"Zg==", true, Padding::Forbidden, "padding where none is allowed"},
      {"Zm9v*A==", false, Padding::Required, "foreign character"},
      {"====", false, Padding::Optional, "only padding"},
      {"=", true, Padding::Optional, "single pad"},
  };
  for (const Case& c : rejected) {
    const auto result = c.url ? base64UrlDecode(c.text, c.padding) : base64Decode(c.text, c.padding);
    EXPECT_FALSE(result.has_value()) << c.why << ": " << c.text;
  }
  // The same two characters pass or fail by the padding mode alone.
  EXPECT_TRUE(base64Decode("Zg", Padding::Optional).has_value());
  EXPECT_TRUE(base64UrlDecode("Zg", Padding::Forbidden).has_value());
  EXPECT_FALSE(base64UrlDecode("Zg", Padding::Required).has_value());
}

TEST(Crypto, Base64RoundTripsEveryLength) {
  // Lengths 0 to 69 go through each remainder of a division by 3 many times, and so through no,
  // one and two padding characters. Qt's own encoder serves as an independent check.
  for (int n = 0; n < 70; ++n) {
    const QByteArray data = randomBytes(n);
    EXPECT_EQ(base64Decode(base64Encode(data)).value_or("x"), data) << n;
    EXPECT_EQ(base64UrlDecode(base64UrlEncode(data)).value_or("x"), data) << n;
    EXPECT_EQ(base64Encode(data), data.toBase64()) << n;
  }
}

}  // namespace
}  // namespace vosk::crypto
