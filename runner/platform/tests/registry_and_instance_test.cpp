/*
 * Exercises the per-user registry stores, the theme lookup, the single-instance lock, the path
 * helpers and, outside Windows, the cleanup on a termination signal. Tests that depend on the
 * roaming folder point the process-wide override at a temporary folder and reset it to
 * std::nullopt at the end, because later tests in the same process would see it. Names of locks
 * and of the default registry's test key carry the process id, so test runs side by side do not
 * meet.
 */
#include <gtest/gtest.h>

#include "runner/platform/paths.h"
#include "runner/platform/process_info.h"
#include "runner/platform/single_instance.h"
#include "runner/platform/tests/temp_folder.h"
#include "runner/platform/title_bar.h"
#include "runner/platform/user_registry.h"
#if !defined(_WIN32)
#include "runner/platform/tests/private_runtime_folder.h"
#endif

namespace vosk::platform {
namespace {

std::string UniqueKey(const char* what) {
  return std::string("Software\\VoskVPN-Test-") + what + "-" + std::to_string(CurrentProcessId());
}

// Runs the same steps on whichever store it is given and deletes the key at the end. A failed
// ASSERT here returns from this helper only, so the caller still goes on to reset its override.
void ExerciseRegistry(UserRegistry& registry, const std::string& key) {
  ASSERT_TRUE(registry.CreateKey(key));
  EXPECT_TRUE(registry.WriteString(key, "", u"VoskVPN Deep Link"));
  // An empty string is a stored value: it must read back as u"" and not as absent.
  EXPECT_TRUE(registry.WriteString(key, "URL Protocol", u""));
  // "shell" and "open" do not exist yet, so one call must create the missing parents too.
  EXPECT_TRUE(registry.CreateKey(key + "\\shell\\open\\command"));
  const std::u16string command = u"\"C:\\Program Files\\VoskVPN\\VoskVPN.exe\" \"%1\" \u4e2d";
  EXPECT_TRUE(registry.WriteString(key + "\\shell\\open\\command", "", command));
  EXPECT_TRUE(registry.WriteDword(key, "AppsUseLightTheme", 0));

  EXPECT_EQ(registry.ReadString(key, ""), u"VoskVPN Deep Link");
  EXPECT_EQ(registry.ReadString(key, "URL Protocol"), u"");
  EXPECT_EQ(registry.ReadString(key + "\\shell\\open\\command", ""), command);
  EXPECT_EQ(registry.ReadDword(key, "AppsUseLightTheme"), 0u);
  // Wrong type and missing values read as absent.
  EXPECT_EQ(registry.ReadDword(key, "URL Protocol"), std::nullopt);
  EXPECT_EQ(registry.ReadString(key, "AppsUseLightTheme"), std::nullopt);
  EXPECT_EQ(registry.ReadString(key, "missing"), std::nullopt);
  // Writing again replaces the value (every start rewrites the keys).
  EXPECT_TRUE(registry.WriteString(key, "", u"again"));
  EXPECT_EQ(registry.ReadString(key, ""), u"again");

  EXPECT_TRUE(registry.DeleteTree(key));
  EXPECT_EQ(registry.ReadString(key, ""), std::nullopt);
}

TEST(UserRegistry, DefaultRegistryStoresStringsAndDwords) {
  testing::TempFolder dir;
  // Outside Windows the default registry is a folder store under the roaming folder, so the
  // override must be in place before the first key is written.
  Paths::SetRoamingAppDataOverride(dir.path());
  ExerciseRegistry(UserRegistry::Default(), UniqueKey("default"));
  Paths::SetRoamingAppDataOverride(std::nullopt);
}

TEST(UserRegistry, FolderRegistryRefusesKeysThatLeaveItsRoot) {
  testing::TempFolder dir;
  FolderUserRegistry registry(dir.path() / "reg");
  ExerciseRegistry(registry, "Software\\Classes\\qzbvoskapp");
  // Taken literally, this path climbs from reg/Software to reg, then to the temporary folder, and
  // would create "escape" beside the root. The last check of this test looks for exactly that
  // folder.
  EXPECT_FALSE(registry.CreateKey("Software\\..\\..\\escape"));
  EXPECT_FALSE(registry.CreateKey(""));
  // Value names become file names in this store, so they need the same check as keys.
  EXPECT_FALSE(registry.WriteString("Software", "..", u"x"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape"));
}

TEST(TitleBar, FollowsAppsUseLightTheme) {
  testing::TempFolder dir;
  Paths::SetRoamingAppDataOverride(dir.path());
  auto& registry = UserRegistry::Default();
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  // On Windows this is the user's own setting, so it is kept here and written back below.
  auto saved = registry.ReadDword(key, "AppsUseLightTheme");
  ASSERT_TRUE(registry.CreateKey(key));
  ASSERT_TRUE(registry.WriteDword(key, "AppsUseLightTheme", 0));
  // The result is an optional: comparing with false also fails when the value could not be read,
  // which a plain negation would not notice.
  EXPECT_EQ(AppsUseLightTheme(), false);
  ASSERT_TRUE(registry.WriteDword(key, "AppsUseLightTheme", 1));
  EXPECT_EQ(AppsUseLightTheme(), true);
  if (saved) registry.WriteDword(key, "AppsUseLightTheme", *saved);
  Paths::SetRoamingAppDataOverride(std::nullopt);
}

TEST(SingleInstance, SecondAcquireFindsTheFirstAndTheNameFreesWithIt) {
#if !defined(_WIN32)
  testing::PrivateRuntimeFolder runtime;
#endif
  const std::string name = "Global\\VoskVPN-Test-" + std::to_string(CurrentProcessId());
  {
    auto first = SingleInstance::Acquire(name);
    ASSERT_TRUE(first.IsFirstInstance());
    auto second = SingleInstance::Acquire(name);
    EXPECT_FALSE(second.IsFirstInstance());
    // The lock moves to the new object, so the emptied one must neither count as holder nor free
    // the name when it is destroyed.
    auto moved = std::move(first);
    EXPECT_TRUE(moved.IsFirstInstance());
    EXPECT_FALSE(SingleInstance::Acquire(name).IsFirstInstance());
  }
  // The first instance ended: a new start works at once.
  EXPECT_TRUE(SingleInstance::Acquire(name).IsFirstInstance());
}

TEST(SingleInstance, AssigningOverAnInstanceReleasesItsNameAtOnce) {
#if !defined(_WIN32)
  // Declared before the instances, so it is destroyed after them and the folder is still there
  // while they hold their locks.
  testing::PrivateRuntimeFolder runtime;
#endif
  const std::string base = "Global\\VoskVPN-Test-assign-" + std::to_string(CurrentProcessId());
  auto held = SingleInstance::Acquire(base + "-a");
  ASSERT_TRUE(held.IsFirstInstance());
  // The right side takes "-b" before the assignment lets go of "-a", so both are held for a
  // moment; asking for the same name here would be refused.
  held = SingleInstance::Acquire(base + "-b");
  EXPECT_TRUE(held.IsFirstInstance());
  EXPECT_TRUE(SingleInstance::Acquire(base + "-a").IsFirstInstance()) << "the replaced lock was kept";
  EXPECT_FALSE(SingleInstance::Acquire(base + "-b").IsFirstInstance());
  // Going through a reference makes this a self-move without the compiler warning that the direct
  // form can draw.
  auto& self = held;
  held = std::move(self);
  EXPECT_TRUE(held.IsFirstInstance()) << "a self-move dropped the lock";
  EXPECT_FALSE(SingleInstance::Acquire(base + "-b").IsFirstInstance());
}

TEST(SingleInstance, NoRunningWindowIsFound) {
  EXPECT_FALSE(SingleInstance::ActivateRunningWindow(u"VoskVPN-Test-no-such-class", u"VoskVPN-Test-no-such-window"));
}

TEST(Paths, RoamingOverrideAndFolderChain) {
  testing::TempFolder dir;
  Paths::SetRoamingAppDataOverride(dir.path());
  EXPECT_EQ(Paths::RoamingAppData(), dir.path());
  auto logs = Paths::EnsureFolderChain(Paths::RoamingAppData(), {"Vosk", "VoskVPN", "logs"});
  EXPECT_EQ(logs, dir.path() / "Vosk" / "VoskVPN" / "logs");
  EXPECT_TRUE(std::filesystem::is_directory(logs));
  // An empty path stands for a roaming folder that can't be found, unlike std::nullopt, which
  // removes the override. The chain must then come back empty rather than create "Vosk" relative
  // to the current folder.
  Paths::SetRoamingAppDataOverride(std::filesystem::path());
  EXPECT_TRUE(Paths::RoamingAppData().empty());
  EXPECT_TRUE(Paths::EnsureFolderChain(Paths::RoamingAppData(), {"Vosk"}).empty());
  Paths::SetRoamingAppDataOverride(std::nullopt);
  EXPECT_FALSE(Paths::ExecutableFolder().empty());
  EXPECT_TRUE(Paths::ExecutablePath().is_absolute());
  EXPECT_TRUE(Paths::SystemFolder().is_absolute());
}

}  // namespace
}  // namespace vosk::platform

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "runner/platform/session_end.h"

namespace vosk::platform {
namespace {

// The child installs the watcher and signals itself; the parent learns the outcome from the wait
// status and from a file the cleanup writes.
TEST(SessionEnd, TermSignalRunsTheCleanupOnceThenEndsTheProcess) {
  testing::TempFolder dir;
  const auto marker = dir.path() / "cleaned";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opened for appending, so a second run of the cleanup would leave "xx" and fail the
    // comparison below.
    InstallSessionEndWatcher([&] { std::ofstream(marker, std::ios::app) << "x"; });
    ::kill(::getpid(), SIGTERM);
    ::kill(::getpid(), SIGHUP);  // a second signal during the cleanup changes nothing
    // The child must never return into the test runner, or it would run the remaining tests a
    // second time.
    for (;;) ::pause();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The process has to die from the signal itself: a cleanup followed by a normal exit would not
  // pass here.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  std::ifstream in(marker);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "x");
}

}  // namespace
}  // namespace vosk::platform
#endif
