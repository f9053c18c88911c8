// The pieces of the host's start that differ by system: where the single-instance lock lives
// and what it is called, finding the running window, COM, and the program's own resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runner/platform/com_apartment.h"
#include "runner/platform/process_info.h"
#include "runner/platform/single_instance.h"
#include "runner/platform/tests/temp_folder.h"

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
#include <winver.h>

#include <thread>

#include "vosk_version.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include "runner/platform/tests/private_runtime_folder.h"
#endif

namespace vosk::platform {
namespace {

#if defined(_WIN32)

// The folder must have no influence on Windows, not even when it is empty.
TEST(HostStartWin32, TheInstanceNameIsMachineWideWhateverTheDataFolder) {
  EXPECT_EQ(SingleInstance::NameFor("Global\\VoskVPN-Singleton", "C:\\Users\\a\\AppData\\Roaming"),
            "Global\\VoskVPN-Singleton");
  EXPECT_EQ(SingleInstance::NameFor("Global\\VoskVPN-Singleton", ""), "Global\\VoskVPN-Singleton");
}

// A hidden top-level window of a class of its own.
HWND MakeWindow(const wchar_t* window_class, const wchar_t* title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = window_class;
  RegisterClassW(&wc);
  // The style lacks WS_VISIBLE, so the window starts hidden and a window seen later was shown by a
  // later call.
  return CreateWindowExW(0, window_class, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

TEST(HostStartWin32, ASecondStartRaisesOnlyTheWindowOfOurClassAndTitle) {
  const std::wstring title = L"VoskVPN-Test-" + std::to_wstring(CurrentProcessId());
  const std::wstring ours = L"VoskVPN-Test-Main-" + std::to_wstring(CurrentProcessId());
  const std::wstring other = L"VoskVPN-Test-Other-" + std::to_wstring(CurrentProcessId());
  // The names are plain ASCII, so copying them character by character into UTF-16 strings is
  // exact.
  const std::u16string title16(title.begin(), title.end());
  const std::u16string ours16(ours.begin(), ours.end());
  const std::u16string other16(other.begin(), other.end());

  // Another program's window with our title, created last so that a lookup by title finds it.
  HWND main = MakeWindow(ours.c_str(), title.c_str());
  HWND impostor = MakeWindow(other.c_str(), title.c_str());
  ASSERT_NE(main, nullptr);
  ASSERT_NE(impostor, nullptr);
  ShowWindow(main, SW_MINIMIZE);
  // Hiding does not undo minimising, so the activation has two states to reverse: it must show the
  // window and also restore it.
  ShowWindow(main, SW_HIDE);  // minimised, then hidden to the tray

  EXPECT_FALSE(SingleInstance::ActivateRunningWindow(u"VoskVPN-Test-no-such-class", title16));
  // The Windows lookup takes a null class as "any class", so an empty name must not be passed on
  // as no name.
  EXPECT_FALSE(SingleInstance::ActivateRunningWindow(u"", title16)) << "a missing class matched any window";
  // Failed lookups must leave both windows untouched; otherwise the checks after the successful
  // call would prove nothing.
  EXPECT_FALSE(IsWindowVisible(impostor));
  EXPECT_FALSE(IsWindowVisible(main));

  EXPECT_TRUE(SingleInstance::ActivateRunningWindow(ours16, title16));
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_FALSE(IsIconic(main)) << "a minimised window is restored";
  EXPECT_FALSE(IsWindowVisible(impostor)) << "the other program's window was raised";

  // The windows go first because a class can't be unregistered while a window of it exists.
  DestroyWindow(impostor);
  DestroyWindow(main);
  UnregisterClassW(other.c_str(), GetModuleHandleW(nullptr));
  UnregisterClassW(ours.c_str(), GetModuleHandleW(nullptr));
}

TEST(HostStartWin32, ComRunsAsASingleThreadedApartmentUntilTheObjectGoes) {
  // COM's apartment belongs to the thread, so each half runs on a fresh one and the test's own
  // thread stays as it was.
  std::thread([] {
    {
      ComApartment com;
      EXPECT_TRUE(com.initialized());
      // The apartment is single-threaded: asking for the multi-threaded one now fails.
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    // Uninitialised with the object: the thread may now choose another model.
    const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_OK means the thread had no apartment left. S_FALSE or RPC_E_CHANGED_MODE would show that
    // the object's initialisation was still in force.
    EXPECT_EQ(again, S_OK);
    // Each successful CoInitializeEx needs its own CoUninitialize; a refused one must have none.
    if (SUCCEEDED(again)) CoUninitialize();
  }).join();
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      ComApartment com;
      // Its initialisation was refused, so its destructor has nothing to give back. An extra
      // CoUninitialize there would close the apartment that the thread opened itself.
      EXPECT_FALSE(com.initialized()) << "a thread already in another apartment";
    }
    // The apartment object did not undo the thread's own initialisation.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // Two calls for two successes: S_FALSE counts as one, just as the S_OK before it.
    CoUninitialize();
    CoUninitialize();
  }).join();
}

TEST(HostStartWin32, TheProgramCarriesIconAndVersionResources) {
  HMODULE self = GetModuleHandleW(nullptr);
  // The name and the type are both given as numbers; 101 has to agree with the number in the
  // program's resource script.
  EXPECT_NE(FindResourceW(self, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)), nullptr) << "icon group 101";
  EXPECT_NE(LoadIconW(self, MAKEINTRESOURCEW(101)), nullptr);

  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(self, path, MAX_PATH), 0u);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueW gives back pointers into `data`, here and for the text below, so the buffer
  // must stay alive and unchanged until the last check.
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Two 16-bit halves in one number: version 2.5 would be (2 << 16) | 5 = 0x00020005.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>((VOSK_VERSION_MAJOR << 16) | VOSK_VERSION_MINOR));
  // The same packing for patch and build number, so a build number above 65535 would spill into
  // the patch half.
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>((VOSK_VERSION_PATCH << 16) | VOSK_BUILD_NUMBER));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  wchar_t* text = nullptr;
  // The block name is made of language and code page in hex and must match the string table of the
  // resource, or the query finds nothing.
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  const std::string expected = VOSK_FULL_VERSION_TEXT;
  EXPECT_EQ(std::wstring(text), std::wstring(expected.begin(), expected.end()));
}

#else

// Uses lstat, so a symbolic link shows its own mode and not its target's. When the call fails the
// zeroed struct gives 0, which equals none of the modes the tests expect.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(HostStartPosix, TheLockLivesInThePrivateRuntimeFolder) {
  // Declared ahead of the lock, so the folder outlives it.
  testing::PrivateRuntimeFolder runtime_folder;
  const auto& runtime = runtime_folder.path();
  EXPECT_EQ(SingleInstance::RuntimeFolder(), runtime);

  const std::string name = "Global\\VoskVPN-Test-runtime-" + std::to_string(CurrentProcessId());
  {
    auto first = SingleInstance::Acquire(name);
    ASSERT_TRUE(first.IsFirstInstance());
    // The backslash of the name becomes an underscore, which keeps the name usable as a single
    // file name: "Global\X" gives "Global_X".
    const auto lock = runtime / ("vosk-instance-Global_VoskVPN-Test-runtime-" + std::to_string(CurrentProcessId()) + ".lock");
    ASSERT_TRUE(std::filesystem::exists(lock));
    EXPECT_EQ(ModeOf(lock), 0600u);
    // An flock belongs to the opened file and not to the process, so a second open in this same
    // process is refused like one from another program.
    EXPECT_FALSE(SingleInstance::Acquire(name).IsFirstInstance());
    EXPECT_EQ(std::filesystem::path(SingleInstance::ActivationName(name)).parent_path(), runtime);
  }
  // The scope's end destroyed the holder, and with it the lock; the name can be had again within
  // the same process.
  EXPECT_TRUE(SingleInstance::Acquire(name).IsFirstInstance());
}

TEST(HostStartPosix, ARuntimeFolderOthersCanEnterOrNoneAtAllGivesAPrivateOneOfOurs) {
  testing::TempFolder dir;
  const auto open_folder = dir.path() / "open";
  // The umask affects the mode a new folder gets, so the mode is then set outright.
  std::filesystem::create_directory(open_folder);
  ::chmod(open_folder.c_str(), 0755);
  const auto link = dir.path() / "link";
  // The target is ours and 0700, so the link case can be turned down just for being a link.
  const auto private_target = dir.path() / "target";
  std::filesystem::create_directory(private_target);
  ::chmod(private_target.c_str(), 0700);
  std::filesystem::create_directory_symlink(private_target, link);
  // Too open, reached through a link, not absolute, and not set at all.
  const std::string cases[] = {open_folder.string(), link.string(), "relative/run", ""};
  for (const auto& value : cases) {
    // The empty entry is handed over as null to stand for a missing variable.
    testing::ScopedEnv env("XDG_RUNTIME_DIR", value.empty() ? nullptr : value.c_str());
    const auto folder = SingleInstance::RuntimeFolder();
    ASSERT_FALSE(folder.empty()) << value;
    // The variable's folder must be passed over, not repaired with chmod and then used.
    EXPECT_NE(folder, std::filesystem::path(value)) << value;
    EXPECT_EQ(ModeOf(folder), 0700u) << value;
    // Looked at with lstat again: a link to a fitting folder would not pass as a directory.
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
  }
}

TEST(HostStartPosix, EachDataFolderHoldsItsOwnInstanceName) {
  const std::string base = "Global\\VoskVPN-Singleton";
  // The name has to be the same at each start, or a second start would look for another lock and
  // run beside the first.
  const auto users = SingleInstance::NameFor(base, "/home/u/.config");
  EXPECT_EQ(users, SingleInstance::NameFor(base, "/home/u/.config")) << "not stable across starts";
  // The name begins with the base, and what depends on the folder follows it.
  EXPECT_EQ(users.rfind(base, 0), 0u);
  EXPECT_NE(users, SingleInstance::NameFor(base, "/tmp/test-1/config"));
  EXPECT_NE(SingleInstance::NameFor(base, "/tmp/test-1/config"), SingleInstance::NameFor(base, "/tmp/test-2/config"));

  // The user's own client and a test on a folder of its own run side by side.
  testing::TempFolder dir;
  testing::PrivateRuntimeFolder runtime;
  const std::string suffix = "-" + std::to_string(CurrentProcessId());
  // Both names share base and process id and differ just by the data folder. Two first instances
  // at once therefore show that the folder's part reaches the lock itself.
  auto own = SingleInstance::Acquire(SingleInstance::NameFor(base + suffix, "/home/u/.config"));
  auto test = SingleInstance::Acquire(SingleInstance::NameFor(base + suffix, dir.path()));
  EXPECT_TRUE(own.IsFirstInstance());
  EXPECT_TRUE(test.IsFirstInstance());
}

#endif

}  // namespace
}  // namespace vosk::platform
