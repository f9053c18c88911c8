/*
 * Runs the application's startup against fake surroundings and real files in temporary folders. It
 * covers the order of a normal start, the failure app with its retry and marker, the copying of an
 * older installation's files, the fresh-install check, and the filter and options of the error
 * reporter. Much of the state involved is global (the APPDATA variable, the service registry, the
 * installed fakes, the error classifiers, the daily log), so the base fixture sets it up and takes
 * it down around each test. Results are mostly read back from the marker files, the log lines and
 * the fakes.
 */
#include "app/foundation/app_config.h"
#include "app/foundation/app_paths.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/bootstrap.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/desktop_shell.h"
#include "app/foundation/error_classifier.h"
#include "app/foundation/legacy_secure_store.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/secure_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/state_error.h"
#include "app/foundation/storage_unavailable_exception.h"
#include "bootstrap_fakes.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

namespace vosk {
namespace {

using test::logLines;

// A type of its own, because the failure marker stores the type name and the tests compare it.
struct RootBroken : std::runtime_error {
  RootBroken() : std::runtime_error("root broken") {}
};
// Differs from RootBroken so that a marker overwritten by a failed retry would be noticed.
struct OtherFailure : std::runtime_error {
  OtherFailure() : std::runtime_error("other failure") {}
};

// Exception types of other subsystems, as their classifiers describe them.
struct FakeApiException : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FakeHttpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FakeSocketException : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FakePlatformException : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Records the start of the desktop shell, with the minimized flag written as 0 or 1.
class FakeShell final : public DesktopShell {
 public:
  QStringList calls;
  QCoro::Task<void> init(bool minimized) override {
    calls << QStringLiteral("init %1").arg(minimized);
    co_return;
  }
  QCoro::Task<void> hideForLaunchMinimized() override {
    calls << "hide";
    co_return;
  }
};

// Creates the parent folders first, so callers can name files in folders that do not exist yet.
// The ASSERT ends only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// Returns "<missing>" for a file that cannot be opened, since an empty file is a valid result
// here: a migration that copied nothing leaves an empty marker.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Base fixture for startup tests. It installs the fakes globally before each test and removes them
// in TearDown, while the fixture's members are still alive.
class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedAppData_ = qgetenv("APPDATA");
    // Without this the migration could look into the real application data folder of the machine
    // running the tests.
    qunsetenv("APPDATA");
    ErrorReporter::setInstance(&reporter);
    UiHost::setInstance(&ui);
    FrameClock::setInstance(&frames);
    // The flag outlives a single test, so a disk-full event in one would otherwise suppress the
    // dialog in the next.
    Bootstrap::resetDiskFullFlag();
    // Sorts the fake exceptions into kinds by rethrowing and catching them. The result is empty
    // for other types, which leaves them unclassified here. Only the platform case passes its text
    // on, because the filter decides by that text.
    ErrorClassifier::add([](const std::exception_ptr& e) -> std::optional<ErrorClass> {
      try {
        std::rethrow_exception(e);
      } catch (const FakeApiException&) {
        return ErrorClass{ErrorClass::Kind::apiException, std::nullopt, {}, std::nullopt};
      } catch (const FakeHttpError&) {
        return ErrorClass{ErrorClass::Kind::httpClient, std::nullopt, {}, std::nullopt};
      } catch (const FakeSocketException&) {
        return ErrorClass{ErrorClass::Kind::socket, std::nullopt, {}, std::nullopt};
      } catch (const FakePlatformException& p) {
        return ErrorClass{ErrorClass::Kind::platformChannel, std::nullopt, QString::fromUtf8(p.what()), std::nullopt};
      } catch (...) {
      }
      return std::nullopt;
    });
  }
  void TearDown() override {
    // qgetenv gives an empty array both for an unset and for an empty variable; either way it ends
    // up unset.
    if (savedAppData_.isEmpty()) qunsetenv("APPDATA");
    else qputenv("APPDATA", savedAppData_);
    ServiceRegistry::instance().clear();
    ErrorReporter::setInstance(nullptr);
    UiHost::setInstance(nullptr);
    FrameClock::setInstance(nullptr);
    ErrorClassifier::clear();
    // Closed before the temporary folders are removed by the member destructors, since Windows
    // does not normally delete a file that is still open.
    AppLogFiles::closeDailyLog();
    // The flavor is global as well, and one test relies on it being unset at its start.
    AppConfig::reset();
  }
  // The migration writes this file once it has run, with the outcome as its content: "no-appdata",
  // "no-legacy" or the names of the copied files.
  QString marker() const { return dirs.file(Bootstrap::kMigrationMarker); }

  test::TempAppDirs dirs;
  test::FakeBootstrapHost host;
  test::FakeReporter reporter;
  test::FakeUiHost ui;
  test::ManualFrameClock frames;
  QByteArray savedAppData_;
};

TEST_F(BootstrapTest, StartsTheRootAfterWindowStoresAndSettings) {
  FakeShell shell;
  // The registry gets the address of a local object, so the shell is declared before the bootstrap
  // and stays alive through the whole test body.
  ServiceRegistry::instance().putExternal<DesktopShell>(&shell);
  Bootstrap bootstrap(host, {});
  test::runTask(bootstrap.main());

  // The minimum size appears twice, at the beginning and again after the close handling is set.
  // The list is exact, so both calls must stay where they are.
  EXPECT_EQ(host.window.calls, QStringList({"init", "min 576x448", "size 768x720", "center",
                                            "titlebar hidden=1 buttons=0", "preventClose 1", "min 576x448"}));
  EXPECT_TRUE(host.window.preventClose);
  // The first frame is held back once and released once; a missing release would leave the window
  // without content.
  EXPECT_EQ(host.deferred, 1);
  EXPECT_EQ(host.allowed, 1);
  EXPECT_EQ(host.rootRuns, 1);
  EXPECT_EQ(host.failureApps, 0);
  ASSERT_TRUE(host.stores.localStorage);
  ASSERT_TRUE(host.stores.secureStorage);
  EXPECT_EQ(AppConfig::flavor(), AppFlavor::prod);
  ASSERT_TRUE(ServiceRegistry::instance().has<AppSettings>());
  EXPECT_EQ(reporter.inits, 1);
  EXPECT_EQ(reporter.options.environment, "production");
  EXPECT_DOUBLE_EQ(reporter.options.tracesSampleRate, 0.2);
  EXPECT_TRUE(reporter.options.attachScreenshot);
  EXPECT_FALSE(reporter.options.sendDefaultPii);
  EXPECT_FALSE(reporter.options.enableAutoSessionTracking);
  // SetUp removed APPDATA, so the migration finds no source and says so in its marker.
  EXPECT_EQ(readFile(marker()), "no-appdata");
  EXPECT_TRUE(logLines().contains("[I] boot channel=windows platform=windows compat=true helper=false"))
      << logLines().join("\n").toStdString();
  // Nothing touched the sealed store yet: it initialises on its first operation.
  EXPECT_FALSE(QFile::exists(dirs.file("vsec.key")));

  // The desktop shell starts after the next frame.
  EXPECT_TRUE(shell.calls.isEmpty());
  // Fires the waiting callbacks by hand; pumpEvents then lets anything queued on the event loop
  // finish before the calls are compared.
  frames.frame();
  test::pumpEvents();
  EXPECT_EQ(shell.calls, QStringList({"init 0"}));
}

TEST_F(BootstrapTest, MinimizedStartHidesTheWindowAfterTheShellStarts) {
  FakeShell shell;
  ServiceRegistry::instance().putExternal<DesktopShell>(&shell);
  // The flag is found behind an unknown argument too. Hiding comes after init, so the shell is
  // already up when the window disappears.
  Bootstrap bootstrap(host, {"--foo", "--minimized"});
  test::runTask(bootstrap.main());
  frames.frame();
  test::pumpEvents();
  EXPECT_EQ(shell.calls, QStringList({"init 1", "hide"}));
  EXPECT_TRUE(Bootstrap::startMinimized({"--minimized"}));
  // The argument has to match as a whole: neither a shortened form nor one without dashes counts.
  EXPECT_FALSE(Bootstrap::startMinimized({"--minimize", "minimized"}));
}

TEST_F(BootstrapTest, FailureShowsTheFailureAppAndTheRetryRecovers) {
  // Fails the last stage, so the window, stores and reporter have already been set up when the
  // failure app takes over.
  host.rootFailure = [] { throw RootBroken(); };
  Bootstrap bootstrap(host, {});
  test::runTask(bootstrap.main());

  EXPECT_EQ(host.failureApps, 1);
  EXPECT_EQ(BootstrapFailureMarker::errorTypeName(host.failureShown), "RootBroken");
  EXPECT_FALSE(host.window.preventClose);  // the failure app closes like any window
  // The first frame must be released on the failure path as well, or the failure app could not be
  // seen.
  EXPECT_EQ(host.allowed, 1);
  EXPECT_TRUE(logLines().contains("[E] bootstrap failed | root broken")) << logLines().join("\n").toStdString();
  auto failure = BootstrapFailureMarker::read();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorType, "RootBroken");
  EXPECT_FALSE(failure->resetDone);

  // A failed retry leaves the marker as it was.
  host.rootFailure = [] { throw OtherFailure(); };
  // A retry reports its failure to the caller by throwing; it does not open a second failure app.
  EXPECT_THROW(test::runTask(host.retry()), OtherFailure);
  EXPECT_EQ(BootstrapFailureMarker::read()->errorType, "RootBroken");

  host.rootFailure = nullptr;
  test::runTask(host.retry());
  EXPECT_EQ(host.rootRuns, 1);
  // The retry runs in the same process, so it must reuse the running reporter instead of starting
  // another.
  EXPECT_EQ(reporter.inits, 1);  // started once, by the first run
  EXPECT_FALSE(BootstrapFailureMarker::read());
  EXPECT_EQ(host.allowed, 1);
  // Recovery is reported once, with the error type taken from the marker, and the marker is then
  // gone so that the next start does not report it again.
  ASSERT_EQ(reporter.sent.size(), 1u);
  EXPECT_EQ(reporter.sent[0].message, "bootstrap.recovered");
  EXPECT_EQ(reporter.sent[0].level, "warning");
  EXPECT_EQ(reporter.sent[0].tags.value("bootstrap_error"), "RootBroken");
  EXPECT_EQ(reporter.sent[0].tags.value("bootstrap_reset"), "false");
  EXPECT_TRUE(logLines().contains("[W] recovered from bootstrap failure (RootBroken, reset=false)"));
}

TEST_F(BootstrapTest, RecoveryAfterAResetSaysSo) {
  // Leaves the marker of an earlier failed start. The type is written first and the reset is then
  // noted on it, which is what turns the bootstrap_reset tag to "true".
  BootstrapFailureMarker::writeType("StorageUnavailableException");
  BootstrapFailureMarker::markReset();
  Bootstrap bootstrap(host, {});
  test::runTask(bootstrap.main());
  ASSERT_EQ(reporter.sent.size(), 1u);
  EXPECT_EQ(reporter.sent[0].tags.value("bootstrap_error"), "StorageUnavailableException");
  EXPECT_EQ(reporter.sent[0].tags.value("bootstrap_reset"), "true");
  EXPECT_FALSE(BootstrapFailureMarker::read());
}

TEST_F(BootstrapTest, AWindowFailureBeforeTheStoresAlsoEndsInTheFailureApp) {
  host.window.failInit = true;
  Bootstrap bootstrap(host, {});
  test::runTask(bootstrap.main());
  EXPECT_EQ(host.failureApps, 1);
  EXPECT_EQ(host.rootRuns, 0);
  // The window comes before the reporter, so this failure happens with no reporter started. The
  // retry below has to start it for the first time.
  EXPECT_EQ(reporter.inits, 0);
  // The marker holds the bare type name, without the std:: in front.
  EXPECT_EQ(BootstrapFailureMarker::read()->errorType, "runtime_error");
  host.window.failInit = false;
  test::runTask(host.retry());
  EXPECT_EQ(reporter.inits, 1);
  EXPECT_EQ(host.rootRuns, 1);
}

// Adds a temporary APPDATA folder. The tests call the migration directly instead of a full start,
// so the fixture opens the daily log itself.
class MigrationTest : public BootstrapTest {
 protected:
  void SetUp() override {
    BootstrapTest::SetUp();
    // Has to follow the base SetUp, which removes the variable. TearDown there puts the machine's
    // own value back.
    qputenv("APPDATA", QDir::toNativeSeparators(appData_.path()).toUtf8());
    AppLogFiles::openDailyLog(logs_.path());
  }
  // Path of a file in the older installation's folder, or of the folder itself when no name is
  // given. It creates nothing.
  QString legacy(const QString& name = {}) const {
    const QString dir = appData_.path() + "/com.voskvpn.voskvpn/VoskVPN";
    return name.isEmpty() ? dir : dir + "/" + name;
  }
  QTemporaryDir appData_;
  QTemporaryDir logs_;
};

TEST_F(MigrationTest, WithoutAppDataOrLegacyFolder) {
  qunsetenv("APPDATA");
  Bootstrap::migrateLegacyData();
  EXPECT_EQ(readFile(marker()), "no-appdata");

  // The marker blocks any further run, so it has to go before the second case can be tried.
  QFile::remove(marker());
  qputenv("APPDATA", appData_.path().toUtf8());
  Bootstrap::migrateLegacyData();
  EXPECT_EQ(readFile(marker()), "no-legacy");
  // Done once: a legacy folder that appears later is never looked at.
  writeFile(legacy("local_storage.json"), "{}");
  Bootstrap::migrateLegacyData();
  EXPECT_EQ(readFile(marker()), "no-legacy");
  EXPECT_FALSE(QFile::exists(dirs.file("local_storage.json")));
}

TEST_F(MigrationTest, CopiesMissingFilesInOrderAndNeverOverwrites) {
  // Each file contains its own name, which shows both that it was copied and that it did not end
  // up under another name.
  for (const QString& name : Bootstrap::legacyFileNames()) writeFile(legacy(name), "legacy " + name.toUtf8());
  // Two targets already exist. They must keep "current" and be left out of the list of copied
  // names.
  writeFile(dirs.file("proxy_backup.json"), "current");
  writeFile(dirs.file(LocalStorage::backupFileName()), "current");
  Bootstrap::migrateLegacyData();

  EXPECT_EQ(readFile(dirs.file("proxy_backup.json")), "current");
  EXPECT_EQ(readFile(dirs.file(LocalStorage::backupFileName())), "current");
  EXPECT_EQ(readFile(dirs.file(LocalStorage::dataFileName())), "legacy " + LocalStorage::dataFileName().toUtf8());
  // The names stand in the order in which they were copied; the marker and the log line carry the
  // same comma-separated list.
  const QString copied = QStringList({LocalStorage::dataFileName(), "legacy_secure_store.json", "secure_prefs.json",
                                      "vsec.key"})
                             .join(",");
  EXPECT_EQ(readFile(marker()), copied.toUtf8());
  EXPECT_TRUE(logLines().contains(
      QStringLiteral("[I] win migration: copied [%1] from %2").arg(copied, QDir::toNativeSeparators(legacy()))))
      << logLines().join("\n").toStdString();
  // A migrated key-value file counts as an existing installation.
  EXPECT_FALSE(Bootstrap::isFreshInstall());
}

TEST_F(MigrationTest, AnEmptyLegacyFolderStillWritesTheMarker) {
  QDir().mkpath(legacy());
  Bootstrap::migrateLegacyData();
  EXPECT_TRUE(QFile::exists(marker()));
  // An empty marker means the folder was there but held nothing to copy, unlike "no-legacy", where
  // there was no folder.
  EXPECT_EQ(readFile(marker()), "");
  EXPECT_TRUE(logLines().contains(QStringLiteral("[I] win migration: copied [] from %1").arg(QDir::toNativeSeparators(legacy()))));
}

TEST_F(MigrationTest, ASupportFolderThatCannotBeMadeLeavesNoMarker) {
  QDir().mkpath(legacy());
  writeFile(dirs.root() + "/file", "x");
  // The support folder would have to lie below a plain file, so creating it must fail whatever
  // rights the user has.
  AppPaths::setSupportDirOverride(dirs.root() + "/file/support");
  Bootstrap::migrateLegacyData();  // logs and returns normally
  EXPECT_FALSE(logLines().filter("[E] win migration failed (fresh state) | cannot create").isEmpty())
      << logLines().join("\n").toStdString();
  AppPaths::setSupportDirOverride(dirs.support());
  EXPECT_FALSE(QFile::exists(marker()));  // the next start tries again
  // With a usable folder the same call now succeeds. Had the failed attempt written a marker, the
  // old data would never be brought over.
  Bootstrap::migrateLegacyData();
  EXPECT_EQ(readFile(marker()), "");
}

TEST_F(BootstrapTest, FreshInstallProbe) {
  EXPECT_TRUE(Bootstrap::isFreshInstall());
  // The data file counts in the documents folder as well as in the support folder; each is tried
  // alone, with the other one removed.
  writeFile(dirs.documents() + "/" + LocalStorage::dataFileName(), "{}");
  EXPECT_FALSE(Bootstrap::isFreshInstall());
  QFile::remove(dirs.documents() + "/" + LocalStorage::dataFileName());
  writeFile(dirs.file(LocalStorage::dataFileName()), "{}");
  EXPECT_FALSE(Bootstrap::isFreshInstall());
  QFile::remove(dirs.file(LocalStorage::dataFileName()));
  writeFile(dirs.file(LocalStorage::backupFileName()), "{}");  // only the data file counts
  EXPECT_TRUE(Bootstrap::isFreshInstall());
}

// An older build's secret waits in the legacy store; boots and reads it back through the
// sealed store the bootstrap opened.
std::optional<QString> bootAndReadLegacyToken(const test::TempAppDirs& dirs, test::FakeBootstrapHost& host,
                                               bool earlierInstall) {
  writeFile(dirs.file(LegacySecureStore::dataFileName()), R"({"auth_token":"legacy-token"})");
  // The key-value data file is what makes this an existing installation; the legacy secret is
  // there in both cases.
  if (earlierInstall) writeFile(dirs.file(LocalStorage::dataFileName()), "{}");
  Bootstrap bootstrap(host, {});
  test::runTask(bootstrap.main());
  // A text of its own, so that a start without stores is not mistaken for a token that was not
  // imported.
  if (!host.stores.secureStorage) return QStringLiteral("<no sealed store>");
  auto token = test::runTask(host.stores.secureStorage->read("auth_token"));
  // Waits for pending writes, because the temporary folder disappears when the test ends.
  test::runTask(host.stores.localStorage->flushed());
  return token;
}

// Old secrets can outlive an uninstall, so with no data file the token must stay unread even
// though the legacy store holds it.
TEST_F(BootstrapTest, AFreshInstallNeverImportsLegacySecrets) {
  EXPECT_FALSE(bootAndReadLegacyToken(dirs, host, false));
  EXPECT_TRUE(logLines().contains("[I] vsec: fresh install, legacy migration skipped")) << logLines().join("\n").toStdString();
}

TEST_F(BootstrapTest, AnEarlierInstallImportsLegacySecrets) {
  EXPECT_EQ(bootAndReadLegacyToken(dirs, host, true), std::optional<QString>("legacy-token"));
  EXPECT_FALSE(logLines().contains("[I] vsec: fresh install, legacy migration skipped"));
}

TEST_F(BootstrapTest, BeforeSendDropsWhatMustNotBeReported) {
  auto event = [](std::exception_ptr e) {
    ReportEvent ev;
    ev.exception = std::move(e);
    return ev;
  };
  // Wraps an error the way the reporter does for uncaught ones. The filter has to look inside: a
  // wrapped API error is dropped like a bare one, and a wrapped runtime_error is kept like a bare
  // one.
  auto wrapped = [](std::exception_ptr e) {
    return std::make_exception_ptr(ReporterMechanismException(std::move(e), "uncaught"));
  };
  // File errors arrive in two forms, as filesystem_error with a generic code and as system_error
  // with a system code. The table covers both: codes 32 and 33 are dropped, 2 and 5 are kept.
  auto fs = [](int code) {
    return std::make_exception_ptr(
        std::filesystem::filesystem_error("write", std::error_code(code, std::generic_category())));
  };
  auto os = [](int code) { return std::make_exception_ptr(std::system_error(code, std::system_category(), "os")); };
  struct Case {
    const char* what;
    std::exception_ptr error;
    bool kept;
  } cases[] = {
      {"api", std::make_exception_ptr(FakeApiException("x")), false},
      {"wrapped api", wrapped(std::make_exception_ptr(FakeApiException("x"))), false},
      {"http client", std::make_exception_ptr(FakeHttpError("x")), false},
      {"socket", std::make_exception_ptr(FakeSocketException("x")), false},
      {"file lock 32", fs(32), false},
      {"os lock 33", os(33), false},
      {"no active stream", std::make_exception_ptr(FakePlatformException("No active stream to cancel")), false},
      {"other channel failure", std::make_exception_ptr(FakePlatformException("No active stream")), true},
      {"file error 2", fs(2), true},
      {"os error 5", os(5), true},
      {"plain error", std::make_exception_ptr(std::runtime_error("boom")), true},
      {"wrapped plain", wrapped(std::make_exception_ptr(std::runtime_error("boom"))), true},
      {"storage", std::make_exception_ptr(StorageUnavailableException("read", QStringLiteral("x"))), true},
  };
  // The platform rows show that the text decides: "No active stream to cancel" is dropped, while
  // the shorter "No active stream" is still reported.
  for (const auto& c : cases) EXPECT_EQ(Bootstrap::beforeSend(event(c.error)).has_value(), c.kept) << c.what;
  EXPECT_TRUE(ui.alerts.empty());

  // An event without an exception has nothing to classify and must pass, otherwise the recovery
  // message would be lost.
  ReportEvent message;
  message.message = "bootstrap.recovered";
  EXPECT_TRUE(Bootstrap::beforeSend(message).has_value());
}

TEST_F(BootstrapTest, DiskFullIsDroppedAndTheDialogShowsOnce) {
  // 28 is sent as a filesystem_error and the others as system_error. Every event is dropped, yet
  // four of them, one code repeated, lead to a single dialog.
  for (int code : {112, 28, 39, 112}) {
    ReportEvent e;
    e.exception = code == 28 ? std::make_exception_ptr(std::filesystem::filesystem_error(
                                   "write", std::error_code(code, std::generic_category())))
                             : std::make_exception_ptr(std::system_error(code, std::system_category()));
    EXPECT_FALSE(Bootstrap::beforeSend(e).has_value()) << code;
  }
  // The dialog is opened through the event loop, not inside beforeSend, so the events have to be
  // processed before it can be counted.
  test::pumpEvents();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].title, "error.disk_full_title");
  EXPECT_EQ(ui.alerts[0].message, "error.disk_full_message");
  EXPECT_TRUE(ui.completeAlert());
}

TEST_F(BootstrapTest, ReporterOptionsFollowTheFlavorAndTheRoute) {
  Bootstrap bootstrap(host, {});
  ErrorReporterOptions options;
  // The options depend on the flavor, so asking for them before AppConfig::init is an error, not a
  // silent default.
  EXPECT_THROW(bootstrap.errorReporterOptions(options), StateError);
  AppConfig::init(AppFlavor::dev);
  bootstrap.errorReporterOptions(options);
  EXPECT_EQ(options.environment, "development");
  // Development traces everything, against 0.2 in the production start tested above.
  EXPECT_DOUBLE_EQ(options.tracesSampleRate, 1.0);
  EXPECT_EQ(options.endpoint, "");
  // The route is looked up at each call, so the same options object allows a screenshot on the
  // shell and refuses it on the page for one-time codes.
  ui.routes = {"/shell"};
  EXPECT_TRUE(options.screenshotAllowed());
  ui.routes = {"/profile/totp"};
  EXPECT_FALSE(options.screenshotAllowed());
}

}  // namespace
}  // namespace vosk
