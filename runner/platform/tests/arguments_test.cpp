// The program's arguments as the host reads them: a deep link or a path with characters outside
// the system's 8-bit code page arrives with every character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/platform/process_info.h"
#include "runner/platform/tests/temp_folder.h"
#include "runner/platform/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vosk::platform {
namespace {

// Letters of several scripts that no single 8-bit code page holds together, a path with a space
// that needs quoting, and an empty argument that must not vanish from the list.
const std::vector<std::u16string> kArguments{u"qzbvoskapp://invite?code=\u00c5\u03a9\u5f00\u20ac", u"--minimized",
                                              u"C:\\Users\\Zo\u00eb\\\u0444\u0430\u0439\u043b 1.txt", u""};

// The output path travels in the environment because the command line is the thing under test.
constexpr const char* kOutputVariable = "VOSK_ARGUMENTS_OUT";
// Must match the suite and test name below. The DISABLED_ prefix keeps the child out of ordinary
// runs; the parent asks for it by filter and flag.
constexpr const char* kChildTest = "ProcessArgumentsChild.DISABLED_WritesWhatItWasStartedWith";

// Run only as the child below: writes the arguments it sees, UTF-8, one per line.
TEST(ProcessArgumentsChild, DISABLED_WritesWhatItWasStartedWith) {
  const char* out = std::getenv(kOutputVariable);
  ASSERT_NE(out, nullptr);
  std::ofstream file(out, std::ios::binary);
  for (const std::u16string& argument : ArgumentsAfterProgram(0, nullptr)) file << Utf16ToUtf8(argument) << '\n';
}

#ifdef _WIN32
// Quotes keep the space and the empty argument. Nothing is escaped, so this suits arguments
// without a quote mark or a trailing backslash, as in kArguments.
std::wstring quoted(const std::u16string& argument) {
  return L"\"" + std::wstring(reinterpret_cast<const wchar_t*>(argument.c_str())) + L"\"";
}

TEST(ProcessArguments, ComeFromTheWideCommandLine) {
  testing::TempFolder folder;
  const std::string out = (folder.path() / "arguments.txt").string();
  ASSERT_TRUE(SetEnvironmentVariableA(kOutputVariable, out.c_str()));
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::string filter = std::string("--gtest_filter=") + kChildTest;
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests " +
                         std::wstring(filter.begin(), filter.end());
  for (const std::u16string& argument : kArguments) command += L" " + quoted(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer. The null environment
  // lets the child inherit the variable set above.
  ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  // A child still running after a minute reports STILL_ACTIVE as its exit code, so the check for 0
  // fails for it too.
  WaitForSingleObject(process.hProcess, 60'000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Cleared before the first check that can leave the test early.
  SetEnvironmentVariableA(kOutputVariable, nullptr);
  ASSERT_EQ(code, 0u);

  std::ifstream file(out, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The child reads the raw command line, so the test framework's own flags come first.
  std::string expected = "--gtest_also_run_disabled_tests\n" + filter + "\n";
  for (const std::u16string& argument : kArguments) expected += Utf16ToUtf8(argument) + "\n";
  EXPECT_EQ(written, expected);
}
#else
TEST(ProcessArguments, AreArgvReadAsUtf8) {
  std::vector<std::string> bytes{"VoskVPN"};
  for (const std::u16string& argument : kArguments) bytes.push_back(Utf16ToUtf8(argument));
  // The byte 0xFF occurs nowhere in valid UTF-8; it must become one U+FFFD and leave its
  // neighbours alone.
  bytes.push_back("bad \xff byte");
  std::vector<char*> argv;
  // The pointers lead into the strings of `bytes`, so that vector must be complete by now: growing
  // it could move them.
  for (std::string& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  std::vector<std::u16string> expected = kArguments;
  expected.push_back(u"bad \ufffd byte");
  // The count leaves out the closing null, and the program's name in front must not show up in the
  // result.
  EXPECT_EQ(ArgumentsAfterProgram(static_cast<int>(bytes.size()), argv.data()), expected);
}
#endif

}  // namespace
}  // namespace vosk::platform
