// Exports that fault in the ways foreign code does. Built as a shared library for the guard tests.
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#define FAULTY_EXPORT extern "C" __declspec(dllexport)
#else
#define FAULTY_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
volatile int g_zero = 0;
}

FAULTY_EXPORT int faulty_add(int a, int b) { return a + b; }

FAULTY_EXPORT int faulty_null_write(int value) {
  volatile int* volatile target = nullptr;
  *target = value;
  return value;
}

FAULTY_EXPORT int faulty_divide_by_zero(int value) { return value / g_zero; }

FAULTY_EXPORT int faulty_illegal_instruction(int) {
  __builtin_trap();
  return 0;
}

// A string that is not NUL-terminated before unmapped memory would be; here: a read of a wild
// pointer, as a core handing out a freed string would cause.
FAULTY_EXPORT std::size_t faulty_wild_strlen() {
  const char* volatile wild = reinterpret_cast<const char*>(std::uintptr_t{16});
  return std::strlen(wild);
}
