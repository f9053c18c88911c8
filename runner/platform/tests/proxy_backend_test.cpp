/*
 * Checks the file-backed proxy settings store, the UTF-8/UTF-16 conversions, the system error text
 * and the decoding of window messages, none of which needs a real window. The store's tests write
 * options with Apply and compare what Query returns. On Windows a last test does the same through
 * the default backend, whose settings outlive the process, so it reads them first and writes them
 * back at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "runner/platform/proxy_settings_backend.h"
#include "runner/platform/system_error.h"
#include "runner/platform/tests/temp_folder.h"
#include "runner/platform/text_encoding.h"
#include "runner/platform/window_messages.h"

namespace vosk::platform {
namespace {

TEST(FileProxySettingsBackend, MissingFileReadsAsDirectAndValuesRoundTrip) {
  testing::TempFolder dir;
  // Neither "sub" nor the file exists yet: Query must still succeed with default options, and the
  // first Apply has to create the folder.
  FileProxySettingsBackend backend(dir.path() / "sub" / "proxy");
  PerConnectionProxyOptions options;
  std::uint32_t error = 0;
  ASSERT_TRUE(backend.Query(options, error));
  EXPECT_EQ(options, PerConnectionProxyOptions{});

  // The line feed, the backslash and the non-ASCII letter would break a plain line-by-line file
  // that did not escape or encode them.
  PerConnectionProxyOptions set{kProxyTypeDirect | kProxyTypeProxy | kProxyTypeAutoDetect, u"127.0.0.1:7890",
                                u"<local>;10.*\n\\x", u"http://wpad/\u00e9.pac"};
  ASSERT_TRUE(backend.Apply(set, error));
  PerConnectionProxyOptions back;
  ASSERT_TRUE(backend.Query(back, error));
  EXPECT_EQ(back, set);
}

TEST(FileProxySettingsBackend, NoLocationIsAnError) {
  FileProxySettingsBackend backend(std::filesystem::path{});
  PerConnectionProxyOptions options;
  std::uint32_t error = 0;
  EXPECT_FALSE(backend.Query(options, error));
  EXPECT_NE(error, 0u);
  EXPECT_FALSE(backend.Apply(options, error));
}

TEST(TextEncoding, StrictAndLenientConversions) {
  EXPECT_EQ(Utf16ToUtf8Strict(u"VoskVPN \u5df2\U0001F600"), "VoskVPN \xE5\xB7\xB2\xF0\x9F\x98\x80");
  // The closing 0 lets the array convert to a string view like a literal, giving three units with
  // an unpaired high surrogate in the middle.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(Utf16ToUtf8Strict(lone), std::nullopt);
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xBD escape.
  EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8ToUtf16("x\xE5\xB7\xB2\xF0\x9F\x98\x80"), u"x\u5df2\U0001F600");
  // 0xFF can't start a sequence and gives one U+FFFD; the cut-off pair E5 B7 also gives one, not
  // one per byte.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b\xE5\xB7"), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(SystemError, TextForKnownUnknownAndNoError) {
  EXPECT_EQ(FormatSystemError(0), "");
  EXPECT_FALSE(FormatSystemError(2).empty());
  EXPECT_EQ(FormatSystemError(2).find('\n'), std::string::npos);
  SetLastSystemError(2);
  EXPECT_EQ(LastSystemError(), 2u);
  EXPECT_EQ(FormatLastSystemError(), FormatSystemError(2));
}

TEST(WindowMessages, PowerAndSessionDecoding) {
  EXPECT_EQ(DecodePowerBroadcast(kWmPowerBroadcast, 4), PowerEvent::Suspend);
  EXPECT_EQ(DecodePowerBroadcast(kWmPowerBroadcast, 7), PowerEvent::ResumeSuspend);
  EXPECT_EQ(DecodePowerBroadcast(kWmPowerBroadcast, 18), PowerEvent::ResumeAutomatic);
  // Other means a power message of some other kind, while std::nullopt means that the message is
  // no power broadcast at all.
  EXPECT_EQ(DecodePowerBroadcast(kWmPowerBroadcast, 10), PowerEvent::Other);
  EXPECT_EQ(DecodePowerBroadcast(kWmAppWake, 4), std::nullopt);
  EXPECT_EQ(DecodeSessionMessage(kWmEndSession, 1), SessionMessage::Ending);
  // WM_ENDSESSION also arrives when the shutdown was called off, with a zero wParam, so the
  // message number alone does not decide.
  EXPECT_EQ(DecodeSessionMessage(kWmEndSession, 0), SessionMessage::EndCancelled);
  EXPECT_EQ(DecodeSessionMessage(kWmQueryEndSession, 0), SessionMessage::QueryEnd);
  EXPECT_EQ(DecodeSessionMessage(kWmDestroy, 0), std::nullopt);
}

}  // namespace
}  // namespace vosk::platform

#ifdef _WIN32
namespace vosk::platform {
namespace {

// WinINet under wine is a smoke test: the per-connection options can be read and written back.
TEST(WinInetProxySettingsBackend, QueryAndApplyRoundTrip) {
  auto& backend = ProxySettingsBackend::Default();
  PerConnectionProxyOptions before;
  std::uint32_t error = 0;
  ASSERT_TRUE(backend.Query(before, error)) << error;
  EXPECT_NE(before.flags & kProxyTypeDirect, 0u);
  PerConnectionProxyOptions ours{kProxyTypeDirect | kProxyTypeProxy, u"127.0.0.1:7890", u"<local>", u""};
  ASSERT_TRUE(backend.Apply(ours, error)) << error;
  PerConnectionProxyOptions now;
  ASSERT_TRUE(backend.Query(now, error)) << error;
  EXPECT_EQ(now.proxy_server, u"127.0.0.1:7890");
  EXPECT_NE(now.flags & kProxyTypeProxy, 0u);
  ASSERT_TRUE(backend.Apply(before, error)) << error;
}

}  // namespace
}  // namespace vosk::platform
#endif
