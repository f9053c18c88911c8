#include "app/foundation/openssl_library.h"

#include "app/foundation/crypto.h"

#include <atomic>
#include <mutex>

#if VOSK_LAZY_LIBCRYPTO
#include <dlfcn.h>
#endif

#ifndef VOSK_LIBCRYPTO_SONAME
#define VOSK_LIBCRYPTO_SONAME "libcrypto.so.3"
#endif

namespace vosk::crypto {
namespace {

struct State {
  std::once_flag once;
  OpensslFunctions table;
  std::string error;  // why the table could not be loaded; empty once it is
  std::atomic<bool> ready{false};
};

State& state() {
  static State s;
  return s;
}

#if VOSK_LAZY_LIBCRYPTO
std::string lastDlError() {
  const char* text = dlerror();
  return text ? std::string(text) : std::string("unknown error");
}
#endif

}  // namespace

OpensslFunctions OpensslLibrary::open(const std::string& library) {
#if VOSK_LAZY_LIBCRYPTO
  // Never closed: OpenSSL keeps per-thread and at-exit state that must outlive every caller.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) throw CryptoError("crypto: cannot load " + library + ": " + lastDlError());
  OpensslFunctions table;
  const char* missing = nullptr;
#define VOSK_OPENSSL_RESOLVE(name)                                                      \
  if (!missing) {                                                                      \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name));         \
    if (!table.name) missing = #name;                                                  \
  }
  VOSK_OPENSSL_FUNCTIONS(VOSK_OPENSSL_RESOLVE)
#undef VOSK_OPENSSL_RESOLVE
  if (missing) {
    dlclose(handle);
    throw CryptoError("crypto: " + library + " has no " + missing + " (OpenSSL 3 is needed)");
  }
  // The table's types are OpenSSL 3's: an older or newer major version would mismatch them.
  const unsigned long version = table.OpenSSL_version_num();
  if ((version >> 28) != 3) {
    dlclose(handle);
    throw CryptoError("crypto: " + library + " is not OpenSSL 3");
  }
  return table;
#else
  throw CryptoError("crypto: this build links libcrypto and opens no other (" + library + ")");
#endif
}

const OpensslFunctions& OpensslLibrary::functions() {
  State& s = state();
  if (s.ready.load(std::memory_order_acquire)) return s.table;
  // The failure is kept rather than thrown out of call_once: the library will not appear later,
  // and every caller gets the same answer without trying again.
  std::call_once(s.once, [&s] {
#if VOSK_LAZY_LIBCRYPTO
    try {
      s.table = open(VOSK_LIBCRYPTO_SONAME);
    } catch (const CryptoError& e) {
      s.error = e.what();
      return;
    }
#else
#define VOSK_OPENSSL_LINKED(name) s.table.name = &::name;
    VOSK_OPENSSL_FUNCTIONS(VOSK_OPENSSL_LINKED)
#undef VOSK_OPENSSL_LINKED
#endif
    s.ready.store(true, std::memory_order_release);
  });
  if (!s.ready.load(std::memory_order_acquire)) throw CryptoError(s.error);
  return s.table;
}

const OpensslFunctions* OpensslLibrary::loaded() noexcept {
  State& s = state();
  return s.ready.load(std::memory_order_acquire) ? &s.table : nullptr;
}

bool OpensslLibrary::isLazy() noexcept { return VOSK_LAZY_LIBCRYPTO != 0; }

const char* OpensslLibrary::libraryName() noexcept { return VOSK_LIBCRYPTO_SONAME; }

}  // namespace vosk::crypto
