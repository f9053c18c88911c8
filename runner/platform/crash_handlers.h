#pragma once
// Process-wide fault hooks: a first-chance hook that sees every fault (also those a library
// handles itself) and a last hook that runs when the process is about to die from one.
// Windows: AddVectoredExceptionHandler (first in line) and SetUnhandledExceptionFilter.
// Elsewhere: sigaction for SIGSEGV, SIGBUS, SIGFPE and SIGILL, reported with the Windows codes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vosk::platform {

// Windows exception codes; signals are mapped onto them so every log reads the same.
inline constexpr std::uint32_t kStatusAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kStatusInPageError = 0xC0000006;
inline constexpr std::uint32_t kStatusIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kStatusPrivilegedInstruction = 0xC0000096;
inline constexpr std::uint32_t kStatusIntegerDivideByZero = 0xC0000094;
inline constexpr std::uint32_t kStatusIntegerOverflow = 0xC0000095;
inline constexpr std::uint32_t kStatusFloatInvalidOperation = 0xC0000090;
inline constexpr std::uint32_t kStatusStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kStatusHeapCorruption = 0xC0000374;
inline constexpr std::uint32_t kStatusStackBufferOverrun = 0xC0000409;

struct FaultReport {
  std::uint32_t code = 0;
  const void* address = nullptr;  // instruction address of the fault
  const void* native = nullptr;   // EXCEPTION_POINTERS* on Windows, siginfo_t* elsewhere
};

// Hooks run on the faulting thread, possibly inside a signal handler: they must not take locks
// that normal code holds. The first-chance hook never handles anything.
using FirstChanceHook = void (*)(const FaultReport& report);
// Called with null when the system gives no fault information. After it returns the process
// ends (EXCEPTION_EXECUTE_HANDLER; elsewhere the signal's default action runs).
using UnhandledFaultHook = void (*)(const FaultReport* report);

void InstallUnhandledFaultHook(UnhandledFaultHook hook);
void InstallFirstChanceHook(FirstChanceHook hook);

// File name (no folder) of the module holding `address`, without changing its reference
// count; "?" when unknown. The buffer form allocates nothing (for use inside fault hooks).
void ModuleFileNameForAddress(const void* address, char* out, std::size_t out_size);
std::string ModuleFileNameForAddress(const void* address);
// Minidump with thread information of the current process (exception pointers from `report`,
// when given). False where dumps are not supported or the file can't be created.
bool WriteCrashDump(const std::filesystem::path& file, const FaultReport* report);
// Error box without owner, brought to the foreground; stderr where there are no boxes.
void ShowCrashMessageBox(std::string_view caption_utf8, std::string_view text_utf8);
// Opens the folder in the desktop shell (verb "open", normal window).
void OpenFolderInShell(const std::filesystem::path& folder);

}  // namespace vosk::platform
