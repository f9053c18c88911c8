/*
 * Checks how a platform locale tag becomes one of the app's locales, and how the stored theme and
 * language modes are loaded, changed and written back. The resolver tests call static functions on
 * literal tags. The settings tests put values into a LocalStorage in a temporary folder, build
 * AppSettings on it and compare the modes and the resolved locale. The system locale is
 * process-wide state, so tests that depend on it pin it with a scoped override before load().
 * Storage calls are tasks driven to their end by runTask, so the lines after them see the effect.
 */
#include "app/foundation/app_settings.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/locale_resolver.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vosk {
namespace {

// Pins the system locale for one scope. The destructor clears the override instead of restoring an
// earlier one, so an inner instance would also end the outer one's effect.
struct SystemLocale {
  explicit SystemLocale(const QString& tag) { LocaleResolver::setSystemOverride(tag); }
  ~SystemLocale() { LocaleResolver::setSystemOverride(QString()); }
};

// Parsing only splits the tag: a codeset (".UTF-8") or modifier ("@euro") is cut off, script and
// region get their usual case, and an old code such as "iw" stays as it is.
TEST(LocaleResolver, ParsesPlatformForms) {
  struct Case {
    const char* in;
    LocaleTag out;
  } cases[] = {
      {"zh_Hant_HK", {"zh", "Hant", "HK"}}, {"zh-hans-cn", {"zh", "Hans", "CN"}}, {"zh_TW.UTF-8", {"zh", "", "TW"}},
      {"en", {"en", "", ""}},               {"iw_IL", {"iw", "", "IL"}},        {"es-419", {"es", "", "419"}},
      {"de_DE@euro", {"de", "", "DE"}},     {"", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleResolver::parse(c.in), c.out) << c.in;
}

// For Chinese the script outranks the region: zh_Hant_CN gives zh_TW although CN alone would give
// zh_CN. Without a script, HK, MO and TW lead to zh_TW, and SG or no region to zh_CN. The two
// mappings differ just for unsupported languages, as with fr_FR.
TEST(LocaleResolver, AppAndFailureAppMappings) {
  struct Case {
    const char* system;
    const char* app;      // settings: zh_CN fallback
    const char* failure;  // boot-failure app: English fallback
  } cases[] = {
      {"zh_HK", "zh_TW", "zh_TW"},      {"zh_Hant_HK", "zh_TW", "zh_TW"}, {"zh_Hans_CN", "zh_CN", "zh_CN"},
      {"zh_Hant_CN", "zh_TW", "zh_TW"}, {"zh_MO", "zh_TW", "zh_TW"},      {"zh_TW", "zh_TW", "zh_TW"},
      {"zh_SG", "zh_CN", "zh_CN"},      {"zh", "zh_CN", "zh_CN"},         {"en_GB", "en_US", "en_US"},
      {"en_US", "en_US", "en_US"},      {"ja_JP", "ja_JP", "ja_JP"},      {"ko_KR", "ko_KR", "ko_KR"},
      {"fr_FR", "zh_CN", "en_US"},      {"iw_IL", "zh_CN", "en_US"},      {"he_IL", "zh_CN", "en_US"},
      {"in_ID", "zh_CN", "en_US"},      {"", "zh_CN", "en_US"},           {"ZH-hk", "zh_TW", "zh_TW"},
  };
  for (const auto& c : cases) {
    const LocaleTag tag = LocaleResolver::parse(c.system);
    EXPECT_EQ(LocaleResolver::appLocaleFor(tag), c.app) << c.system;
    EXPECT_EQ(LocaleResolver::failureAppLocaleFor(tag), c.failure) << c.system;
  }
  // Old codes are mapped by these separate calls, in either letter case, and not by parse().
  EXPECT_EQ(LocaleResolver::canonicalLanguage("iw"), "he");
  EXPECT_EQ(LocaleResolver::canonicalLanguage("JW"), "jv");
  EXPECT_EQ(LocaleResolver::canonicalRegion("bu"), "MM");
  EXPECT_EQ(LocaleResolver::canonicalRegion("ZR"), "CD");
}

TEST(LocaleResolver, SystemLocaleComesFromQLocaleUnlessOverridden) {
  EXPECT_EQ(LocaleResolver::fromQLocale(QLocale("zh_HK")).region, "HK");
  EXPECT_EQ(LocaleResolver::fromQLocale(QLocale("ja_JP")).language, "ja");
  // From here the override wins over whatever QLocale reports on the machine running the test.
  SystemLocale system("ko_KR");
  EXPECT_EQ(LocaleResolver::system().language, "ko");
}

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { storage_ = test::runTask(LocalStorage::open(dirs_.support())); }
  // A drifted value is dropped in passing; the test ends once that write is on disk.
  void TearDown() override { test::runTask(storage_->flushed()); }
  void store(const char* key, const QString& value) { test::runTask(storage_->write(key, value)); }
  // Declared before storage_ so that it is destroyed after it: the folder outlives the store that
  // writes into it.
  test::TempAppDirs dirs_;
  std::unique_ptr<LocalStorage> storage_;
};

// Stored values must match exactly. "Dark" and "en-US" are not accepted spellings, so both read as
// system mode, and on zh_HK the latter row resolves to zh_TW.
TEST_F(AppSettingsTest, LoadTable) {
  struct Case {
    const char* theme;  // nullptr: missing
    const char* locale;
    const char* system;
    ThemeMode themeMode;
    LocaleMode localeMode;
    const char* resolved;
  } cases[] = {
      {nullptr, nullptr, "fr_FR", ThemeMode::system, LocaleMode::system, "zh_CN"},
      {"Dark", "system", "en_US", ThemeMode::system, LocaleMode::system, "en_US"},
      {"dark", "ja_JP", "zh_HK", ThemeMode::dark, LocaleMode::jaJP, "ja_JP"},
      {"light", "zh_TW", "en_US", ThemeMode::light, LocaleMode::zhTW, "zh_TW"},
      {"", "en-US", "zh_HK", ThemeMode::system, LocaleMode::system, "zh_TW"},
      {"system", "ko_KR", "zh_CN", ThemeMode::system, LocaleMode::koKR, "ko_KR"},
      {nullptr, "zh_CN", "ja_JP", ThemeMode::system, LocaleMode::zhCN, "zh_CN"},
      {nullptr, "en_US", "ja_JP", ThemeMode::system, LocaleMode::enUS, "en_US"},
      {nullptr, nullptr, "zh_Hans_CN", ThemeMode::system, LocaleMode::system, "zh_CN"},
      {nullptr, nullptr, "iw_IL", ThemeMode::system, LocaleMode::system, "zh_CN"},
  };
  for (const auto& c : cases) {
    // The rows share one store, so without the erase a nullptr row would still find the value of
    // the row before it.
    test::runTask(storage_->erase());
    if (c.theme) store(AppSettings::kThemeModeKey, c.theme);
    if (c.locale) store(AppSettings::kLocaleKey, c.locale);
    SystemLocale system(c.system);
    AppSettings settings(*storage_);
    settings.load();
    EXPECT_EQ(settings.themeMode(), c.themeMode) << c.theme;
    EXPECT_EQ(settings.localeMode(), c.localeMode) << c.locale;
    EXPECT_EQ(settings.locale(), c.resolved) << c.locale << " on " << c.system;
  }
}

// A number under the locale key must neither throw nor leave a stale mode; it counts as no choice
// and the system locale decides.
TEST_F(AppSettingsTest, AWrongTypeReadsAsSystem) {
  test::runTask(storage_->write(AppSettings::kLocaleKey, qint64(5)));
  SystemLocale system("en_US");
  AppSettings settings(*storage_);
  settings.load();
  EXPECT_EQ(settings.localeMode(), LocaleMode::system);
  EXPECT_EQ(settings.locale(), "en_US");
}

TEST_F(AppSettingsTest, ChangingTheLanguageStoresTheModeAndPublishesTheLocale) {
  SystemLocale system("zh_HK");
  AppSettings settings(*storage_);
  settings.load();
  EXPECT_EQ(settings.locale(), "zh_TW");
  // Attached after load(), so the count below covers the mode change alone.
  QSignalSpy locale(&settings, &AppSettings::localeChanged);
  test::runTask(settings.setLocaleMode(LocaleMode::enUS));
  // A mode has two spellings: "enUS" as its name and "en_US" on disk.
  EXPECT_EQ(settings.localeModeName(), "enUS");
  EXPECT_EQ(settings.locale(), "en_US");
  EXPECT_EQ(storage_->readString(AppSettings::kLocaleKey), "en_US");
  EXPECT_EQ(locale.count(), 1);
  test::runTask(settings.setLocaleMode(LocaleMode::system));
  // Going back to system stores the word "system" instead of removing the key, and the locale is
  // resolved from zh_HK again.
  EXPECT_EQ(storage_->readString(AppSettings::kLocaleKey), "system");
  EXPECT_EQ(settings.locale(), "zh_TW");
  EXPECT_EQ(AppSettings::storedForm(LocaleMode::koKR), "ko_KR");
  EXPECT_EQ(AppSettings::modeFromStored("ko_KR"), LocaleMode::koKR);
}

}  // namespace
}  // namespace vosk
