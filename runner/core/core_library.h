#pragma once
// The host's only way into the outside VPN core (libvosk). The library is loaded once per
// process, by full path from the program's folder, on a thread of its own so a slow first load
// (an antivirus scan at first launch) never blocks the window. Every call into it runs inside a
// crash guard that turns a fault into an error text and a default answer, and every string it
// returns is copied and handed back to the library at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runner/platform/dynamic_library.h"

namespace vosk {

class CoreLibrary {
 public:
  using SetupFn = int (*)(const char* base_dir, const char* temp_dir);
  using StartFn = int (*)(const char* config_json);
  using StopFn = int (*)();
  using TextFn = char* (*)();
  using PingFn = char* (*)(const char* outbounds_json, const char* config_json, std::int32_t rounds);
  using SpeedTestFn = char* (*)(const char* outbound_json, const char* url, std::int64_t max_bytes);
  using FreeFn = void (*)(char* text);

  // Opens the library file; the default is platform::DynamicLibrary::Open.
  using Opener = std::function<std::unique_ptr<platform::DynamicLibrary>(const std::filesystem::path&, std::string&)>;

  // The process-wide bridge: the core library beside the executable.
  static CoreLibrary& Instance();
  // Starts the detached preload thread of Instance().
  static void StartPreload();
  // The platform's file name of the core: "libvosk.dll" / "libvosk.so".
  static std::string LibraryFileName();

  explicit CoreLibrary(std::filesystem::path library_path,
                       std::chrono::milliseconds wait_limit = std::chrono::seconds(60), Opener opener = {});
  // Waits for a preload still running on this object (only objects other than Instance() are
  // ever destroyed: tests, and hosts that build their own).
  ~CoreLibrary();
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;

  // One load attempt per object; concurrent callers wait for the one running.
  bool Load();
  // Starts Load on a thread of its own, once per object (falls back to loading on the first
  // waiting call when no thread can be created).
  void StartPreloadThread();
  // Waits until loaded or failed, at most the wait limit. Starts the load itself when none was
  // started yet.
  void WaitLoaded();
  bool IsLoaded() const { return loaded_.load(std::memory_order_acquire); }
  bool HasSpeedTest() const;
  std::string NotLoadedMessage();
  // A pending crash text first (given out once), else the core's own last error, else the
  // not-loaded text.
  std::string LastError();

  int Setup(const std::string& base_dir, const std::string& temp_dir);  // waits
  int Start(const std::string& config_json);                              // waits
  int Stop();
  std::string Status();
  std::string Traffic();
  std::string GetSealKeyId();                                                              // waits
  std::string PingOutbounds(const std::string& outbounds_json, const std::string& config_json,
                            std::int32_t rounds);                                          // waits
  std::string SpeedTest(const std::string& outbound_json, const std::string& url, std::int64_t max_bytes);  // waits
  std::string RecentLogs();

  // Copies a string of the library and hands it to vosk_free; null gives "". `export_name`
  // names the export that returned it, for the crash text when the string can't be read.
  std::string TakeString(char* text, const char* export_name = "vosk_free");
  void RecordCrash(const char* export_name, std::uint32_t code);
  bool CrashPending() const;

  static constexpr const char* kStatusNotLoaded = "{\"state\":\"idle\",\"error\":\"libvosk not loaded\"}";
  static constexpr const char* kStatusCrashed = "{\"state\":\"idle\",\"error\":\"libvosk crashed\"}";
  static constexpr const char* kTrafficZero = "{\"up\":0,\"down\":0,\"up_speed\":0,\"down_speed\":0}";
  static constexpr const char* kPingNotLoaded = "{\"error\":\"libvosk not loaded\"}";
  static constexpr const char* kPingCrashed = "{\"error\":\"libvosk crashed during ping\"}";
  static constexpr const char* kSpeedTestMissing = "{\"error\":\"vosk_speed_test not available in this DLL build\"}";
  static constexpr const char* kSpeedTestCrashed = "{\"error\":\"libvosk crashed during speed test\"}";

 private:
  // Runs a text export under the guard; `crashed` is set when this call faulted, or returned no
  // string while a crash is pending.
  template <class Call>
  std::string CallText(const char* name, Call&& call, bool& crashed);
  // False when reading the string faulted (then `out` is empty and the string is not freed).
  bool CopyAndFree(char* text, const char* export_name, std::string& out);
  template <class F>
  bool Guarded(const char* name, F&& call);

  const std::filesystem::path library_path_;
  const std::chrono::milliseconds wait_limit_;
  const Opener opener_;

  std::unique_ptr<platform::DynamicLibrary> module_;
  std::atomic<bool> loaded_{false};
  bool loading_ = false;
  std::string load_error_;
  mutable std::mutex loader_mutex_;
  std::thread preload_thread_;  // never joined for Instance(), which lives as long as the process
  std::condition_variable loader_cv_;

  SetupFn vosk_setup_ = nullptr;
  StartFn vosk_start_ = nullptr;
  StopFn vosk_stop_ = nullptr;
  TextFn vosk_status_ = nullptr;
  TextFn vosk_traffic_ = nullptr;
  TextFn vosk_last_error_ = nullptr;
  TextFn vosk_get_seal_key_id_ = nullptr;
  PingFn vosk_ping_outbounds_ = nullptr;
  SpeedTestFn vosk_speed_test_ = nullptr;
  TextFn vosk_recent_logs_ = nullptr;
  FreeFn vosk_free_ = nullptr;

  // The crash record: written on the faulting thread, read and cleared by LastError on another.
  mutable std::mutex crash_mutex_;
  std::uint32_t crash_code_ = 0;
  std::string crash_text_;
};

// The calling thread's last system error as the system's text (see platform::FormatSystemError).
std::string FormatWin32Error();

}  // namespace vosk
