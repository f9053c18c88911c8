// The sign-in screen and its sheets and dialog, rendered offscreen in light and dark, Chinese
// and English: sign-in, registration, the registration choice, the quick-registration result,
// the second-factor prompt and the device-limit sheet.
#include "app/account/credentials_store.h"
#include "app/account/device_limit_dialog.h"
#include "app/account/login_controller.h"
#include "app/account/quick_register_dialog.h"
#include "app/account/totp_login_prompt.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/service/data/site_config_service.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/tests/qml_scene.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QQmlContext>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// The page binds to the context property "ctl", which render() sets before loading.
const QByteArray kPage = R"QML(import QtQuick
import "qrc:/account/qml"
Item { LoginPage { anchors.fill: parent; controller: ctl } })QML";

// The page under a sheet frame holding one content component.
QByteArray sheetScene(const QByteArray& content) {
  // The content is pasted in as QML source. It must carry the id "content", because the frame
  // takes its height from content.implicitHeight, and it may use "frame" for its width. The test
  // has to set "sheetTitle" before loading. In a scene of 768 by 720 the frame is 480 wide, at
  // most 612 high, and stands on the bottom edge.
  return R"QML(import QtQuick
import Vosk.Shell
import Vosk.Shell.Core
import "qrc:/account/qml"
Item {
  id: scene
  LoginPage { anchors.fill: parent; controller: ctl }
  Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.54) }
  SheetContainer {
    id: frame
    width: Math.min(480, scene.width)
    anchors.horizontalCenter: parent.horizontalCenter
    title: sheetTitle
    maxHeight: scene.height * 0.85
    contentImplicitHeight: content.implicitHeight
    height: implicitHeight
    y: scene.height - height
    contentItem: )QML" + content + R"QML(
  }
})QML";
}

// Needs "dialogController" in the context before loading. In a scene 768 wide the dialog is 360
// wide and starts at x 204. Rounding keeps its origin on whole pixels: a height of 401 in 720
// would otherwise put it at 159.5 and blur its edges.
const QByteArray kDialogScene = R"QML(import QtQuick
import Vosk.Shell
import Vosk.Shell.Core
import "qrc:/account/qml"
Item {
  id: scene
  LoginPage { anchors.fill: parent; controller: ctl }
  Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.54) }
  AppDialog {
    controller: dialogController
    width: Math.min(360, scene.width - 48)
    maxHeight: scene.height - 48
    x: Math.round((scene.width - width) / 2)
    y: Math.round((scene.height - height) / 2)
  }
})QML";

// The parameters are the dark flag and the locale. Member order matters: the fake clock and UI
// host are in place before the storage is opened in the temporary folder, and on the way down the
// controller goes before the site configuration and storage it points to.
class SignInScreens : public ::testing::TestWithParam<std::tuple<bool, const char*>> {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> local = runTask(LocalStorage::open(dirs.support()));
  std::unique_ptr<SiteConfigService> site;
  std::unique_ptr<LoginController> controller;
  QString locale;
  bool dark = false;

  void SetUp() override {
    dark = std::get<0>(GetParam());
    locale = QString::fromLatin1(std::get<1>(GetParam()));
    AppTranslations::instance().setLocale(locale);
    // The controller's messages and the page's texts must come in the same language, so the lookup
    // and the translations both get the locale. The callback captures the fixture and has to be
    // removed in TearDown.
    TextLookup::install([this](const QString& key, const TextLookup::Params& params) {
      return AppTranslations::translate(locale, key, params);
    });
    // The configuration is seeded through the cache, because the service gets no API client. It
    // must be written before loadCache() and the controller's init(). The registration tests rely
    // on it for the "send code" button and the quick-registration hint.
    runTask(local->write(QStringLiteral("config.site_cache"),
                         QStringLiteral(R"({"is_email_verify":1,"is_invite_force":0,"is_anonymous_register":1})")));
    site = std::make_unique<SiteConfigService>(nullptr, local.get());
    site->loadCache();
    // Storage and site configuration are all these screens are given. The tests fill in and
    // validate the forms but never submit the controller.
    LoginController::Dependencies deps;
    deps.storage = local.get();
    deps.site = site.get();
    controller = std::make_unique<LoginController>(std::move(deps));
    controller->init();
  }
  void TearDown() override {
    // Both are process-wide, so they are put back for the tests that run afterwards; the lookup
    // would otherwise keep a pointer to a destroyed fixture.
    TextLookup::install({});
    AppTranslations::instance().setLocale("zh_CN");
  }

  QString name(const char* screen) const {
    // Theme and locale are part of the name, so the runs of one test save separate pictures, for
    // example "signin_login_dark_en_US".
    return QStringLiteral("signin_%1_%2_%3").arg(QString::fromLatin1(screen), dark ? "dark" : "light", locale);
  }

  // Loads the scene, lets the animations finish and checks that it drew something.
  QImage render(QmlScene& qml, const QByteArray& doc, const char* screen, QQuickItem** rootOut = nullptr) {
    // Theme and controller are set before loading so that the first evaluation of the bindings
    // already finds them. Other context properties are the caller's job, also before this call.
    qml.theme.setDark(dark);
    qml.engine.rootContext()->setContextProperty(QStringLiteral("ctl"), controller.get());
    QQuickItem* root = qml.load(doc);
    // A fatal assertion cannot be used in a function that returns a value. A failed load therefore
    // gives a null image and leaves rootOut untouched, which is why callers start from a null root
    // and assert on it.
    EXPECT_NE(root, nullptr) << qml.errors().toStdString();
    if (!root) return {};
    if (rootOut) *rootOut = root;
    qml.advance(900);
    const QImage image = qml.render();
    // A page that failed to draw is one flat colour and equals its corner pixel nearly everywhere.
    EXPECT_GT(pixelsDifferentFromCorner(image), 2000) << screen;
    saveSnapshot(image, name(screen));
    return image;
  }

  // Expected texts are looked up in the locale under test, so one assertion serves both languages.
  QString tr(const char* key) const { return AppTranslations::lookup(locale, QString::fromLatin1(key)); }
};

}  // namespace

TEST_P(SignInScreens, SignInForm) {
  controller->setEmail("demo@vosk.test");
  controller->setPassword("secret-password");
  QmlScene qml(QSize(768, 720));
  QQuickItem* root = nullptr;
  render(qml, kPage, "login", &root);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "text", tr("auth.login.welcome")), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "label", tr("auth.forget")), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "label", tr("auth.switchToRegister")), nullptr);
  // The field exists in this mode too and is merely hidden, so its visibility is what has to be
  // checked.
  EXPECT_EQ(root->findChild<QQuickItem*>("inviteField")->isVisible(), false);
}

TEST_P(SignInScreens, RegistrationFormWithErrors) {
  controller->setMode(int(AuthMode::registerAccount));
  controller->setEmail("new@vosk.test");
  controller->setPassword("short");
  controller->setConfirmPassword("other");
  // Brings the errors up without a submit. The two passwords differ, which gives the mismatch
  // message looked for below.
  controller->validate(true);
  QmlScene qml(QSize(768, 720));
  QQuickItem* root = nullptr;
  render(qml, kPage, "register", &root);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "text", tr("auth.register.title")), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "label", tr("auth.sendCode")), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "label", tr("auth.register.quickHint")), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "errorText", tr("auth.passwordMismatch")), nullptr);
  EXPECT_TRUE(root->findChild<QQuickItem*>("confirmField")->isVisible());
  // "Send code" stands centred beside the code field's box.
  QQuickItem* send = QmlScene::findByProperty(root, "label", tr("auth.sendCode"));
  QQuickItem* code = QmlScene::findByProperty(root, "label", tr("auth.emailCode"));
  ASSERT_TRUE(send && code);
  // The two items may have different parents, so their middles are compared in scene coordinates.
  // The code field is measured by its boxHeight, as the button lines up with the box and not with
  // the whole item.
  const double sendMiddle = send->mapToScene(QPointF(0, send->height() / 2)).y();
  const double boxMiddle = code->mapToScene(QPointF(0, code->property("boxHeight").toDouble() / 2)).y();
  EXPECT_NEAR(sendMiddle, boxMiddle, 0.5);

  // A switch back to sign-in after the form swap empties nothing the prefill does not refill.
  controller->setMode(int(AuthMode::login));
  // Time for the form change to finish; until then the outgoing field may still be visible.
  qml.advance(600);
  EXPECT_FALSE(root->findChild<QQuickItem*>("confirmField")->isVisible());
}

// The fields stacked in one form start their text at one x, whatever the mode shows: a field
// without the e-mail field's leading icon began its text a whole icon's width further left.
TEST_P(SignInScreens, FieldsOfEachFormStartTheirTextAtOneX) {
  QmlScene qml(QSize(768, 860));
  QQuickItem* root = nullptr;
  render(qml, kPage, "login_fields", &root);
  ASSERT_NE(root, nullptr);
  // The number of visible fields expected in each mode. One scene is kept for all three, so the
  // switches between forms are covered as well.
  const struct {
    AuthMode mode;
    int fields;
  } forms[] = {{AuthMode::login, 2}, {AuthMode::registerAccount, 4}, {AuthMode::forget, 4}};
  for (const auto& form : forms) {
    controller->setMode(int(form.mode));
    qml.advance(900);
    QList<double> starts;
    // A std::function, so that the lambda can call itself on the children.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
      // Skipping a hidden item skips its whole subtree, which keeps the fields of other modes out
      // of the count.
      if (!item->isVisible()) return;
      // A field is recognised by having both an editor and a boxHeight. The walk does not go below
      // it, so it is counted once.
      if (auto* editor = item->property("editor").value<QQuickItem*>(); editor && item->property("boxHeight").isValid()) {
        starts << editor->mapToScene(QPointF(0, 0)).x();
        return;
      }
      for (QQuickItem* child : item->childItems()) collect(child);
    };
    collect(root);
    // Checked before the comparison: with no fields found, the loop below would pass without
    // having compared anything.
    ASSERT_EQ(starts.size(), form.fields) << "mode " << int(form.mode);
    for (const double x : starts) EXPECT_NEAR(x, starts.front(), 0.5) << "mode " << int(form.mode);
  }
}

// Resizing the window and switching between the forms writes nothing to the console.
TEST_P(SignInScreens, ResizingAndSwitchingFormsWriteNothingToTheConsole) {
  // Created before the scene, so that messages written while the page loads are caught too.
  QmlConsole console;
  QmlScene qml(QSize(768, 720));
  QQuickItem* root = nullptr;
  render(qml, kPage, "login_resized", &root);
  ASSERT_NE(root, nullptr);
  for (const QSize s : {QSize(900, 760), QSize(480, 640), QSize(1280, 900)}) {
    qml.window.resize(s);
    // Window and root item are both given the size, so the page is laid out at the new size before
    // the check.
    root->setSize(QSizeF(s));
    qml.advance(100);
  }
  controller->setMode(int(AuthMode::registerAccount));
  qml.advance(600);
  EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

TEST_P(SignInScreens, QuickRegistrationPageAndResult) {
  controller->setMode(int(AuthMode::quickRegister));
  {
    // The block ends this scene before the second one loads the same page with the same
    // controller.
    QmlScene qml(QSize(768, 720));
    render(qml, kPage, "quick_register");
  }
  // The content, and the dialog controller after it, are declared before the scene that shows
  // them, so they outlive its bindings.
  QuickRegisterDialog content(QStringLiteral("u3f9a1c07d2@quick.vosk.test"), QStringLiteral("Hq7mK2pXv9Rw"));
  ConfirmOptions options;
  options.title = tr("auth.quickRegister.successTitle");
  options.confirmLabel = tr("auth.quickRegister.saved");
  options.hideCancel = true;
  // An action that does nothing, as the dialog is shown but not confirmed here.
  options.action = []() -> QCoro::Task<void> { co_return; };
  options.contentUrl = QString::fromLatin1(QuickRegisterDialog::kContentUrl);
  options.contentProperties = {{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(&content)}};
  AppDialogController dialog(AppDialogController::Kind::confirm, options);
  QmlScene qml(QSize(768, 720));
  qml.engine.rootContext()->setContextProperty(QStringLiteral("dialogController"), &dialog);
  QQuickItem* root = nullptr;
  render(qml, kDialogScene, "quick_register_result", &root);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "text", QStringLiteral("Hq7mK2pXv9Rw")), nullptr);
  QQuickItem* copyAll = QmlScene::findByProperty(root, "label", tr("auth.quickRegister.copyAll"));
  ASSERT_NE(copyAll, nullptr);
  // The whole button inside what the dialog shows of its content, bottom border included.
  QQuickItem* viewport = copyAll->parentItem();
  while (viewport && !viewport->clip()) viewport = viewport->parentItem();
  // The loop climbed to the nearest ancestor that clips, which is the area the dialog really
  // shows. Reaching the top without one would leave null.
  ASSERT_NE(viewport, nullptr);
  const double viewportBottom = viewport->mapToScene(QPointF(0, viewport->height())).y();
  EXPECT_LE(copyAll->mapToScene(QPointF(0, copyAll->height())).y(), viewportBottom);
  // A bottom edge at 511.5, for example, fails here, while 511 or 512 passes.
  EXPECT_EQ(viewportBottom, std::round(viewportBottom)) << "a clip that ends inside a pixel row cuts the border on it";
  // The values read from the left of their box.
  QQuickItem* value = QmlScene::findByProperty(root, "text", QStringLiteral("u3f9a1c07d2@quick.vosk.test"));
  ASSERT_NE(value, nullptr);
  EXPECT_NEAR(value->mapToItem(value->parentItem(), QPointF(0, 0)).x(), 10, 0.5);
  EXPECT_LT(value->property("contentWidth").toDouble() + 20, value->width()) << "the box is wider than the text";
  // No cancel link: only "saved" closes it.
  EXPECT_EQ(QmlScene::findByProperty(root, "text", tr("common.cancel")), nullptr);
}

TEST_P(SignInScreens, SecondFactorPrompt) {
  controller->setEmail("demo@vosk.test");
  controller->setPassword("secret-password");
  // The callback is not reached in this test, because a code of five digits is turned down before
  // it.
  TotpLoginPrompt prompt([](QString) -> QCoro::Task<void> { co_return; });
  prompt.setCode("12345");
  runTask(prompt.submitAsync());  // too short: the field shows its error
  QmlScene qml(QSize(768, 720));
  qml.engine.rootContext()->setContextProperty(QStringLiteral("promptObj"), &prompt);
  qml.engine.rootContext()->setContextProperty(QStringLiteral("sheetTitle"), tr("login.totp.title"));
  QQuickItem* root = nullptr;
  render(qml, sheetScene("TotpLoginPrompt { id: content; width: frame.width; prompt: promptObj }"), "totp", &root);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "errorText", tr("login.totp.invalid")), nullptr);
}

TEST_P(SignInScreens, DeviceLimitSheet) {
  controller->setEmail("demo@vosk.test");
  controller->setPassword("secret-password");
  // The three rows cover different cases: a device with all details, one without a name, and one
  // with a long name whose id equals the current device id passed below, which brings up the
  // "current" tag.
  DeviceLimitInfo info = DeviceLimitInfo::fromJson(nlohmann::ordered_json{
      {"limit", 3},
      {"management_token", "m"},
      {"devices",
       {{{"device_id", "a1b2c3d4e5"}, {"device_name", "Office PC"}, {"platform", "windows"}, {"app_version", "2.4.1"}, {"os_version", "Windows 11"}},
        {{"device_id", "f6e5d4c3b2"}, {"platform", "android"}, {"app_version", "2.3.0"}},
        {{"device_id", "here-123456"}, {"device_name", "This laptop with a rather long name for the row"}, {"platform", "windows"}}}}});
  DeviceLimitDialog dialog(info, QStringLiteral("here-123456"), [](QString, QString) -> QCoro::Task<bool> { co_return true; });
  // Picks a row so that the picture also shows the selected state.
  dialog.select(QStringLiteral("f6e5d4c3b2"));
  QmlScene qml(QSize(768, 720));
  qml.engine.rootContext()->setContextProperty(QStringLiteral("dialogObj"), &dialog);
  qml.engine.rootContext()->setContextProperty(QStringLiteral("sheetTitle"), tr("devices.limit.title"));
  QQuickItem* root = nullptr;
  render(qml, sheetScene("DeviceLimitSheet { id: content; width: frame.width; dialog: dialogObj }"), "device_limit", &root);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "text", dialog.body()), nullptr);
  EXPECT_NE(QmlScene::findByProperty(root, "text", tr("devices.current.tag")), nullptr);
}

TEST_P(SignInScreens, RegistrationChoiceSheet) {
  QmlScene qml(QSize(768, 720));
  qml.engine.rootContext()->setContextProperty(QStringLiteral("sheetTitle"), tr("auth.registerChoose.title"));
  QQuickItem* root = nullptr;
  // Quick registration is allowed through the property here, independently of the seeded site
  // configuration.
  render(qml, sheetScene("RegisterChooseSheet { id: content; width: frame.width; anonymousAllowed: true }"), "register_choice",
         &root);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->findChild<QQuickItem*>("chooseQuick")->isVisible());
}

// Two themes times two locales, so each test above runs four times.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, SignInScreens,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
