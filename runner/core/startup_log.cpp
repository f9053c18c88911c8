/*
 * Writes timestamped lines to the start-up log and records crashes beside it. OpenStartupLog
 * publishes the log paths through an atomic pointer, which the writers and crash handlers read
 * without a lock; until then, or without a folder, their output is dropped. It should therefore
 * run before InstallCrashHandlers, which hooks the fault handlers and starts the heartbeat thread.
 * Ordinary lines are built as strings by LogLine, while the heartbeat and the fault lines are
 * formatted in stack buffers; both end in AppendToStartupLog.
 */
#include "runner/core/startup_log.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "runner/platform/paths.h"
#include "runner/platform/shared_append_file.h"

namespace vosk {

namespace {

// Both paths stay empty when the folder can't be resolved. The struct must not change once
// published, because readers take no lock.
struct LogPaths {
  std::filesystem::path folder;
  std::filesystem::path file;
};

// Published once per OpenStartupLog and never freed: the crash filter may read it on a dying
// thread at any moment, so it must stay valid without a lock.
std::atomic<const LogPaths*> g_paths{nullptr};
// Zero means that no start tick was taken; the heartbeat then reports +0s.
std::atomic<std::uint64_t> g_start_tick{0};

// The acquire pairs with the release store in OpenStartupLog, so a non-null pointer leads to
// completely filled paths.
const LogPaths* Paths() { return g_paths.load(std::memory_order_acquire); }

// "[hh:mm:ss.mmm] " into a fixed buffer; the handlers must not allocate for it.
int FormatStamp(char* buf, std::size_t size) {
  // The returned length, 15 for "[09:05:07.042] ", is the offset at which callers write the rest
  // of their line.
  const auto t = platform::CurrentLocalTimeOfDay();
  return std::snprintf(buf, size, "[%02d:%02d:%02d.%03d] ", t.hour, t.minute, t.second, t.millisecond);
}

// A first-chance handler also sees exceptions the program goes on to catch, so the log is limited
// to these codes.
bool IsSeriousFirstChance(std::uint32_t code) {
  switch (code) {
    case platform::kStatusAccessViolation:
    case platform::kStatusInPageError:
    case platform::kStatusIllegalInstruction:
    case platform::kStatusHeapCorruption:
    case platform::kStatusStackBufferOverrun:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string FormatLogLine(const platform::LocalTimeOfDay& time, std::string_view text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d] ", time.hour, time.minute, time.second,
                time.millisecond);
  std::string line(stamp);
  line.append(text);
  line.append("\r\n");
  return line;
}

std::string StartupBannerText() {
  return std::string("=== VoskVPN startup (") + kStartupEngineName + " " + kStartupBuildVersion + ") ===";
}

std::string CrashDumpFileName(std::uint32_t process_id, std::uint32_t tick) {
  char name[64];
  // The longest name has 31 characters: two ten-digit numbers and 11 fixed characters.
  std::snprintf(name, sizeof name, "crash-%" PRIu32 "-%" PRIu32 ".dmp", process_id, tick);
  return name;
}

std::string CrashMessageText(const std::filesystem::path& log_folder) {
  const auto folder = log_folder.u8string();
  std::string text = "VoskVPN 启动时崩溃了。\n\n诊断日志已保存到：\n";
  // u8string yields char8_t text from C++20 on, hence the cast to plain char.
  text.append(reinterpret_cast<const char*>(folder.data()), folder.size());
  text.append("\n\n请把该文件夹里的 startup.log 和 crash-*.dmp 发给客服，帮助我们定位问题。点击\"确定\"会自动打开该文件夹。");
  return text;
}

std::filesystem::path StartupLogFolder() {
  return platform::Paths::EnsureFolderChain(platform::Paths::RoamingAppData(), {"Vosk", "VoskVPN", "logs"});
}

std::filesystem::path StartupLogFolderInUse() {
  const LogPaths* p = Paths();
  return p ? p->folder : std::filesystem::path();
}

std::filesystem::path StartupLogPath() {
  const LogPaths* p = Paths();
  return p ? p->file : std::filesystem::path();
}

void OpenStartupLog() {
  // A repeated call publishes a new object and leaves the old one allocated, since another thread
  // may still be reading it.
  auto* paths = new LogPaths;
  paths->folder = StartupLogFolder();
  if (!paths->folder.empty()) paths->file = paths->folder / "startup.log";
  // Publish only after both paths are filled. The banner below needs the published path, and
  // truncating before it keeps the banner in the file.
  g_paths.store(paths, std::memory_order_release);
  if (!paths->file.empty()) platform::SharedAppendFile::Truncate(paths->file);
  LogLine(StartupBannerText());
}

void AppendToStartupLog(std::string_view ready_line) {
  const LogPaths* p = Paths();
  if (!p || p->file.empty()) return;
  platform::SharedAppendFile::Append(p->file, ready_line);  // a lost line is retried by nobody
}

void LogLine(std::string_view text) {
  AppendToStartupLog(FormatLogLine(platform::CurrentLocalTimeOfDay(), text));
}

void SetStartTickForTesting(std::uint64_t tick) { g_start_tick = tick; }

// The waiting and the clock are passed in, so a test can run the rounds without real time. The
// start tick is read anew in each round, after the wait.
void RunHeartbeat(int rounds, const std::function<void()>& wait, const std::function<std::uint64_t()>& tick_now) {
  for (int i = 0; i < rounds; ++i) {
    wait();
    const std::uint64_t start = g_start_tick.load();
    // Whole seconds, rounded down: start 1000 and now 6999 give 5.
    const std::uint64_t seconds = start == 0 ? 0 : (tick_now() - start) / 1000;
    char line[96];
    const int stamp = FormatStamp(line, sizeof line);
    std::snprintf(line + stamp, sizeof line - static_cast<std::size_t>(stamp), ".. alive +%" PRIu64 "s\r\n", seconds);
    AppendToStartupLog(line);
  }
}

void FirstChanceLogger(const platform::FaultReport& report) {
  if (!IsSeriousFirstChance(report.code)) return;
  char module[260];
  platform::ModuleFileNameForAddress(report.address, module, sizeof module);
  char line[512];
  const int stamp = FormatStamp(line, sizeof line);
  // The buffer holds the stamp, the fixed text and a module name of up to 259 characters with room
  // to spare.
  std::snprintf(line + stamp, sizeof line - static_cast<std::size_t>(stamp),
                "!! first-chance code=0x%08" PRIX32 " addr=0x%016" PRIXPTR " module=%s\r\n", report.code,
                reinterpret_cast<std::uintptr_t>(report.address), module);
  AppendToStartupLog(line);
}

void WriteCrashLine(const platform::FaultReport* report) {
  char line[160];
  const int stamp = FormatStamp(line, sizeof line);
  // A null report is allowed and is logged with code and address 0.
  std::snprintf(line + stamp, sizeof line - static_cast<std::size_t>(stamp),
                "*** CRASH code=0x%08" PRIX32 " addr=0x%016" PRIXPTR "\r\n", report ? report->code : 0u,
                reinterpret_cast<std::uintptr_t>(report ? report->address : nullptr));
  AppendToStartupLog(line);
}

std::filesystem::path WriteCrashDumpFile(const platform::FaultReport* report) {
  const LogPaths* p = Paths();
  if (!p || p->folder.empty()) return {};
  // The cast keeps the low 32 bits of the tick, which wrap after about 49.7 days; the process id
  // also helps to tell dumps apart.
  auto dump = p->folder / CrashDumpFileName(platform::CurrentProcessId(),
                                           static_cast<std::uint32_t>(platform::TickCount64()));
  if (!platform::WriteCrashDump(dump, report)) return {};
  return dump;
}

std::filesystem::path WriteCrashRecord(const platform::FaultReport* report) {
  WriteCrashLine(report);
  return WriteCrashDumpFile(report);
}

void TopLevelCrashFilter(const platform::FaultReport* report) {
  // The record is written before any window is shown, so trouble in the message box or the shell
  // can't cost the log line or the dump.
  WriteCrashRecord(report);
  const LogPaths* p = Paths();
  if (!p || p->folder.empty()) return;
  platform::ShowCrashMessageBox("VoskVPN", CrashMessageText(p->folder));
  platform::OpenFolderInShell(p->folder);
}

void InstallCrashHandlers() {
  platform::InstallUnhandledFaultHook(&TopLevelCrashFilter);
  platform::InstallFirstChanceHook(&FirstChanceLogger);
  // Taken before the thread starts, so the first alive line already counts from here.
  g_start_tick = platform::TickCount64();
  try {
    std::thread([] {
      // 60 rounds of 5 seconds make the five minutes. The thread is detached and captures nothing,
      // so it depends on no caller's lifetime.
      RunHeartbeat(
          60, [] { std::this_thread::sleep_for(std::chrono::seconds(5)); }, [] { return platform::TickCount64(); });
    }).detach();
  } catch (const std::system_error&) {
    // No heartbeat: the log only misses its alive lines.
  }
}

}  // namespace vosk
