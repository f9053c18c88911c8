/*
 * Tests the configuration values and the distribution table. The settings tests check that an
 * override beats the settings file and that the file beats the built-in values; they go through
 * useFile, which writes a JSON file, points the environment variable at it and reloads
 * BuildSettings. All of that is process-wide state, so the fixture puts it back after each test.
 * The distribution tests only read the table and need no fixture.
 */
#include "app/foundation/app_config.h"
#include "app/foundation/app_distribution.h"
#include "app/foundation/argument_error.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/state_error.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = qgetenv(BuildSettings::kEnvVar); }
  void TearDown() override {
    // qgetenv returns an empty array for an unset variable and for an empty one, so both end up
    // unset.
    if (previous_.isEmpty()) qunsetenv(BuildSettings::kEnvVar);
    else qputenv(BuildSettings::kEnvVar, previous_);
    BuildSettings::clearOverrides();
    // Must follow the restoring of the variable, or the test's own file would be read again.
    BuildSettings::reload();
    AppConfig::reset();
  }
  // The file has to be written and closed before the reload. A failed ASSERT leaves only this
  // helper, so the calling test goes on but is still marked as failed.
  void useFile(const QByteArray& content) {
    const QString path = dir_.filePath("settings.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    qputenv(BuildSettings::kEnvVar, path.toUtf8());
    BuildSettings::reload();
  }
  QTemporaryDir dir_;
  QByteArray previous_;
};

TEST(AppConfig, ReadingBeforeInitFailsWithTheStateError) {
  // Another test in the same process may have initialised the configuration already.
  AppConfig::reset();
  const char* expected = "AppConfig not initialized. Call AppConfig.init() in bootstrap.";
  try {
    (void)AppConfig::flavor();
    // Reached only when flavor() did not throw. An error of another type is not caught below and
    // fails the test as well.
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), expected);
  }
  EXPECT_THROW((void)AppConfig::apiBase(), StateError);
  // Writing is refused before init just as reading is.
  EXPECT_THROW(AppConfig::setApiBase("https://x.example"), StateError);
  EXPECT_FALSE(AppConfig::isInitialized());
}

TEST_F(SettingsFileTest, InitTakesTheBuiltInApiBaseAndAgainResetsIt) {
  // Keeps a settings file named in the surrounding environment from replacing the built-in value
  // under test.
  qunsetenv(BuildSettings::kEnvVar);
  BuildSettings::reload();
  AppConfig::init(AppFlavor::prod);
  EXPECT_EQ(AppConfig::flavor(), AppFlavor::prod);
  EXPECT_TRUE(AppConfig::isProd());
  EXPECT_TRUE(AppConfig::apiBase().startsWith("https://"));
  // Remembered instead of written out, so the test holds whatever the built-in address is.
  const QString builtIn = AppConfig::apiBase();
  AppConfig::setApiBase("https://other.example/");
  // The trailing slash is dropped when the value is set.
  EXPECT_EQ(AppConfig::apiBase(), "https://other.example");
  // A second init replaces the flavour and throws away the address set at run time.
  AppConfig::init(AppFlavor::dev);  // the retry path
  EXPECT_EQ(AppConfig::apiBase(), builtIn);
  EXPECT_FALSE(AppConfig::isProd());
}

// One file covers the typed readers. x.bad is a number asked for as a string and x.missing is
// absent; both must give the caller's fallback, while the other keys stay usable.
TEST_F(SettingsFileTest, FileOverridesDefaultsPerKey) {
  useFile(R"({"api.base": "http://127.0.0.1:8443/", "reporter.endpoint": "http://k@127.0.0.1:9/1",
              "x.list": ["a", "b"], "x.int": 7, "x.flag": true, "x.bad": 5})");
  AppConfig::init(AppFlavor::prod);
  EXPECT_EQ(AppConfig::apiBase(), "http://127.0.0.1:8443");
  EXPECT_EQ(BuildSettings::string(BuildSettings::kReporterEndpoint), "http://k@127.0.0.1:9/1");
  EXPECT_EQ(BuildSettings::stringList("x.list"), QStringList({"a", "b"}));
  EXPECT_EQ(BuildSettings::integer("x.int"), 7);
  EXPECT_TRUE(BuildSettings::boolean("x.flag"));
  EXPECT_EQ(BuildSettings::string("x.bad", "fallback"), "fallback");  // wrong type
  EXPECT_EQ(BuildSettings::string("x.missing", "fallback"), "fallback");
  // Takes effect without a reload and wins over the file's api.base, also for builtInApiBase.
  BuildSettings::setOverride("api.base", "http://127.0.0.1:1");
  EXPECT_EQ(AppConfig::builtInApiBase(), "http://127.0.0.1:1");
}

TEST_F(SettingsFileTest, BrokenFilesFallBackToBuiltInValues) {
  // Four ways to be unusable: a syntax error, valid JSON that is not an object, no content, and an
  // object whose value has the wrong type.
  for (const QByteArray& content : {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray(""),
                                    QByteArray(R"({"api.base": 42})")}) {
    useFile(content);
    EXPECT_TRUE(BuildSettings::string(BuildSettings::kApiBase).startsWith("https://")) << content.toStdString();
    EXPECT_EQ(BuildSettings::string(BuildSettings::kReporterEndpoint), "") << content.toStdString();
  }
  // The variable is set here but names a file that does not exist.
  qputenv(BuildSettings::kEnvVar, dir_.filePath("missing.json").toUtf8());
  BuildSettings::reload();
  EXPECT_TRUE(BuildSettings::string(BuildSettings::kApiBase).startsWith("https://"));
}

TEST(AppDistribution, CurrentIsTheWindowsRow) {
  const AppDistribution& d = AppDistribution::current();
  EXPECT_EQ(d.name, "windows");
  EXPECT_EQ(d.platform, AppPlatform::windows);
  EXPECT_EQ(enumValueName(d.platform), "windows");
  EXPECT_EQ(d.store, "installer");
  EXPECT_EQ(d.appId, "com.voskvpn.voskvpn");
  EXPECT_FALSE(d.helperId.has_value());
  EXPECT_TRUE(d.compat);
  EXPECT_FALSE(d.helper);
  EXPECT_EQ(d.updateStrategy, UpdateStrategy::downloadAndRun);
  // Compares addresses: current() and byName() must hand out the same table row, not copies.
  EXPECT_EQ(&d, &AppDistribution::byName("windows"));
  EXPECT_FALSE(AppDistribution::isAppStore(d));
}

// Checks each channel against its expected row. Only macos_developer_id has a helper, and helperId
// must be present exactly where helper is true. The Play Store row counts as an app store too, so
// that flag is not limited to Apple's stores.
TEST(AppDistribution, TableRowsAndAppStoreIdentity) {
  struct Row {
    const char* name;
    AppPlatform platform;
    const char* store;
    bool helper;
    UpdateStrategy strategy;
    bool appStore;
  } rows[] = {
      {"ios_appstore", AppPlatform::ios, "appstore", false, UpdateStrategy::appstore, true},
      {"macos_appstore", AppPlatform::macos, "appstore", false, UpdateStrategy::appstore, true},
      {"macos_developer_id", AppPlatform::macos, "developer_id", true, UpdateStrategy::downloadAndRun, false},
      {"android_playstore", AppPlatform::android, "playstore", false, UpdateStrategy::playstore, true},
      {"android_apk", AppPlatform::android, "apk", false, UpdateStrategy::downloadAndRun, false},
      {"linux", AppPlatform::linux, "tarball", false, UpdateStrategy::downloadAndRun, false},
      {"windows", AppPlatform::windows, "installer", false, UpdateStrategy::downloadAndRun, false},
  };
  // Fails when a channel is added to the table without a row here. Rows are looked up by name, so
  // their order does not matter.
  ASSERT_EQ(AppDistribution::table().size(), std::size(rows));
  for (const auto& r : rows) {
    const auto& d = AppDistribution::byName(r.name);
    EXPECT_EQ(d.platform, r.platform) << r.name;
    EXPECT_EQ(d.store, r.store) << r.name;
    EXPECT_EQ(d.helper, r.helper) << r.name;
    EXPECT_EQ(d.helperId.has_value(), r.helper) << r.name;
    EXPECT_EQ(d.updateStrategy, r.strategy) << r.name;
    EXPECT_EQ(AppDistribution::isAppStore(d), r.appStore) << r.name;
  }
  EXPECT_FALSE(AppDistribution::byName("ios_appstore").compat);
}

TEST(AppDistribution, UnknownChannelIsAnArgumentError) {
  // The name begins like the valid "windows", so this also shows that a partial match is not
  // enough.
  try {
    (void)AppDistribution::byName("windows_store");
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "unknown channel: windows_store");
  }
}

}  // namespace
}  // namespace vosk
