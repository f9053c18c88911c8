/*
 * Tests SealedStore on real files in temporary folders: a key file, and a JSON preferences file
 * whose entries are encrypted and stored under hashed names. Each makeStore() acts as a new start
 * of the program on the same files, so a test can change them between two stores. Timeouts follow
 * a FakeClock and fire only when a test advances it, while file work runs on its own and is
 * awaited with waitUntil. An in-memory legacy store supplies the values to import, and write hooks
 * fail or hold writes of the preferences file to drive the queue, timeout and wipe cases.
 */
#include "app/foundation/crypto.h"
#include "app/foundation/memory_legacy_secure_store.h"
#include "app/foundation/preferences_store.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/storage_unavailable_exception.h"
#include "app/foundation/timeout_exception.h"

#include "store_test_helpers.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QFileInfo>
#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>

namespace vosk {
namespace {

using test::readBytes;
using test::readJson;
using test::runTask;
using test::TaskProbe;
using test::waitUntil;
using test::writeBytes;
using Behaviour = MemoryLegacySecureStore::Behaviour;

// Stores are locals of the test bodies, so they are destroyed before the folders, clock and log
// held here.
class SealedStoreTest : public ::testing::Test {
 protected:
  // Without a legacy argument the store gets the fixture's own, whose recorded calls the test can
  // then inspect. With freshInstall set, the import is skipped.
  std::shared_ptr<SealedStore> makeStore(bool freshInstall = true, std::shared_ptr<LegacySecureStore> legacy = nullptr) {
    SealedStoreOptions options;
    options.freshInstall = freshInstall;
    options.legacy = legacy ? legacy : this->legacy;
    return std::make_shared<SealedStore>(options);
  }
  QString keyPath() const { return dirs.file("vsec.key"); }
  QString prefsPath() const { return dirs.file("secure_prefs.json"); }
  nlohmann::json prefs() const { return readJson(prefsPath()); }
  // Writes the file behind the store's back. The tests do this before making the store that is to
  // see the change, so nothing depends on a store noticing it later.
  void writePrefs(const nlohmann::json& value) { writeBytes(prefsPath(), QByteArray::fromStdString(value.dump())); }

  // The entry key computed independently from the key file.
  std::string entryKey(const QString& name) const {
    // The key file holds two keys: bytes 0 to 31 encrypt the values and bytes 32 to 63 key the
    // HMAC that hides the entry names.
    const QByteArray key = readBytes(keyPath());
    return "vs1." + crypto::base64UrlEncode(crypto::hmacSha256(key.mid(32), name.toUtf8())).toStdString();
  }
  std::vector<std::string> sealedKeys() const { return test::sealedEntryKeys(prefsPath()); }

  test::TempAppDirs dirs;
  test::FakeClock clock;
  // Must be declared after clock, which it refers to, so that it is also destroyed first.
  test::FakeClock::Scope scope{clock};
  test::LogCapture log;
  std::shared_ptr<MemoryLegacySecureStore> legacy = std::make_shared<MemoryLegacySecureStore>();
};

// Files are first touched by the first operation, which initialises the store; the constructor
// alone must leave the folder as it was.
TEST_F(SealedStoreTest, ConstructionTouchesNoFile) {
  auto store = makeStore();
  EXPECT_FALSE(QFile::exists(keyPath()));
  EXPECT_FALSE(QFile::exists(prefsPath()));
}

TEST_F(SealedStoreTest, SealsUnderHashedKeysWithTheDocumentedFormat) {
  SecureStorage storage(makeStore());
  runTask(storage.saveToken("token-123"));
  EXPECT_EQ(runTask(storage.readToken()).value_or("<none>"), "token-123");

  // 32 bytes for AES-256 plus 32 for the name HMAC.
  ASSERT_EQ(QFileInfo(keyPath()).size(), 64);
  // Qt reports the owner's rights both as Owner and as User bits, so both pairs are masked out.
  // Whatever remains would be access for the group or others, or an execute bit.
  EXPECT_EQ(QFileInfo(keyPath()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFileDevice::Permissions())
      << "the key file is readable by its owner only";

  const std::string key = entryKey("auth_token");
  // The prefix "vs1." has 4 characters, and the 32 bytes of an HMAC-SHA-256 take 43 characters in
  // base64url without padding.
  EXPECT_EQ(key.size(), 4u + 43u);
  const nlohmann::json onDisk = prefs();
  ASSERT_TRUE(onDisk.contains(key)) << onDisk.dump();
  const QString stored = QString::fromStdString(onDisk[key].get<std::string>());
  ASSERT_TRUE(stored.startsWith("vs1:"));
  const auto raw = crypto::base64Decode(stored.mid(4).toLatin1());
  ASSERT_TRUE(raw.has_value());
  // A 12-byte nonce, the 9 bytes of "token-123" and a 16-byte tag: 37 bytes in all.
  EXPECT_EQ(raw->size(), 12 + 9 + 16);
  const QByteArray aes = readBytes(keyPath()).left(32);
  // Opens the value without the store's help, which pins the layout on disk. The plain entry name
  // is the associated data, so a sealed value opens only under the name it was written for.
  EXPECT_EQ(crypto::aes256GcmOpen(aes, raw->left(12), raw->mid(12), "auth_token").value_or("x"), "token-123");
  EXPECT_FALSE(readBytes(prefsPath()).contains("auth_token")) << "the name never reaches the file";
  EXPECT_FALSE(readBytes(prefsPath()).contains("token-123"));

  runTask(storage.deleteToken());
  EXPECT_FALSE(runTask(storage.readToken()).has_value());
  EXPECT_FALSE(prefs().contains(key));
}

// Every line uses a new store, so the values can only come from the files. A name that was never
// written reads as nullopt and is not an error.
TEST_F(SealedStoreTest, ValuesSurviveANewStartAndUnicodeRoundTrips) {
  runTask(makeStore()->write("saved_credentials", QString::fromUtf8("[{\"u\":\"ü😀\"}]")));
  EXPECT_EQ(runTask(makeStore()->read("saved_credentials")).value_or(""), QString::fromUtf8("[{\"u\":\"ü😀\"}]"));
  EXPECT_EQ(runTask(makeStore()->read("app_device_id")), std::nullopt);
}

TEST_F(SealedStoreTest, KeyFileOfTheWrongLengthIsReplacedAndEntriesDropped) {
  {
    auto store = makeStore();
    runTask(store->write("auth_token", "t"));
    runTask(store->write("app_device_id", "d"));
  }
  nlohmann::json p = prefs();
  // A key without the vs1. prefix belongs to someone else and must outlive the cleanup.
  p["other.owner"] = "kept";
  writePrefs(p);
  const QByteArray oldKey = readBytes(keyPath());
  // One byte short of 64: the length alone makes the file invalid, even though the bytes left are
  // genuine.
  writeBytes(keyPath(), oldKey.left(63));

  auto store = makeStore();
  EXPECT_FALSE(runTask(store->read("auth_token")).has_value());
  EXPECT_TRUE(log.has("[E] vsec: key file invalid, regenerating (entries dropped)")) << log.dump();
  EXPECT_EQ(QFileInfo(keyPath()).size(), 64);
  EXPECT_NE(readBytes(keyPath()), oldKey);
  EXPECT_TRUE(sealedKeys().empty()) << prefs().dump();
  EXPECT_EQ(prefs().value("vs1.migrated", false), true) << "the import flags stay";
  EXPECT_EQ(prefs().value("other.owner", ""), "kept") << "keys of other owners stay";
  // This entry was never damaged, but it was sealed with the lost key, so it goes as well.
  EXPECT_FALSE(runTask(store->read("app_device_id")).has_value());
  runTask(store->write("auth_token", "new"));
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "new");
}

TEST_F(SealedStoreTest, MissingKeyFileDropsTheEntriesItCanNeverFindAgain) {
  {
    auto store = makeStore();
    runTask(store->write("auth_token", "t"));
    runTask(store->write("app_device_id", "d"));
  }
  // With the key file gone the HMAC key is gone too. A new key hashes "auth_token" to a different
  // entry name, so the old entries could never be looked up again and would stay in the file for
  // good.
  QFile::remove(keyPath());
  auto store = makeStore();
  EXPECT_FALSE(runTask(store->read("auth_token")).has_value());
  // The count covers the two sealed entries only; the vs1.migrated flag is in the file too but is
  // not one of them.
  EXPECT_TRUE(log.has("[W] vsec: key file missing, dropping 2 orphaned entries")) << log.dump();
  EXPECT_FALSE(log.hasPrefix("[E] vsec: key file invalid")) << "a missing file is not an invalid one";
  EXPECT_TRUE(sealedKeys().empty()) << prefs().dump();
  EXPECT_EQ(QFileInfo(keyPath()).size(), 64);
}

// A first start has no key file either. The warning depends on entries being left behind, not on
// the missing file alone.
TEST_F(SealedStoreTest, FirstKeyFileOnAnEmptyStoreDropsNothing) {
  runTask(makeStore()->read("auth_token"));
  EXPECT_FALSE(log.hasPrefix("[W] vsec: key file missing")) << log.dump();
}

TEST_F(SealedStoreTest, UnopenableValuesReadAsNoneAndAreRemoved) {
  runTask(makeStore()->write("app_device_id", "device-1"));
  runTask(makeStore()->write("auth_token", "token"));
  const nlohmann::json good = prefs();
  const std::string token = entryKey("auth_token");
  const std::string goodToken = good[token];
  QByteArray flipped = *crypto::base64Decode(QByteArray::fromStdString(goodToken.substr(4)));
  // "token" seals to 12 + 5 + 16 = 33 bytes, so byte 20 lies in the tag, which starts at byte 17.
  // One changed bit there is enough for GCM to refuse the value.
  flipped[20] = char(flipped[20] ^ 1);

  const struct {
    const char* why;
    nlohmann::json stored;
    // Tells the two ways of failing apart. Values that start with "vs1:" get as far as decoding
    // and log a decrypt warning. Another prefix or a JSON value that is no string is dropped
    // without one. The 28-byte case is the shortest that has room for nonce and tag, so it is the
    // tag check that fails.
    bool decryptWarning;
  } cases[] = {
      {"copied from another name (associated data differs)", good[entryKey("app_device_id")], true},
      {"27 bytes: shorter than nonce and tag",
       "vs1:" + crypto::base64Encode(crypto::randomBytes(27)).toStdString(), true},
      {"28 bytes of noise", "vs1:" + crypto::base64Encode(crypto::randomBytes(28)).toStdString(), true},
      {"a bit flipped", "vs1:" + crypto::base64Encode(flipped).toStdString(), true},
      {"not base64", "vs1:@@@@", true},
      {"another format", "v0:abcd", false},
      {"not a string", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Starts again from the intact file, because the store removed the bad entry in the round
    // before.
    nlohmann::json p = good;
    p[token] = c.stored;
    writePrefs(p);
    // All rounds write to the same log, so each one compares the counts before and after its own
    // read.
    const int decryptBefore = log.count("[W] vsec: decrypt failed for auth_token: ");
    const int dropBefore = log.count("[W] vsec: dropping undecryptable entry for auth_token");
    auto store = makeStore();
    EXPECT_FALSE(runTask(store->read("auth_token")).has_value());
    EXPECT_EQ(log.count("[W] vsec: decrypt failed for auth_token: ") - decryptBefore, c.decryptWarning ? 1 : 0);
    EXPECT_EQ(log.count("[W] vsec: dropping undecryptable entry for auth_token") - dropBefore, 1);
    EXPECT_FALSE(prefs().contains(token));
    EXPECT_EQ(runTask(store->read("app_device_id")).value_or(""), "device-1") << "other entries are untouched";
  }
}

TEST_F(SealedStoreTest, DamagedPreferencesFileIsKeptAsideAndTheStoreStillWorks) {
  // The JSON ends inside a string, as after a write that was cut off. Such a file can be read but
  // not parsed, so it is copied aside byte for byte and the store goes on empty.
  writeBytes(prefsPath(), "{\"vs1.abc\": \"vs1:");
  auto store = makeStore();
  EXPECT_FALSE(runTask(store->read("auth_token")).has_value());
  EXPECT_EQ(readBytes(prefsPath() + ".corrupt"), "{\"vs1.abc\": \"vs1:");
  EXPECT_TRUE(log.has("[E] prefs: secure_prefs.json unreadable (truncated JSON), kept as secure_prefs.json.corrupt; "
                      "starting empty"))
      << log.dump();
  runTask(store->write("auth_token", "x"));
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "x");
}

TEST_F(SealedStoreTest, UnreadablePreferencesFileFailsWithStorageUnavailable) {
  QDir().mkpath(prefsPath());  // a folder where the file should be: it cannot be read at all
  auto store = makeStore();
  try {
    runTask(store->read("auth_token"));
    FAIL() << "expected StorageUnavailableException";
  } catch (const StorageUnavailableException& e) {
    EXPECT_EQ(e.op(), "read");
    EXPECT_TRUE(QString(e.what()).startsWith("StorageUnavailableException(read): ")) << e.what();
  }
  // With the cause removed, the same store object must succeed: it keeps no memory of the failed
  // initialisation. Unlike a damaged file, an unreadable one fails the operation instead of
  // counting as empty.
  QDir().rmdir(prefsPath());
  EXPECT_FALSE(runTask(store->read("auth_token")).has_value()) << "a failed initialisation is retried";
}

// ---- legacy import ----

TEST_F(SealedStoreTest, FreshInstallNeverReadsTheLegacyStore) {
  legacy->setValue("auth_token", "legacy-token");
  auto store = makeStore(/*freshInstall=*/true);
  EXPECT_FALSE(runTask(store->read("auth_token")).has_value());
  EXPECT_TRUE(legacy->calls().isEmpty()) << legacy->calls().join(",").toStdString();
  // The flag is set even though nothing was imported, so a later start that is no longer a fresh
  // install does not import either.
  EXPECT_EQ(prefs().value("vs1.migrated", false), true);
  EXPECT_TRUE(log.has("[I] vsec: fresh install, legacy migration skipped")) << log.dump();
}

TEST_F(SealedStoreTest, CleanImportTakesLegacyValuesOnceAndEmptiesTheLegacyStore) {
  legacy->setValue("auth_token", "legacy-token");
  legacy->setValue("app_device_id", "legacy-device");
  legacy->setValue("app_device_secret", "");  // empty values are skipped
  auto store = makeStore(/*freshInstall=*/false);
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "legacy-token");
  EXPECT_EQ(runTask(store->read("app_device_id")).value_or(""), "legacy-device");
  EXPECT_TRUE(log.has("[I] vsec: migration done (imported=auth_token,app_device_id ok=true attempts=1)")) << log.dump();
  EXPECT_EQ(legacy->valueCount(), 0) << "all five names are deleted from the legacy store";
  // Removal is asked for all five names, including those that held nothing or an empty value, so
  // no leftover stays in the legacy store.
  EXPECT_EQ(legacy->calls().filter("remove:").size(), 5);
  EXPECT_EQ(prefs().value("vs1.migrated", false), true);
  // The attempt counter exists only while an import is open; closing the import removes it.
  EXPECT_FALSE(prefs().contains("vs1.migr_attempts"));

  const int callsBefore = static_cast<int>(legacy->calls().size());
  runTask(makeStore(false)->read("auth_token"));
  EXPECT_EQ(legacy->calls().size(), callsBefore) << "the import runs once per installation";
}

TEST_F(SealedStoreTest, ImportNeverOverwritesANewerValue) {
  runTask(makeStore(true)->write("auth_token", "newer"));
  nlohmann::json p = prefs();
  p.erase("vs1.migrated");  // an installation whose import has not run yet
  writePrefs(p);
  legacy->setValue("auth_token", "older");
  legacy->setValue("saved_credentials", "creds");
  auto store = makeStore(false);
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "newer");
  // The sealed entry is noticed before the legacy store is asked, so the older value is not even
  // fetched.
  EXPECT_FALSE(legacy->calls().contains("read:auth_token"));
  EXPECT_TRUE(log.has("[I] vsec: migration done (imported=saved_credentials ok=true attempts=1)")) << log.dump();
}

// Start 1 imports two values, times out on the third and leaves the import open with one attempt
// counted. Start 2 asks only for what is still missing, times out again and closes the import for
// good. Start 3 finds the flag and leaves the legacy store alone.
TEST_F(SealedStoreTest, ImportWithATimedOutReadIsRetriedOnceThenClosedWithoutDeleting) {
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    // Each start gets its own clock and its own full legacy store, so only the files carry
    // anything from one start to the next.
    test::FakeClock startClock;
    test::FakeClock::Scope startScope(startClock);
    auto backend = std::make_shared<MemoryLegacySecureStore>();
    backend->setValue("auth_token", "legacy-token");
    backend->setValue("saved_credentials", "creds");
    backend->setValue("app_device_id", "device");
    backend->setReadFault("app_device_id", {Behaviour::Hang});
    auto store = makeStore(false, backend);
    TaskProbe<std::optional<QString>> probe(store->read("auth_token"));
    // The first two starts hang on app_device_id until the clock passes the legacy limit. The
    // third makes no legacy call, so waiting for one would fail.
    if (start < 3) {
      ASSERT_TRUE(waitUntil([&] { return backend->calls().contains("read:app_device_id"); }));
      EXPECT_FALSE(probe.done());
      startClock.advance(SealedStore::kLegacyTimeoutMs);
    }
    ASSERT_TRUE(waitUntil([&] { return probe.done(); }));
    EXPECT_EQ(probe.get().value_or(""), "legacy-token");
    // The value that could not be read may still be there, and deleting the names now would lose
    // it.
    EXPECT_EQ(backend->calls().filter("remove:").size(), 0) << "an unclean import deletes nothing";
    if (start == 1) {
      EXPECT_TRUE(log.has("[W] vsec: migrate read failed for app_device_id: legacy read timed out after 3000 ms"))
          << log.dump();
      EXPECT_EQ(prefs().value("vs1.migr_attempts", 0), 1);
      EXPECT_FALSE(prefs().contains("vs1.migrated"));
    } else if (start == 2) {
      EXPECT_TRUE(backend->calls().contains("read:app_device_id"));
      EXPECT_FALSE(backend->calls().contains("read:auth_token")) << "imported by the first start";
      EXPECT_TRUE(log.has("[I] vsec: migration done (imported= ok=false attempts=2)")) << log.dump();
      EXPECT_EQ(prefs().value("vs1.migrated", false), true);
      EXPECT_FALSE(prefs().contains("vs1.migr_attempts"));
    } else {
      EXPECT_TRUE(backend->calls().isEmpty());
    }
  }
  // Makes the fixture's clock the current one again after the scopes of the single starts have
  // ended.
  Clock::setInstance(&clock);
}

TEST_F(SealedStoreTest, StartsThatDieInsideTheLegacyStoreAreCountedAndTheThirdGivesUp) {
  // The first two starts hang inside the legacy read and are never resumed: the process died.
  std::vector<std::shared_ptr<void>> deadProcesses;
  // Unlike a timeout, the clock of these starts is never advanced, so the import does not get to
  // record how it ended. All that remains is the attempt counter on disk.
  for (int start = 1; start <= 2; ++start) {
    auto deadClock = std::make_shared<test::FakeClock>();
    test::FakeClock::Scope startScope(*deadClock);
    auto backend = std::make_shared<MemoryLegacySecureStore>();
    backend->setValue("auth_token", "legacy-token");
    backend->setReadFault("auth_token", {Behaviour::Hang});
    auto store = makeStore(false, backend);
    auto probe = std::make_shared<TaskProbe<std::optional<QString>>>(store->read("auth_token"));
    ASSERT_TRUE(waitUntil([&] { return backend->calls().contains("read:auth_token"); }));
    EXPECT_EQ(prefs().value("vs1.migr_attempts", 0), start) << "counted on disk before the legacy call";
    // Keeps the clock, legacy store, sealed store and pending read alive until the test ends, so
    // the hung coroutines are neither resumed nor torn down while the third start runs.
    deadProcesses.insert(deadProcesses.end(), {deadClock, backend, store, probe});
  }
  Clock::setInstance(&clock);
  auto backend = std::make_shared<MemoryLegacySecureStore>();
  backend->setValue("auth_token", "legacy-token");
  auto store = makeStore(false, backend);
  // Two unfinished attempts on disk close the import before any legacy call. The old token is
  // given up so that the program can start at all.
  EXPECT_FALSE(runTask(store->read("auth_token")).has_value());
  EXPECT_TRUE(log.has("[E] vsec: migration abandoned, legacy backend killed 2 boots")) << log.dump();
  EXPECT_TRUE(backend->calls().isEmpty());
  EXPECT_EQ(prefs().value("vs1.migrated", false), true);
  EXPECT_FALSE(prefs().contains("vs1.migr_attempts"));
}

TEST_F(SealedStoreTest, FailingLegacyStoreNeverFailsTheInitialisation) {
  legacy->setValue("auth_token", "legacy-token");
  // A read that throws is logged for that one name; the other names are still imported and the
  // caller gets its value.
  legacy->setReadFault("saved_credentials", {Behaviour::Throw});
  legacy->setRemoveFault({Behaviour::Throw});
  auto store = makeStore(false);
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "legacy-token");
  EXPECT_TRUE(log.has("[W] vsec: migrate read failed for saved_credentials: legacy store read failed")) << log.dump();
}

// ---- the queue ----

TEST_F(SealedStoreTest, OperationsRunInCallOrderAndAFailureDoesNotBlockTheNext) {
  auto store = makeStore();
  // The first operation also initialises the store, which writes the preferences file. Doing that
  // now keeps the write away from the hook below, which would otherwise fail the initialisation
  // instead of write-a.
  runTask(store->read("warm-up"));
  std::vector<std::string> finished;
  // Notes the tag when an operation ends, with "!" and the operation's name added if it failed, so
  // one list shows both order and outcome.
  auto track = [&](const char* tag, auto task) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
      finished.push_back(tag);
    } catch (const StorageUnavailableException& e) {
      finished.push_back(std::string(tag) + "!" + e.op().toStdString());
    }
  };
  std::atomic<int> failures{1};  // only the first write fails
  // fetch_sub returns the old value: 1 for the first write, which fails, then 0 and below, which
  // pass. The path is compared first so that writes of other files do not use up the count. It is
  // atomic because the file is written on another thread.
  test::WriteFaultScope fault([&](const QString& path) { return path == prefsPath() && failures.fetch_sub(1) > 0; });
  // All five are started without waiting in between, so they queue up behind each other. The last
  // one being done means that the others are too.
  TaskProbe<void> a(track("write-a", store->write("a", "1")));
  TaskProbe<void> b(track("write-b", store->write("b", "2")));
  TaskProbe<void> c(track("read-a", store->read("a")));
  TaskProbe<void> d(track("delete-b", store->remove("b")));
  TaskProbe<void> e(track("read-b", store->read("b")));
  ASSERT_TRUE(waitUntil([&] { return e.done(); }));
  EXPECT_EQ(finished, (std::vector<std::string>{"write-a!write", "write-b", "read-a", "delete-b", "read-b"}));
}

// A set of entries that belong together (the device identity) goes to the file in one write:
// a crash or a failed write leaves the previous set whole, never a mix of two.
TEST_F(SealedStoreTest, WriteAllStoresEveryPairInOneWriteOrLeavesTheOldSetWhole) {
  using Pairs = QList<std::pair<QString, QString>>;
  const auto stored = [this] {
    auto fresh = makeStore();  // what a new start after a crash reads from the files
    return Pairs{{"app_device_id", runTask(fresh->read("app_device_id")).value_or("-")},
                 {"app_device_secret", runTask(fresh->read("app_device_secret")).value_or("-")},
                 {"app_device_secret_ver", runTask(fresh->read("app_device_secret_ver")).value_or("-")}};
  };
  const Pairs first{{"app_device_id", "dev-1"}, {"app_device_secret", "secret-1"}, {"app_device_secret_ver", "1"}};
  const Pairs second{{"app_device_id", "dev-2"}, {"app_device_secret", "secret-2"}, {"app_device_secret_ver", "2"}};
  auto store = makeStore();
  runTask(store->read("warm-up"));

  std::atomic<int> writes{0};
  std::atomic<bool> failing{false};
  test::WriteFaultScope fault([&](const QString& path) {
    // Only the preferences file counts; a write of the key file must not disturb the total.
    if (path != prefsPath()) return false;
    ++writes;
    return failing.load();
  });
  runTask(store->writeAll(first));
  EXPECT_EQ(writes.load(), 1) << "the three entries take one write of the file";
  EXPECT_EQ(stored(), first);

  // The hook now refuses the single write that would carry all three new entries, so none of them
  // may show up in the file.
  failing = true;
  try {
    runTask(store->writeAll(second));
    ADD_FAILURE() << "expected StorageUnavailableException";
  } catch (const StorageUnavailableException& e) {
    EXPECT_EQ(e.op(), "write");
  }
  failing = false;
  // Read through a new store, so the check covers the file and not what the first store may hold
  // in memory.
  EXPECT_EQ(stored(), first) << "the failed write left the previous identity whole";
  runTask(store->writeAll(second));
  EXPECT_EQ(stored(), second);
}

TEST_F(SealedStoreTest, WriteThatTimedOutNeverLandsAfterALaterDelete) {
  auto store = makeStore();
  runTask(store->read("warm-up"));

  // Holds the next write of the preferences file until release(), like a disk that does not
  // answer. The warm-up read above made sure this is the token's write and not the
  // initialisation's.
  test::StuckFirstWrite stuckDisk(prefsPath());
  TaskProbe<void> write(store->write("auth_token", "late"));
  ASSERT_TRUE(stuckDisk.waitHeld());
  // The caller gets its timeout here while the write itself is still held and can yet reach the
  // disk.
  clock.advance(SealedStore::kBodyTimeoutMs);
  ASSERT_TRUE(write.done());
  try {
    write.get();
    FAIL() << "the write should have timed out";
  } catch (const StorageUnavailableException& e) {
    EXPECT_EQ(e.op(), "write");
    EXPECT_EQ(e.causeText(), "write timed out after 5000 ms");
  }

  // If the delete ran now, the held write would land after it and bring the token back. The queue
  // therefore moves on when the write has really ended, not when its caller was told of the
  // timeout.
  TaskProbe<void> remove(store->remove("auth_token"));
  test::pumpEvents();
  EXPECT_FALSE(remove.done()) << "the delete waits until the timed-out write has really ended";

  stuckDisk.release();
  ASSERT_TRUE(waitUntil([&] { return remove.done(); }));
  remove.get();
  EXPECT_FALSE(prefs().contains(entryKey("auth_token"))) << prefs().dump();
  EXPECT_FALSE(runTask(makeStore()->read("auth_token")).has_value()) << "a new start sees the delete, not the write";
}

TEST_F(SealedStoreTest, OperationThatCannotGetItsTurnFailsAndNeverRuns) {
  auto store = makeStore();
  runTask(store->write("auth_token", "kept"));

  test::StuckFirstWrite stuckDisk(prefsPath());
  TaskProbe<void> stuck(store->write("app_device_id", "x"));
  ASSERT_TRUE(stuckDisk.waitHeld());
  TaskProbe<void> remove(store->remove("auth_token"));
  // The delete has not begun, so its failure leaves nothing half done; what ran out is its wait in
  // the queue.
  clock.advance(SealedStore::kTurnWaitLimitMs);
  ASSERT_TRUE(remove.done());
  try {
    remove.get();
    FAIL() << "expected StorageUnavailableException";
  } catch (const StorageUnavailableException& e) {
    EXPECT_EQ(QString(e.what()), "StorageUnavailableException(delete): the previous operation did not finish");
  }
  stuckDisk.release();
  ASSERT_TRUE(waitUntil([&] { return stuck.done(); }));
  // This read comes after the held write has ended, when a delete still left in the queue would
  // have had its turn.
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "kept") << "the given-up delete never ran";
}

TEST_F(SealedStoreTest, InitialisationTimeoutFailsTheCallerAndIsRetriedByTheNextOperation) {
  legacy->setValue("auth_token", "legacy-token");
  test::StuckFirstWrite stuckDisk(prefsPath());
  auto store = makeStore(false);
  TaskProbe<std::optional<QString>> first(store->read("auth_token"));
  ASSERT_TRUE(stuckDisk.waitHeld());  // counting the attempt
  // The held write is part of the initialisation, so its limit of 25000 ms applies and not the
  // shorter one for the operation's own work.
  clock.advance(SealedStore::kInitTimeoutMs);
  ASSERT_TRUE(first.done());
  try {
    first.get();
    FAIL() << "expected StorageUnavailableException";
  } catch (const StorageUnavailableException& e) {
    EXPECT_EQ(e.causeText(), "secure store initialisation timed out after 25000 ms");
  }
  stuckDisk.release();
  // The same store object starts its initialisation again and this time gets through the import.
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "legacy-token");
  EXPECT_EQ(legacy->calls().filter("read:auth_token").size(), 1)
      << "the timed-out initialisation stopped before the legacy store: " << legacy->calls().join(",").toStdString();
  // The attempt of the timed-out run stays counted, so the retry is number 2.
  EXPECT_TRUE(log.has("[I] vsec: migration done (imported=auth_token ok=true attempts=2)")) << log.dump();
}

TEST_F(SealedStoreTest, BodyTimeoutDoesNotCountTheInitialisation) {
  legacy->setValue("auth_token", "legacy-token");
  // Each delay stays below the legacy limit of 3000 ms, but together they take 5800 ms, more than
  // the 5000 ms an operation has for its own work. The read can succeed only if that limit starts
  // after the initialisation.
  legacy->setReadFault("auth_token", {Behaviour::Delay, 2'900});
  legacy->setReadFault("saved_credentials", {Behaviour::Delay, 2'900});
  auto store = makeStore(false);
  TaskProbe<std::optional<QString>> probe(store->read("auth_token"));
  for (int i = 0; i < 2; ++i) {
    // Advancing before the legacy delay has set its timer would let the time pass unused, and the
    // delay would then never end.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() >= 3; }));  // turn, init, legacy delay
    clock.advance(2'900);
  }
  ASSERT_TRUE(waitUntil([&] { return probe.done(); }));
  EXPECT_EQ(probe.get().value_or(""), "legacy-token");
}

// ---- wipe ----

TEST_F(SealedStoreTest, WipeAllEmptiesTheStoreAndReplacesTheKey) {
  auto store = makeStore();
  runTask(store->write("auth_token", "t"));
  runTask(store->write("app_device_secret", "s"));
  const QByteArray oldKey = readBytes(keyPath());
  runTask(store->wipeAll());
  EXPECT_TRUE(sealedKeys().empty()) << prefs().dump();
  // The flag survives the wipe, so the next start does not fetch old values from the legacy store
  // again.
  EXPECT_EQ(prefs().value("vs1.migrated", false), true);
  EXPECT_EQ(QFileInfo(keyPath()).size(), 64);
  // With a new key, even a copy of the earlier preferences file can no longer be opened.
  EXPECT_NE(readBytes(keyPath()), oldKey);
  EXPECT_FALSE(runTask(store->read("auth_token")).has_value());
  runTask(store->write("auth_token", "again"));
  EXPECT_EQ(runTask(store->read("auth_token")).value_or(""), "again");
}

TEST_F(SealedStoreTest, FailedWipeDeletesThePreferencesFileAndStartsOver) {
  auto store = makeStore();
  runTask(store->write("auth_token", "t"));
  // Set up after the token was written, so the held write is the wipe's own.
  test::StuckFirstWrite stuckDisk(prefsPath());
  TaskProbe<void> wipe(store->wipeAll());
  ASSERT_TRUE(stuckDisk.waitHeld());
  clock.advance(SealedStore::kBodyTimeoutMs);
  ASSERT_TRUE(wipe.done());
  // The timeout is only logged and the caller sees success; making the wipe good is left to the
  // store's next operation.
  EXPECT_NO_THROW(wipe.get()) << "wipeAll never fails";
  EXPECT_TRUE(log.has("[W] vsec: wipeAll failed: StorageUnavailableException(wipe): wipe timed out after 5000 ms"))
      << log.dump();
  // Queued while the wipe's write is still held. By the time it is done, the preferences file has
  // been deleted and set up anew, so the token that the wipe failed to remove is gone all the
  // same.
  TaskProbe<std::optional<QString>> next(store->read("auth_token"));
  stuckDisk.release();
  ASSERT_TRUE(waitUntil([&] { return next.done(); }));
  EXPECT_TRUE(log.has("[W] vsec: deleted broken prefs substrate " + prefsPath())) << log.dump();
  EXPECT_FALSE(next.get().has_value()) << "the next operation initialises again on an empty store";
}

}  // namespace
}  // namespace vosk
