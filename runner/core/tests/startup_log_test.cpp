/*
 * Exercises the startup log from plain formatting up to a real crash. The fixture points the
 * roaming folder at a temporary one and opens the log, so each of its tests starts with a file
 * holding just the banner line. Tests then write through the logging calls and read the file back,
 * while the heartbeat gets a made-up clock and the crash handlers are installed only in a forked
 * child process.
 */
#include "runner/core/startup_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "runner/platform/paths.h"
#include "runner/platform/tests/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vosk {
namespace {

using platform::Paths;

// Binary mode keeps the carriage return of each CRLF ending, and getline removes only the line
// feed; that is why the expected lines end in \r.
std::vector<std::string> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stamp is 15 characters long: two brackets, 12 for hh:mm:ss.mmm and one space. The tests cut
// it off with substr(15), as its time differs on each run.
const std::regex kStamp(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] )");

class StartupLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::SetRoamingAppDataOverride(dir_.path());
    OpenStartupLog();
  }
  void TearDown() override { Paths::SetRoamingAppDataOverride(std::nullopt); }
  std::filesystem::path Log() { return dir_.path() / "Vosk" / "VoskVPN" / "logs" / "startup.log"; }
  platform::testing::TempFolder dir_;
};

TEST(StartupLogFormat, LineBannerDumpNameAndMessage) {
  // Hours, minutes and seconds are padded to two digits and milliseconds to three, so 9 becomes
  // 009.
  EXPECT_EQ(FormatLogLine({7, 5, 3, 9}, "wWinMain: instance acquired"), "[07:05:03.009] wWinMain: instance acquired\r\n");
  EXPECT_EQ(FormatLogLine({23, 59, 59, 999}, "\xE4\xB8\xAD"), "[23:59:59.999] \xE4\xB8\xAD\r\n");
  EXPECT_EQ(StartupBannerText(), std::string("=== VoskVPN startup (qt ") + VOSK_VERSION_TEXT + "+" + VOSK_BUILD_TEXT + ") ===");
  EXPECT_EQ(CrashDumpFileName(4242, 4294967295u), "crash-4242-4294967295.dmp");
  const std::string message = CrashMessageText("C:\\Users\\u\\AppData\\Roaming\\Vosk\\VoskVPN\\logs");
  EXPECT_EQ(message,
            "VoskVPN 启动时崩溃了。\n\n诊断日志已保存到：\nC:\\Users\\u\\AppData\\Roaming\\Vosk\\VoskVPN\\logs\n\n"
            "请把该文件夹里的 startup.log 和 crash-*.dmp 发给客服，帮助我们定位问题。点击\"确定\"会自动打开该文件夹。");
}

TEST_F(StartupLogTest, EachStartReplacesTheLogAndBeginsWithTheBanner) {
  LogLine("wWinMain: instance acquired");
  auto lines = ReadLines(Log());
  // The banner written by SetUp plus the one line above.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_search(lines[0], kStamp)) << lines[0];
  EXPECT_EQ(lines[0].substr(15), StartupBannerText() + "\r");
  EXPECT_EQ(lines[1].substr(15), "wWinMain: instance acquired\r");
  EXPECT_EQ(StartupLogPath(), Log());

  // Planted to show that a new start replaces the log but leaves earlier dumps in the same folder.
  std::ofstream(Log().parent_path() / "crash-1-2.dmp") << "old dump";
  OpenStartupLog();  // the next start
  lines = ReadLines(Log());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(15), StartupBannerText() + "\r");
  EXPECT_TRUE(std::filesystem::exists(Log().parent_path() / "crash-1-2.dmp"));
}

TEST_F(StartupLogTest, WithoutRoamingFolderNothingIsWritten) {
  // An empty path, unlike nullopt, is itself an override: it acts as a roaming folder that could
  // not be found.
  Paths::SetRoamingAppDataOverride(std::filesystem::path());
  OpenStartupLog();
  EXPECT_TRUE(StartupLogPath().empty());
  LogLine("lost");
  EXPECT_TRUE(WriteCrashRecord(nullptr).empty());
  TopLevelCrashFilter(nullptr);  // no folder: no box, no dump, returns
  EXPECT_EQ(ReadLines(Log()).size(), 1u);  // the earlier start's file is untouched
}

TEST_F(StartupLogTest, HeartbeatWritesSixtyAliveLinesUpToFiveMinutes) {
  std::uint64_t now = 1'000'000;
  SetStartTickForTesting(now);
  // The sleep function moves the clock instead of waiting, and both functions share now. Each
  // round adds 5000 ms, so round 1 logs +5s and round 60 logs 60 x 5 = +300s.
  RunHeartbeat(60, [&] { now += 5000; }, [&] { return now; });
  auto lines = ReadLines(Log());
  ASSERT_EQ(lines.size(), 61u);
  EXPECT_EQ(lines[1].substr(15), ".. alive +5s\r");
  EXPECT_EQ(lines[60].substr(15), ".. alive +300s\r");
  // A start tick of 0 counts as not set, so the age is given as +0s although the clock reads
  // 99999.
  SetStartTickForTesting(0);
  RunHeartbeat(1, [] {}, [] { return std::uint64_t{99999}; });
  EXPECT_EQ(ReadLines(Log()).back().substr(15), ".. alive +0s\r");
}

TEST_F(StartupLogTest, FirstChanceLoggerWritesOnlySeriousCodes) {
  const std::uint32_t logged[] = {0xC0000005, 0xC0000006, 0xC000001D, 0xC0000374, 0xC0000409};
  // 0xC0000094 has the same leading digits as the logged codes and is still ignored, so the choice
  // goes by single codes and not by their range.
  const std::uint32_t ignored[] = {0xC0000094, 0xE06D7363, 0x80000003, 0x406D1388};
  for (auto code : ignored) FirstChanceLogger({code, nullptr, nullptr});
  for (auto code : logged) FirstChanceLogger({code, reinterpret_cast<const void*>(0x1234), nullptr});
  auto lines = ReadLines(Log());
  // The banner at index 0, then the five logged codes at 1 to 5.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(15), "!! first-chance code=0xC0000005 addr=0x0000000000001234 module=?\r");
  EXPECT_EQ(lines[5].substr(15), "!! first-chance code=0xC0000409 addr=0x0000000000001234 module=?\r");
  // An address inside a loaded module names the module's file.
  FirstChanceLogger({0xC0000005, reinterpret_cast<const void*>(&ReadFile), nullptr});
  const auto last = ReadLines(Log()).back();
  const auto exe = Paths::ExecutablePath().filename().string();
  EXPECT_NE(last.find("module=" + exe), std::string::npos) << last;
}

TEST_F(StartupLogTest, CrashLineAndDump) {
  // Without a report the line is still written, with code and address as zeros.
  WriteCrashLine(nullptr);
  platform::FaultReport report{0xC0000005, reinterpret_cast<const void*>(0xABCDEF), nullptr};
  WriteCrashLine(&report);
  auto lines = ReadLines(Log());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(15), "*** CRASH code=0x00000000 addr=0x0000000000000000\r");
  EXPECT_EQ(lines[2].substr(15), "*** CRASH code=0xC0000005 addr=0x0000000000ABCDEF\r");
#ifdef _WIN32
  // Wine's dbghelp spends half a minute on a dump; the dump is checked on Windows itself.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) GTEST_SKIP() << "minidump under wine";
  const auto dump = WriteCrashDumpFile(&report);
  ASSERT_FALSE(dump.empty());
  EXPECT_GT(std::filesystem::file_size(dump), 0u);
  EXPECT_EQ(dump.parent_path(), Log().parent_path());
  // rfind with position 0 tests for a prefix; the rest of the name is left open.
  EXPECT_EQ(dump.filename().string().rfind("crash-" + std::to_string(platform::CurrentProcessId()) + "-", 0), 0u);
#else
  EXPECT_TRUE(WriteCrashDumpFile(&report).empty());  // no minidumps here
#endif
}

#ifndef _WIN32
TEST_F(StartupLogTest, UnhandledFaultLeavesFirstChanceAndCrashLinesThenTheProcessDies) {
  // The fault has to kill a process, so a child takes it while the test reads the log that both
  // share.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(2);  // the crash box text goes to stderr here
    InstallCrashHandlers();
    LogLine("about to fault");
    volatile int* volatile target = nullptr;
    *target = 1;
    // Reached only if the write did not kill the child; the normal exit then fails the WIFSIGNALED
    // check, and _exit keeps the child from running the test program's own exit handlers.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The handlers log the fault but must still let the process die from the original signal.
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string log = ReadFile(Log());
  const auto fault = log.find("about to fault");
  const auto first = log.find("!! first-chance code=0xC0000005");
  const auto crash = log.find("*** CRASH code=0xC0000005");
  ASSERT_NE(fault, std::string::npos) << log;
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(crash, std::string::npos) << log;
  EXPECT_LT(fault, first);
  EXPECT_LT(first, crash);
}
#endif

}  // namespace
}  // namespace vosk
