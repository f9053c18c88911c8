// The store at rest: busy spinners turn only while they are busy and on screen (an idle button
// keeps none running, a busy one stops inside a hidden page and in a window hidden to the tray or
// minimised, whose items stay `visible`), and the checkout page's status poll follows its page.
#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/account/profile_screens.h"
#include "app/foundation/local_storage.h"
#include "app/shell/frame/clock_census.h"
#include "app/shell/tests/on_screen_clocks.h"
#include "app/store/checkout_controller.h"
#include "app/store/checkout_screen.h"
#include "app/store/payment_guard.h"
#include "app/store/store_screens.h"
#include "fake_order_repository.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

namespace vosk {
namespace {

using test::QmlScene;

// The body sits in an inner Item that fills the root, so `root->childItems().value(0)` is a page a
// test can hide while the root stays as it is. The result is null when the QML fails to load, so
// callers assert on it before use.
QQuickItem* loadInPage(QmlScene& qml, const char* body) {
  return qml.load(QByteArray("import QtQuick\nimport Vosk\nimport Vosk.Shell\nimport Vosk.Store\n"
                             "import \"qrc:/store/qml\"\nItem {\n    Item {\n        anchors.fill: parent\n") +
                  body + "\n    }\n}\n");
}

TEST(StoreIdle, SheetButtonSpinnersTurnOnlyWhileBusyAndOnScreen) {
  // The QML types have to be registered before a document that imports Vosk.Store is loaded.
  StoreScreens::registerTypes();
  {
    SCOPED_TRACE("idle button");
    QmlScene qml{QSize(400, 200)};
    QQuickItem* root = loadInPage(qml, "SheetActionButton { width: 200; label: \"Pay\" }");
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(400);
    // The scene has already run for a while, so a clock that starts late is counted too. The
    // comparison is with the joined text rather than a count, so a failure prints the clocks that
    // were found.
    EXPECT_EQ(test::joinedClocks(ClockCensus::running(qml.window.contentItem())), "");
  }
  {
    SCOPED_TRACE("busy button");
    QmlScene qml{QSize(400, 200)};
    QQuickItem* root = loadInPage(qml, "SheetActionButton { width: 200; label: \"Pay\"; busy: true }");
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    // This is the inner Item from loadInPage, not the button. `value(0)` gives null when there is
    // no child, and the assert below catches that.
    QQuickItem* page = root->childItems().value(0);
    ASSERT_NE(page, nullptr);
    test::expectClocksOnlyOnScreen(qml, page);
  }
}

TEST(StoreIdle, TheCheckoutPageTellsItsControllerWhenItIsOffScreen) {
  test::FakeClock clock;
  test::FakeClock::Scope clockScope{clock};
  test::FakeUiHost ui;
  test::FakeUiHost::Scope uiScope{ui};
  test::TempAppDirs dirs;
  auto storage = test::runTask(LocalStorage::open(dirs.support()));
  PaymentGuard::setEnvironmentForTest(PaymentGuard::Environment{});
  ProfileScreens::registerTypes();
  StoreScreens::registerTypes();
  test::FakeOrderRepository repo;
  repo.detailReply = {{"trade_no", "T1"}, {"status", 0}, {"total_amount", 1000}, {"type", 1}};
  repo.methodsReply = {test::paymentMethod(1)};
  CheckoutController::Dependencies deps;
  deps.repository = &repo;
  deps.storage = storage.get();
  deps.tradeNo = QStringLiteral("T1");
  CheckoutController controller(deps);
  CheckoutScreen screen(&controller, &repo);
  // Nothing here awaits start(), so the event loop is pumped next to let the scripted replies land
  // before the page is built.
  controller.start();
  test::pumpEvents();

  // Declared after the controller and the screen, so it is destroyed before them and no QML
  // binding outlives `testScreen`.
  QmlScene qml{QSize(480, 800)};
  qml.engine.rootContext()->setContextProperty("testScreen", &screen);
  QQuickItem* root = qml.load(QByteArray("import QtQuick\nimport Vosk\nimport Vosk.Shell\nimport Vosk.Store\n"
                                         "import \"qrc:/store/qml\"\nItem {\n"
                                         "    CheckoutPage { anchors.fill: parent; tradeNo: \"T1\"; screen: testScreen }\n}\n"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QQuickItem* page = root->childItems().value(0);
  ASSERT_NE(page, nullptr);
  // Each change of visibility is followed by a short advance before the flag is read, so a report
  // that travels through the event loop still arrives in time.
  qml.advance(50);
  EXPECT_TRUE(controller.pageShown());
  page->setVisible(false);
  qml.advance(50);
  EXPECT_FALSE(controller.pageShown()) << "on a hidden page";
  page->setVisible(true);
  qml.advance(50);
  EXPECT_TRUE(controller.pageShown());
  // The page itself was made visible again just above, so the false expected here can come only
  // from the window.
  qml.window.hide();
  qml.advance(50);
  EXPECT_FALSE(controller.pageShown()) << "in a window hidden to the tray";
  qml.window.show();
  qml.advance(50);
  EXPECT_TRUE(controller.pageShown());
  controller.close();
  PaymentGuard::setEnvironmentForTest(std::nullopt);
}

}  // namespace
}  // namespace vosk
