// The update sheet in the application frame, offscreen, in each state (the offer, a download
// under way, a failure, a start that failed, a forced update, and the "update required" state of
// a forced update this build cannot install), light and dark, Chinese and English: what it shows
// and which ways out it leaves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include "app/foundation/app_quit.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/overlays/sheet_controller.h"
#include "app/shell/update/installer_launcher.h"
#include "app/shell/update/upgrade_controller.h"
#include "frame_scene_fixture.h"
#include "scripted_http_server.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

const QByteArray kFrameQml = R"QML(import QtQuick
import "../components"
AppFrame { firstFrameShown: true })QML";

// Its quit finishes at once and does nothing, so code that asks the application to end leaves the
// test process running.
class NoQuit final : public AppQuit {
 public:
  QCoro::Task<void> quit(Options) override { co_return; }
};

// The two flags decide what there is to install from. offer(false) has a direct artifact, a pan
// link and the official page; offer(true) has the artifacts but no page; offer(true, false) has
// neither, which makes it the forced update that cannot be installed.
UpgradeInfo offer(bool force, bool direct = true) {
  UpgradeInfo info;
  info.force = force;
  info.currentVersion = QStringLiteral("5.1.9");
  info.latestVersion = QStringLiteral("5.2.0");
  info.changelog = {{QStringLiteral("连接更快：启动后即刻可用 / Connects faster right after start"), true},
                    {QStringLiteral("托盘菜单按国家列出节点 / The tray lists nodes by country"), false},
                    {QStringLiteral("修复与改进 / Fixes and polish"), false}};
  // The digest of 64 letters is well formed but belongs to no real file; the test that really
  // downloads replaces both the address and the digest.
  if (direct)
    info.artifacts << UpgradeArtifact{QStringLiteral("direct"), QStringLiteral("https://dl.vosk.test/VoskVPN_latest.exe"),
                                      QString(64, QLatin1Char('a')), QStringLiteral("x64"), QStringLiteral("exe")}
                   << UpgradeArtifact{QStringLiteral("pan"), QStringLiteral("https://pan.vosk.test/s/1"), {}, {}, {}};
  // A forced offer must go without the page: hasInstallSource counts a page as a way to install,
  // so with one offer(true, false) would no longer stand for an update without any source.
  if (!force) info.officialWeb = QStringLiteral("https://vosk.test/download");
  return info;
}

// The controller gets bare pointers to members declared above it, so those have to outlive it;
// TearDown also resets it explicitly before the frame goes.
struct SheetFixture : FrameSceneFixture {
  QTemporaryDir root;
  RecordingInstallerLauncher launcher;
  NoQuit quit;
  ScriptedHttpServer server;
  std::unique_ptr<UpgradeController> controller;

  void SetUp() override {
    // The registry is handed the address of a fixture member, which is why TearDown removes the
    // entry before the fixture is destroyed.
    ServiceRegistry::instance().putExternal<AppQuit>(&quit);
    // The titles the controller hands to the sheet's frame come through the running client's lookup.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      // The translations are asked on each lookup, so a locale that a test sets after SetUp still
      // takes effect.
      return AppTranslations::instance().text(key, params);
    });
    loadFrame(kFrameQml);
    UpgradeController::Dependencies deps;
    deps.launcher = &launcher;
    deps.downloadRoot = root.path();
    deps.siteUrl = [] { return QStringLiteral("https://vosk.test"); };
    InstallerDownload::Options options;
    // The scripted server answers over a plain socket on this machine, and this option lets the
    // download accept such an address.
    options.allowLoopbackHttp = true;
    deps.download = options;
    controller = std::make_unique<UpgradeController>(std::move(deps));
  }
  // Closes every open sheet as its own buttons would, dismissible or not.
  void closeSheets() {
    // The cast gives null both for no popup and for a popup of another kind, so the loop ends at
    // either. Closing through the controller gets past a forced sheet, which closeTopPopup leaves
    // open.
    while (auto* sheet = qobject_cast<SheetController*>(host.topPopup())) {
      sheet->close();
      settle();
    }
  }
  // Closed sheets leave the scene (their items go with deleteLater).
  void settle() {
    scene.advance(300);
    pumpEvents();
    // Deferred deletions are sent by name because ordinary event processing may leave them queued.
    // There are several rounds since destroying one object can queue the deletion of others.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The order matters: a test may end with a sheet still open, so sheets are closed while the
  // controller and the scene exist, then the controller goes, then the frame. The lookup, the
  // registry entry and the theme outlast a single test and are put back last.
  void TearDown() override {
    closeSheets();
    scene.advance(400);
    controller.reset();
    FrameSceneFixture::TearDown();
    TextLookup::install({});
    ServiceRegistry::instance().remove<AppQuit>();
    scene.theme.setDark(false);
  }
  // A missing item gives null, which shown reports as absent and textOf turns into an empty text,
  // so an expectation on a missing label fails instead of crashing.
  QQuickItem* named(const char* name) const { return QmlScene::findByProperty(frame, "objectName", QString::fromLatin1(name)); }
  bool shown(const char* name) const { return named(name) != nullptr; }
  QString textOf(const char* name) const { return named(name) ? named(name)->property("text").toString() : QString(); }
};

}  // namespace

TEST_F(SheetFixture, AnOptionalOfferCanBeLeftAndForcedOneCannot) {
  {
    // The task that showSheet returns ends when the sheet is closed, so done() tells whether the
    // sheet was really left. The probe starts it without waiting, which lets the test click
    // meanwhile.
    TaskProbe<void> sheet(controller->showSheet(offer(false)));
    scene.advance(400);
    EXPECT_TRUE(shown("upgradeSheet"));
    EXPECT_TRUE(shown("sheetClose"));
    EXPECT_TRUE(shown("laterButton"));
    EXPECT_TRUE(shown("panLink"));
    EXPECT_TRUE(shown("officialLink"));
    EXPECT_FALSE(shown("sheetTag"));
    EXPECT_FALSE(shown("progressArea"));
    EXPECT_FALSE(shown("errorBox"));
    scene.click(named("laterButton"));
    scene.advance(400);
    EXPECT_TRUE(sheet.done());
  }
  {
    TaskProbe<void> sheet(controller->showSheet(offer(true)));
    scene.advance(400);
    EXPECT_TRUE(shown("sheetTag"));
    EXPECT_FALSE(shown("sheetClose"));
    EXPECT_FALSE(shown("laterButton"));
    // Neither the back action, Escape nor the barrier closes it.
    host.closeTopPopup();
    scene.click(frame);
    scene.advance(400);
    // Besides the sheet still being there, its task must still be pending, or the caller would go
    // on as if the update had been dealt with.
    EXPECT_FALSE(sheet.done());
    EXPECT_TRUE(shown("upgradeSheet"));
  }
}

TEST_F(SheetFixture, ForcedWithoutAWayToInstallTheTagShowsButTheSheetCanClose) {
  // With no artifact and no page there is nothing a main button could do, so the close button
  // comes back although the offer is forced.
  TaskProbe<void> sheet(controller->showSheet(offer(true, false)));
  scene.advance(400);
  EXPECT_TRUE(shown("sheetTag"));
  EXPECT_TRUE(shown("sheetClose"));
  EXPECT_FALSE(shown("mainButton"));
  scene.click(named("sheetClose"));
  scene.advance(400);
  EXPECT_TRUE(sheet.done());

  // What the boot then holds on to: no close, a new check, the service's site.
  TaskProbe<bool> required(controller->showRequired(offer(true, false)));
  scene.advance(400);
  EXPECT_TRUE(shown("upgradeRequired"));
  EXPECT_TRUE(shown("siteLink"));
  EXPECT_FALSE(shown("sheetClose"));
  host.closeTopPopup();
  scene.advance(400);
  EXPECT_FALSE(required.done());
  scene.click(named("retryButton"));
  scene.advance(400);
  // The result is read only once the task has ended, hence the ASSERT. The true that follows is
  // what the retry button gives the caller.
  ASSERT_TRUE(required.done());
  EXPECT_TRUE(required.get());
}

// The parameters are the dark theme flag and the locale, in that order, as the structured bindings
// in the tests take them apart.
class SheetLooks : public SheetFixture, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {};

TEST_P(SheetLooks, EachStateRenders) {
  const auto [dark, locale] = GetParam();
  scene.theme.setDark(dark);
  AppTranslations::instance().setLocale(QString::fromLatin1(locale));
  // The suffix, such as dark_zh_CN, keeps the snapshots of the four combinations from overwriting
  // one another.
  const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(locale);
  const QByteArray installer(200 * 1024, 'v');
  // The digest is computed from the very bytes that the server will send, so the finished download
  // passes its check and gets as far as the launch.
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
  UpgradeInfo local = offer(false);
  // Index 0 is the direct artifact, as offer() adds it before the pan link.
  local.artifacts[0].url = server.url(QStringLiteral("/VoskVPN_latest.exe"));
  local.artifacts[0].sha256 = digest;

  TaskProbe<void> sheet(controller->showSheet(local));
  scene.advance(400);
  saveSnapshot(scene.render(), "upgrade_sheet_offer_" + suffix);

  // Under way: 40 % of the bytes have come, the rest waits.
  QPointer<QTcpSocket> held;
  // The reply announces all 204800 bytes but sends 81920, two fifths, so the download stays open
  // at 40 % until the test writes the rest to the held socket.
  server.script = [&](QTcpSocket* s, const QByteArray&) {
    held = s;
    ScriptedHttpServer::reply(s, 200, installer.left(installer.size() * 2 / 5), installer.size());
  };
  scene.click(named("mainButton"));
  // The bytes travel over a real socket, so the test spins the event loop here; advancing the
  // scene alone would not bring them. The threshold lies just under 0.4 to leave room for
  // rounding.
  ASSERT_TRUE(detail::spinUntil([&] { return controller->progress() >= 0.39; }, 10000));
  scene.advance(100);
  EXPECT_TRUE(shown("progressArea"));
  EXPECT_EQ(textOf("percent"), "40%");
  saveSnapshot(scene.render(), "upgrade_sheet_downloading_" + suffix);

  // The rest arrives, the digest holds, the start is refused: the installer is offered again.
  launcher.answer = InstallerLauncher::Result{false, QStringLiteral("ShellExecuteExW"), QStringLiteral("cancelled")};
  ASSERT_TRUE(held);
  held->write(installer.mid(installer.size() * 2 / 5));
  ASSERT_TRUE(detail::spinUntil([&] { return controller->failed(); }, 10000));
  scene.advance(100);
  // Failed and ready hold together: the refused start does not throw away the downloaded file, so
  // the button offers to open it rather than to download again.
  EXPECT_TRUE(controller->ready());
  EXPECT_TRUE(shown("errorBox"));
  EXPECT_EQ(named("mainButton")->property("label").toString(), AppTranslations::instance().text("upgrade.openInstall"));
  saveSnapshot(scene.render(), "upgrade_sheet_open_failed_" + suffix);

  // The failure is set directly, which shows the mismatch state without a second download of
  // damaged bytes.
  controller->fail(QStringLiteral("upgrade.error.sha256Mismatch"));
  scene.advance(100);
  saveSnapshot(scene.render(), "upgrade_sheet_failed_" + suffix);
  host.closeTopPopup();
  // The sheet's items go through deferred deletion, so without settling the last check here could
  // still find them.
  settle();
  EXPECT_TRUE(sheet.done());
  EXPECT_FALSE(shown("upgradeSheet"));

  TaskProbe<void> forced(controller->showSheet(offer(true)));
  scene.advance(400);
  saveSnapshot(scene.render(), "upgrade_sheet_forced_" + suffix);
  // closeTopPopup does not close a forced sheet, so it is closed through its controller, which
  // also ends the pending task.
  closeSheets();
  EXPECT_TRUE(forced.done());
}

TEST_P(SheetLooks, TheRequiredStateRenders) {
  const auto [dark, locale] = GetParam();
  scene.theme.setDark(dark);
  AppTranslations::instance().setLocale(QString::fromLatin1(locale));
  TaskProbe<bool> required(controller->showRequired(offer(true, false)));
  scene.advance(400);
  saveSnapshot(scene.render(), QStringLiteral("upgrade_required_%1_%2").arg(dark ? "dark" : "light").arg(locale));
  EXPECT_TRUE(shown("retryButton"));
}

// Two themes times two locales give four runs of each parameterized test.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, SheetLooks,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));
