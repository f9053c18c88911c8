// The data seeder that the Windows smoke test starts the client on: what it leaves must be what
// the client's own stores read back, or the smoke test would boot a fresh client instead.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "app/foundation/app_paths.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/shell/tour/intro_tour.h"
#include "test_support/task_runner.h"

namespace vosk::test {
namespace {

// Gives -1 when the seeder cannot start, crashes or runs past a minute, which keeps those cases
// apart from the exit codes 0 and 2 that the tests expect.
int runSeeder(const QStringList& arguments) {
  QProcess seeder;
  seeder.start(QStringLiteral(VOSK_SEED_DATA_EXE), arguments);
  if (!seeder.waitForFinished(60000)) return -1;
  return seeder.exitStatus() == QProcess::NormalExit ? seeder.exitCode() : -1;
}

class SeedDataTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, so the override is gone before its folder is.
  void TearDown() override { AppPaths::setSupportDirOverride({}); }
  QTemporaryDir dir_;
};

TEST_F(SeedDataTest, TheClientReadsTheOnboardingTheSettingsAndTheRememberedSignIn) {
  // The seeder is a separate process, so the values read below must have come from disk.
  ASSERT_EQ(runSeeder({dir_.path(), QStringLiteral("--onboarded"), QStringLiteral("--token"), QStringLiteral("tok-seeded"),
                       QStringLiteral("--set"), QStringLiteral("tunnel_mode=system_proxy")}),
            0);
  AppPaths::setSupportDirOverride(dir_.path());
  std::unique_ptr<LocalStorage> local = runTask(LocalStorage::open(dir_.path()));
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->readBool(QStringLiteral("onboarding_done")));
  EXPECT_TRUE(local->readBool(QStringLiteral("legal.consent_accepted")));
  EXPECT_TRUE(local->readBool(QString::fromLatin1(IntroTour::kDoneKey)));
  // The seeder splits at the first '=', giving key tunnel_mode and value system_proxy.
  EXPECT_EQ(local->readString(QStringLiteral("tunnel_mode")), QStringLiteral("system_proxy"));

  // Same secret names and folder as in the seeder, but freshInstall keeps its default, where the
  // seeder sets it to true.
  SealedStoreOptions options;
  options.secretNames = SealedStoreOptions::defaultSecretNames();
  options.folder = dir_.path();
  SecureStorage secure(std::make_shared<SealedStore>(std::move(options)));
  EXPECT_EQ(runTask(secure.readToken()), std::optional<QString>(QStringLiteral("tok-seeded")));
}

TEST_F(SeedDataTest, AWrongCommandLineSeedsNothing) {
  // In order: no folder, an option in the folder's place, a pair without '=', a token option
  // without its token, an unknown option.
  for (const QStringList& arguments :
       {QStringList{}, QStringList{QStringLiteral("--onboarded")},
        QStringList{dir_.path(), QStringLiteral("--set"), QStringLiteral("no-value")},
        QStringList{dir_.path(), QStringLiteral("--token")}, QStringList{dir_.path(), QStringLiteral("--unknown")}}) {
    EXPECT_EQ(runSeeder(arguments), 2) << arguments.join(QLatin1Char(' ')).toStdString();
  }
  // The seeder parses all arguments before it opens a store, so even the cases that name this
  // folder leave nothing in it.
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

}  // namespace
}  // namespace vosk::test
