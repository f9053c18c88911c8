#pragma once
// The OpenSSL functions crypto.cpp calls, as one table of pointers. Only crypto.cpp and the
// loader include this header (it pulls in the OpenSSL headers).
//
// Built with VOSK_LAZY_LIBCRYPTO the table is filled from libcrypto, opened the first time a
// cryptographic operation asks for it: the application library does not depend on libcrypto,
// so starting the client maps and relocates none of it before the first frame. Built without,
// the table simply holds the addresses of the linked functions.
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <string>

namespace vosk::crypto {

// Every entry is a real exported function: a name the headers define as a macro (such as
// EVP_MD_CTX_create or OPENSSL_free) has no address and fails to compile here.
#define VOSK_OPENSSL_FUNCTIONS(X)   \
  X(OpenSSL_version_num)            \
  X(ERR_clear_error)                \
  X(ERR_error_string_n)             \
  X(ERR_peek_last_error)            \
  X(RAND_bytes)                     \
  X(OSSL_PARAM_construct_end)       \
  X(OSSL_PARAM_construct_int)       \
  X(OSSL_PARAM_construct_octet_string) \
  X(OSSL_PARAM_construct_utf8_string)  \
  X(EVP_MD_fetch)                   \
  X(EVP_MD_free)                    \
  X(EVP_MD_CTX_new)                 \
  X(EVP_MD_CTX_free)                \
  X(EVP_DigestInit_ex2)             \
  X(EVP_DigestUpdate)               \
  X(EVP_DigestFinal_ex)             \
  X(EVP_DigestSignInit_ex)          \
  X(EVP_DigestSign)                 \
  X(EVP_DigestVerifyInit_ex)        \
  X(EVP_DigestVerify)               \
  X(EVP_MAC_fetch)                  \
  X(EVP_MAC_free)                   \
  X(EVP_MAC_CTX_new)                \
  X(EVP_MAC_CTX_free)               \
  X(EVP_MAC_init)                   \
  X(EVP_MAC_update)                 \
  X(EVP_MAC_final)                  \
  X(EVP_KDF_fetch)                  \
  X(EVP_KDF_free)                   \
  X(EVP_KDF_CTX_new)                \
  X(EVP_KDF_CTX_free)               \
  X(EVP_KDF_derive)                 \
  X(EVP_CIPHER_fetch)               \
  X(EVP_CIPHER_free)                \
  X(EVP_CIPHER_CTX_new)             \
  X(EVP_CIPHER_CTX_free)            \
  X(EVP_CIPHER_CTX_ctrl)            \
  X(EVP_EncryptInit_ex2)            \
  X(EVP_EncryptUpdate)              \
  X(EVP_EncryptFinal_ex)            \
  X(EVP_DecryptInit_ex2)            \
  X(EVP_DecryptUpdate)              \
  X(EVP_DecryptFinal_ex)            \
  X(EVP_PKEY_new_raw_private_key)   \
  X(EVP_PKEY_new_raw_public_key)    \
  X(EVP_PKEY_get_raw_private_key)   \
  X(EVP_PKEY_get_raw_public_key)    \
  X(EVP_PKEY_free)                  \
  X(EVP_PKEY_CTX_new)               \
  X(EVP_PKEY_CTX_new_id)            \
  X(EVP_PKEY_CTX_free)              \
  X(EVP_PKEY_keygen_init)           \
  X(EVP_PKEY_keygen)                \
  X(EVP_PKEY_derive_init)           \
  X(EVP_PKEY_derive_set_peer)       \
  X(EVP_PKEY_derive)

// Types come from the declarations in the headers, so a table entry cannot drift from what the
// library exports.
struct OpensslFunctions {
#define VOSK_OPENSSL_ENTRY(name) decltype(&::name) name = nullptr;
  VOSK_OPENSSL_FUNCTIONS(VOSK_OPENSSL_ENTRY)
#undef VOSK_OPENSSL_ENTRY
};

class OpensslLibrary {
 public:
  // The process-wide table, loaded once on the first call from any thread. Throws CryptoError
  // (every time, with the same text) when libcrypto or one of its functions is missing.
  static const OpensslFunctions& functions();
  // The table when it is already loaded, else nullptr; never loads.
  static const OpensslFunctions* loaded() noexcept;
  // True when this build opens libcrypto on first use rather than linking it.
  static bool isLazy() noexcept;
  // The library the lazy build opens (its SONAME, found by the dynamic loader's usual search).
  static const char* libraryName() noexcept;

  // Opens the named library and resolves the whole table from it; the library stays loaded.
  // Throws CryptoError naming the library and the first missing function. For tests; the
  // application uses functions().
  static OpensslFunctions open(const std::string& library);
};

}  // namespace vosk::crypto
