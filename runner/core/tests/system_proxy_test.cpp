/*
 * Tests the switching of the system proxy together with the backup file that makes it reversible.
 * A SystemProxy works on a file-backed settings store through a backend that can be told to fail,
 * and keeps its backup under a temporary roaming folder. Most cases put settings in the store,
 * call Set, disturb the backup, the store or the backend, and then see what Restore, Check or
 * RecoverAtStartup makes of it. The helpers Live and SetLive go to the store directly, so they
 * keep working while the backend is failing.
 */
#include "runner/core/system_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "runner/platform/tests/temp_folder.h"

namespace vosk {
namespace {

using platform::FileProxySettingsBackend;
using platform::PerConnectionProxyOptions;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the folders first, so a backup can be planted before any Set has made them.
void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A backend that fails on request, for the error texts.
class FailingBackend : public platform::ProxySettingsBackend {
 public:
  // Holds only a reference, so the wrapped backend must outlive it. The two switches are separate
  // because Set queries, writes the backup and then applies, and a test needs to stop it at either
  // end.
  explicit FailingBackend(platform::ProxySettingsBackend& inner) : inner_(inner) {}
  bool Query(PerConnectionProxyOptions& out, std::uint32_t& error) override {
    if (fail_query) {
      // The tests look for this number in the error text, which shows that the backend's own code
      // is passed on.
      error = 12029;
      return false;
    }
    return inner_.Query(out, error);
  }
  bool Apply(const PerConnectionProxyOptions& options, std::uint32_t& error) override {
    if (fail_apply) {
      error = 87;
      return false;
    }
    return inner_.Apply(options, error);
  }
  std::atomic<bool> fail_query{false}, fail_apply{false};

 private:
  platform::ProxySettingsBackend& inner_;
};

class SystemProxyTest : public ::testing::Test {
 protected:
  SystemProxyTest()
      : store_(dir_.path() / "system_proxy"),
        backend_(store_),
        proxy_(backend_, [this] { return roaming_; }),
        roaming_(dir_.path() / "roaming") {}

  PerConnectionProxyOptions Live() {
    PerConnectionProxyOptions o;
    std::uint32_t e = 0;
    EXPECT_TRUE(store_.Query(o, e));
    return o;
  }
  void SetLive(const PerConnectionProxyOptions& o) {
    std::uint32_t e = 0;
    ASSERT_TRUE(store_.Apply(o, e));
  }
  std::filesystem::path Backup() { return roaming_ / "Vosk" / "VoskVPN" / "proxy_backup.json"; }

  platform::testing::TempFolder dir_;
  FileProxySettingsBackend store_;
  FailingBackend backend_;
  SystemProxy proxy_;
  std::filesystem::path roaming_;
  // Uses all the flags these tests deal with and fills every text, so a field lost on the way
  // through the backup shows up as a difference.
  const PerConnectionProxyOptions users_{platform::kProxyTypeDirect | platform::kProxyTypeProxy |
                                             platform::kProxyTypeAutoProxyUrl | platform::kProxyTypeAutoDetect,
                                         u"corp-proxy:8080", u"*.corp;<local>", u"http://wpad/proxy.pac"};
};

TEST_F(SystemProxyTest, SetTwiceThenRestoreBringsBackTheSettingsFromBeforeTheFirstSet) {
  SetLive(users_);
  ASSERT_TRUE(proxy_.Set("127.0.0.1:7890", ""));
  EXPECT_EQ(Live(), (PerConnectionProxyOptions{platform::kProxyTypeDirect | platform::kProxyTypeProxy,
                                               u"127.0.0.1:7890", u"<local>;192.168.*;10.*;172.16.*;127.*", u""}));
  EXPECT_TRUE(proxy_.BackupExists());
  // The live settings are now the program's own. Saving them again would overwrite the user's, and
  // Restore would bring back port 7890 instead of users_.
  ASSERT_TRUE(proxy_.Set("127.0.0.1:7891", "custom"));
  EXPECT_EQ(Live().proxy_server, u"127.0.0.1:7891");
  EXPECT_EQ(Live().proxy_bypass, u"custom");
  ASSERT_TRUE(proxy_.Restore());
  EXPECT_EQ(Live(), users_);
  EXPECT_FALSE(std::filesystem::exists(Backup()));
  // The backup is first written to this temporary name and then moved into place, so nothing may
  // remain under it.
  EXPECT_FALSE(std::filesystem::exists(Backup().string() + ".tmp"));
}

TEST_F(SystemProxyTest, BackupFileHasTheFixedSevenLineFormat) {
  // The proxy flag is missing here, so "enabled" is written as false even though a server text is
  // present and is kept.
  SetLive(PerConnectionProxyOptions{platform::kProxyTypeDirect | platform::kProxyTypeAutoDetect, u"a\"b\\c\td\u00e9",
                                    u"x\ny\r\x01", u""});
  ASSERT_TRUE(proxy_.Set("127.0.0.1:7890", ""));
  EXPECT_EQ(ReadFile(Backup()),
            "{\n"
            "  \"enabled\": false,\n"
            "  \"auto_detect\": true,\n"
            "  \"server\": \"a\\\"b\\\\c\\td\xC3\xA9\",\n"
            "  \"bypass_list\": \"x\\ny\\r\\u0001\",\n"
            "  \"auto_config_url\": \"\"\n"
            "}\n");
  // Quotes, backslashes and control characters come back unchanged.
  ProxySettings back;
  // Reads the file back through the parser, so writing and reading are shown to undo each other.
  ASSERT_TRUE(proxy_.ReadBackup(back));
  EXPECT_EQ(back.server, u"a\"b\\c\td\u00e9");
  EXPECT_EQ(back.bypass, u"x\ny\r\x01");
  ASSERT_TRUE(proxy_.Restore());
  EXPECT_EQ(Live().proxy_server, u"a\"b\\c\td\u00e9");
  EXPECT_EQ(Live().flags, platform::kProxyTypeDirect | platform::kProxyTypeAutoDetect);
}

TEST_F(SystemProxyTest, RestoreWithoutBackupChangesNothing) {
  SetLive(users_);
  // No backup means there is nothing to undo, which counts as success.
  EXPECT_TRUE(proxy_.Restore());
  EXPECT_EQ(Live(), users_);
}

TEST_F(SystemProxyTest, FailuresLeaveTheSystemUntouchedWithTheirTexts) {
  SetLive(users_);
  backend_.fail_query = true;
  // The query comes before the backup is written, so this failure leaves no file behind.
  EXPECT_FALSE(proxy_.Set("127.0.0.1:7890", ""));
  EXPECT_EQ(proxy_.LastError(), "InternetQueryOption failed: 12029");
  EXPECT_FALSE(proxy_.BackupExists());
  backend_.fail_query = false;
  backend_.fail_apply = true;
  // This time the query works and the backup is written before applying fails, so the file exists
  // although the system was not changed.
  EXPECT_FALSE(proxy_.Set("127.0.0.1:7890", ""));
  EXPECT_EQ(proxy_.LastError(), "InternetSetOption failed: 87");
  EXPECT_EQ(Live(), users_);
  EXPECT_FALSE(proxy_.Restore());  // the backup stays until it can be applied
  EXPECT_TRUE(proxy_.BackupExists());
  backend_.fail_apply = false;
  EXPECT_TRUE(proxy_.Restore());
  EXPECT_EQ(Live(), users_);

  // With no roaming folder Set must refuse, since it could not save the settings; Restore finds no
  // backup and succeeds.
  roaming_.clear();
  EXPECT_FALSE(proxy_.Set("127.0.0.1:7890", ""));
  EXPECT_EQ(proxy_.LastError(), "cannot resolve %APPDATA%\\Vosk\\VoskVPN");
  EXPECT_TRUE(proxy_.Restore());
}

TEST_F(SystemProxyTest, UnwritableBackupFolderFailsBeforeTouchingTheSystem) {
  SetLive(users_);
  // A folder where the temporary file would go makes opening it fail.
  std::filesystem::create_directories(Backup().string() + ".tmp");
  // Set writes the backup before it applies anything, so a failure here leaves the live settings
  // as they were.
  EXPECT_FALSE(proxy_.Set("127.0.0.1:7890", ""));
  EXPECT_EQ(proxy_.LastError(), "open backup tmp file failed");
  EXPECT_EQ(Live(), users_);
  std::filesystem::remove(Backup().string() + ".tmp");
  // A folder in place of the backup makes the final replace fail; the temporary file goes.
  std::filesystem::create_directories(Backup() / "sub");
  EXPECT_FALSE(proxy_.WriteBackup(ProxySettings{}));
  // Only the start is compared, because the remainder is the system's own wording.
  EXPECT_EQ(proxy_.LastError().rfind("rename backup file failed: ", 0), 0u) << proxy_.LastError();
  EXPECT_FALSE(std::filesystem::exists(Backup().string() + ".tmp"));
}

TEST_F(SystemProxyTest, CheckExplainsWhatChanged) {
  ASSERT_TRUE(proxy_.Set("127.0.0.1:7890", ""));
  // A marker text: a passing check must not write to the reason.
  std::string reason = "untouched";
  EXPECT_TRUE(proxy_.Check("127.0.0.1:7890", &reason));
  EXPECT_EQ(reason, "untouched");

  auto live = Live();
  live.proxy_server = u"127.0.0.1:8080";
  SetLive(live);
  EXPECT_FALSE(proxy_.Check("127.0.0.1:7890", &reason));
  EXPECT_EQ(reason, "system proxy was redirected to 127.0.0.1:8080");

  live.proxy_server = u"127.0.0.1:7890";
  // The server text matches again but the proxy flag is off, and that alone fails the check with a
  // reason of its own.
  live.flags = platform::kProxyTypeDirect;
  SetLive(live);
  EXPECT_FALSE(proxy_.Check("127.0.0.1:7890", &reason));
  EXPECT_EQ(reason, "system proxy was turned off externally");

  backend_.fail_query = true;
  EXPECT_FALSE(proxy_.Check("127.0.0.1:7890", &reason));
  EXPECT_EQ(reason, "cannot read system proxy: InternetQueryOption failed: 12029");
  backend_.fail_query = false;

  // Exact and case-sensitive; the bypass list does not matter.
  live.flags = platform::kProxyTypeDirect | platform::kProxyTypeProxy;
  live.proxy_server = u"LOCALHOST:7890";
  live.proxy_bypass = u"anything";
  SetLive(live);
  // The live server is in capitals, so the lower-case name is refused and the identical one on the
  // next line passes.
  EXPECT_FALSE(proxy_.Check("localhost:7890", &reason));
  EXPECT_TRUE(proxy_.Check("LOCALHOST:7890", &reason));
}

TEST_F(SystemProxyTest, HostKilledWhileSetIsRepairedAtTheNextStart) {
  SetLive(users_);
  {
    SystemProxy crashed_run(backend_, [this] { return roaming_; });
    ASSERT_TRUE(crashed_run.Set("127.0.0.1:7890", ""));
  }  // the process dies here: no restore
  // A new object knows nothing of the earlier Set, so the backup file is its only way back to
  // users_.
  SystemProxy next_run(backend_, [this] { return roaming_; });
  next_run.RecoverAtStartup();
  EXPECT_EQ(Live(), users_);
  EXPECT_FALSE(std::filesystem::exists(Backup()));
}

TEST_F(SystemProxyTest, LegacyBackupsAreAdoptedFirstOneFirst) {
  const std::string legacy_text =
      "{\n  \"enabled\": true,\n  \"auto_detect\": false,\n  \"server\": \"old:1\",\n  \"bypass_list\": \"\",\n"
      "  \"auto_config_url\": \"\"\n}\n";
  WriteFile(roaming_ / "VoskVPN" / "proxy_backup.json", legacy_text);
  // The old file is applied and then removed, and no copy is left at the current backup path
  // either.
  proxy_.RecoverAtStartup();
  EXPECT_EQ(Live().proxy_server, u"old:1");
  EXPECT_FALSE(std::filesystem::exists(roaming_ / "VoskVPN" / "proxy_backup.json"));
  EXPECT_FALSE(std::filesystem::exists(Backup()));

  // This text has no bypass_list or auto_config_url and is still accepted, so those two fields are
  // optional; a backup without auto_detect is rejected in the broken cases below.
  WriteFile(roaming_ / "com.voskvpn.voskvpn" / "proxy_backup.json",
            "{\"enabled\":true,\"auto_detect\":false,\"server\":\"first:1\"}");
  WriteFile(roaming_ / "VoskVPN" / "proxy_backup.json", legacy_text);
  proxy_.RecoverAtStartup();
  // The order is fixed by folder and not by age: VoskVPN was written last, yet com.voskvpn.voskvpn
  // wins.
  EXPECT_EQ(Live().proxy_server, u"first:1");
  EXPECT_TRUE(std::filesystem::exists(roaming_ / "VoskVPN" / "proxy_backup.json"));  // only the first is used
}

TEST_F(SystemProxyTest, BrokenBackupsNeverLeaveTheProxyOnADeadPort) {
  const std::string cases[] = {
      "",                                                    // empty
      "{\n  \"enabled\": true,\n  \"auto_detect\": fal",     // truncated in a value
      "{\"enabled\":true,\"auto_detect\":false,\"server\":\"corp:80",  // truncated in a string
      "<html>not json</html>",                              // foreign
      "{\"enabled\":true,\"server\":\"corp:80\"}",          // lacks auto_detect
      "[true, false]",                                      // not an object
      "{\"enabled\":\"yes\",\"auto_detect\":false}",        // wrong type
  };
  for (const auto& text : cases) {
    SetLive(users_);
    // Puts the program's own proxy in the live settings, because only then does a broken backup
    // lead to a direct connection.
    ASSERT_TRUE(proxy_.Set("127.0.0.1:7890", ""));
    WriteFile(Backup(), text);
    // The call reports failure because the user's settings are lost, but it still clears the
    // proxy. Since the file has been moved aside, the second Restore finds no backup and returns
    // true.
    EXPECT_FALSE(proxy_.Restore()) << text;
    EXPECT_EQ(proxy_.LastError(), SystemProxy::kUnparseableBackup) << text;
    EXPECT_EQ(Live(), PerConnectionProxyOptions{}) << text;  // direct connection
    EXPECT_FALSE(std::filesystem::exists(Backup())) << text;
    EXPECT_EQ(ReadFile(Backup().string() + ".broken"), text) << text;  // kept aside
    EXPECT_TRUE(proxy_.Restore()) << text;                              // nothing left to do
  }
}

TEST_F(SystemProxyTest, BrokenBackupLeavesSettingsThatAreNotOursAlone) {
  // No Set ran in this test, so the live proxy is the user's corp-proxy:8080. Restore still fails
  // on the unreadable file and takes it away, but must not switch that proxy off.
  WriteFile(Backup(), "garbage");
  SetLive(users_);  // the user set their own proxy since
  EXPECT_FALSE(proxy_.Restore());
  EXPECT_EQ(Live(), users_);
  EXPECT_FALSE(std::filesystem::exists(Backup()));
}

TEST_F(SystemProxyTest, AfterRestoreForExitNoSetTakesEffect) {
  SetLive(users_);
  ASSERT_TRUE(proxy_.Set("127.0.0.1:7890", ""));
  // Besides restoring, this closes the object to later Set calls; a late one would otherwise leave
  // the proxy on after the program has gone.
  EXPECT_TRUE(proxy_.RestoreForExit());
  EXPECT_EQ(Live(), users_);
  EXPECT_FALSE(proxy_.Set("127.0.0.1:7890", ""));  // a start still running during the quit
  EXPECT_EQ(Live(), users_);
  EXPECT_FALSE(proxy_.BackupExists());
}

TEST_F(SystemProxyTest, ConcurrentSetRestoreAndCheckKeepTheUsersSettings) {
  SetLive(users_);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 16; ++i) {
        // Workers 0 and 2 begin with Set and worker 1 with Restore, 8 of each per worker, on ports
        // 7890 to 7892. Any call that returns false is counted in torn.
        if ((i + t) % 2 == 0) {
          if (!proxy_.Set("127.0.0.1:" + std::to_string(7890 + t), "")) ++torn;
        } else if (!proxy_.Restore()) {
          ++torn;
        }
      }
    });
  }
  threads.emplace_back([&] {
    std::string reason;
    while (!stop) {
      proxy_.Check("127.0.0.1:7890", &reason);
      // A failing check on this thread never shows up as another thread's error text.
      if (!proxy_.LastError().empty()) ++torn;
    }
  });
  // The checking thread is stopped only after the three workers have ended, so it overlaps all of
  // their work.
  for (int t = 0; t < 3; ++t) threads[t].join();
  stop = true;
  threads[3].join();
  EXPECT_EQ(torn.load(), 0);
  // Worker 1 ends with a Set, as (15 + 1) % 2 is 0, so a proxy may still be in place. This Restore
  // must lead back to users_, which fails if any Set had saved another worker's proxy as the
  // user's.
  ASSERT_TRUE(proxy_.Restore());
  EXPECT_EQ(Live(), users_);
  EXPECT_FALSE(std::filesystem::exists(Backup()));
}

TEST_F(SystemProxyTest, LastErrorIsKeptPerThread) {
  backend_.fail_apply = true;
  EXPECT_FALSE(proxy_.Set("127.0.0.1:7890", ""));
  std::string other;
  // The new thread has had no failure of its own and reads an empty text; join makes it finish
  // before other is compared.
  std::thread([&] { other = proxy_.LastError(); }).join();
  EXPECT_EQ(other, "");
  EXPECT_EQ(proxy_.LastError(), "InternetSetOption failed: 87");
}

}  // namespace
}  // namespace vosk
