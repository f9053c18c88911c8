/*
 * Checks the controller behind the boot failure screen at three levels: its texts and busy rule
 * alone, its reset and retry against a Bootstrap with a fake host, and the QML screen that calls
 * it. A retry or reset is a coroutine task; a reset first waits for a yes or no, then clears local
 * data and goes on to the retry in the same task. The flow tests share a fixture that installs a
 * fake reporter and frame clock globally, so its teardown has to run before the next test.
 */
#include "app/foundation/app_config.h"
#include "app/foundation/app_log_files.h"
#include "app/foundation/bootstrap.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/error_classifier.h"
#include "app/foundation/locale_resolver.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/tests/bootstrap_fakes.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/boot/bootstrap_failure_app.h"
#include "app/shell/frame/shell_qml.h"
#include "qml_scene.h"
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QFile>
#include <QQmlComponent>
#include <QJSValue>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace vosk {
namespace {

// Overrides the system locale for one scope. The destructor clears the override instead of
// restoring an earlier tag, so overlapping objects do not nest: the latest one constructed
// decides. Construct it before the app whose texts depend on it.
struct SystemLocale {
  explicit SystemLocale(const QString& tag) { LocaleResolver::setSystemOverride(tag); }
  ~SystemLocale() { LocaleResolver::setSystemOverride(QString()); }
};

// The type name matters, not just the message: the tests compare it as the text "RootBroken" on
// the screen and in the report, so renaming this struct breaks them.
struct RootBroken : std::runtime_error {
  RootBroken() : std::runtime_error("root broken") {}
};

// Finishes without suspending, so a confirmation answered this way never leaves the reset waiting.
// The value is a by-value parameter and therefore lives in the coroutine frame.
QCoro::Task<bool> answer(bool value) { co_return value; }

// A failed ASSERT_TRUE returns from this helper only; the calling test is marked failed but runs
// on. The file is flushed and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// The mapping differs from the fallback of AppTranslations::lookup: here zh_HK gives zh_TW and an
// unsupported language such as fr_FR gives en_US, whereas lookup ends at zh_CN for both.
TEST(BootstrapFailureApp, TextsForTheSystemLocale) {
  struct Case {
    const char* system;
    const char* locale;
  } cases[] = {{"zh_Hant_HK", "zh_TW"}, {"zh_HK", "zh_TW"}, {"zh_CN", "zh_CN"}, {"fr_FR", "en_US"},
               {"ja_JP", "ja_JP"},      {"ko_KR", "ko_KR"}, {"iw_IL", "en_US"}, {"en_AU", "en_US"}};
  for (const auto& c : cases) {
    SystemLocale system(c.system);
    EXPECT_EQ(BootstrapFailureApp::localeForSystem(), c.locale) << c.system;
    // Compares addresses, not contents: the failure screen must use the very table AppTranslations
    // holds, so table() has to return the same object on each call.
    EXPECT_EQ(&BootstrapFailureApp::textsForSystemLocale(), &AppTranslations::table(c.locale)) << c.system;
  }
  SystemLocale japanese("ja_JP");
  BootstrapFailureApp app("RootBroken", []() -> QCoro::Task<void> { co_return; });
  EXPECT_EQ(app.text("boot.retry"), QString::fromUtf8("再試行"));
  EXPECT_EQ(app.text("brand.wordmark"), "VoskVPN");
  EXPECT_EQ(app.text("no.such.key"), "no.such.key");
  SystemLocale french("fr_FR");
  // The null retry is enough because only texts are read from this object.
  BootstrapFailureApp english("x", nullptr);
  EXPECT_EQ(english.text("boot.bootstrapFailed.body"),
            "The app could not initialize. You can retry, or reset local data and start fresh.");
}

// The fakes are members, so they exist before SetUp installs pointers to them and are destroyed
// only after TearDown has set those pointers back to null.
class FailureAppFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("APPDATA");
    ErrorReporter::setInstance(&reporter);
    FrameClock::setInstance(&frames);
  }
  void TearDown() override {
    ServiceRegistry::instance().clear();
    ErrorReporter::setInstance(nullptr);
    FrameClock::setInstance(nullptr);
    AppLogFiles::closeDailyLog();
    AppConfig::reset();
  }
  test::TempAppDirs dirs;
  test::FakeBootstrapHost host;
  test::FakeReporter reporter;
  test::ManualFrameClock frames;
};

// Follows one failure to its recovery: the first run throws at the root, the host records the
// error and a retry callback, and the app built from those two resets the data and starts again.
TEST_F(FailureAppFlow, ResetThenRetryRecoversAndReportsTheReset) {
  writeFile(dirs.file("local_storage.json"), R"({"theme_mode":"dark"})");
  writeFile(dirs.file("vsec.key"), QByteArray(64, 'k'));
  writeFile(dirs.file("secure_prefs.json"), R"({"vs1.abc":"vs1:xyz","other":1})");
  host.rootFailure = [] { throw RootBroken(); };
  Bootstrap bootstrap(host, {});
  test::runTask(bootstrap.main());
  ASSERT_EQ(host.failureApps, 1);

  BootstrapFailureApp app(BootstrapFailureMarker::errorTypeName(host.failureShown), host.retry);
  EXPECT_EQ(app.errorType(), "RootBroken");
  app.setConfirm([] { return answer(true); });
  QSignalSpy resetDone(&app, &BootstrapFailureApp::resetDoneChanged);
  // Has to come before the reset, which runs the retry in the same task; otherwise the root would
  // throw a second time.
  host.rootFailure = nullptr;
  test::runTask(app.resetLocalDataTask());

  EXPECT_TRUE(app.resetDone());
  EXPECT_EQ(resetDone.count(), 1);
  EXPECT_TRUE(app.busy());  // the root replaced the screen
  EXPECT_EQ(host.rootRuns, 1);
  EXPECT_FALSE(QFile::exists(dirs.file("local_storage.json")));
  EXPECT_FALSE(QFile::exists(dirs.file("vsec.key")));
  EXPECT_FALSE(BootstrapFailureMarker::read());
  // Exactly one event is expected, so the first failure itself adds nothing to sent. The tags
  // carry the error type of the failed start and the fact that a reset came in between.
  ASSERT_EQ(reporter.sent.size(), 1u);
  EXPECT_EQ(reporter.sent[0].message, "bootstrap.recovered");
  EXPECT_EQ(reporter.sent[0].tags.value("bootstrap_error"), "RootBroken");
  EXPECT_EQ(reporter.sent[0].tags.value("bootstrap_reset"), "true");
}

TEST_F(FailureAppFlow, CancellingTheResetChangesNothing) {
  writeFile(dirs.file("local_storage.json"), "{}");
  // No bootstrap runs here, so the marker is written by hand. It must survive the cancelled reset
  // with its reset flag still unset.
  BootstrapFailureMarker::writeType("RootBroken");
  int retries = 0;
  BootstrapFailureApp app("RootBroken", [&retries]() -> QCoro::Task<void> {
    ++retries;
    co_return;
  });
  app.setConfirm([] { return answer(false); });
  test::runTask(app.resetLocalDataTask());
  EXPECT_FALSE(app.resetDone());
  EXPECT_FALSE(app.busy());
  EXPECT_EQ(retries, 0);
  EXPECT_TRUE(QFile::exists(dirs.file("local_storage.json")));
  EXPECT_FALSE(BootstrapFailureMarker::read()->resetDone);
}

TEST(BootstrapFailureAppActions, ASecondTapWhileBusyIsIgnoredAndAFailedRetryReArms) {
  test::FakeClock clock;
  test::FakeClock::Scope scope(clock);
  int retries = 0;
  bool fail = true;
  // A lambda coroutine reads its captures through the closure, so the closure and the captured
  // locals must outlive a suspended run. The counters are declared before app for that reason.
  BootstrapFailureApp app("x", [&]() -> QCoro::Task<void> {
    ++retries;
    // Keeps the first retry suspended until the fake clock moves, which gives the second tap and
    // the reset a busy controller to meet.
    co_await Clock::instance().sleep(1000);
    if (fail) throw std::runtime_error("still broken");
  });
  test::TaskProbe<void> first(app.retryTask());
  test::TaskProbe<void> second(app.retryTask());
  EXPECT_TRUE(second.done());
  EXPECT_TRUE(app.busy());
  int resets = 0;
  app.setResetAction([&]() -> QCoro::Task<void> {
    ++resets;
    co_return;
  });
  app.setConfirm([] { return answer(true); });
  test::runTask(app.resetLocalDataTask());  // ignored while busy
  EXPECT_EQ(resets, 0);
  // Wakes the first retry at 1000. It reads fail only now, still true, and throws; the task
  // completes anyway and busy is released. The second tap never reached the callback, so retries
  // is 1.
  clock.advance(1000);
  ASSERT_TRUE(first.done());
  EXPECT_EQ(retries, 1);
  EXPECT_FALSE(app.busy());  // ready for another try
  fail = false;
  test::TaskProbe<void> third(app.retryTask());
  clock.advance(1000);
  EXPECT_TRUE(third.done());
  EXPECT_EQ(retries, 2);
}

TEST(BootFailureAppScreen, ShowsTheTextsAndDrivesTheController) {
  SystemLocale system("en_US");
  int retries = 0;
  int resets = 0;
  BootstrapFailureApp app("StorageUnavailableException", [&]() -> QCoro::Task<void> {
    ++retries;
    throw std::runtime_error("again");
    // Never reached, yet required: without a co_return the lambda would be an ordinary function
    // that throws at the call instead of through the returned task.
    co_return;
  });
  app.setResetAction([&]() -> QCoro::Task<void> {
    ++resets;
    co_return;
  });
  ShellQml::registerTypes();
  // Lets QML know the type of the app object without being able to create one. It must be
  // registered before the component is loaded.
  qmlRegisterUncreatableType<BootstrapFailureApp>("Vosk", 1, 0, "BootstrapFailureApp", "created by the bootstrap");
  QQmlEngine engine;
  AppTheme theme;
  ShellQml::setup(&engine, &theme);
  QQuickWindow window;
  window.resize(768, 720);
  QQmlComponent component(&engine, QUrl("qrc:/shell/qml/boot/BootFailureApp.qml"));
  ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
  std::unique_ptr<QObject> object(component.createWithInitialProperties({{"app", QVariant::fromValue(&app)}}));
  ASSERT_TRUE(object) << component.errorString().toStdString();
  auto* item = qobject_cast<QQuickItem*>(object.get());
  // Sets the visual parent only; the unique_ptr still owns the item. It is declared after the app,
  // engine, theme and window, so the item is destroyed before them.
  item->setParentItem(window.contentItem());
  window.show();
  test::pumpEvents();

  auto find = [&](const char* name) { return item->findChild<QObject*>(name); };
  // Calls the JavaScript function in the button's action property directly. No mouse event is
  // sent, so this works whatever the button's position or visibility.
  auto click = [&](const char* name) { QQmlProperty::read(find(name), "action").value<QJSValue>().call(); };
  ASSERT_TRUE(find("wordmark"));
  EXPECT_EQ(find("wordmark")->property("text").toString(), "VoskVPN");
  EXPECT_EQ(find("body")->property("text").toString(),
            "The app could not initialize. You can retry, or reset local data and start fresh.");
  EXPECT_EQ(find("errorType")->property("text").toString(), "StorageUnavailableException");
  EXPECT_EQ(find("retryButton")->property("label").toString(), "Retry");
  EXPECT_EQ(find("resetButton")->property("label").toString(), "Reset local data");
  EXPECT_TRUE(find("retryButton")->property("visible").toBool());
  EXPECT_FALSE(find("spinner")->property("visible").toBool());
  // The test never sizes the item, so this width shows that the screen follows its window.
  EXPECT_EQ(item->width(), 768);

  click("retryButton");
  test::pumpEvents();
  EXPECT_EQ(retries, 1);
  EXPECT_FALSE(app.busy());

  // Reset: the screen asks first; confirming resets, shows the done text and retries.
  QSignalSpy asked(&app, &BootstrapFailureApp::confirmRequested);
  // No setConfirm is called in this test, so the answer has to come from the dialog.
  click("resetButton");
  test::pumpEvents();
  ASSERT_EQ(asked.count(), 1);
  QObject* dialog = find("confirmDialog");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->property("opened").toBool() || dialog->property("visible").toBool());
  EXPECT_EQ(dialog->property("title").toString(), "Reset local data?");
  QMetaObject::invokeMethod(dialog, "accept");
  test::pumpEvents(20);
  EXPECT_EQ(resets, 1);
  // One retry from the click and one after the reset make 2. That one throws as well, which
  // releases busy and lets the next reset be asked, while resetDone stays true.
  EXPECT_EQ(retries, 2);
  EXPECT_TRUE(app.resetDone());
  EXPECT_EQ(find("body")->property("text").toString(),
            "Local data has been reset. If startup still fails, fully quit the app and open it again.");

  // Rejecting the dialog does nothing.
  click("resetButton");
  test::pumpEvents();
  QMetaObject::invokeMethod(dialog, "reject");
  test::pumpEvents(20);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(retries, 2);
}

// The reset question's buttons speak the system's language, cancel included, in every locale;
// cancel answers no.
TEST(BootFailureAppScreen, TheResetQuestionIsInTheSystemLanguageCancelIncluded) {
  ShellQml::registerTypes();
  qmlRegisterUncreatableType<BootstrapFailureApp>("Vosk", 1, 0, "BootstrapFailureApp", "created by the bootstrap");
  // Each locale gets a new app and engine, built after the override is in place, so no text
  // carries over from the locale before.
  for (const char* locale : {"zh_CN", "zh_TW", "en_US", "ja_JP", "ko_KR"}) {
    SCOPED_TRACE(locale);
    SystemLocale system(QString::fromLatin1(locale));
    int resets = 0;
    BootstrapFailureApp app("StorageUnavailableException", []() -> QCoro::Task<void> { co_return; });
    app.setResetAction([&]() -> QCoro::Task<void> {
      ++resets;
      co_return;
    });
    QQmlEngine engine;
    AppTheme theme;
    ShellQml::setup(&engine, &theme);
    QQuickWindow window;
    window.resize(768, 720);
    QQmlComponent component(&engine, QUrl("qrc:/shell/qml/boot/BootFailureApp.qml"));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"app", QVariant::fromValue(&app)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(object.get())->setParentItem(window.contentItem());
    window.show();
    test::pumpEvents();
    QQmlProperty::read(object->findChild<QObject*>("resetButton"), "action").value<QJSValue>().call();
    test::pumpEvents();
    QObject* cancel = object->findChild<QObject*>("confirmCancelButton");
    QObject* confirm = object->findChild<QObject*>("confirmResetButton");
    ASSERT_TRUE(cancel && confirm);
    // The expected text is looked up by explicit locale, because this test never sets the locale
    // of the shared AppTranslations instance.
    EXPECT_EQ(cancel->property("text").toString(), AppTranslations::lookup(QString::fromLatin1(locale), "common.cancel"));
    EXPECT_EQ(confirm->property("text").toString(), AppTranslations::lookup(QString::fromLatin1(locale), "boot.resetData"));
    test::pumpEvents(10);
    // Taken while the question is still open; the cancel below hides it.
    test::saveSnapshot(window.grabWindow(), QStringLiteral("boot_failure_reset_question_%1").arg(locale));
    // Emits the button's clicked signal itself, so its handler runs without an input event.
    QMetaObject::invokeMethod(cancel, "clicked");
    test::pumpEvents(20);
    EXPECT_FALSE(object->findChild<QObject*>("confirmDialog")->property("visible").toBool());
    EXPECT_EQ(resets, 0);
  }
}

}  // namespace
}  // namespace vosk
