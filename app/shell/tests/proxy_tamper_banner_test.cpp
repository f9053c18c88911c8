// The system-proxy tamper strip: shown with the session's flag, one restore at a time, busy
// cleared also when the restore fails, and the strip offscreen in both themes and languages.
#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QQmlContext>

#include "app/shell/home/proxy_tamper_banner.h"
#include "app/shell/i18n/app_translations.h"
#include "qml_scene.h"
#include "subscription_fakes.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// A session stand-in with the one property the strip reads.
std::unique_ptr<QObject> fakeSession(QQmlEngine& engine) { return qmlObject(engine, "QtObject { property bool tampered: false }"); }

// A restore the test holds open: each run counts itself in `started`, then stays suspended until
// release(). The action captures `this`, so the object has to stay in place while a run is
// pending.
struct PendingRestore {
  int started = 0;
  bool fail = false;
  QObject gate;
  bool released = false;
  ProxyTamperBanner::RestoreAction action() {
    // The wait is a loop on `released`, so a change of the gate's name alone does not let a run
    // finish. `fail` is read after the wait, which lets a test choose the outcome while the run is
    // still held.
    return [this]() -> QCoro::Task<void> {
      ++started;
      while (!released) co_await qCoro(&gate, &QObject::objectNameChanged);
      if (fail) throw std::runtime_error("FwpmFilterAdd0");
    };
  }
  // The flag is set before the signal because the woken coroutine checks it at once.
  // objectNameChanged fires only when the name really changes, so each release appends a '+': ""
  // becomes "+", then "++". Pumping events afterwards lets the banner finish its own handling
  // before the caller checks it.
  void release() {
    released = true;
    gate.setObjectName(gate.objectName() + QLatin1Char('+'));
    pumpEvents();
  }
};

}  // namespace

// No events are pumped between setting the property and reading shown(), so the banner has to
// follow the flag synchronously, in both directions.
TEST(ProxyTamperBanner, ShowsWithTheSessionsFlag) {
  QQmlEngine engine;
  auto session = fakeSession(engine);
  ProxyTamperBanner banner;
  banner.setVpn(session.get());
  EXPECT_FALSE(banner.shown());
  session->setProperty("tampered", true);
  EXPECT_TRUE(banner.shown());
  session->setProperty("tampered", false);
  EXPECT_FALSE(banner.shown());
}

TEST(ProxyTamperBanner, OneRestoreAtATimeAndBusyClearsAfterAFailure) {
  ProxyTamperBanner banner;
  PendingRestore restore;
  restore.fail = true;
  banner.setRestoreAction(restore.action());
  banner.restore();
  pumpEvents();
  EXPECT_TRUE(banner.busy());
  banner.restore();  // ignored while busy
  pumpEvents();
  // The second call was dropped, not queued: a queued one would start after the release and make
  // the later count 3 instead of 2.
  EXPECT_EQ(restore.started, 1);
  restore.release();
  EXPECT_FALSE(banner.busy());
  // The gate has to be closed again first. With `released` still true the next run would pass
  // straight through and never be held.
  restore.released = false;
  restore.fail = false;
  banner.restore();
  pumpEvents();
  EXPECT_EQ(restore.started, 2);
  restore.release();
  EXPECT_FALSE(banner.busy());
}

TEST(ProxyTamperBanner, RendersOnlyWhileTampered) {
  for (const bool dark : {false, true}) {
    for (const char* locale : {"zh_CN", "en_US"}) {
      AppTranslations::instance().setLocale(locale);
      QmlScene qml(QSize(560, 140));
      qml.theme.setDark(dark);
      auto session = fakeSession(qml.engine);
      // The context property has to exist before load(), since both strips bind `vpn` to `session`
      // as they are created.
      qml.engine.rootContext()->setContextProperty("session", session.get());
      QQuickItem* root = qml.load(R"QML(import QtQuick
import Vosk.Shell
import "qrc:/shell/qml/home"
Rectangle {
    color: AppPalette.background
    Column { x: 16; y: 16; width: parent.width - 32; spacing: 12
        ProxyTamperBanner { id: hidden; width: parent.width; vpn: session }
        ProxyTamperBanner { objectName: "busy"; width: parent.width; vpn: session }
    }
})QML");
      ASSERT_NE(root, nullptr) << qml.errors().toStdString();
      auto* column = root->childItems().first();
      EXPECT_EQ(column->childItems().at(0)->height(), 0);
      EXPECT_EQ(QmlScene::findByProperty(root, "objectName", QStringLiteral("restoreButton")), nullptr)
          << "built only while shown";
      session->setProperty("tampered", true);
      // The strip is given 600 ms of stepped animation time before its height and button are read.
      qml.advance(600);
      EXPECT_GT(column->childItems().at(0)->height(), 40);
      QQuickItem* restore = QmlScene::findByProperty(root, "objectName", QStringLiteral("restoreButton"));
      ASSERT_NE(restore, nullptr);
      EXPECT_TRUE(restore->isVisible());
      const QImage image = qml.render();
      saveSnapshot(image, QStringLiteral("subscription_tamper_banner_%1_%2").arg(dark ? "dark" : "light", locale));
    }
  }
  // The translations are one shared instance and the last pass left them in en_US, so the locale
  // is put back for tests that run later in the same process.
  AppTranslations::instance().setLocale("zh_CN");
}
