/*
 * Checks that a storage reset empties the settings, the sealed secrets and the legacy store, and
 * that the boot-failure marker is written, read and cleared as a small text file. StoresFixture
 * gives a test its folders, a fake clock, a log capture and a legacy store that records calls;
 * populate() fills the stores, the test resets them, then inspects files, calls and log lines.
 * MarkerTest reuses that fixture for its folder and log. Tasks are run to their end with runTask,
 * except for the hanging call, which needs a TaskProbe and a clock advanced by hand.
 */
#include "app/foundation/app_paths.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/memory_legacy_secure_store.h"
#include "app/foundation/preferences_store.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/storage_reset.h"
#include "app/foundation/storage_unavailable_exception.h"

#include "store_test_helpers.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace vosk {
namespace {

using test::readBytes;
using test::readJson;
using test::runTask;
using test::TaskProbe;
using test::writeBytes;
using Behaviour = MemoryLegacySecureStore::Behaviour;

class StoresFixture : public ::testing::Test {
 protected:
  // Each call builds a new store over the same folder, so a second call stands for a restart. They
  // share the fixture's legacy store, which lets a test see the deleteAll calls that a store's own
  // wipe makes.
  std::shared_ptr<SealedStore> makeSealed() {
    SealedStoreOptions options;
    options.freshInstall = true;
    options.legacy = legacy;
    return std::make_shared<SealedStore>(options);
  }
  // Leaves every store file on disk, as a previous run of the application would.
  void populate() {
    // Both stores are locals, so the fixture holds no open instance once populate() returns; a
    // test that needs one opens it again.
    auto local = runTask(LocalStorage::open());
    runTask(local->write("theme_mode", "dark"));
    runTask(local->write("theme_mode", "light"));  // creates the backup too
    auto sealed = makeSealed();
    runTask(sealed->write("auth_token", "t"));
    runTask(sealed->write("app_device_secret", "s"));
    // Set directly in the legacy store, so that a wipe has something to remove there and
    // valueCount() can be seen falling to 0.
    legacy->setValue("auth_token", "legacy");
  }
  QString path(const QString& name) const { return dirs.file(name); }
  int sealedEntryCount() const { return int(test::sealedEntryKeys(path("secure_prefs.json")).size()); }

  // Members are built top down and destroyed bottom up, so the folders outlast the log and the
  // clock outlasts the scope that refers to it.
  test::TempAppDirs dirs;
  test::FakeClock clock;
  test::FakeClock::Scope scope{clock};
  test::LogCapture log;
  std::shared_ptr<MemoryLegacySecureStore> legacy = std::make_shared<MemoryLegacySecureStore>();
};

using StorageResetTest = StoresFixture;

TEST_F(StorageResetTest, WithoutInstancesDeletesTheFilesAndWipesEverySecret) {
  populate();
  ASSERT_TRUE(QFile::exists(path("local_storage.json.bak")));
  ASSERT_EQ(sealedEntryCount(), 2);
  // With null for both stores the reset has only the files to work on, and the legacy store must
  // be handed over separately.
  runTask(StorageReset::resetAll(nullptr, nullptr, legacy));
  EXPECT_FALSE(QFile::exists(path("local_storage.json")));
  EXPECT_FALSE(QFile::exists(path("local_storage.json.bak")));
  EXPECT_FALSE(QFile::exists(path("vsec.key")));
  // The preferences file itself survives: sealedEntryCount() skips the bookkeeping keys, so 0
  // entries and a remaining vs1.migrated flag go together.
  EXPECT_EQ(sealedEntryCount(), 0);
  EXPECT_EQ(readJson(path("secure_prefs.json")).value("vs1.migrated", false), true) << "import flags stay";
  EXPECT_EQ(legacy->calls(), QStringList({"deleteAll", "deleteAll"}));
  EXPECT_EQ(legacy->valueCount(), 0);

  // The next start is a fresh install with a new key and nothing to read.
  auto sealed = makeSealed();
  EXPECT_FALSE(runTask(sealed->read("auth_token")).has_value());
  // The reset removed the key file, so these 64 bytes come from the new store, even though its
  // read found no token.
  EXPECT_EQ(QFileInfo(path("vsec.key")).size(), 64);
}

TEST_F(StorageResetTest, WithoutInstancesOnAnEmptyFolderLogsNoErrors) {
  // populate() is not called, so there are no store files to delete; their absence must not be
  // logged as a warning or an error.
  runTask(StorageReset::resetAll(nullptr, nullptr, legacy));
  for (const QString& line : log.lines()) EXPECT_FALSE(line.startsWith("[E]")) << line.toStdString();
  EXPECT_EQ(log.count("[W]"), 0) << log.dump();
}

TEST_F(StorageResetTest, WithInstancesLeavesBothStoresUsableAndEmpty) {
  populate();
  auto local = runTask(LocalStorage::open());
  SecureStorage secure(makeSealed());
  ASSERT_EQ(runTask(secure.readToken()).value_or(""), "t");
  const QByteArray oldKey = readBytes(path("vsec.key"));

  // No legacy store is passed here. The two deleteAll calls checked below arrive through the
  // sealed store inside `secure`, which was given the fixture's legacy store.
  runTask(StorageReset::resetAll(local.get(), &secure));
  EXPECT_EQ(local->readString("theme_mode", "system"), "system");
  // An open settings store is erased by writing an empty object, whereas a reset without instances
  // deletes the file.
  EXPECT_EQ(readJson(path("local_storage.json")), nlohmann::json::object());
  EXPECT_FALSE(runTask(secure.readToken()).has_value());
  EXPECT_EQ(sealedEntryCount(), 0);
  EXPECT_NE(readBytes(path("vsec.key")), oldKey);
  EXPECT_EQ(legacy->calls().filter("deleteAll").size(), 2) << "the secure store's own legacy store is emptied";

  // Writing and reading back through the same instances shows that they work with the new key and
  // the emptied settings without being opened again.
  runTask(secure.saveToken("after"));
  runTask(local->write("theme_mode", "dark"));
  EXPECT_EQ(runTask(secure.readToken()).value_or(""), "after");
  EXPECT_EQ(local->readString("theme_mode"), "dark");
}

TEST_F(StorageResetTest, FailedEraseFallsBackToDeletingTheFiles) {
  populate();
  auto local = runTask(LocalStorage::open());
  // Only writes to the settings file fail, and they keep failing until the scope ends, so the
  // reset can get rid of the old values only by deleting the files.
  test::WriteFaultScope fault([&](const QString& p) { return p == path("local_storage.json"); });
  runTask(StorageReset::resetAll(local.get(), nullptr, legacy));
  EXPECT_TRUE(log.hasPrefix("[W] StorageReset: erase failed, deleting files: write of ")) << log.dump();
  EXPECT_FALSE(QFile::exists(path("local_storage.json")));
  EXPECT_FALSE(QFile::exists(path("local_storage.json.bak")));
}

TEST_F(StorageResetTest, StaticWipeDeletesAPreferencesFileThatCannotBeOpened) {
  populate();
  // Text that does not parse gives no entries to remove one by one, so the whole file goes, and
  // the import flags with it. The key file and the legacy store must still be dealt with.
  writeBytes(path("secure_prefs.json"), "garbage that is not json");
  runTask(StorageReset::staticSecureWipe(legacy));
  EXPECT_TRUE(log.hasPrefix("[W] vsec: static wipe prefs failed: preferences store: ")) << log.dump();
  EXPECT_TRUE(log.has("[W] vsec: deleted broken prefs substrate " + path("secure_prefs.json"))) << log.dump();
  EXPECT_FALSE(QFile::exists(path("secure_prefs.json")));
  EXPECT_FALSE(QFile::exists(path("vsec.key")));
  EXPECT_EQ(legacy->calls().size(), 2);
}

// The exception must end up in the log and not reach the caller: runTask returns normally, and the
// first failure does not prevent the second call.
TEST_F(StorageResetTest, LegacyDeleteAllFailuresAreLoggedAndBothCallsRun) {
  legacy->setDeleteAllFault({Behaviour::Throw});
  runTask(StorageReset::legacyDeleteAll(legacy));
  EXPECT_EQ(legacy->calls(), QStringList({"deleteAll", "deleteAll"}));
  EXPECT_EQ(log.count("[W] secure wipe: deleteAll failed: legacy store deleteAll failed"), 2) << log.dump();
}

TEST_F(StorageResetTest, LegacyDeleteAllThatHangsTimesOutAfterTenSeconds) {
  legacy->setDeleteAllFault({Behaviour::Hang});
  TaskProbe<void> probe(StorageReset::legacyDeleteAll(legacy));
  // The limit is 10000 ms for each of the two calls: at 9999 ms the task is still waiting, at
  // 10000 ms the second call has been made, and by 20000 ms both have timed out and the task ends.
  clock.advance(StorageReset::kLegacyDeleteAllTimeoutMs - 1);
  EXPECT_FALSE(probe.done());
  clock.advance(1);
  EXPECT_EQ(legacy->calls().size(), 2);
  clock.advance(StorageReset::kLegacyDeleteAllTimeoutMs);
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(log.count("[W] secure wipe: deleteAll failed: legacy deleteAll timed out after 10000 ms"), 2);
}

// ---- boot-failure marker ----

class MarkerTest : public StoresFixture {
 protected:
  QString markerPath() const { return path("bootstrap_failure.txt"); }
};

TEST_F(MarkerTest, ReadsTheTwoLines) {
  // The first line is the error type and must not be empty. The second counts as "reset done" only
  // if it is "1" after trimming: " 1 " gives true, "2" or a missing line gives false, and further
  // lines are ignored.
  const struct {
    QByteArray content;
    std::optional<std::pair<QString, bool>> expected;
  } cases[] = {
      {"StorageUnavailableException\n0", std::make_pair(QString("StorageUnavailableException"), false)},
      {"StorageUnavailableException\n 1 ", std::make_pair(QString("StorageUnavailableException"), true)},
      {"TypeError\n1\nmore", std::make_pair(QString("TypeError"), true)},
      {"TypeError", std::make_pair(QString("TypeError"), false)},
      {"TypeError\n2", std::make_pair(QString("TypeError"), false)},
      {"", std::nullopt},
      {"\n1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    writeBytes(markerPath(), c.content);
    const auto read = BootstrapFailureMarker::read();
    // A mismatch ends the test here, so below this point `expected` holds a value whenever `read`
    // does.
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    if (read) {
      EXPECT_EQ(read->errorType, c.expected->first);
      EXPECT_EQ(read->resetDone, c.expected->second);
    }
  }
}

TEST_F(MarkerTest, WriteMarkResetAndClear) {
  EXPECT_FALSE(BootstrapFailureMarker::read().has_value());
  // Only the type name reaches the file; the message "boom" does not. markReset() then keeps the
  // name and turns the 0 into 1.
  BootstrapFailureMarker::write(std::make_exception_ptr(StorageUnavailableException("read", "boom")));
  EXPECT_EQ(readBytes(markerPath()), "StorageUnavailableException\n0");
  BootstrapFailureMarker::markReset();
  EXPECT_EQ(readBytes(markerPath()), "StorageUnavailableException\n1");
  const auto read = BootstrapFailureMarker::read();
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->resetDone);
  BootstrapFailureMarker::clear();
  EXPECT_FALSE(QFile::exists(markerPath()));
  BootstrapFailureMarker::clear();  // nothing to delete is fine
}

// A reset is recorded even when no failure was written before it, with "unknown" in place of the
// type.
TEST_F(MarkerTest, MarkResetWithoutAMarkerWritesUnknown) {
  BootstrapFailureMarker::markReset();
  EXPECT_EQ(readBytes(markerPath()), "unknown\n1");
}

// Names come without their namespace, as in "runtime_error". A thrown value that is no exception,
// such as 42, and a null pointer both give "unknown".
TEST_F(MarkerTest, ErrorTypeNames) {
  EXPECT_EQ(BootstrapFailureMarker::errorTypeName(std::make_exception_ptr(std::runtime_error("x"))), "runtime_error");
  EXPECT_EQ(BootstrapFailureMarker::errorTypeName(std::make_exception_ptr(StoreFileException("x"))),
            "StoreFileException");
  EXPECT_EQ(BootstrapFailureMarker::errorTypeName(std::make_exception_ptr(42)), "unknown");
  EXPECT_EQ(BootstrapFailureMarker::errorTypeName(nullptr), "unknown");
}

TEST_F(MarkerTest, FallsBackToTheTemporaryFolderAndIsFoundThereNextTime) {
  QTemporaryDir temp;
  // The environment belongs to the whole process, so the old value is kept and put back at the
  // end.
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  // A regular file stands where a parent folder is needed, so creating "blocker/support" must
  // fail.
  writeBytes(dirs.root() + "/blocker", "x");
  AppPaths::setSupportDirOverride(dirs.root() + "/blocker/support");  // cannot be created

  EXPECT_EQ(BootstrapFailureMarker::file(), QDir(temp.path()).filePath("bootstrap_failure.txt"));
  BootstrapFailureMarker::write(std::make_exception_ptr(std::logic_error("x")));
  EXPECT_EQ(readBytes(QDir(temp.path()).filePath("bootstrap_failure.txt")), "logic_error\n0");
  // Reading and clearing must settle on the same fallback path as writing did, or the marker would
  // be lost at the next start.
  const auto read = BootstrapFailureMarker::read();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->errorType, "logic_error");
  BootstrapFailureMarker::clear();
  EXPECT_FALSE(QFile::exists(QDir(temp.path()).filePath("bootstrap_failure.txt")));

  qputenv("TMPDIR", oldTmp);
  // qgetenv gives an empty array for a variable that is not set, so an empty old value means
  // removing it again.
  if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
}

TEST_F(MarkerTest, UnreadableMarkerReadsAsNoneWithALogLine) {
  QDir().mkpath(markerPath());  // a folder cannot be opened as a file
  EXPECT_FALSE(BootstrapFailureMarker::read().has_value());
  EXPECT_TRUE(log.hasPrefix("[W] bootstrap marker unreadable: " + markerPath())) << log.dump();
}

}  // namespace
}  // namespace vosk
