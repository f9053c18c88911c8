/*
 * Tests the wrapper around the core's shared library against fake libraries placed beside the test
 * executable. The tests script an export to return a code, a text, null or a wild pointer, or to
 * fault, then call it through CoreLibrary and check the answer. Loading comes first: a missing
 * file, missing exports, a slow load and threads waiting on it. The rest covers faults, where a
 * call returns its fallback answer and the crash text is kept until LastError collects it. String
 * ownership is checked throughout by comparing how many strings the fake allocated and freed.
 */
#include "runner/core/core_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "runner/platform/crash_handlers.h"
#include "runner/platform/paths.h"
#include "runner/platform/system_error.h"

namespace vosk {
namespace {

using platform::DynamicLibrary;
using platform::Paths;

// Full path of a library in the test executable's folder; `base` is the bare name, which FileName
// turns into the platform's file name.
std::filesystem::path Beside(const char* base) { return Paths::ExecutableFolder() / DynamicLibrary::FileName(base); }

// Reaches the scripted core's control exports directly.
class FakeCore {
 public:
  // Opens the same file as the CoreLibrary under test. The system loader hands out one module per
  // file within a process, so scripts set here take effect on the calls made there.
  explicit FakeCore(const char* base) {
    std::string error;
    lib_ = DynamicLibrary::Open(Beside(base), error);
    // Throws instead of going on, since the pointers below could not be looked up without a
    // library.
    if (!lib_) throw std::runtime_error(error);
    script_ = reinterpret_cast<void (*)(const char*, const char*, const char*, int)>(lib_->Symbol("fake_core_script", error));
    reset_ = reinterpret_cast<void (*)()>(lib_->Symbol("fake_core_reset", error));
    freed_ = reinterpret_cast<int (*)()>(lib_->Symbol("fake_core_freed", error));
    allocated_ = reinterpret_cast<int (*)()>(lib_->Symbol("fake_core_allocated", error));
    last_args_ = reinterpret_cast<char* (*)()>(lib_->Symbol("fake_core_last_args", error));
    free_ = reinterpret_cast<void (*)(char*)>(lib_->Symbol("vosk_free", error));
    // Scripts and counters live in the library and may survive from an earlier test in the same
    // process, so each FakeCore starts by clearing them.
    reset_();
  }
  // Sets how the export called `name` behaves from now on. `mode` picks the behaviour, `text` is
  // its string and `rc` its return code; a later call for the same name replaces the behaviour, as
  // the tests that recover from a fault rely on.
  void Script(const char* name, const char* mode, const char* text = "", int rc = 0) { script_(name, mode, text, rc); }
  int Freed() { return freed_(); }
  int Allocated() { return allocated_(); }
  std::string LastArgs() {
    char* p = last_args_();
    // The text is copied before the release, because the pointer is dead after free_.
    std::string s = p;
    free_(p);
    return s;
  }

 private:
  // The function pointers below point into this library and are valid just as long as it stays
  // loaded.
  std::unique_ptr<DynamicLibrary> lib_;
  void (*script_)(const char*, const char*, const char*, int) = nullptr;
  void (*reset_)() = nullptr;
  int (*freed_)() = nullptr;
  int (*allocated_)() = nullptr;
  char* (*last_args_)() = nullptr;
  void (*free_)(char*) = nullptr;
};

// Begins with the bracket that closes the one opened in CrashText, so the two pieces must be
// changed together.
const std::string kCrashSuffix = ") — Go runtime may be in an unknown state";
// The full text LastError must give after a fault: for "vosk_stop" it starts "libvosk vosk_stop
// crashed (Win32 exception 0xC0000005)". Tests compare it whole, so any change of wording in the
// library shows up here.
std::string CrashText(const char* name) { return std::string("libvosk ") + name + " crashed (Win32 exception 0xC0000005" + kCrashSuffix; }

TEST(CoreLibraryLoad, MissingFileGivesTheSystemsReasonAndNoWait) {
  // The limit of one hour makes an unwanted wait obvious. A load that has failed must answer at
  // once and not use up the limit.
  CoreLibrary core(Paths::ExecutableFolder() / "no-such-core-library.bin", std::chrono::hours(1));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(core.Setup("/base", "/tmp"), -1);  // would hang for an hour if it waited
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  const std::string prefix = "LoadLibrary(" + CoreLibrary::LibraryFileName() + "): ";
  // rfind with position 0 can match just at the start, so a result of 0 means "begins with the
  // prefix".
  EXPECT_EQ(core.NotLoadedMessage().rfind(prefix, 0), 0u) << core.NotLoadedMessage();
  // Something must follow the prefix, namely the system's own reason.
  EXPECT_GT(core.NotLoadedMessage().size(), prefix.size());
#ifdef _WIN32
  EXPECT_EQ(core.NotLoadedMessage(), prefix + platform::FormatSystemError(126));  // ERROR_MOD_NOT_FOUND
#endif
  // With no library to ask for an error, LastError falls back to the load failure.
  EXPECT_EQ(core.LastError(), core.NotLoadedMessage());
  EXPECT_FALSE(core.IsLoaded());
  EXPECT_FALSE(core.Load());  // one attempt per process: nothing retries
  // Every call gives its not-loaded answer.
  EXPECT_EQ(core.Start("{}"), -1);
  EXPECT_EQ(core.Stop(), -1);
  EXPECT_EQ(core.Status(), CoreLibrary::kStatusNotLoaded);
  EXPECT_EQ(core.Traffic(), CoreLibrary::kTrafficZero);
  EXPECT_EQ(core.GetSealKeyId(), "");
  EXPECT_EQ(core.PingOutbounds("[]", "{}", 1), CoreLibrary::kPingNotLoaded);
  EXPECT_EQ(core.SpeedTest("{}", "http://127.0.0.1/", 0), CoreLibrary::kSpeedTestMissing);
  EXPECT_EQ(core.RecentLogs(), "");
}

// An export the wrapper cannot do without is absent, so the whole load fails and the message names
// that export, letting a mismatched library be recognised.
TEST(CoreLibraryLoad, MissingRequiredExportNamesIt) {
  CoreLibrary core(Beside("vosk_fake_core_no_ping"));
  EXPECT_FALSE(core.Load());
  const std::string message = core.NotLoadedMessage();
  EXPECT_EQ(message.rfind("GetProcAddress(vosk_ping_outbounds): ", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("GetProcAddress(vosk_ping_outbounds): ").size());
  // System error texts on Windows usually end in a line break, which must be trimmed before the
  // text goes into a one-line message.
  EXPECT_EQ(message.find('\n'), std::string::npos);
#ifdef _WIN32
  EXPECT_EQ(message, "GetProcAddress(vosk_ping_outbounds): " + platform::FormatSystemError(127));  // ERROR_PROC_NOT_FOUND
#endif
  EXPECT_FALSE(core.IsLoaded());
  EXPECT_EQ(core.Status(), CoreLibrary::kStatusNotLoaded);
}

// The speed test and the recent logs are optional: without them the load succeeds, and those two
// calls alone give their fallback answers.
TEST(CoreLibraryLoad, WithoutOptionalExportsEverythingElseWorks) {
  FakeCore fake("vosk_fake_core_no_optional");
  CoreLibrary core(Beside("vosk_fake_core_no_optional"));
  ASSERT_TRUE(core.Load());
  EXPECT_FALSE(core.HasSpeedTest());
  EXPECT_EQ(core.SpeedTest("{}", "http://127.0.0.1/", 10), CoreLibrary::kSpeedTestMissing);
  EXPECT_EQ(core.RecentLogs(), "");
  EXPECT_EQ(core.GetSealKeyId(), "seal-key-1");
  EXPECT_EQ(core.Setup("/base", ""), 0);
  // The empty second argument reaches the core as an empty string, hence nothing after the last
  // bar.
  EXPECT_EQ(fake.LastArgs(), "setup|/base|");
}

TEST(CoreLibraryLoad, StillLoadingTextThenWaitersWakeWhenTheLoadEnds) {
  // Holds the load at a known point. The future is shared because the loader lambda keeps a copy,
  // and a plain future can't be copied.
  std::promise<void> release;
  auto released = release.get_future().share();
  // The wait limit is zero, so a call that waits for the library gives up at once while the loader
  // is blocked.
  CoreLibrary core(Beside("vosk_fake_core_full"), std::chrono::milliseconds(0),
                   [released](const std::filesystem::path& path, std::string& error) {
                     released.wait();  // a slow first load (an antivirus scan)
                     return DynamicLibrary::Open(path, error);
                   });
  EXPECT_EQ(core.NotLoadedMessage(), "");  // no load started yet
  core.StartPreloadThread();
  // The status call never waits for the load.
  EXPECT_EQ(core.Status(), CoreLibrary::kStatusNotLoaded);
  while (core.NotLoadedMessage().empty()) std::this_thread::yield();
  EXPECT_EQ(core.NotLoadedMessage(), CoreLibrary::LibraryFileName() +
                                         " is still loading (antivirus scan can delay first launch) — please retry in a moment");
  // A waiting call gives up at its limit (0 here) with the not-loaded answer.
  EXPECT_EQ(core.Setup("/b", "/t"), -1);

  std::vector<std::thread> waiters;
  std::atomic<int> woke{0};
  // Two waiters, so a wake-up that reached just one of them would leave the other join hanging.
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      // Load has to wait past the zero limit that made Setup give up; otherwise a waiter could
      // find the library still not loaded and the count would stay below two.
      core.Load();  // joins the running load and waits on it
      if (core.IsLoaded()) ++woke;
    });
  }
  // Must come before the joins: the waiters depend on the load, and the load depends on this.
  release.set_value();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woke.load(), 2);
  // Success clears the "still loading" text, so an empty message means either not started or
  // loaded.
  EXPECT_EQ(core.NotLoadedMessage(), "");
  EXPECT_EQ(core.Setup("/b", "/t"), 0);
}

// Neither Load nor the preload thread is used; the first call that needs the library must start
// the load itself.
TEST(CoreLibraryLoad, WaitingCallLoadsWhenNoPreloadRan) {
  FakeCore fake("vosk_fake_core_full");
  CoreLibrary core(Beside("vosk_fake_core_full"));
  EXPECT_EQ(core.GetSealKeyId(), "seal-key-1");
  EXPECT_TRUE(core.IsLoaded());
  EXPECT_TRUE(core.HasSpeedTest());
}

// Fixture with a loaded, fully equipped fake. fake_ is declared first, so the scripts are reset
// before core_ exists.
class CoreLibraryCalls : public ::testing::Test {
 protected:
  CoreLibraryCalls() : fake_("vosk_fake_core_full"), core_(Beside("vosk_fake_core_full")) {}
  // The load is asserted here and not in the constructor, because a fatal assertion returns from
  // its function, which a constructor does not allow; a failure in SetUp also skips the test body.
  void SetUp() override { ASSERT_TRUE(core_.Load()); }
  FakeCore fake_;
  CoreLibrary core_;
};

TEST_F(CoreLibraryCalls, ArgumentsPassUnchangedAndEveryStringIsReleased) {
  EXPECT_EQ(core_.Start("{\"inbounds\":[]}"), 0);
  EXPECT_EQ(fake_.LastArgs(), "start|{\"inbounds\":[]}");
  EXPECT_EQ(core_.PingOutbounds("[{\"tag\":\"a\"}]", "{}", 3), "[{\"delay_ms\":120,\"error\":\"\"}]");
  EXPECT_EQ(fake_.LastArgs(), "ping|[{\"tag\":\"a\"}]|{}|3");
  // 5000000000 is beyond the unsigned 32-bit maximum of 4294967295, so a narrowing anywhere on the
  // way would change the recorded number.
  core_.SpeedTest("{\"tag\":\"a\"}", "http://127.0.0.1:1/x", 5000000000LL);
  EXPECT_EQ(fake_.LastArgs(), "speed|{\"tag\":\"a\"}|http://127.0.0.1:1/x|5000000000");
  EXPECT_EQ(core_.Status(), "{\"state\":\"idle\",\"error\":\"\"}");
  EXPECT_EQ(core_.Traffic(), "{\"up\":1,\"down\":2,\"up_speed\":3,\"down_speed\":4}");
  EXPECT_EQ(core_.RecentLogs(), "log line 1\nlog line 2\n");
  EXPECT_EQ(core_.LastError(), "");  // the core has no error: null gives an empty text
  // fake_.LastArgs() allocates one string per call itself and frees it through vosk_free too.
  EXPECT_EQ(fake_.Freed(), fake_.Allocated());
}

TEST_F(CoreLibraryCalls, ReturnCodesAndTheCoresOwnErrorPassThrough) {
  fake_.Script("vosk_start", "rc", "", 7);
  fake_.Script("vosk_last_error", "text", "FwpmFilterAdd0 failed: already exists");
  EXPECT_EQ(core_.Start("{}"), 7);
  EXPECT_EQ(core_.LastError(), "FwpmFilterAdd0 failed: already exists");
  // Read twice on purpose: the core's own error is not used up by reading, unlike a crash text.
  EXPECT_EQ(core_.LastError(), "FwpmFilterAdd0 failed: already exists");
}

TEST_F(CoreLibraryCalls, NullNonJsonAndHugeStringsAreCopiedAsTheyAre) {
  fake_.Script("vosk_status", "null");
  EXPECT_EQ(core_.Status(), "");  // no crash pending: an empty text, not the crashed answer
  fake_.Script("vosk_status", "text", "not json at all {{{");
  EXPECT_EQ(core_.Status(), "not json at all {{{");
  // In this mode the text is the length to produce, and the result is filled with the letter x.
  fake_.Script("vosk_ping_outbounds", "huge", "8388608");  // 8 MiB
  const std::string huge = core_.PingOutbounds("[]", "{}", 1);
  EXPECT_EQ(huge.size(), 8388608u);
  EXPECT_EQ(huge.find_first_not_of('x'), std::string::npos);
  fake_.Script("vosk_get_seal_key_id", "null");
  EXPECT_EQ(core_.GetSealKeyId(), "");
  EXPECT_EQ(fake_.Freed(), fake_.Allocated());
}

TEST_F(CoreLibraryCalls, FaultInStartGivesMinusTwoAndTheCrashTextOnce) {
  fake_.Script("vosk_start", "fault");
  fake_.Script("vosk_last_error", "text", "core says no");
  EXPECT_EQ(core_.Start("{}"), -2);
  EXPECT_TRUE(core_.CrashPending());
  // The crash text takes precedence over the core's own error and is cleared by this read, so the
  // next call reaches the core again.
  EXPECT_EQ(core_.LastError(), CrashText("vosk_start"));
  EXPECT_EQ(core_.LastError(), "core says no");
  // The library stays in use.
  fake_.Script("vosk_start", "rc", "", 0);
  EXPECT_EQ(core_.Start("{}"), 0);
}

TEST_F(CoreLibraryCalls, FaultInStatusThenAGoodStatusGivesTheLibrarysText) {
  fake_.Script("vosk_status", "fault");
  EXPECT_EQ(core_.Status(), CoreLibrary::kStatusCrashed);
  fake_.Script("vosk_status", "text", "{\"state\":\"started\"}");
  // A good answer is passed on although the crash is still pending; it does not clear the crash,
  // which the null case below depends on.
  EXPECT_EQ(core_.Status(), "{\"state\":\"started\"}");
  // A null string while that crash is still uncollected counts as crashed.
  fake_.Script("vosk_status", "null");
  EXPECT_EQ(core_.Status(), CoreLibrary::kStatusCrashed);
  EXPECT_EQ(core_.LastError(), CrashText("vosk_status"));
  // The same null as before now gives an empty text, since LastError has collected the crash in
  // between.
  EXPECT_EQ(core_.Status(), "");
}

TEST_F(CoreLibraryCalls, EveryExportsFaultGivesItsCrashedAnswer) {
  for (const char* name : {"vosk_setup", "vosk_stop", "vosk_traffic", "vosk_get_seal_key_id", "vosk_ping_outbounds",
                           "vosk_speed_test", "vosk_recent_logs"}) {
    fake_.Script(name, "fault");
  }
  EXPECT_EQ(core_.Setup("/b", "/t"), -2);
  EXPECT_EQ(core_.Stop(), -2);
  // Traffic, the key id and the logs give the same answer here as when not loaded, so for these
  // calls a crash shows through LastError alone.
  EXPECT_EQ(core_.Traffic(), CoreLibrary::kTrafficZero);
  EXPECT_EQ(core_.GetSealKeyId(), "");
  EXPECT_EQ(core_.PingOutbounds("[]", "{}", 1), CoreLibrary::kPingCrashed);
  EXPECT_EQ(core_.SpeedTest("{}", "http://127.0.0.1/", 1), CoreLibrary::kSpeedTestCrashed);
  EXPECT_EQ(core_.RecentLogs(), "");
  // There is one record and no queue: the faults before this one were overwritten unread.
  EXPECT_EQ(core_.LastError(), CrashText("vosk_recent_logs"));  // the record keeps the latest
}

// The export itself returns normally and the fault comes when its text is read. The copy must be
// guarded like the call, be charged to the same export, and leave the bad pointer away from
// vosk_free.
TEST_F(CoreLibraryCalls, WildStringPointerIsAFaultOfItsExportAndIsNotReleased) {
  fake_.Script("vosk_ping_outbounds", "wild");
  EXPECT_EQ(core_.PingOutbounds("[]", "{}", 1), CoreLibrary::kPingCrashed);
  EXPECT_EQ(core_.LastError(), CrashText("vosk_ping_outbounds"));
  EXPECT_EQ(fake_.Freed(), 0);
}

// The text is copied before it is released, so a fault in the release costs nothing but is still
// recorded, under vosk_free.
TEST_F(CoreLibraryCalls, FaultInReleaseKeepsTheCopy) {
  fake_.Script("vosk_free", "fault");
  EXPECT_EQ(core_.GetSealKeyId(), "seal-key-1");
  EXPECT_EQ(core_.LastError(), CrashText("vosk_free"));
}

// Two pollers run until told to stop, while one thread keeps causing crashes and another collects
// them. Wrong answers are counted in an atomic and checked once all threads are joined.
TEST_F(CoreLibraryCalls, ConcurrentCallsWhileExportsFault) {
  fake_.Script("vosk_stop", "fault");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    while (!stop) {
      auto s = core_.Status();
      // The crashed answer is accepted too, because a crash from the stopping thread may be
      // pending at any moment.
      if (s != "{\"state\":\"idle\",\"error\":\"\"}" && s != CoreLibrary::kStatusCrashed) ++bad;
    }
  });
  threads.emplace_back([&] {
    while (!stop) {
      if (core_.Traffic().empty()) ++bad;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      if (core_.Stop() != -2) ++bad;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      auto e = core_.LastError();
      // Either no crash was pending or the whole text is there; a half-written or mixed text would
      // count as bad.
      if (!e.empty() && e != CrashText("vosk_stop")) ++bad;
    }
  });
  // The two bounded threads are joined first. The pollers end just after `stop` is set, so joining
  // them earlier would never return.
  threads[2].join();
  threads[3].join();
  stop = true;
  threads[0].join();
  threads[1].join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(CoreLibraryCrashing, ACoreThatFaultsInEveryExportLeavesTheHostAnswering) {
  CoreLibrary core(Beside("vosk_fake_core_crashing"));
  ASSERT_TRUE(core.Load());
  // Repeated because a fault must leave nothing behind that changes the next round: the last read
  // collects the pending crash, so each round starts with none.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(core.Setup("/b", "/t"), -2);
    EXPECT_EQ(core.Start("{}"), -2);
    EXPECT_EQ(core.LastError(), CrashText("vosk_start"));
    EXPECT_EQ(core.Stop(), -2);
    EXPECT_EQ(core.Status(), CoreLibrary::kStatusCrashed);
    EXPECT_EQ(core.Traffic(), CoreLibrary::kTrafficZero);
    EXPECT_EQ(core.GetSealKeyId(), "");
    EXPECT_EQ(core.PingOutbounds("[]", "{}", 1), CoreLibrary::kPingCrashed);
    EXPECT_EQ(core.SpeedTest("{}", "http://127.0.0.1/", 1), CoreLibrary::kSpeedTestCrashed);
    EXPECT_EQ(core.RecentLogs(), "");
    // The crash text first, then the last-error export's own fault.
    EXPECT_EQ(core.LastError(), CrashText("vosk_recent_logs"));
    // With no crash pending, this call goes to the core and faults there. It returns an empty text
    // and records its own crash, which the next call delivers.
    EXPECT_EQ(core.LastError(), "");
    EXPECT_EQ(core.LastError(), CrashText("vosk_last_error"));
  }
}

TEST(CoreLibraryInstance, LoadsTheLibraryFromTheProgramsFolderByFullPath) {
  // Whatever the current directory holds, the instance only looks beside the executable.
  EXPECT_EQ(CoreLibrary::LibraryFileName(), DynamicLibrary::FileName("libvosk"));
}

}  // namespace
}  // namespace vosk
