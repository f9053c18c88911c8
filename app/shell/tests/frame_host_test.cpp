// The real UiHost over the QML frame: dialogs and sheets answer through their views, toasts
// show in the frame's layer, and the painted items draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QQmlComponent>
#include <QTest>

#include "app/shell/components/soft_shadow_item.h"
#include "app/shell/frame/keyboard_inset.h"
#include "app/shell/frame/qml_ui_host.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/overlays/app_toast.h"
#include "app/shell/overlays/sheet_controller.h"
#include "app/shell/theme/curves.h"
#include "frame_scene_fixture.h"
#include "qml_scene.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

namespace {

const QByteArray kFrameQml = R"QML(import QtQuick
import Vosk.Shell
AppFrame { showTitleBar: true })QML";

struct FrameFixture : FrameSceneFixture {
  void SetUp() override { loadFrame(kFrameQml); }
  // Open dialogs and sheets are children of this item, so searching it leaves out the page
  // beneath.
  QQuickItem* overlay() const { return frame->property("overlay").value<QQuickItem*>(); }
  KeyboardInset* keyboard() const { return qobject_cast<KeyboardInset*>(frame->property("keyboard").value<QObject*>()); }
  // Starts what the last change queued (Qt starts animations over two queued steps), then
  // moves the animation clock by exactly `ms`.
  void animate(int ms) {
    pumpEvents();
    animationDriver().step(ms);
    // Runs what the step itself has queued, so that positions can be read right after.
    pumpEvents();
  }
  // In scene coordinates, so it can be compared with the window's height of 720 however deeply the
  // item is nested.
  static double bottomOf(const QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); }
};

}  // namespace

TEST_F(FrameFixture, ConfirmAnswersThroughItsButtonsAndTheBarrier) {
  TaskProbe<bool> confirmed(host.confirm(ConfirmOptions{.title = "Sign out?", .body = "You can sign in again later."}));
  // Gives the dialog time to finish opening before it is captured.
  scene.advance(300);
  ASSERT_EQ(host.openPopups(), 1);
  saveSnapshot(scene.render(), "frame_confirm_light_en_US");
  // The button is found by its label property and the cancel link by its text, so the words shown
  // in English are part of this test.
  QQuickItem* ok = QmlScene::findByProperty(overlay(), "label", QStringLiteral("OK"));
  ASSERT_NE(ok, nullptr);
  EXPECT_NE(QmlScene::findByProperty(overlay(), "text", QStringLiteral("Cancel")), nullptr);
  scene.click(ok);
  // The answer is there as soon as the click returns; the route takes a little longer to leave,
  // hence the advance before the popups are counted.
  ASSERT_TRUE(confirmed.done());
  EXPECT_TRUE(confirmed.get());
  scene.advance(100);
  EXPECT_EQ(host.openPopups(), 0);
  EXPECT_EQ(overlay()->childItems().size(), 0);

  // A tap on the barrier dismisses a confirm without an action: false.
  TaskProbe<bool> dismissed(host.confirm(ConfirmOptions{.title = "Leave?"}));
  scene.advance(100);
  // A point near the window's lower left corner, well away from the dialog in the middle.
  QTest::mouseClick(&scene.window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 700));
  ASSERT_TRUE(dismissed.done());
  EXPECT_FALSE(dismissed.get());
}

TEST_F(FrameFixture, AlertIsNotDismissedByTheBarrier) {
  TaskProbe<void> alert(host.alert("Your plan has expired.", "Notice"));
  scene.advance(100);
  QTest::mouseClick(&scene.window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 700));
  // The same tap that dismissed the plain confirm must leave the alert waiting.
  EXPECT_FALSE(alert.done());
  EXPECT_EQ(QmlScene::findByProperty(overlay(), "text", QStringLiteral("Cancel")), nullptr);
  scene.click(QmlScene::findByProperty(overlay(), "label", QStringLiteral("OK")));
  EXPECT_TRUE(alert.done());
}

TEST_F(FrameFixture, AFailingConfirmActionKeepsTheDialogOpenWithAnErrorToast) {
  int runs = 0;
  TaskProbe<bool> confirmed(host.confirm(ConfirmOptions{
      .title = "Delete?", .destructive = true, .action = [&]() -> QCoro::Task<void> {
        // Fails on the first run and succeeds on the second, so one action covers both the error
        // and the retry.
        if (++runs == 1) throw std::runtime_error("Network timeout");
        co_return;
      }}));
  scene.advance(100);
  QQuickItem* ok = QmlScene::findByProperty(overlay(), "label", QStringLiteral("OK"));
  scene.click(ok);
  EXPECT_FALSE(confirmed.done());
  ASSERT_NE(AppToast::instance().current(), nullptr);
  frames.endFrame();  // the toast fades in after its first frame
  scene.advance(400);
  saveSnapshot(scene.render(), "frame_confirm_error_toast_light_en_US");
  // The same button item is clicked again, which also shows that the dialog was kept and not
  // rebuilt after the failure.
  scene.click(ok);
  ASSERT_TRUE(confirmed.done());
  EXPECT_TRUE(confirmed.get());
  EXPECT_EQ(runs, 2);
}

TEST_F(FrameFixture, SheetsReturnTheirValueOrNoneAndStayWithin480Pixels) {
  TaskProbe<QVariant> picked(host.sheet("qrc:/shell/qml/components/EmptyState.qml",
                                        {{"title", "Nothing here"}, {"message", "Pick later"}},
                                        SheetOptions{"Choose a period", true}));
  scene.advance(400);
  // The top popup is a plain QObject here; the cast confirms that it is a sheet and gives access
  // to close().
  auto* controller = qobject_cast<SheetController*>(host.topPopup());
  ASSERT_NE(controller, nullptr);
  QQuickItem* title = QmlScene::findByProperty(overlay(), "text", QStringLiteral("Choose a period"));
  ASSERT_NE(title, nullptr);
  // The sheet's frame is two parents above its title, so a change to the nesting in the sheet's
  // QML breaks this lookup.
  QQuickItem* sheetFrame = title->parentItem()->parentItem();
  // The window is 768 pixels wide, so the limit really does narrow the sheet.
  EXPECT_LE(sheetFrame->width(), 480);
  saveSnapshot(scene.render(), "frame_sheet_light_en_US");
  // Stands for the content choosing a value; the waiting caller receives it at once.
  controller->close(QVariant(12));
  ASSERT_TRUE(picked.done());
  EXPECT_EQ(picked.get().toInt(), 12);

  TaskProbe<QVariant> dismissed(host.sheet("qrc:/shell/qml/components/EmptyState.qml", {}, SheetOptions{"Again"}));
  scene.advance(100);
  QTest::keyClick(&scene.window, Qt::Key_Escape);
  ASSERT_TRUE(dismissed.done());
  // An invalid QVariant is how a caller tells a dismissed sheet from one that returned a value.
  EXPECT_FALSE(dismissed.get().isValid());
}

// A control on the page under a sheet's or a dialog's barrier reacts to no pointer resting on
// it: the entry bar's tooltips stayed up over the barrier, and rows under it lit up on hover.
TEST_F(FrameFixture, SheetsAndDialogsTakeTheHoverFromThePageUnderThem) {
  QQmlComponent component(&scene.engine);
  // The negative z puts the probe behind its siblings in the frame, so that whatever the host
  // opens lies over it.
  component.setData("import QtQuick\nMouseArea { x: 20; y: 300; width: 100; height: 100; z: -1; hoverEnabled: true }", QUrl());
  std::unique_ptr<QQuickItem> probe(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(probe, nullptr) << component.errorString().toStdString();
  probe->setParentItem(frame);
  const QPoint over = probe->mapToScene(QPointF(50, 50)).toPoint();
  // Hover is worked out anew when the pointer moves, so the test needs a second point. At 5 pixels
  // from the middle of a 100 pixel probe it is still inside, and losing the hover can only come
  // from what lies on top.
  const QPoint beside = over + QPoint(5, 5);
  // The probes have different result types; shared_ptr<void> holds them in one list and still
  // destroys each as what it is.
  std::vector<std::shared_ptr<void>> answers;  // the requests stay awaited until they end
  const std::vector<std::pair<const char*, std::function<void()>>> openers = {
      {"sheet", [&] { answers.push_back(std::make_shared<TaskProbe<QVariant>>(host.sheet("qrc:/shell/qml/components/EmptyState.qml", {}, SheetOptions{"Pick"}))); }},
      {"card dialog", [&] {
         SheetOptions card;
         card.dialog = true;
         answers.push_back(std::make_shared<TaskProbe<QVariant>>(host.sheet("qrc:/shell/qml/components/EmptyState.qml", {}, card)));
       }},
      {"confirm", [&] { answers.push_back(std::make_shared<TaskProbe<bool>>(host.confirm(ConfirmOptions{.title = "Leave?"}))); }},
  };
  for (const auto& [name, open] : openers) {
    QTest::mouseMove(&scene.window, over);
    pumpEvents();
    // Checked anew in each round, so the expectation below cannot pass just because the probe had
    // no hover to lose.
    ASSERT_TRUE(probe->property("containsMouse").toBool()) << name << ": the probe takes the hover on the bare page";
    open();
    scene.advance(400);
    ASSERT_EQ(host.openPopups(), 1) << name;
    QTest::mouseMove(&scene.window, beside);
    pumpEvents();
    EXPECT_FALSE(probe->property("containsMouse").toBool()) << name;
    QTest::keyClick(&scene.window, Qt::Key_Escape);
    scene.advance(400);
    // Escape need not close each kind of popup; one that is still open is dismissed by a tap on
    // the barrier, so the next round starts from the bare page.
    if (host.openPopups() > 0) {
      QTest::mouseClick(&scene.window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 700));
      scene.advance(400);
    }
    ASSERT_EQ(host.openPopups(), 0) << name;
    // A route that left over an animation is deleted by the event loop, which a test runs by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(FrameFixture, LongToastsWrapInsideTheCardInBothThemes) {
  for (bool dark : {false, true}) {
    scene.theme.setDark(dark);
    // The Chinese part has no spaces to break at and the English part has, with a forced line
    // break between them, so the text exercises each way of wrapping.
    host.toast(AppToastType::warning,
               QString::fromUtf8("节点连接失败，已为你自动切换到延迟最低的可用节点。如果问题持续出现，请在设置中切换到兼容模式后再次尝试连接。\n"
                                 "Details: the handshake with the selected node timed out after 10 seconds, "
                                 "and the fallback node answered instead."));
    frames.endFrame();
    scene.advance(400);
    const QImage image = scene.render();
    // The area is the lowest 220 pixels of the window, 168,960 in all. The threshold of 5,000 is
    // about 3 percent: enough to show that a card was drawn, without fixing its look.
    EXPECT_GT(pixelsDifferentFromCorner(image, QRect(0, 500, 768, 220)), 5000);
    saveSnapshot(image, dark ? "frame_toast_long_dark" : "frame_toast_long_light");
  }
}

TEST(PaintedItems, RenderNonEmptyImages) {
  QmlScene scene(QSize(768, 720));
  // The animated items get fixed values part-way through their motion, so one still frame is
  // enough to judge them. The halos stand in rows of three, 170 pixels apart: "disconnecting" has
  // index 3 and lands at x 240, y 390.
  QQuickItem* root = scene.load(R"QML(import QtQuick
import Vosk.Shell
Rectangle {
    color: AppPalette.background
    WorldMapItem { objectName: "map"; x: 0; y: 0; width: 768; height: 200; flow: 0.3; pulse: 0.6 }
    ShieldItem { objectName: "shield"; x: 20; y: 220; width: 200; height: 220; glow: 0.7 }
    Repeater {
        model: ["disconnected", "connecting", "connected", "disconnecting", "error"]
        ConnectHaloItem { objectName: "halo_" + modelData; x: 240 + (index % 3) * 170; y: 220 + Math.floor(index / 3) * 170
            width: 160; height: 160; status: modelData; colorA: "#3DBE7B"; colorB: "#C43945"
            spin: 0.2; ripple: 0.3; breath: 0.6; burst: 0.4 }
    }
    ConfettiItem { objectName: "confetti"; x: 20; y: 460; width: 300; height: 140; progress: 0.4
        particles: reward.particles; colorA: AppPalette.primary; colorB: AppPalette.accent
        RewardCelebration { id: reward } }
    ConfettiItem { objectName: "mono"; x: 340; y: 560; width: 300; height: 140; progress: 0.4; mono: true
        particles: purchase.particles; colorA: AppPalette.success
        PurchaseCelebration { id: purchase } }
    SpotlightItem { objectName: "spotlight"; x: 0; y: 600; width: 340; height: 120; target: Qt.rect(40, 30, 100, 40) }
    SoftShadow { objectName: "shadow"; x: 600; y: 600; width: 140; height: 100; color: "#40000000"; blur: 24; offsetY: 10 }
})QML");
  ASSERT_NE(root, nullptr) << scene.errors().toStdString();
  const QImage image = scene.render();
  saveSnapshot(image, "painted_items_light");
  for (const char* name : {"map", "shield", "halo_disconnected", "halo_connecting", "halo_connected",
                           "halo_disconnecting", "halo_error", "confetti", "mono", "spotlight", "shadow"}) {
    auto* item = QmlScene::findByProperty(root, "objectName", QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    // A low bar on purpose: it tells a painted item from an empty one and leaves the looks to the
    // snapshot.
    EXPECT_GT(pixelsDifferentFromCorner(image, area), 150) << name;
  }
}

TEST(KeyboardInsetRule, CoversTheWindowFromTheKeyboardsTopEdge) {
  // The inset runs from the keyboard's top edge to the window's bottom and is held between 0 and
  // the window's height; the keyboard's own height does not count. A top at 500 gives 720 - 500 =
  // 220 although the keyboard is 400 high, and a top at -100 would give 820 but is cut to 720. A
  // keyboard that ends above the window covers nothing.
  struct Row {
    QRectF keyboard;
    double expected;
  } rows[] = {
      {QRectF(), 0},                          // no keyboard
      {QRectF(0, 420, 768, 300), 300},        // docked at the bottom
      {QRectF(0, 500, 768, 400), 220},        // reaching past the window's bottom
      {QRectF(0, 720, 768, 300), 0},          // entirely below the window
      {QRectF(0, -400, 768, 300), 0},         // entirely above it
      {QRectF(0, -100, 768, 900), 720},       // covering everything
  };
  for (const Row& row : rows) EXPECT_DOUBLE_EQ(KeyboardInset::insetFor(row.keyboard, 720), row.expected) << row.keyboard.top();
}

TEST_F(FrameFixture, SheetsFollowTheKeyboardWithinTheRoomAboveIt) {
  ASSERT_NE(keyboard(), nullptr);
  // Content far taller than the window, so the maximum height decides.
  TaskProbe<QVariant> sheet(host.sheet("qrc:/shell/qml/components/EmptyState.qml", {{"title", "Tall"}, {"height", 2000}},
                                       SheetOptions{"Tall sheet", true}));
  scene.advance(400);
  QQuickItem* title = QmlScene::findByProperty(overlay(), "text", QStringLiteral("Tall sheet"));
  ASSERT_NE(title, nullptr);
  QQuickItem* sheetFrame = title->parentItem()->parentItem();
  // 85 percent of the window: 612 of 720 pixels, far below the 2000 the content asks for.
  EXPECT_DOUBLE_EQ(sheetFrame->height(), 720 * 0.85);
  EXPECT_DOUBLE_EQ(bottomOf(sheetFrame), 720);

  keyboard()->setSimulatedInset(300);
  EXPECT_DOUBLE_EQ(frame->property("keyboardInset").toDouble(), 300);
  // The room above the keyboard is 420 pixels, less than the usual 612, so it now sets the height.
  EXPECT_DOUBLE_EQ(sheetFrame->height(), 720 - 300);  // the maximum follows at once
  animate(90);  // half-way through the 180 ms ease-out
  // While the height jumps, the position is animated, so half-way the bottom edge is compared with
  // the easing curve. The tolerance is one pixel.
  EXPECT_NEAR(bottomOf(sheetFrame), 720 - 300 * Curves::easeOut(0.5), 1.0);
  animate(90);
  EXPECT_DOUBLE_EQ(bottomOf(sheetFrame), 720 - 300);
  EXPECT_GE(sheetFrame->mapToScene(QPointF(0, 0)).y(), 0);
  saveSnapshot(scene.render(), "frame_sheet_keyboard_light_en_US");

  // A negative value ends the simulated keyboard, and the inset falls back to 0. As on the way up,
  // the height changes at once and the bottom edge needs its 180 ms.
  keyboard()->setSimulatedInset(-1);  // the keyboard goes away
  EXPECT_DOUBLE_EQ(frame->property("keyboardInset").toDouble(), 0);
  EXPECT_DOUBLE_EQ(sheetFrame->height(), 720 * 0.85);
  animate(180);
  EXPECT_DOUBLE_EQ(bottomOf(sheetFrame), 720);
  // Ends the request that is still waiting, so that the sheet does not outlast the test.
  qobject_cast<SheetController*>(host.topPopup())->close(QVariant());
  EXPECT_TRUE(sheet.done());
}

TEST_F(FrameFixture, DialogsAndTheToastStayAboveTheKeyboard) {
  TaskProbe<bool> confirmed(host.confirm(ConfirmOptions{.title = "Rename device?"}));
  scene.advance(300);
  QQuickItem* route = overlay()->childItems().value(0);
  ASSERT_NE(route, nullptr);
  QQuickItem* ok = QmlScene::findByProperty(route, "label", QStringLiteral("OK"));
  ASSERT_NE(ok, nullptr);
  // Climbs from the button to the route's direct child, which is the dialog's card. This does not
  // depend on how deeply the button is nested.
  QQuickItem* dialog = ok;
  while (dialog->parentItem() != route) dialog = dialog->parentItem();
  const double centre = 720 / 2.0;
  EXPECT_NEAR(dialog->y() + dialog->height() / 2, centre, 1.0);

  keyboard()->setSimulatedInset(300);
  animate(100);
  // The dialog is centred in the 420 pixels that are left, so its middle moves from 360 to 210.
  EXPECT_NEAR(dialog->y() + dialog->height() / 2, (720 - 300) / 2.0, 1.0);
  EXPECT_LE(bottomOf(dialog), 720 - 300);

  host.toast(AppToastType::info, "Copied");
  frames.endFrame();
  scene.advance(400);
  QQuickItem* text = QmlScene::findByProperty(frame, "text", QStringLiteral("Copied"));
  ASSERT_NE(text, nullptr);
  // The toast is the nearest ancestor that has an "entry" property. The climb ends in null when
  // there is none, which the assertion catches.
  QQuickItem* toast = text;
  while (toast && !toast->property("entry").isValid()) toast = toast->parentItem();
  ASSERT_NE(toast, nullptr);
  // The toast keeps 32 pixels between itself and the keyboard, so its lower edge is at 720 - 300 -
  // 32 = 388.
  EXPECT_DOUBLE_EQ(bottomOf(toast), 720 - 300 - 32);
  saveSnapshot(scene.render(), "frame_dialog_keyboard_light_en_US");

  scene.click(ok);
  EXPECT_TRUE(confirmed.done());
  keyboard()->setSimulatedInset(-1);
}

namespace {

// A white page with one soft shadow of #3060C0 at (20, 20), 160 px square; null when it does not load.
SoftShadowItem* shadowOnWhitePage(QmlScene& scene) {
  QQuickItem* root = scene.load(R"QML(import QtQuick
import Vosk.Shell
Rectangle {
    color: "#FFFFFF"
    SoftShadow { objectName: "shadow"; x: 20; y: 20; width: 160; height: 160; color: "#3060C0"; blur: 24 }
})QML");
  // The item belongs to the scene, so the pointer is good for as long as the scene is.
  return root ? root->findChild<SoftShadowItem*>(QStringLiteral("shadow")) : nullptr;
}

}  // namespace

// The kept blur is coverage only: the colour is applied when painted, exactly, and a new colour
// (a theme's blend) needs no new blur.
TEST(PaintedItems, AShadowKeepsItsBlurAsCoverageAndTintsItWithItsColour) {
  QmlScene scene(QSize(200, 200));
  SoftShadowItem* shadow = shadowOnWhitePage(scene);
  ASSERT_NE(shadow, nullptr) << scene.errors().toStdString();
  // The middle of the shadow has full coverage, so it shows the plain colour blended with the
  // white page. Red at alpha 128 leaves 255 - 128 = 127 of the white in green and blue; alpha 0
  // leaves the page as it was.
  const struct {
    QColor color;
    QColor centre;  // over the white page
  } cases[] = {{QColor(0x30, 0x60, 0xC0), QColor(0x30, 0x60, 0xC0)},
               {QColor(255, 0, 0, 128), QColor(255, 127, 127)},
               {QColor(0, 0, 0, 0), QColor(255, 255, 255)},
               {QColor(0x10, 0xA0, 0x40), QColor(0x10, 0xA0, 0x40)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color.name(QColor::HexArgb).toStdString());
    shadow->setColor(c.color);
    const QImage image = scene.render();
    // The shadow covers 20 to 180 on both axes, so this is its exact middle.
    const QColor centre = image.pixelColor(100, 100);
    EXPECT_NEAR(centre.red(), c.centre.red(), 1);
    EXPECT_NEAR(centre.green(), c.centre.green(), 1);
    EXPECT_NEAR(centre.blue(), c.centre.blue(), 1);
    // The blur fades out: half-way into the blur the colour is lighter than at the centre.
    if (c.color.alpha() == 255) EXPECT_GT(image.pixelColor(100, 24).lightness(), centre.lightness());
  }
  // Four colours have been painted from a single blur, so the colour cannot be part of what is
  // kept.
  EXPECT_EQ(shadow->cacheBuilds(), 1) << "colours alone never blur again";
  const double dpr = scene.window.effectiveDevicePixelRatio();
  // At a pixel ratio of 1 the limit is 40,000 bytes. Four bytes a pixel would take 102,400 for the
  // bare 160 pixel square alone, so a full-colour image cannot pass.
  EXPECT_LE(shadow->keptBytes(), qsizetype(std::ceil(200 * dpr) * std::ceil(200 * dpr))) << "one byte a pixel";
}

// Each change of a shown painted item is painted and shown; a hidden one shows nothing.
TEST(PaintedItems, EachChangeOfAShownItemIsShown) {
  QmlScene scene(QSize(200, 200));
  SoftShadowItem* shadow = shadowOnWhitePage(scene);
  ASSERT_NE(shadow, nullptr) << scene.errors().toStdString();
  // The steps build on each other, so their order matters: "grown" must keep the colour set before
  // it, and "shown again" must bring back the last colour set while the item was visible.
  const struct {
    const char* step;
    std::function<void()> change;
    QColor centre;  // over the white page
  } steps[] = {
      {"first frame", [] {}, QColor(0x30, 0x60, 0xC0)},
      {"new colour", [&] { shadow->setColor(QColor(0x10, 0xA0, 0x40)); }, QColor(0x10, 0xA0, 0x40)},
      {"grown", [&] { shadow->setSize(QSizeF(180, 180)); }, QColor(0x10, 0xA0, 0x40)},
      {"colour again", [&] { shadow->setColor(QColor(255, 0, 0, 128)); }, QColor(255, 127, 127)},
      {"hidden", [&] { shadow->setVisible(false); }, QColor(255, 255, 255)},
      {"shown again", [&] { shadow->setVisible(true); }, QColor(255, 127, 127)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.change();
    // This point is the middle of the grown shadow, 20 to 200, and lies deep inside the first one,
    // 20 to 180. One point therefore serves all the steps.
    const QColor centre = scene.render().pixelColor(110, 110);
    EXPECT_NEAR(centre.red(), step.centre.red(), 3);
    EXPECT_NEAR(centre.green(), step.centre.green(), 3);
    EXPECT_NEAR(centre.blue(), step.centre.blue(), 3);
  }
}

TEST(PaintedItems, AHiddenItemHoldsNoImageAndPaintsWhenShown) {
  QmlScene scene(QSize(200, 200));
  QQuickItem* root = scene.load(R"QML(import QtQuick
import Vosk.Shell
Rectangle {
    color: "#FFFFFF"
    SoftShadow { objectName: "shadow"; visible: false; x: 20; y: 20; width: 160; height: 160; color: "#80000000"; blur: 24 }
})QML");
  ASSERT_NE(root, nullptr) << scene.errors().toStdString();
  auto* shadow = root->findChild<SoftShadowItem*>(QStringLiteral("shadow"));
  ASSERT_NE(shadow, nullptr);
  // Kept as the picture of the bare page, which later frames are compared with.
  const QImage hidden = scene.render();
  EXPECT_EQ(shadow->cacheBuilds(), 0) << "nothing is drawn for a hidden item";

  shadow->setVisible(true);
  const QImage shown = scene.render();
  // The blur was put off until the item was first shown and then made once.
  EXPECT_EQ(shadow->cacheBuilds(), 1);
  EXPECT_NE(shown.pixel(100, 100), hidden.pixel(100, 100));

  // Hidden and shown again, it is painted anew from its kept blur.
  shadow->setVisible(false);
  // Hiding must give back the bare page, with nothing of the shadow left in the frame.
  EXPECT_EQ(scene.render().pixel(100, 100), hidden.pixel(100, 100));
  shadow->setVisible(true);
  EXPECT_EQ(scene.render().pixel(100, 100), shown.pixel(100, 100));
}
