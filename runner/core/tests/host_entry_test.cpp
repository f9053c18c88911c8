/*
 * Checks how start arguments are converted to UTF-8 and searched for the hidden-start switch, and
 * how the URL scheme is registered. The registration runs twice against one registry kept in a
 * temporary folder, so the second run has an older command to overwrite.
 */
#include "runner/core/host_entry.h"

#include <gtest/gtest.h>

#include "runner/platform/tests/temp_folder.h"

namespace vosk {
namespace {

TEST(HostEntry, ArgumentsKeepTheirPlacesAndBrokenOnesBecomeEmpty) {
  // A lone high or low surrogate has no UTF-8 form. The whole argument is then dropped to an empty
  // string, so even the valid "x" before the low one is lost, but the arguments after it keep
  // their index.
  const std::u16string unpaired_high(1, static_cast<char16_t>(0xD800));
  const std::u16string unpaired_low = u"x" + std::u16string(1, static_cast<char16_t>(0xDC00));
  const std::vector<std::u16string> raw = {u"--minimized", unpaired_high, u"qzbvoskapp://invite?code=Ab1",
                                           u"", u"日本語 ✓ 😀", unpaired_low};
  EXPECT_EQ(ArgumentsAsUtf8(raw), (std::vector<std::string>{"--minimized", "", "qzbvoskapp://invite?code=Ab1", "",
                                                            "日本語 ✓ 😀", ""}));
}

TEST(HostEntry, OnlyTheExactMinimizedArgumentStartsHidden) {
  EXPECT_TRUE(IsStartMinimized({"a", "--minimized"}));
  for (const char* other : {"--Minimized", "--minimized=1", "-minimized", " --minimized", "minimized"}) {
    EXPECT_FALSE(IsStartMinimized({other})) << other;
  }
  EXPECT_FALSE(IsStartMinimized({}));
}

TEST(HostEntry, TheUrlSchemeIsWrittenWithTheProgramsQuotedPath) {
  platform::testing::TempFolder dir;
  platform::FolderUserRegistry registry(dir.path() / "registry");
  const std::filesystem::path exe = dir.path() / "Program Files" / "VoskVPN" / "VoskVPN.exe";
  RegisterUrlScheme(registry, exe);
  EXPECT_EQ(registry.ReadString(kUrlSchemeKey, ""), std::u16string(u"VoskVPN Deep Link"));
  EXPECT_EQ(registry.ReadString(kUrlSchemeKey, "URL Protocol"), std::u16string());
  // The path holds a space in "Program Files", so it needs the quotes to stay one argument;
  // Windows puts the opened URL in place of %1.
  EXPECT_EQ(registry.ReadString(kUrlSchemeCommandKey, ""), u"\"" + exe.u16string() + u"\" \"%1\"");

  // A moved installation repairs the command at the next start.
  const std::filesystem::path moved = dir.path() / "elsewhere" / "VoskVPN.exe";
  RegisterUrlScheme(registry, moved);
  EXPECT_EQ(registry.ReadString(kUrlSchemeCommandKey, ""), UrlSchemeCommand(moved));
}

}  // namespace
}  // namespace vosk
