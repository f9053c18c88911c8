/*
 * Tests the building blocks beneath the stores: the time limit for tasks, the one-time
 * asynchronous result, the owner-only file writer, the file-based legacy store and the typed
 * preferences store. The timing tests answer an AsyncResult by hand and move a fake clock, so no
 * real time has to pass. The file tests work in temporary folders and check both the returned
 * values and what is left on disk.
 */
#include "app/foundation/async_result.h"
#include "app/foundation/legacy_secure_store.h"
#include "app/foundation/owner_only_file.h"
#include "app/foundation/preferences_store.h"
#include "app/foundation/with_timeout.h"

#include "store_test_helpers.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vosk {
namespace {

using test::readBytes;
using test::runTask;
using test::TaskProbe;
using test::writeBytes;

// Turns an AsyncResult into the Task that withTimeout and TaskProbe take. The coroutine holds its
// own copy, which still receives the answer set on the caller's object.
QCoro::Task<int> waitFor(AsyncResult<int> result) { co_return co_await result; }

TEST(WithTimeout, PassesTheResultOrFailsAtTheLimit) {
  test::FakeClock clock;
  test::FakeClock::Scope scope(clock);

  AsyncResult<int> fast;
  TaskProbe<int> ok(withTimeout(waitFor(fast), 1000, "fast"));
  // At 999 of 1000 ms the limit has not been reached, so the answer 7 must get through.
  clock.advance(999);
  fast.set(7);
  ASSERT_TRUE(ok.done());
  EXPECT_EQ(ok.get(), 7);
  EXPECT_EQ(clock.pendingTimers(), 0) << "the limit's timer is cancelled";

  AsyncResult<int> slow;
  bool timedOut = false;
  // The optional last argument is called when the limit passes, in addition to the exception that
  // the waiter gets.
  TaskProbe<int> late(withTimeout(waitFor(slow), 1000, "slow", [&] { timedOut = true; }));
  clock.advance(1000);
  ASSERT_TRUE(late.done());
  EXPECT_TRUE(timedOut);
  try {
    late.get();
    // Reached only if get() did not throw.
    FAIL();
  } catch (const TimeoutException& e) {
    EXPECT_STREQ(e.what(), "slow timed out after 1000 ms");
  }
  slow.set(1);  // a late result goes nowhere
}

TEST(WithTimeout, PassesTheTasksOwnError) {
  test::FakeClock clock;
  test::FakeClock::Scope scope(clock);
  AsyncResult<int> failing;
  TaskProbe<int> probe(withTimeout(waitFor(failing), 1000));
  failing.fail(std::make_exception_ptr(std::logic_error("own")));
  ASSERT_TRUE(probe.failed());
  EXPECT_THROW(probe.get(), std::logic_error);
}

TEST(AsyncResult, FirstAnswerWinsAndEveryWaiterGetsIt) {
  AsyncResult<int> result;
  TaskProbe<int> a(waitFor(result)), b(waitFor(result));
  EXPECT_FALSE(a.done());
  // set() and fail() return whether their answer was taken: 3 is the first, so both 4 and the
  // later error are refused.
  EXPECT_TRUE(result.set(3));
  EXPECT_FALSE(result.set(4));
  EXPECT_FALSE(result.fail(std::make_exception_ptr(std::runtime_error("late"))));
  EXPECT_EQ(a.get(), 3);
  EXPECT_EQ(b.get(), 3);
  EXPECT_EQ(runTask(waitFor(result)), 3) << "an answered result is ready at once";
}

TEST(OwnerOnlyFile, IsCreatedForTheOwnerOnlyWhateverTheUmask) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sub/vsec.key");
  // With a umask of 0 the system strips no permission bits, so the 0600 found below can come only
  // from the writer. The umask is process-wide and is therefore restored right after the write.
  const mode_t old = ::umask(0);
  // The result is an error text, empty on success. The write must also create the missing folder
  // "sub".
  const QString error = OwnerOnlyFile::write(path, QByteArray(64, 'k'));
  ::umask(old);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readBytes(path), QByteArray(64, 'k'));
  EXPECT_FALSE(QFile::exists(path + ".tmp"));

  // Replacing keeps the rights and never writes through a leftover temporary file.
  writeBytes(path + ".tmp", "stale");
  // The stale file was made with ordinary rights, so 0600 afterwards shows that neither its
  // content nor its mode was carried over.
  ASSERT_TRUE(OwnerOnlyFile::write(path, QByteArray(64, 'n')).isEmpty());
  EXPECT_EQ(readBytes(path), QByteArray(64, 'n'));
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileLegacySecureStore, ReadsDeletesAndFailsOnAnUnreadableFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("legacy_secure_store.json");
  FileLegacySecureStore store(path);
  EXPECT_FALSE(runTask(store.read("auth_token")).has_value()) << "no file: nothing stored";
  runTask(store.deleteAll());

  writeBytes(path, R"({"auth_token": "t", "app_device_id": "d", "odd": 5})");
  EXPECT_EQ(runTask(store.read("auth_token")).value_or(""), "t");
  // The stored value is the number 5, and a value that is not a string reads as absent.
  EXPECT_FALSE(runTask(store.read("odd")).has_value());
  runTask(store.remove("auth_token"));
  EXPECT_FALSE(runTask(store.read("auth_token")).has_value());
  EXPECT_EQ(runTask(store.read("app_device_id")).value_or(""), "d");
  runTask(store.deleteAll());
  EXPECT_FALSE(QFile::exists(path));

  writeBytes(path, "not json");
  // A damaged file must throw, because an empty answer would look the same as "nothing stored".
  EXPECT_THROW(runTask(store.read("auth_token")), std::runtime_error);
}

TEST(PreferencesStore, TypedValuesKeysAndDamage) {
  test::TempAppDirs dirs;
  test::LogCapture log;
  {
    auto prefs = runTask(PreferencesStore::open());
    runTask(prefs->setString("s", "text"));
    runTask(prefs->setBool("b", true));
    runTask(prefs->setInt("i", 2));
    runTask(prefs->setString("gone", "x"));
    runTask(prefs->remove("gone"));
  }
  // The first store went out of scope with the block above, so these values are read back from
  // disk. The keys come out sorted, not in the order of writing.
  auto prefs = runTask(PreferencesStore::open());
  EXPECT_EQ(prefs->keys(), QStringList({"b", "i", "s"}));
  EXPECT_EQ(prefs->getString("s").value_or(""), "text");
  EXPECT_EQ(prefs->getBool("b"), std::optional<bool>(true));
  EXPECT_EQ(prefs->getInt("i"), std::optional<qint64>(2));
  EXPECT_FALSE(prefs->getInt("s").has_value()) << "no conversions here";
  EXPECT_FALSE(prefs->getString("b").has_value());
  EXPECT_FALSE(QFile::exists(dirs.file("secure_prefs.json.bak"))) << "no second copy of the secrets";

  // "[]" is valid JSON but not an object, which already counts as damage.
  writeBytes(dirs.file("secure_prefs.json"), "[]");
  // Fail has to be tried first: the default open below moves the damaged content to ".corrupt" and
  // starts empty.
  EXPECT_THROW(runTask(PreferencesStore::open({}, PreferencesStore::OnDamage::Fail)), StoreFileException);
  EXPECT_EQ(readBytes(dirs.file("secure_prefs.json")), "[]") << "Fail leaves the file where it is";
  auto recovered = runTask(PreferencesStore::open());
  EXPECT_TRUE(recovered->keys().isEmpty());
  EXPECT_EQ(readBytes(dirs.file("secure_prefs.json.corrupt")), "[]");
}

}  // namespace
}  // namespace vosk
