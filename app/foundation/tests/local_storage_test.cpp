/*
 * Exercises the JSON key-value store against real files in a temporary folder. Reads are answered
 * from memory, while writes change memory at once and then reach the data file in order, with the
 * previous good copy kept as a backup. Reads of the wrong type drop the value and start a write
 * nobody awaits, so several tests hold a write midway to check waiting and closing. The remaining
 * tests damage the files before opening, since recovery happens during open.
 */
#include "app/foundation/local_storage.h"

#include "store_test_helpers.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vosk {
namespace {

using test::readBytes;
using test::readJson;
using test::runTask;
using test::writeBytes;

// Gives each test its own folder, clock and log capture. Tests write any starting files first and
// call open() afterwards, because the files are read at opening. The store is a local of the test,
// so it is gone before these members are destroyed.
class LocalStorageTest : public ::testing::Test {
 protected:
  std::unique_ptr<LocalStorage> open() { return runTask(LocalStorage::open()); }
  QString dataPath() const { return dirs.file(LocalStorage::dataFileName()); }
  QString backupPath() const { return dirs.file(LocalStorage::backupFileName()); }
  QString corruptPath() const { return dataPath() + ".corrupt"; }

  test::TempAppDirs dirs;
  test::FakeClock clock;
  // Declared after the clock it refers to, so it is destroyed first.
  test::FakeClock::Scope scope{clock};
  test::LogCapture log;
};

TEST_F(LocalStorageTest, FileNamesAreFixed) {
  EXPECT_EQ(LocalStorage::dataFileName(), "local_storage.json");
  EXPECT_EQ(LocalStorage::backupFileName(), "local_storage.json.bak");
}

TEST_F(LocalStorageTest, MissingFileIsAnEmptyStoreAndDefaultsApply) {
  auto storage = open();
  EXPECT_EQ(storage->readString("theme_mode"), "");
  EXPECT_EQ(storage->readString("theme_mode", "dark"), "dark");
  EXPECT_FALSE(storage->readBool("flag"));
  EXPECT_TRUE(storage->readBool("flag", true));
  EXPECT_EQ(storage->readInt("n", 7), 7);
  EXPECT_FALSE(QFile::exists(dataPath())) << "opening alone writes nothing";
  EXPECT_TRUE(log.lines().isEmpty()) << log.dump();
}

TEST_F(LocalStorageTest, ValuesSurviveReopening) {
  {
    auto storage = open();
    runTask(storage->write("theme_mode", "dark"));
    // This is 2^53 + 1. Passing through a double would turn it into 9007199254740992, so the check
    // after reopening proves that integers stay integers in the file.
    runTask(storage->write("event.since_id", qint64(9'007'199'254'740'993)));  // beyond double precision
    runTask(storage->write("flag", true));
    runTask(storage->write("ratio", 0.25));
    runTask(storage->write("vpn.direct_domains", nlohmann::json::array({"a.example", "b.example"})));
    runTask(storage->write("cache", nlohmann::json{{"k", 1}}));
  }
  // The first store has been destroyed by now, so these values can come from the file alone.
  auto storage = open();
  EXPECT_EQ(storage->readString("theme_mode"), "dark");
  EXPECT_EQ(storage->readInt("event.since_id"), 9'007'199'254'740'993);
  EXPECT_TRUE(storage->readBool("flag"));
  EXPECT_EQ(storage->read("ratio", LocalStorage::Type::Double).value_or(0), 0.25);
  EXPECT_EQ(storage->readList("vpn.direct_domains").value_or(nlohmann::json()).size(), 2u);
  EXPECT_EQ(storage->readMap("cache").value_or(nlohmann::json())["k"], 1);
}

TEST_F(LocalStorageTest, TypedReadDropsDriftedValues) {
  // One key per kind of drift, plus "e", "m" and "n", which must survive. The text is written by
  // hand so that 1.0 is parsed as a floating-point number.
  writeBytes(dataPath(), R"({"a": 5, "b": 1.0, "c": [1], "d": "x", "e": true, "m": {"k": 1}, "n": null})");
  auto storage = open();

  EXPECT_EQ(storage->readString("a"), "") << "an integer where a string is expected";
  EXPECT_FALSE(storage->contains("a"));
  // The first read returned the fallback because of the wrong type, this one because the key is
  // gone. Both look the same to a caller.
  EXPECT_EQ(storage->readString("a", "again"), "again") << "the second read finds the key missing";

  EXPECT_FALSE(storage->read("b", LocalStorage::Type::Int).has_value()) << "a floating-point 1.0 is not an integer";
  EXPECT_FALSE(storage->contains("b"));
  EXPECT_FALSE(storage->readMap("c").has_value()) << "a list where a map is expected";
  EXPECT_FALSE(storage->contains("c"));
  EXPECT_FALSE(storage->readBool("d")) << "a string where a bool is expected";
  EXPECT_FALSE(storage->contains("d"));

  EXPECT_TRUE(storage->readBool("e"));
  EXPECT_TRUE(storage->readMap("m").has_value());
  EXPECT_FALSE(storage->read("n", LocalStorage::Type::String).has_value());
  EXPECT_TRUE(storage->contains("n")) << "null reads as none and is not a drift";

  // The drops reach the file with the next write (they do not wait for one themselves).
  runTask(storage->write("z", 1));
  const nlohmann::json onDisk = readJson(dataPath());
  for (const char* gone : {"a", "b", "c", "d"}) EXPECT_FALSE(onDisk.contains(gone)) << gone;
  EXPECT_TRUE(onDisk.contains("e"));
}

TEST_F(LocalStorageTest, DroppedValueReachesTheFileWithoutAnotherWrite) {
  writeBytes(dataPath(), R"({"a": 5})");
  auto storage = open();
  // The mismatch alone must schedule a write. No write is awaited here, so the file is polled
  // until the key disappears.
  EXPECT_EQ(storage->readString("a"), "");
  ASSERT_TRUE(test::waitUntil([&] { return !readJson(dataPath()).contains("a"); }));
}

TEST_F(LocalStorageTest, FlushedWaitsForTheWritesNobodyAwaits) {
  writeBytes(dataPath(), R"({"a": 5, "b": 6, "c": "kept"})");
  auto storage = open();
  // The backup is made before the data file is replaced, so blocking the backup path holds the
  // whole write.
  test::StuckFirstWrite stuck(backupPath());  // the first drop's write is held on the disk
  EXPECT_EQ(storage->readString("a"), "");
  // Must come before "b" is read. Once the first write is known to be held, the second drop is
  // certain to find it under way and has to queue.
  ASSERT_TRUE(stuck.waitHeld());
  EXPECT_EQ(storage->readString("b"), "");  // waits behind it
  test::TaskProbe<void> flushed(storage->flushed());
  test::pumpEvents();
  // Events have been pumped, so a completion that was merely pending would have shown up by now.
  EXPECT_FALSE(flushed.done());
  stuck.release();
  ASSERT_TRUE(test::waitUntil([&] { return flushed.done(); }));
  // Both drops are in the file, so flushed() covered the queued write as well as the one that was
  // held.
  EXPECT_EQ(readJson(dataPath()), nlohmann::json({{"c", "kept"}}));
  // With nothing under way it completes at once.
  test::TaskProbe<void> idle(storage->flushed());
  EXPECT_TRUE(idle.done());
}

TEST_F(LocalStorageTest, ClosingTheStoreWritesWhatIsLeftAndNothingAfterwards) {
  writeBytes(dataPath(), R"({"a": 5, "b": 6, "c": "kept"})");
  auto storage = open();
  test::StuckFirstWrite stuck(backupPath());
  EXPECT_EQ(storage->readString("a"), "");
  ASSERT_TRUE(stuck.waitHeld());
  EXPECT_EQ(storage->readString("b"), "");
  stuck.release();
  // Destroying the store blocks until the queued drop of "b" is written. The held write was
  // released just before; otherwise this would have nothing to let it finish.
  storage.reset();
  // Everything is on disk when the store is gone, without another turn of the event loop.
  EXPECT_EQ(readJson(dataPath()), nlohmann::json({{"c", "kept"}}));
  // The folder can go now: nothing brings it back.
  QDir(dirs.support()).removeRecursively();
  // Gives any leftover work a chance to run. A late write would create the folder again and fail
  // the next check.
  test::pumpEvents();
  EXPECT_FALSE(QFileInfo::exists(dirs.support()));
}

TEST_F(LocalStorageTest, ReadIntIsLenientAndNeverDrops) {
  // Fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Numbers too large for qint64,
  // such as 1e30 or 2^64 - 1, stop at its maximum, but text that overflows counts as unparsable
  // and gives the fallback. Text must be a whole number with an optional sign: "4x2", an empty
  // string and a leading space are all refused.
  writeBytes(dataPath(), R"({"f": 3.9, "nf": -3.9, "s": "42", "ns": "-12", "ps": "+5", "bad": "4x2",
      "blank": "", "spaced": " 4", "b": true, "i": 7, "huge": 1e30, "hugeText": "99999999999999999999",
      "list": [1], "u": 18446744073709551615})");
  auto storage = open();
  const struct {
    const char* key;
    qint64 expected;
  } cases[] = {
      {"f", 3},          {"nf", -3},      {"s", 42},       {"ns", -12},
      {"ps", 5},         {"bad", -1},     {"blank", -1},   {"spaced", -1},
      {"b", -1},         {"i", 7},        {"missing", -1}, {"huge", std::numeric_limits<qint64>::max()},
      {"hugeText", -1},  {"list", -1},    {"u", std::numeric_limits<qint64>::max()},
  };
  // The fallback is -1 because no row expects it as a real value, so a refused input cannot be
  // mistaken for a parsed one.
  for (const auto& c : cases) EXPECT_EQ(storage->readInt(c.key, -1), c.expected) << c.key;
  // A separate pass after all the reads, unlike the typed reads, where a mismatch removes the key.
  for (const auto& c : cases)
    if (std::string(c.key) != "missing") EXPECT_TRUE(storage->contains(c.key)) << c.key << " must not be dropped";
  EXPECT_EQ(storage->readInt("bad"), 0) << "the default default is 0";
}

TEST_F(LocalStorageTest, EraseEmptiesMemoryAndFile) {
  auto storage = open();
  runTask(storage->write("theme_mode", "dark"));
  runTask(storage->write("n", 3));
  runTask(storage->erase());
  EXPECT_EQ(storage->readString("theme_mode", "system"), "system");
  EXPECT_EQ(storage->readInt("n", -1), -1);
  // The file stays and holds an empty object; it is not deleted.
  EXPECT_EQ(readJson(dataPath()), nlohmann::json::object());
  runTask(storage->write("after", true));
  EXPECT_TRUE(storage->readBool("after")) << "the instance stays usable";
}

TEST_F(LocalStorageTest, RemoveDeletesOneKey) {
  auto storage = open();
  runTask(storage->write("a", 1));
  runTask(storage->write("b", 2));
  runTask(storage->remove("a"));
  EXPECT_FALSE(storage->contains("a"));
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma inside would split the macro's arguments.
  EXPECT_EQ(readJson(dataPath()), (nlohmann::json{{"b", 2}}));
}

TEST_F(LocalStorageTest, BackupHoldsThePreviousGoodCopy) {
  auto storage = open();
  runTask(storage->write("v", 1));
  EXPECT_FALSE(QFile::exists(backupPath())) << "nothing to back up before the first file existed";
  runTask(storage->write("v", 2));
  // Each write first saves the file it is about to replace. After v = 1 and then v = 2, the backup
  // holds 1 and the data file 2.
  EXPECT_EQ(readJson(backupPath()), (nlohmann::json{{"v", 1}}));
  EXPECT_EQ(readJson(dataPath()), (nlohmann::json{{"v", 2}}));
}

TEST_F(LocalStorageTest, FailedWriteLeavesTheOldFileIntactAndReportsTheFailure) {
  auto storage = open();
  runTask(storage->write("token", "one"));
  // Kept as raw bytes, so even a rewrite with equal content but different formatting would be
  // noticed.
  const QByteArray before = readBytes(dataPath());
  {
    // The temporary file is complete but never replaces the data file, as when the process dies
    // or the disk fills up at that moment.
    test::WriteFaultScope fault([&](const QString& path) { return path == dataPath(); });
    EXPECT_THROW(runTask(storage->write("token", "two")), StoreFileException);
  }
  EXPECT_EQ(readBytes(dataPath()), before);
  // The backup is listed although the write failed: the fault hits the data path alone, and the
  // backup step had already run. Hidden files are included so that a leftover temporary file
  // cannot escape the check.
  EXPECT_EQ(QDir(dirs.support()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"local_storage.json", "local_storage.json.bak"}))
      << "no temporary file is left behind";
  // A failed write does not roll memory back. Callers see the new value until the store closes,
  // whether or not it reached the disk.
  EXPECT_EQ(storage->readString("token"), "two") << "memory changed at once";
  runTask(storage->write("other", 1));
  EXPECT_EQ(readJson(dataPath())["token"], "two") << "the next write persists the change";
}

TEST_F(LocalStorageTest, WriteIntoAFolderThatCannotBeCreatedFailsThroughItsCompletion) {
  // A plain file stands where a parent folder would be needed, so creating "support" beneath it
  // must fail.
  writeBytes(dirs.root() + "/blocker", "x");
  // Opening still succeeds, as for a missing file. The failure appears with the first write,
  // through its task.
  auto storage = runTask(LocalStorage::open(dirs.root() + "/blocker/support"));
  EXPECT_THROW(runTask(storage->write("k", "v")), StoreFileException);
  EXPECT_EQ(storage->readString("k"), "v");
}

TEST_F(LocalStorageTest, BackToBackWritesAllLandInOrder) {
  auto storage = open();
  std::vector<std::unique_ptr<test::TaskProbe<void>>> probes;
  // None of the 40 writes is awaited before the next begins, so they pile up. If they ran out of
  // order, "k" could end with something other than 39.
  for (int i = 0; i < 40; ++i) probes.push_back(std::make_unique<test::TaskProbe<void>>(storage->write("k", i)));
  probes.push_back(std::make_unique<test::TaskProbe<void>>(storage->write("last", true)));
  ASSERT_TRUE(test::waitUntil([&] {
    for (auto& p : probes)
      if (!p->done()) return false;
    return true;
  }));
  // Each write reports its own success, even where a later one has already replaced its value.
  for (auto& p : probes) EXPECT_FALSE(p->failed());
  EXPECT_EQ(readJson(dataPath()), (nlohmann::json{{"k", 39}, {"last", true}}));
}

// One damaged data file: the name becomes part of the test's name, and the problem is the reason
// expected in the log.
struct DamagedFile {
  const char* name;
  QByteArray bytes;
  const char* problem;
};

// Adds the damage cases to the same fixture, so the tests below run once for each of them.
class LocalStorageDamageTest : public LocalStorageTest, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(LocalStorageDamageTest, RestoresFromTheBackupAndKeepsTheDamagedFile) {
  const DamagedFile& damaged = GetParam();
  writeBytes(dataPath(), damaged.bytes);
  // The backup is valid here, so this is the path where nothing but the newest change is lost.
  writeBytes(backupPath(), R"({"theme_mode": "dark"})");
  auto storage = open();
  EXPECT_EQ(storage->readString("theme_mode"), "dark");
  EXPECT_EQ(readBytes(corruptPath()), damaged.bytes) << "the damaged file is kept, not destroyed";
  EXPECT_EQ(readJson(dataPath()), (nlohmann::json{{"theme_mode", "dark"}})) << "the restore is on disk at once";
  // A restore is logged as a warning, whereas starting empty is an error. The expected text is
  // split right after the problem.
  EXPECT_TRUE(log.hasLine(QString("[W] LocalStorage: local_storage.json unreadable (%1").arg(damaged.problem),
                          "), kept as local_storage.json.corrupt; restored from local_storage.json.bak"))
      << log.dump();
}

TEST_P(LocalStorageDamageTest, StartsEmptyWhenTheBackupIsDamagedToo) {
  const DamagedFile& damaged = GetParam();
  writeBytes(dataPath(), damaged.bytes);
  // Cut off after the colon, so the log must call the backup "truncated JSON" whatever is wrong
  // with the data file.
  writeBytes(backupPath(), "{\"theme_mode\": ");
  auto storage = open();
  EXPECT_EQ(storage->readString("theme_mode", "system"), "system");
  EXPECT_EQ(readBytes(corruptPath()), damaged.bytes);
  // The damaged backup is set aside under its own name too, so neither file's content is lost when
  // the store starts writing again.
  EXPECT_EQ(readBytes(backupPath() + ".corrupt"), "{\"theme_mode\": ");
  EXPECT_TRUE(log.hasLine(QString("[E] LocalStorage: local_storage.json unreadable (%1").arg(damaged.problem),
                          "), kept as local_storage.json.corrupt; backup unusable (truncated JSON), starting empty"))
      << log.dump();
  runTask(storage->write("theme_mode", "light"));
  EXPECT_EQ(readJson(dataPath())["theme_mode"], "light") << "the store works normally afterwards";
}

TEST_F(LocalStorageTest, StartsEmptyWithoutABackup) {
  // The "g" is not a hex digit, so it ends the \x02 escape and the word stays intact.
  writeBytes(dataPath(), QByteArray("\x01\x02garbage"));
  auto storage = open();
  EXPECT_FALSE(storage->contains("anything"));
  EXPECT_TRUE(QFile::exists(corruptPath()));
  EXPECT_TRUE(log.hasPrefix("[E] LocalStorage: local_storage.json unreadable (not JSON")) << log.dump();
  // A missing backup has its own wording, distinct from a damaged one, though both end in an empty
  // store.
  EXPECT_TRUE(log.lines().last().endsWith("backup unusable (no backup file), starting empty")) << log.dump();
}

// "[1, 2, 3]" and "42" are valid JSON but still count as damage, because the top level must be an
// object. An empty file is damage as well, while a missing one is a normal first start.
INSTANTIATE_TEST_SUITE_P(
    Damage, LocalStorageDamageTest,
    ::testing::Values(DamagedFile{"garbage", "this is not json", "not JSON"},
                      DamagedFile{"truncated", R"({"theme_mode": "da)", "truncated JSON"},
                      DamagedFile{"array", "[1, 2, 3]", "not a JSON object but array"},
                      DamagedFile{"number", "42", "not a JSON object but number"},
                      DamagedFile{"empty", "", "empty file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vosk
