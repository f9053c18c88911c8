// Starting a downloaded installer and the folder through which it asks the running client to
// quit: the installer's stand-in is started exactly as the client starts a verified download,
// and its request must land where the client watches.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "runner/platform/installer_launch.h"
#include "runner/platform/paths.h"
#include "runner/platform/quit_handoff.h"
#include "runner/platform/tests/temp_folder.h"
#if defined(_WIN32)
#include <stdlib.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "runner/platform/tests/private_runtime_folder.h"
#endif

namespace vosk::platform {
namespace {

#if defined(_WIN32)
// %APPDATA% for one test; the started installer inherits it.
class ScopedAppData {
 public:
  explicit ScopedAppData(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("APPDATA")) old_ = old;
    _putenv_s("APPDATA", folder.string().c_str());
  }
  ~ScopedAppData() { _putenv_s("APPDATA", old_.c_str()); }

 private:
  std::string old_;
};
constexpr const char* kStandIn = "vosk_test_installer.exe";
// Wine keeps no access lists: it maps one onto the Unix mode and reads back one made from the
// mode, in which the owner always writes.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
#else
constexpr const char* kStandIn = "vosk_test_installer";
#endif

// The started program runs on its own; its outcome is a file it writes.
bool AppearsWithin(const std::filesystem::path& file, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::error_code ec;
  while (!std::filesystem::exists(file, ec)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class InstallerHandoff : public ::testing::Test {
 protected:
  testing::TempFolder dir;
#if defined(_WIN32)
  ScopedAppData appdata{dir.path() / "appdata"};
#else
  testing::PrivateRuntimeFolder runtime;
  testing::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").c_str()};
#endif
};

TEST_F(InstallerHandoff, StartedInstallerAsksThroughTheHandOffFolder) {
  const auto folder = QuitHandoff::Folder();
  ASSERT_FALSE(folder.empty());
  std::string error;
#if defined(_WIN32)
  if (UnderWine()) {
    // Refused there, yet the installer's side of the hand-off is still worth running.
    EXPECT_FALSE(QuitHandoff::Prepare(folder, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(QuitHandoff::IsPrivate(folder));
  } else
#endif
  {
    ASSERT_TRUE(QuitHandoff::Prepare(folder, &error)) << error;
    EXPECT_TRUE(QuitHandoff::IsPrivate(folder));
  }

  // Where the client keeps a download: a file of its own, named as the client names it.
  const auto installer = dir.path() / "VoskVPN_latest.exe";
  std::filesystem::copy_file(Paths::ExecutableFolder() / kStandIn, installer);
#if !defined(_WIN32)
  ::chmod(installer.c_str(), 0700);
#endif
  const OpenResult opened = OpenWithDefaultProgram(installer);
  ASSERT_TRUE(opened.ok) << opened.type << ": " << opened.message;
  EXPECT_TRUE(AppearsWithin(installer.string() + ".started", std::chrono::seconds(30)));
  EXPECT_TRUE(AppearsWithin(folder / QuitHandoff::kFileName, std::chrono::seconds(30)));
}

TEST_F(InstallerHandoff, OpeningWhatIsNoFileFailsWithTypeAndMessage) {
  for (const auto& target : {dir.path() / "missing.exe", dir.path()}) {
    const OpenResult opened = OpenWithDefaultProgram(target);
    EXPECT_FALSE(opened.ok) << target.string();
    EXPECT_FALSE(opened.type.empty()) << target.string();
    EXPECT_FALSE(opened.message.empty()) << target.string();
  }
}

TEST_F(InstallerHandoff, FoldersOthersMayWriteAreNotPrivate) {
  EXPECT_FALSE(QuitHandoff::IsPrivate({}));
  EXPECT_FALSE(QuitHandoff::IsPrivate(dir.path() / "missing"));
  // A folder as any program makes it.
  const auto plain = dir.path() / "plain";
  std::filesystem::create_directories(plain);
#if !defined(_WIN32)
  ::chmod(plain.c_str(), 0755);
  EXPECT_FALSE(QuitHandoff::IsPrivate(plain));
  // A link to a private folder is not the folder.
  const auto real = dir.path() / "real";
  std::filesystem::create_directory(real);
  ::chmod(real.c_str(), 0700);
  EXPECT_TRUE(QuitHandoff::IsPrivate(real));
  std::filesystem::create_directory_symlink(real, dir.path() / "link");
  EXPECT_FALSE(QuitHandoff::IsPrivate(dir.path() / "link"));
  // Prepare refuses a folder it cannot make private rather than loosening the check.
  std::string error;
  EXPECT_FALSE(QuitHandoff::Prepare(plain, &error));
  EXPECT_FALSE(error.empty());
#else
  EXPECT_FALSE(QuitHandoff::IsPrivate(plain));
  std::string error;
  if (UnderWine()) {
    // The access list does not hold there: Prepare says so rather than report a private folder.
    EXPECT_FALSE(QuitHandoff::Prepare(plain, &error));
    EXPECT_NE(error.find("did not hold"), std::string::npos) << error;
    EXPECT_FALSE(QuitHandoff::IsPrivate(plain));
  } else {
    EXPECT_TRUE(QuitHandoff::Prepare(plain, &error)) << error;
    EXPECT_TRUE(QuitHandoff::IsPrivate(plain));
  }
#endif
}

TEST_F(InstallerHandoff, EachDataFolderHasItsOwnHandOffFolder) {
  const auto first = QuitHandoff::Folder();
#if defined(_WIN32)
  ScopedAppData other(dir.path() / "other");
#else
  testing::ScopedEnv other("XDG_CONFIG_HOME", (dir.path() / "other").c_str());
#endif
  EXPECT_NE(QuitHandoff::Folder(), first);
}

}  // namespace
}  // namespace vosk::platform
