// The crypto module built to open a libcrypto that is not there: every operation that needs the
// library fails cleanly and alike, from any thread, and what needs none keeps working.
#include "app/foundation/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vosk::crypto {
namespace {

// Catches only CryptoError, so any other exception escapes and fails the calling test. The plain
// function pointer accepts lambdas without captures.
std::string errorOf(void (*operation)()) {
  try {
    operation();
  } catch (const CryptoError& e) {
    return e.what();
  }
  return "no error";
}

TEST(CryptoWithoutLibrary, EveryOperationThrowsTheSameCryptoError) {
  // The first failure sets the text that the others must match exactly. sha256 comes again at the
  // end of the list to show that a repeated attempt fails in the same way.
  const std::string expected = errorOf([] { sha256("abc"); });
  EXPECT_NE(expected.find("crypto: cannot load libvosk-missing-crypto.so.3"), std::string::npos) << expected;
  void (*operations[])() = {
      [] { randomBytes(16); },
      [] { sha512("abc"); },
      [] { hmacSha256("key", "data"); },
      [] { hkdfSha256("ikm", "salt", "info", 32); },
      [] { aes256GcmSeal(QByteArray(32, 'k'), QByteArray(12, 'n'), "plain"); },
      [] { aes256GcmOpen(QByteArray(32, 'k'), QByteArray(12, 'n'), QByteArray(20, 'c')); },
      [] { x25519GenerateKeyPair(); },
      [] { x25519SharedSecret(QByteArray(32, 'a'), QByteArray(32, 'b')); },
      [] { ed25519GenerateKeyPair(); },
      [] { ed25519Sign(QByteArray(32, 's'), "message"); },
      [] { sha256("again"); },
  };
  for (auto* operation : operations) EXPECT_EQ(errorOf(operation), expected);
}

TEST(CryptoWithoutLibrary, ThreadsRacingForTheFirstLoadAllGetTheError) {
  // Sized before the threads start, so each thread writes its own element without a lock; the
  // texts are read only after the joins.
  std::vector<std::string> errors(8);
  std::vector<std::thread> threads;
  for (auto& error : errors)
    threads.emplace_back([&error] {
      // An exception leaving a thread's function would end the process, so it is turned into text
      // here.
      try {
        randomBytes(8);
        error = "no error";
      } catch (const CryptoError& e) {
        error = e.what();
      }
    });
  for (auto& thread : threads) thread.join();
  for (const auto& error : errors) EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

TEST(CryptoWithoutLibrary, VerifyAnswersFalseAndLibraryFreeHelpersStillWork) {
  // Verification reports the missing library as false, just like a bad signature, and does not
  // throw.
  EXPECT_FALSE(ed25519Verify(QByteArray(32, 'p'), "message", QByteArray(64, 's')));
  EXPECT_TRUE(constantTimeEquals("tag", "tag"));
  QByteArray key("key");
  // Wiping overwrites the bytes but keeps the length, hence three zero bytes.
  wipe(key);
  EXPECT_EQ(key, QByteArray(3, '\0'));
  EXPECT_EQ(base64UrlDecode("a2V5").value_or(QByteArray()), QByteArray("key"));
}

}  // namespace
}  // namespace vosk::crypto
