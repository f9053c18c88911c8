#include "app/foundation/openssl_library.h"

#include "app/foundation/crypto.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace vosk::crypto {
namespace {

bool libcryptoMapped() {
  void* handle = dlopen(OpensslLibrary::libraryName(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// CTest runs every case in a process of its own, so this one sees the process as it started.
TEST(OpensslLibrary, LibcryptoIsMappedOnlyByTheFirstCryptographicOperation) {
  if (!OpensslLibrary::isLazy()) GTEST_SKIP() << "this build links libcrypto";
  if (libcryptoMapped()) GTEST_SKIP() << "another test in this process already used libcrypto";
  EXPECT_EQ(OpensslLibrary::loaded(), nullptr);
  // What needs no library leaves it unloaded.
  QByteArray secret("secret");
  EXPECT_EQ(base64Encode(secret), QByteArray("c2VjcmV0"));
  EXPECT_TRUE(constantTimeEquals(secret, "secret"));
  wipe(secret);
  EXPECT_THROW(aes256GcmSeal(QByteArray(31, 'k'), QByteArray(12, 'n'), "p"), CryptoError);
  EXPECT_FALSE(libcryptoMapped());
  EXPECT_EQ(OpensslLibrary::loaded(), nullptr);

  EXPECT_EQ(sha256("abc").toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_TRUE(libcryptoMapped());
  ASSERT_NE(OpensslLibrary::loaded(), nullptr);
  EXPECT_EQ(OpensslLibrary::loaded(), &OpensslLibrary::functions());
}

TEST(OpensslLibrary, OpensTheSystemLibcryptoWithEveryFunction) {
  if (!OpensslLibrary::isLazy()) GTEST_SKIP() << "this build links libcrypto";
  const OpensslFunctions table = OpensslLibrary::open(OpensslLibrary::libraryName());
#define VOSK_EXPECT_RESOLVED(name) EXPECT_NE(table.name, nullptr) << #name;
  VOSK_OPENSSL_FUNCTIONS(VOSK_EXPECT_RESOLVED)
#undef VOSK_EXPECT_RESOLVED
  EXPECT_EQ(table.OpenSSL_version_num() >> 28, 3u);
  // The same library the process-wide table uses.
  EXPECT_EQ(table.EVP_MD_fetch, OpensslLibrary::functions().EVP_MD_fetch);
}

TEST(OpensslLibrary, AMissingOrForeignLibraryIsACryptoErrorNamingIt) {
  if (!OpensslLibrary::isLazy()) GTEST_SKIP() << "this build links libcrypto";
  const struct {
    const char* library;
    const char* expected;
  } cases[] = {
      {"libvosk-no-such-crypto.so.3", "cannot load libvosk-no-such-crypto.so.3"},
      // A real library without OpenSSL's functions: the first missing one is named.
      {"libz.so.1", "libz.so.1 has no OpenSSL_version_num"},
  };
  for (const auto& c : cases) {
    try {
      OpensslLibrary::open(c.library);
      ADD_FAILURE() << c.library << " loaded";
    } catch (const CryptoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vosk::crypto
