// Fault hooks and the crash guard on Windows. mingw has no __try/__except, so the guard is a
// vectored handler registered last: it runs after the first-chance hook and after any handler
// a foreign library (a Go runtime, for one) installs for itself, and only for threads that hold
// a recovery point. It resumes the thread in a landing function that jumps back to that point.
#include <windows.h>
// dbghelp.h needs windows.h first.
#include <dbghelp.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "runner/platform/crash_guard.h"
#include "runner/platform/crash_handlers.h"
#include "runner/platform/win32/win32_util.h"

namespace vosk::platform {

namespace {

// Lives on the stack of RunGuardedCall and is reached through a thread-local slot, so the handler
// sees only its own thread's guard. The fault fields are volatile because the handler writes them
// behind the compiler's back; previous links nested guards, so the outer one comes back when the
// inner ends.
struct GuardRecord {
  void* jump[5];  // __builtin_setjmp buffer
  GuardMode mode = GuardMode::Recover;
  volatile LONG faulted = 0;
  volatile DWORD code = 0;
  GuardRecord* previous = nullptr;
};

DWORD GuardSlot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}

GuardRecord* CurrentGuard() { return static_cast<GuardRecord*>(TlsGetValue(GuardSlot())); }

bool IsHardwareFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_STACK_OVERFLOW:
    case 0xC0000374:  // STATUS_HEAP_CORRUPTION
      return true;
    default:
      // Software exceptions (C++ throws, debugger notices) belong to whoever raised them.
      return false;
  }
}

// Never called directly: GuardHandler points the instruction pointer here. The jump thus happens
// after the exception dispatch is over, in ordinary thread context.
[[noreturn]] __attribute__((noinline)) void GuardLanding() {
  GuardRecord* record = CurrentGuard();
  __builtin_longjmp(record->jump, 1);
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* info) {
  GuardRecord* record = CurrentGuard();
  if (!record || !info || !info->ExceptionRecord || !IsHardwareFault(info->ExceptionRecord->ExceptionCode)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // The first fault wins, so a later one in the same guarded call leaves the reported code alone.
  // In Observe mode the search goes on, and the call counts as faulted even if another handler
  // then repairs the fault.
  if (!record->faulted) {
    record->faulted = 1;
    record->code = info->ExceptionRecord->ExceptionCode;
  }
  if (record->mode == GuardMode::Observe) return EXCEPTION_CONTINUE_SEARCH;
#if defined(_M_X64) || defined(__x86_64__)
  // Function entry expects a stack pointer 8 below a multiple of 16, as a call leaves it after
  // pushing the return address. A faulting Rsp of 0x1238 rounds down to 0x1230 and becomes 0x1228.
  CONTEXT* context = info->ContextRecord;
  // Resume in the landing function as if it had just been called on the faulting stack; the
  // frames below the recovery point are abandoned, not unwound.
  context->Rsp = (context->Rsp & ~DWORD64{0xF}) - 8;
  context->Rip = reinterpret_cast<DWORD64>(&GuardLanding);
  return EXCEPTION_CONTINUE_EXECUTION;
#else
  return EXCEPTION_CONTINUE_SEARCH;
#endif
}

void EnsureGuardHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The slot is allocated before the handler goes in, so the handler never has to create it in
    // the middle of a fault.
    GuardSlot();
    AddVectoredExceptionHandler(0 /* last */, &GuardHandler);
  });
}

// Has to stay a frame of its own: the buffer is good only while this function is active, and the
// builtin jump must not share a function with its setjmp. After a jump the setjmp appears to
// return a second time, now nonzero, and the result is false.
__attribute__((noinline)) bool RunWithRecoveryPoint(GuardRecord* record, void (*fn)(void*), void* context) {
  if (__builtin_setjmp(record->jump) == 0) {
    fn(context);
    return true;
  }
  return false;
}

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                           PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Resolved ahead of any crash: loading a library on a dying thread can block on the loader lock.
MiniDumpWriteDumpFn DumpWriter() {
  static const auto writer = win32::SystemProc<MiniDumpWriteDumpFn>(L"dbghelp.dll", "MiniDumpWriteDump");
  return writer;
}

std::atomic<FirstChanceHook> g_first_chance{nullptr};
std::atomic<UnhandledFaultHook> g_unhandled{nullptr};

// Passes on software exceptions such as C++ throws as well as faults, so the hook has to tell them
// apart by code. The report points at the system's exception data, which lasts only for the call.
LONG CALLBACK FirstChanceHandler(EXCEPTION_POINTERS* info) {
  if (auto hook = g_first_chance.load(std::memory_order_acquire); hook && info && info->ExceptionRecord) {
    FaultReport report{info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress, info};
    hook(report);
  }
  return EXCEPTION_CONTINUE_SEARCH;  // never handles anything
}

LONG WINAPI TopLevelFilter(EXCEPTION_POINTERS* info) {
  if (auto hook = g_unhandled.load(std::memory_order_acquire)) {
    if (info && info->ExceptionRecord) {
      FaultReport report{info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress, info};
      hook(&report);
    } else {
      hook(nullptr);
    }
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Makes the record current for this thread, runs fn and puts the outer guard back after a normal
// return, a recovery jump or a C++ exception, which is passed on. The outcome comes from the
// record, not from the result of RunWithRecoveryPoint. After a recovery jump the destructors of
// the abandoned frames have not run, so locks and memory they held stay held.
GuardOutcome RunGuardedCall(void (*fn)(void*), void* context, GuardMode mode) {
  EnsureGuardHandler();
  GuardRecord record;
  record.mode = mode;
  record.previous = CurrentGuard();
  TlsSetValue(GuardSlot(), &record);
  try {
    RunWithRecoveryPoint(&record, fn, context);
  } catch (...) {
    TlsSetValue(GuardSlot(), record.previous);
    throw;
  }
  TlsSetValue(GuardSlot(), record.previous);
  return GuardOutcome{record.faulted != 0, record.code};
}

void InstallUnhandledFaultHook(UnhandledFaultHook hook) {
  // The hook and the dump writer are set up before the filter that leads to them.
  g_unhandled.store(hook, std::memory_order_release);
  DumpWriter();
  SetUnhandledExceptionFilter(&TopLevelFilter);
}

void InstallFirstChanceHook(FirstChanceHook hook) {
  g_first_chance.store(hook, std::memory_order_release);
  static std::once_flag once;
  std::call_once(once, [] { AddVectoredExceptionHandler(1 /* first */, &FirstChanceHandler); });
}

void ModuleFileNameForAddress(const void* address, char* out, std::size_t out_size) {
  if (!out || out_size == 0) return;
  // Starting from "?" leaves a valid answer on each early exit below. A path of
  // C:\Windows\System32\ntdll.dll ends up as ntdll.dll.
  std::strncpy(out, "?", out_size);
  out[out_size - 1] = '\0';
  HMODULE module = nullptr;
  if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCWSTR>(address), &module)) {
    return;
  }
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const wchar_t* name = path;
  for (DWORD i = 0; i < n; ++i) {
    if (path[i] == L'\\' || path[i] == L'/') name = path + i + 1;
  }
  if (!*name) return;
  int written = WideCharToMultiByte(CP_UTF8, 0, name, -1, out, static_cast<int>(out_size), nullptr, nullptr);
  if (written <= 0) std::strncpy(out, "?", out_size);
  out[out_size - 1] = '\0';
}

std::string ModuleFileNameForAddress(const void* address) {
  // A UTF-16 unit takes at most 3 UTF-8 bytes, so a name of 259 units needs 777 bytes plus the
  // terminator and fits in 780.
  char buf[MAX_PATH * 3];
  ModuleFileNameForAddress(address, buf, sizeof buf);
  return buf;
}

bool WriteCrashDump(const std::filesystem::path& file, const FaultReport* report) {
  const auto write_dump = DumpWriter();
  if (!write_dump) return false;
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  MINIDUMP_EXCEPTION_INFORMATION exception{};
  const bool with_exception = report && report->native;
  if (with_exception) {
    // The exception data is tied to the calling thread, so a call with a report belongs on the
    // thread that faulted, while its hook is still running.
    exception.ThreadId = GetCurrentThreadId();
    exception.ExceptionPointers = static_cast<EXCEPTION_POINTERS*>(const_cast<void*>(report->native));
    exception.ClientPointers = FALSE;
  }
  const BOOL ok = write_dump(GetCurrentProcess(), GetCurrentProcessId(), h, MiniDumpWithThreadInfo,
                             with_exception ? &exception : nullptr, nullptr, nullptr);
  CloseHandle(h);
  if (!ok) DeleteFileW(file.c_str());
  return ok != FALSE;
}

void ShowCrashMessageBox(std::string_view caption_utf8, std::string_view text_utf8) {
  MessageBoxW(nullptr, win32::Widen(text_utf8).c_str(), win32::Widen(caption_utf8).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void OpenFolderInShell(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace vosk::platform
