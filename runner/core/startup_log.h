#pragma once
// The host's own start-up log, startup.log, and its crash handling. The log exists for users
// whose client fails before the application can log anything: a banner per start, one line per
// start-up step, a heartbeat for the first five minutes, serious first-chance exceptions, and a
// crash line with a minidump when the process is about to die.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "runner/platform/crash_handlers.h"
#include "vosk_version.h"
#include "runner/platform/process_info.h"

namespace vosk {

// The build version of the banner: version and build number, e.g. "5.1.9+10519".
inline constexpr const char* kStartupBuildVersion = VOSK_FULL_VERSION_TEXT;
inline constexpr const char* kStartupEngineName = "qt";

// <roaming>\Vosk\VoskVPN\logs, creating each folder when missing; empty when the roaming folder
// can't be resolved.
std::filesystem::path StartupLogFolder();
// Resolves and keeps the folder, empties startup.log and writes the banner.
void OpenStartupLog();
// The kept folder's startup.log; empty before OpenStartupLog or without a folder.
std::filesystem::path StartupLogPath();
std::filesystem::path StartupLogFolderInUse();

// Installs the top-level crash filter and the first-chance logger, records the start tick and
// starts the heartbeat thread.
void InstallCrashHandlers();

// One line with the current local time; any thread.
void LogLine(std::string_view text);
// Appends a ready line; nothing when the log path is empty.
void AppendToStartupLog(std::string_view ready_line);

// Line pieces, shared by the writers above.
std::string FormatLogLine(const platform::LocalTimeOfDay& time, std::string_view text);
std::string StartupBannerText();
std::string CrashDumpFileName(std::uint32_t process_id, std::uint32_t tick);
std::string CrashMessageText(const std::filesystem::path& log_folder);

// The heartbeat's body: `rounds` times, wait (5 s in the real thread), then the alive line with
// the whole seconds since the start tick (0 when no start tick was taken).
void RunHeartbeat(int rounds, const std::function<void()>& wait, const std::function<std::uint64_t()>& tick_now);
void SetStartTickForTesting(std::uint64_t tick);

// The handlers themselves (installed by InstallCrashHandlers).
void FirstChanceLogger(const platform::FaultReport& report);
// The crash line; the minidump in the log folder (its path, empty when none was written); both.
void WriteCrashLine(const platform::FaultReport* report);
std::filesystem::path WriteCrashDumpFile(const platform::FaultReport* report);
std::filesystem::path WriteCrashRecord(const platform::FaultReport* report);
// WriteCrashRecord, then the message box and the opened folder when the folder is known.
void TopLevelCrashFilter(const platform::FaultReport* report);

}  // namespace vosk
