/*
 * Loads the core library once, resolves its exports into function pointers and forwards the host's
 * calls to them under a crash guard. Load alone sets the pointers and publishes them through
 * loaded_, which wrappers such as Setup and Status test before using one. Text answers pass
 * through CallText, which calls the export, copies its string and releases it. A faulting call
 * returns a fixed fallback, while its description waits in the crash record until LastError hands
 * it out. loader_mutex_ guards the state of the load, crash_mutex_ that record.
 */
#include "runner/core/core_library.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "runner/core/startup_log.h"
#include "runner/platform/crash_guard.h"
#include "runner/platform/paths.h"
#include "runner/platform/system_error.h"

namespace vosk {

namespace {
// In characters, without the terminator that RecordCrash adds room for; snprintf cuts a longer
// text off here.
constexpr std::size_t kCrashTextLimit = 255;
}

std::string FormatWin32Error() { return platform::FormatLastSystemError(); }

std::string CoreLibrary::LibraryFileName() { return platform::DynamicLibrary::FileName("libvosk"); }

CoreLibrary& CoreLibrary::Instance() {
  // Full path only: the host runs elevated, and a bare name would let the search order pick
  // a file planted in another folder.
  static CoreLibrary* instance = new CoreLibrary(platform::Paths::ExecutableFolder() / LibraryFileName());
  return *instance;
}

void CoreLibrary::StartPreload() { Instance().StartPreloadThread(); }

CoreLibrary::CoreLibrary(std::filesystem::path library_path, std::chrono::milliseconds wait_limit, Opener opener)
    : library_path_(std::move(library_path)),
      wait_limit_(wait_limit),
      opener_(opener ? std::move(opener) : Opener(&platform::DynamicLibrary::Open)) {}

CoreLibrary::~CoreLibrary() {
  if (preload_thread_.joinable()) preload_thread_.join();
}

void CoreLibrary::StartPreloadThread() {
  // A thread stays joinable after its function has returned, until it is joined, so a second call
  // does nothing even when the load is long over.
  if (preload_thread_.joinable()) return;
  try {
    // Not detached: an object that is destroyed while its load runs must wait for it, or the
    // load finishes on freed memory.
    preload_thread_ = std::thread([this] { Load(); });
  } catch (const std::system_error&) {
    // The first call that waits for the library loads it on its own thread instead.
  }
}

// The state is read in a fixed order: loaded_, then a non-empty load_error_, then loading_.
// loading_ is never reset, so it means "still running" only when the first two say nothing. A
// failure is final for this object: later calls return false without another attempt.
bool CoreLibrary::Load() {
  {
    std::unique_lock lock(loader_mutex_);
    if (loaded_.load(std::memory_order_acquire)) return true;
    if (!load_error_.empty()) return false;
    if (loading_) {
      loader_cv_.wait(lock, [&] { return loaded_.load(std::memory_order_acquire) || !load_error_.empty(); });
      return loaded_.load(std::memory_order_acquire);
    }
    // Claims the single attempt while the lock is held. The lock is then released for the slow
    // open, so that other threads can wait on the condition variable or ask for NotLoadedMessage
    // meanwhile.
    loading_ = true;
  }

  LogLine("libvosk: LoadLibrary start");
  std::unique_ptr<platform::DynamicLibrary> module;
  std::string open_error;
  // Observe only: a fault in the library's initialisation is the loader's to unwind (it fails
  // the load); jumping out of the loader would leave its lock held.
  const auto outcome = platform::RunGuarded([&] { module = opener_(library_path_, open_error); },
                                            platform::GuardMode::Observe);

  // A non-empty load_error_ is itself the sign of failure, so an empty text has to be replaced;
  // otherwise waiters would never see the load end. Must be called without loader_mutex_ held,
  // since it takes that lock itself.
  auto fail = [&](std::string error) {
    std::lock_guard lock(loader_mutex_);
    load_error_ = error.empty() ? std::string("LoadLibrary(") + LibraryFileName() + "): unknown error" : std::move(error);
    loader_cv_.notify_all();
    return false;
  };

  // A fault matters only when no module came back; if the opener returned one, the load carries
  // on.
  if (!module) {
    if (outcome.faulted) {
      char text[128];
      std::snprintf(text, sizeof text, "libvosk DllMain crashed (Win32 exception 0x%08" PRIX32 ")", outcome.code);
      LogLine("libvosk: LoadLibrary CRASHED (SEH caught, degraded)");
      return fail(text);
    }
    LogLine("libvosk: LoadLibrary failed (null)");
    return fail("LoadLibrary(" + LibraryFileName() + "): " + open_error);
  }

  LogLine("libvosk: LoadLibrary done");
  std::string error;
  // Casts the symbol to the type of the slot with no check of the signature, so the Fn aliases in
  // the header must match the library's exports exactly.
  auto resolve = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(module->Symbol(name, error));
    return slot != nullptr;
  };
  // Resolved into locals first: if a required export is missing, the members stay null and the
  // local module is released on return.
  SetupFn setup = nullptr;
  StartFn start = nullptr;
  StopFn stop = nullptr;
  TextFn status = nullptr, traffic = nullptr, last_error = nullptr, seal_key = nullptr, recent_logs = nullptr;
  PingFn ping = nullptr;
  SpeedTestFn speed_test = nullptr;
  FreeFn free_fn = nullptr;
  if (!resolve(setup, "vosk_setup")) return fail("GetProcAddress(vosk_setup): " + error);
  if (!resolve(start, "vosk_start")) return fail("GetProcAddress(vosk_start): " + error);
  if (!resolve(stop, "vosk_stop")) return fail("GetProcAddress(vosk_stop): " + error);
  if (!resolve(status, "vosk_status")) return fail("GetProcAddress(vosk_status): " + error);
  if (!resolve(traffic, "vosk_traffic")) return fail("GetProcAddress(vosk_traffic): " + error);
  if (!resolve(last_error, "vosk_last_error")) return fail("GetProcAddress(vosk_last_error): " + error);
  if (!resolve(seal_key, "vosk_get_seal_key_id")) return fail("GetProcAddress(vosk_get_seal_key_id): " + error);
  if (!resolve(ping, "vosk_ping_outbounds")) return fail("GetProcAddress(vosk_ping_outbounds): " + error);
  if (!resolve(free_fn, "vosk_free")) return fail("GetProcAddress(vosk_free): " + error);
  // These two may be missing. The pointer then stays null, and HasSpeedTest, SpeedTest and
  // RecentLogs test for that.
  resolve(speed_test, "vosk_speed_test");
  resolve(recent_logs, "vosk_recent_logs");

  // Taken only now because fail locks the same mutex. Setting loaded_ under it also means a waiter
  // can't miss the wake-up between testing its condition and going to sleep.
  std::lock_guard lock(loader_mutex_);
  vosk_setup_ = setup;
  vosk_start_ = start;
  vosk_stop_ = stop;
  vosk_status_ = status;
  vosk_traffic_ = traffic;
  vosk_last_error_ = last_error;
  vosk_get_seal_key_id_ = seal_key;
  vosk_ping_outbounds_ = ping;
  vosk_speed_test_ = speed_test;
  vosk_recent_logs_ = recent_logs;
  vosk_free_ = free_fn;
  module_ = std::move(module);
  // Entry points are written before the flag is published; readers test the flag first.
  loaded_.store(true, std::memory_order_release);
  loader_cv_.notify_all();
  return true;
}

void CoreLibrary::WaitLoaded() {
  bool start_load = false;
  {
    std::unique_lock lock(loader_mutex_);
    if (loaded_.load(std::memory_order_acquire) || !load_error_.empty()) return;
    start_load = !loading_;
  }
  // The wait limit does not apply on this path: it bounds only the wait below for a load that
  // another thread has begun.
  if (start_load) {
    Load();  // no preload ran (or its thread could not start): this worker loads
    return;
  }
  std::unique_lock lock(loader_mutex_);
  // Running out of time is not reported. Callers test IsLoaded afterwards and give their
  // not-loaded answer, while the load itself goes on.
  loader_cv_.wait_until(lock, std::chrono::steady_clock::now() + wait_limit_,
                        [&] { return loaded_.load(std::memory_order_acquire) || !load_error_.empty(); });
}

bool CoreLibrary::HasSpeedTest() const { return IsLoaded() && vosk_speed_test_ != nullptr; }

// Empty both when the library is loaded and when no load was ever started.
std::string CoreLibrary::NotLoadedMessage() {
  if (IsLoaded()) return {};
  std::lock_guard lock(loader_mutex_);
  if (!load_error_.empty()) return load_error_;
  if (loading_) {
    return LibraryFileName() + " is still loading (antivirus scan can delay first launch) — please retry in a moment";
  }
  return {};
}

// Keeps one record: a newer crash replaces one that nobody has collected. A non-zero code is what
// marks it as pending.
void CoreLibrary::RecordCrash(const char* export_name, std::uint32_t code) {
  char text[kCrashTextLimit + 1];
  std::snprintf(text, sizeof text,
                "libvosk %s crashed (Win32 exception 0x%08" PRIX32 ") — Go runtime may be in an unknown state",
                export_name, code);
  std::lock_guard lock(crash_mutex_);
  crash_code_ = code;
  crash_text_ = text;
}

bool CoreLibrary::CrashPending() const {
  std::lock_guard lock(crash_mutex_);
  return crash_code_ != 0;
}

// True means the call returned normally. A fault jumps out of the callable, so keep objects with
// destructors outside it and pass results through plain variables of the caller, as the wrappers
// do with rc and raw.
template <class F>
bool CoreLibrary::Guarded(const char* name, F&& call) {
  const auto outcome = platform::RunGuarded(call);
  if (outcome.faulted) RecordCrash(name, outcome.code);
  return !outcome.faulted;
}

bool CoreLibrary::CopyAndFree(char* text, const char* export_name, std::string& out) {
  out.clear();
  if (!text) return true;
  // Read the length and the bytes under the guard without allocating there: a wild or
  // unterminated string faults in strlen/memcpy, and the jump back must skip no destructor.
  std::size_t length = 0;
  if (!Guarded(export_name, [&] { length = std::strlen(text); })) return false;
  out.assign(length, '\0');
  if (!Guarded(export_name, [&] { std::memcpy(out.data(), text, length); })) {
    out.clear();
    return false;
  }
  // A fault in the release only leaks the string; the copy is good.
  if (vosk_free_) Guarded("vosk_free", [&] { vosk_free_(text); });
  return true;
}

// Drops the success flag, so "" can mean null, an empty string or a fault; CrashPending tells
// whether a crash was recorded.
std::string CoreLibrary::TakeString(char* text, const char* export_name) {
  std::string copy;
  CopyAndFree(text, export_name, copy);
  return copy;
}

// A fault in the export or in reading its string sets crashed. A fault in vosk_free does not,
// since the copy is good, but it is still recorded: LastError will report it, and until then a
// null answer counts as crashed.
template <class Call>
std::string CoreLibrary::CallText(const char* name, Call&& call, bool& crashed) {
  crashed = false;
  char* raw = nullptr;
  std::string copy;
  if (!Guarded(name, [&] { raw = call(); }) || !CopyAndFree(raw, name, copy)) {
    crashed = true;
    return {};
  }
  // No string while a crash is pending (from this call or one nobody collected yet).
  if (!raw && CrashPending()) crashed = true;
  return copy;
}

// Gives -1 when the library is not loaded, -2 when the call faulted, else the core's own result.
// Start and Stop follow the same scheme.
int CoreLibrary::Setup(const std::string& base_dir, const std::string& temp_dir) {
  WaitLoaded();
  if (!IsLoaded()) return -1;
  int rc = -2;
  if (!Guarded("vosk_setup", [&] { rc = vosk_setup_(base_dir.c_str(), temp_dir.c_str()); })) return -2;
  return rc;
}

int CoreLibrary::Start(const std::string& config_json) {
  WaitLoaded();
  if (!IsLoaded()) return -1;
  int rc = -2;
  if (!Guarded("vosk_start", [&] { rc = vosk_start_(config_json.c_str()); })) return -2;
  return rc;
}

// Does not wait for a load: while one is still running this returns -1 at once. Status, Traffic
// and RecentLogs don't wait either.
int CoreLibrary::Stop() {
  if (!IsLoaded()) return -1;
  int rc = -2;
  if (!Guarded("vosk_stop", [&] { rc = vosk_stop_(); })) return -2;
  return rc;
}

std::string CoreLibrary::Status() {
  if (!IsLoaded()) return kStatusNotLoaded;
  bool crashed = false;
  std::string text = CallText("vosk_status", vosk_status_, crashed);
  return crashed ? kStatusCrashed : text;
}

std::string CoreLibrary::Traffic() {
  if (!IsLoaded()) return kTrafficZero;
  bool crashed = false;
  std::string text = CallText("vosk_traffic", vosk_traffic_, crashed);
  return crashed ? kTrafficZero : text;
}

std::string CoreLibrary::GetSealKeyId() {
  WaitLoaded();
  if (!IsLoaded()) return {};
  bool crashed = false;
  std::string text = CallText("vosk_get_seal_key_id", vosk_get_seal_key_id_, crashed);
  return crashed ? std::string() : text;
}

std::string CoreLibrary::PingOutbounds(const std::string& outbounds_json, const std::string& config_json,
                                       std::int32_t rounds) {
  WaitLoaded();
  if (!IsLoaded()) return kPingNotLoaded;
  bool crashed = false;
  std::string text = CallText(
      "vosk_ping_outbounds", [&] { return vosk_ping_outbounds_(outbounds_json.c_str(), config_json.c_str(), rounds); },
      crashed);
  return crashed ? kPingCrashed : text;
}

std::string CoreLibrary::SpeedTest(const std::string& outbound_json, const std::string& url, std::int64_t max_bytes) {
  WaitLoaded();
  // Checked after the wait, because the pointer is null until the load has finished. A library
  // that isn't loaded and one without this export give the same answer.
  if (!IsLoaded() || !vosk_speed_test_) return kSpeedTestMissing;
  bool crashed = false;
  std::string text = CallText(
      "vosk_speed_test", [&] { return vosk_speed_test_(outbound_json.c_str(), url.c_str(), max_bytes); }, crashed);
  return crashed ? kSpeedTestCrashed : text;
}

std::string CoreLibrary::RecentLogs() {
  if (!IsLoaded() || !vosk_recent_logs_) return {};
  bool crashed = false;
  std::string text = CallText("vosk_recent_logs", vosk_recent_logs_, crashed);
  return crashed ? std::string() : text;
}

std::string CoreLibrary::LastError() {
  {
    // The lock must end with this block. The call below can fault and reach RecordCrash, which
    // takes the same mutex and would deadlock.
    std::lock_guard lock(crash_mutex_);
    if (crash_code_ != 0) {
      std::string text = std::move(crash_text_);
      crash_text_.clear();
      crash_code_ = 0;
      return text;
    }
  }
  if (IsLoaded()) {
    bool crashed = false;
    // The flag is ignored: if this call faults the result is empty, and the new record is handed
    // out by the next LastError.
    return CallText("vosk_last_error", vosk_last_error_, crashed);
  }
  return NotLoadedMessage();
}

}  // namespace vosk
