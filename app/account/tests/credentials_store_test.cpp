// The remembered sign-ins: order, limit, the stored form and its damage, the legacy take-over.
#include "app/account/credentials_store.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/preferences_store.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// Each test gets its own folder and an empty secret store. Stores made by makeStore() share both,
// so building a second one and loading it plays the part of a restart.
class CredentialsStoreTest : public ::testing::Test {
 protected:
  TempAppDirs dirs;
  MemorySecretStore secrets;
  // Opened inside the temporary folder, so `dirs` has to be declared, and thus built, before it.
  std::unique_ptr<LocalStorage> local = runTask(LocalStorage::open(dirs.support()));
  // Counts how often a store opens the old preferences, which shows whether it looked for legacy
  // entries at all.
  int prefOpens = 0;

  std::unique_ptr<CredentialsStore> makeStore() {
    const QString folder = dirs.support();
    // The opener captures the fixture, so a store must not outlive its test.
    return std::make_unique<CredentialsStore>(&secrets, local.get(), [this, folder] {
      ++prefOpens;
      return PreferencesStore::open(folder);
    });
  }
  QStringList emails(const CredentialsStore& store) const {
    QStringList out;
    for (const auto& e : store.entries()) out << e.email;
    return out;
  }
  // Reads the raw secret rather than asking the store. It throws when nothing is stored, since an
  // empty text is not JSON.
  Json stored() const { return Json::parse(secrets.values.value("saved_credentials").toStdString()); }
};

}  // namespace

TEST_F(CredentialsStoreTest, MostRecentFirstThreeAtMostExactEmails) {
  auto store = makeStore();
  for (const char* e : {"a@x.io", "b@x.io", "c@x.io", "d@x.io"}) runTask(store->remember(e, QString("pw-") + e));
  EXPECT_EQ(emails(*store), (QStringList{"d@x.io", "c@x.io", "b@x.io"}));
  // Remembering a known address moves it to the front with the new password; it takes no
  // additional place, so nothing is pushed out.
  runTask(store->remember("b@x.io", "new"));
  EXPECT_EQ(emails(*store), (QStringList{"b@x.io", "d@x.io", "c@x.io"}));
  EXPECT_EQ(store->first()->password, "new");
  // Letter case makes another account.
  runTask(store->remember("B@x.io", "upper"));
  EXPECT_EQ(emails(*store), (QStringList{"B@x.io", "b@x.io", "d@x.io"}));
  // Empty values are not remembered.
  runTask(store->remember("", "x"));
  runTask(store->remember("e@x.io", ""));
  EXPECT_EQ(store->count(), 3);

  const Json json = stored();
  ASSERT_TRUE(json.is_array());
  EXPECT_EQ(json.size(), 3u);
  // Comparing the dumped text also fixes the order of the two keys.
  EXPECT_EQ(json[0].dump(), R"({"email":"B@x.io","password":"upper"})");
  // Nothing of it in the plain key-value store.
  EXPECT_TRUE(local->readString("saved_credentials").isEmpty());

  auto reloaded = makeStore();
  runTask(reloaded->load());
  EXPECT_EQ(reloaded->entries(), store->entries());
}

TEST_F(CredentialsStoreTest, LoadSkipsBadEntriesAndKeepsThree) {
  // Seven entries: the second has an empty address, the third no password and the fourth is a
  // number, so these are skipped. Of the four good ones a, c and d fill the three places and e is
  // left out.
  secrets.values.insert("saved_credentials",
                        R"([{"email":"a@x.io","password":"1"},{"email":"","password":"2"},{"email":"b@x.io"},)"
                        R"(7,{"email":"c@x.io","password":"3"},{"email":"d@x.io","password":"4"},{"email":"e@x.io","password":"5"}])");
  auto store = makeStore();
  runTask(store->load());
  EXPECT_EQ(emails(*store), (QStringList{"a@x.io", "c@x.io", "d@x.io"}));
}

TEST_F(CredentialsStoreTest, UnreadableEntriesAreDropped) {
  // The first text is not JSON at all; the second is valid JSON, but an object where a list is
  // expected. Both are removed from the secret store.
  for (const char* text : {"{not json", R"({"email":"a@x.io","password":"1"})"}) {
    secrets.values.insert("saved_credentials", text);
    auto store = makeStore();
    runTask(store->load());
    EXPECT_EQ(store->count(), 0) << text;
    EXPECT_FALSE(secrets.values.contains("saved_credentials")) << text;
  }
  // A store that cannot be read leaves the entry where it is.
  secrets.values.insert("saved_credentials", R"([{"email":"a@x.io","password":"1"}])");
  // The stored text is good and only the read fails, so dropping it here would lose a valid
  // sign-in.
  secrets.failReads = 1;
  auto store = makeStore();
  runTask(store->load());
  EXPECT_EQ(store->count(), 0);
  EXPECT_TRUE(secrets.values.contains("saved_credentials"));
}

TEST_F(CredentialsStoreTest, LegacyEntriesAreTakenOverOnce) {
  {
    // The inner block closes these preferences before the store opens the same folder through its
    // own opener.
    auto prefs = runTask(PreferencesStore::open(dirs.support()));
    runTask(prefs->setString("USER_EMAIL", "old@x.io"));
    runTask(prefs->setString("USER_PASSWORD", "old-secret"));
  }
  auto store = makeStore();
  runTask(store->load());
  ASSERT_EQ(store->count(), 1);
  EXPECT_EQ(store->first()->email, "old@x.io");
  EXPECT_EQ(stored()[0]["password"], "old-secret");
  // The mark is what stops a second search; the old keys are also gone from the preferences.
  EXPECT_TRUE(local->readBool("creds.legacy_migrated"));
  auto prefs = runTask(PreferencesStore::open(dirs.support()));
  EXPECT_FALSE(prefs->contains("USER_EMAIL"));
  EXPECT_FALSE(prefs->contains("USER_PASSWORD"));

  // Later loads with nothing stored do not look again.
  secrets.values.clear();
  auto later = makeStore();
  // With the secrets cleared only the mark can keep load() from opening the preferences, so an
  // unchanged count proves that it is honoured.
  const int opens = prefOpens;
  runTask(later->load());
  EXPECT_EQ(prefOpens, opens);
  EXPECT_EQ(later->count(), 0);
}

TEST_F(CredentialsStoreTest, LegacyEntryWithoutPasswordIsRemovedWithoutAnEntry) {
  {
    auto prefs = runTask(PreferencesStore::open(dirs.support()));
    runTask(prefs->setString("USER_EMAIL", "old@x.io"));
    runTask(prefs->setString("USER_PASSWORD", ""));
  }
  auto store = makeStore();
  runTask(store->load());
  EXPECT_EQ(store->count(), 0);
  // An unusable legacy entry is also finished with: it is marked and removed, so it is not
  // examined again.
  EXPECT_TRUE(local->readBool("creds.legacy_migrated"));
  EXPECT_FALSE(runTask(PreferencesStore::open(dirs.support()))->contains("USER_EMAIL"));
}

TEST_F(CredentialsStoreTest, FailedWriteFailsRememberAndForgetDropsOneAccount) {
  auto store = makeStore();
  runTask(store->remember("a@x.io", "1"));
  runTask(store->remember("b@x.io", "2"));
  runTask(store->forget("a@x.io"));
  EXPECT_EQ(emails(*store), QStringList{"b@x.io"});
  EXPECT_EQ(stored().size(), 1u);
  secrets.failWrites = true;
  // The failure reaches the caller as an exception, so whoever calls remember() decides whether it
  // matters.
  EXPECT_ANY_THROW(runTask(store->remember("c@x.io", "3")));
}
