// Behaviour of the shared widgets that their snapshots alone would not catch.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>
#include <QThread>
#include <QFontMetrics>
#include <QTest>

#include "app/shell/common/match_by_id.h"
#include "app/shell/components/widget_sources.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/shell_qml.h"
#include "app/shell/i18n/app_translations.h"
#include "qml_scene.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace vosk;
using namespace vosk::test;

namespace {

// Puts the body straight inside the root Item, so a property declared in it belongs to the object
// that load returns. That is how a test reads "taps" from root, and why "parent" in a top-level
// child means root.
QByteArray scene(const char* body) {
  return QByteArray("import QtQuick\nimport Vosk.Shell\nimport Vosk.Shell.Core\nItem {\n") + body + "\n}";
}

// Null means that nothing under root shows this text, and tests rely on that as much as on a hit.
QQuickItem* textItem(QQuickItem* root, const QString& text) { return QmlScene::findByProperty(root, "text", text); }

// Follows QObject parents through all depths and gives null when nothing has the name and type.
QQuickItem* child(QQuickItem* root, const char* objectName) {
  return root->findChild<QQuickItem*>(QString::fromLatin1(objectName));
}

// Popups live in the window's overlay: search the visual tree, not the object tree.
QQuickItem* visualChild(QQuickItem* from, const char* objectName) {
  // Depth first: each child is tested before its own subtree, and the starting item itself is not
  // tested.
  for (QQuickItem* c : from->childItems()) {
    if (c->objectName() == QLatin1String(objectName)) return c;
    if (QQuickItem* found = visualChild(c, objectName)) return found;
  }
  // Null sends the caller one level up on to its next sibling.
  return nullptr;
}

// Puts the widget sources back to their defaults after a test changed them.
struct SourcesReset {
  // A destructor also runs when a failed ASSERT leaves the test early. The sources are one shared
  // instance, so a leftover value would reach the next test.
  ~SourcesReset() {
    WidgetSources::instance().setCurrencySymbol(QString());
    WidgetSources::instance().setStoreChannel(false);
    WidgetSources::instance().setRoutingMode(QStringLiteral("smart"));
  }
};

}  // namespace

// The two actions add different amounts, 1 and 10, so the total alone tells which button ran: 1
// after the first tap, still 1 after the two refused ones, 11 at the end.
TEST(PrimaryButtonBehaviour, TapsRunTheActionOnlyWhenEnabled) {
  QmlScene qml(QSize(300, 240));
  QQuickItem* root = qml.load(scene(R"QML(
    property int taps: 0
    property bool busy: false
    PrimaryButton { objectName: "enabled"; y: 0; width: 200; label: "Go"; action: function() { taps++ } }
    PrimaryButton { objectName: "busy"; y: 60; width: 200; label: "Busy"; busy: parent.busy; action: function() { taps += 10 } }
    PrimaryButton { objectName: "inert"; y: 120; width: 200; label: "None" }
  )QML"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QQuickItem* enabled = child(root, "enabled");
  QQuickItem* busy = child(root, "busy");
  QQuickItem* inert = child(root, "inert");

  qml.click(enabled);
  EXPECT_EQ(root->property("taps").toInt(), 1);
  EXPECT_DOUBLE_EQ(enabled->opacity(), 1.0);

  // Reaches the button through its binding to parent.busy, so the state changes on a button that
  // is already built.
  root->setProperty("busy", true);
  qml.click(busy);
  qml.click(inert);
  EXPECT_EQ(root->property("taps").toInt(), 1) << "a busy or action-less button ran its action";
  EXPECT_DOUBLE_EQ(busy->opacity(), 0.5);
  EXPECT_DOUBLE_EQ(inert->opacity(), 0.5);
  // The ring shows only while busy.
  auto ringVisible = [](QQuickItem* button) {
    // Only the button's direct children are looked at. The class name is matched by its start
    // because the QML engine may add a suffix to it. A button without a ring counts as one whose
    // ring is hidden.
    for (QQuickItem* c : button->childItems())
      if (QByteArray(c->metaObject()->className()).startsWith("vosk::ArcSpinnerItem")) return c->isVisible();
    return false;
  };
  EXPECT_TRUE(ringVisible(busy));
  EXPECT_FALSE(ringVisible(inert));

  // The same click now counts, 1 + 10 = 11, which shows that the earlier one was refused and did
  // not simply miss the button.
  root->setProperty("busy", false);
  qml.click(busy);
  EXPECT_EQ(root->property("taps").toInt(), 11);
}

TEST(AmountTextBehaviour, SignThenCurrencyThenAmountFollowingTheSiteConfiguration) {
  // Declared before the scene, so it is destroyed after it.
  SourcesReset reset;
  QmlScene qml(QSize(400, 200));
  QQuickItem* root = qml.load(scene(R"QML(
    Column {
      AmountText { text: "-12.50" }
      AmountText { text: "99.00" }
      AmountText { text: "+3" }
      AmountText { objectName: "store"; text: "-7.25"; storeChannel: true }
    }
  )QML"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  // Before the site configuration is loaded the symbol is the yuan sign.
  EXPECT_NE(textItem(root, "-¥12.50"), nullptr);
  // Without a sign the symbol comes first; a plus is kept in front of it just as a minus is.
  EXPECT_NE(textItem(root, "¥99.00"), nullptr);
  EXPECT_NE(textItem(root, "+¥3"), nullptr);

  // Set while the scene is live and without a reload, so the existing labels have to change by
  // themselves.
  WidgetSources::instance().setCurrencySymbol(QStringLiteral("$"));
  EXPECT_NE(textItem(root, "-$12.50"), nullptr);
  EXPECT_NE(textItem(root, "$99.00"), nullptr);
  // The old text must be gone too, otherwise a second label beside a stale one would pass.
  EXPECT_EQ(textItem(root, "-¥12.50"), nullptr);

  // In the store channel the sign and the amount stand apart, around the coins icon.
  QQuickItem* store = child(root, "store");
  // The search starts at the one widget that sets storeChannel itself, while the shared setting is
  // still false.
  EXPECT_NE(textItem(store, "-"), nullptr);
  EXPECT_NE(textItem(store, "7.25"), nullptr);
  EXPECT_EQ(textItem(store, "-$7.25"), nullptr);

  // The channel follows the services too.
  WidgetSources::instance().setStoreChannel(true);
  // Now the shared setting alone switches an amount that never set storeChannel.
  EXPECT_EQ(textItem(root, "$99.00"), nullptr);
  EXPECT_NE(textItem(root, "99.00"), nullptr);
}

TEST(OfflineBannerBehaviour, TakesTheTopInsetWhileOfflineAndGivesItBack) {
  QmlScene qml(QSize(300, 300));
  QQuickItem* root = qml.load(scene(R"QML(
    QtObject { id: monitor; objectName: "monitor"; property bool offline: false }
    OfflineBanner {
      id: banner; objectName: "banner"; width: 300; height: 300; monitor: monitor; safeAreaTop: 24
      Rectangle { objectName: "page"; anchors.fill: parent; color: "red" }
    }
  )QML"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QQuickItem* banner = child(root, "banner");
  QQuickItem* page = child(root, "page");
  QObject* monitor = root->findChild<QObject*>(QStringLiteral("monitor"));
  // All three are used without further checks below, so the test stops here if one is missing.
  ASSERT_TRUE(banner && page && monitor);
  const QString offlineText = AppTranslations::instance().tr(QStringLiteral("network.offline"));

  // Online, the page reaches the very top of the window and is told through topInset to keep 24
  // free itself.
  EXPECT_EQ(banner->property("topInset").toReal(), 24);
  EXPECT_EQ(page->mapToScene(QPointF(0, 0)).y(), 0);
  EXPECT_EQ(textItem(root, offlineText), nullptr);

  monitor->setProperty("offline", true);
  // The banner now covers the inset, so the page must not leave room for it a second time.
  EXPECT_EQ(banner->property("topInset").toReal(), 0);
  // More than 24, because the page has to start below the inset and the banner's own content
  // together.
  EXPECT_GT(page->mapToScene(QPointF(0, 0)).y(), 24) << "the banner did not take the top";
  EXPECT_NE(textItem(root, offlineText), nullptr);

  // Going back online must undo all three effects: the inset, the page's position and the text.
  monitor->setProperty("offline", false);
  EXPECT_EQ(banner->property("topInset").toReal(), 24);
  EXPECT_EQ(page->mapToScene(QPointF(0, 0)).y(), 0);
  EXPECT_EQ(textItem(root, offlineText), nullptr);
}

TEST(DirectScopeBannerBehaviour, FollowsTheRoutingModeLive) {
  SourcesReset reset;
  // The locale is shared state as well; it is set before loading so that the banner's text matches
  // the en_US strings looked up below.
  AppTranslations::instance().setLocale("en_US");
  QmlScene qml(QSize(300, 200));
  QQuickItem* root = qml.load(scene(R"QML(
    DirectScopeBanner { objectName: "banner"; width: 300 }
  )QML"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  const QString smart = AppTranslations::lookup("en_US", "vpn_settings.direct.scope.smart");
  const QString global = AppTranslations::lookup("en_US", "vpn_settings.direct.scope.global");
  QQuickItem* banner = child(root, "banner");
  EXPECT_NE(textItem(root, smart), nullptr);
  // Kept for comparison: the test asks only that the tone differs between modes, not for a certain
  // colour.
  const QColor smartTone = banner->property("tone").value<QColor>();

  WidgetSources::instance().setRoutingMode(QStringLiteral("global"));
  EXPECT_NE(textItem(root, global), nullptr);
  EXPECT_EQ(textItem(root, smart), nullptr);
  EXPECT_NE(banner->property("tone").value<QColor>(), smartTone);

  WidgetSources::instance().setRoutingMode(QStringLiteral("smart"));
  EXPECT_NE(textItem(root, smart), nullptr);
  // SourcesReset does not cover the locale, so it is switched here.
  AppTranslations::instance().setLocale("zh_CN");
}

TEST(ToolTipLook, KeepsSixteenPixelsFromTheWindowSidesAndCastsAShadow) {
  QmlScene qml(QSize(240, 160));
  QQuickItem* root = qml.load(scene(R"QML(
    Rectangle { anchors.fill: parent; color: "white" }
    Item {
      x: 200; y: 40; width: 30; height: 30
      AppToolTip { objectName: "tip"; visible: true; delay: 0; text: "A tooltip long enough to reach the right edge" }
    }
  )QML"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  // Gives the tip time to open and settle before its geometry is measured.
  qml.advance(400);
  // The tip is looked up as a plain QObject because a popup is not an item; its box is, and is
  // found through the window's visual tree.
  QObject* tip = root->findChild<QObject*>(QStringLiteral("tip"));
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->property("leftMargin").toReal(), 16);
  EXPECT_EQ(tip->property("rightMargin").toReal(), 16);
  QQuickItem* box = visualChild(qml.window.contentItem(), "tooltipBox");
  ASSERT_NE(box, nullptr);
  const QRectF r = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
  // The owner spans x 200 to 230, so a tip centred on it would leave the window. The limit is 240
  // - 16 = 224, with half a pixel allowed for rounding.
  EXPECT_LE(r.right(), 240 - 16 + 0.5) << "the tip ran into the window's side";
  EXPECT_GE(r.left(), 16 - 0.5);
  // Squeezed between the margins, the text wraps instead of running out of its box.
  QQuickItem* label = QmlScene::findByProperty(qml.window.contentItem(), "text",
                                               QStringLiteral("A tooltip long enough to reach the right edge"));
  ASSERT_NE(label, nullptr);
  // contentWidth is the width the text really takes, which can exceed the label's own width when
  // it does not wrap. The 24 is the part of the box's width that is not left to the text.
  EXPECT_LE(label->property("contentWidth").toReal(), box->width() - 24 + 0.5);
  // Wrapping adds lines, so the box must also have grown in height to hold them.
  EXPECT_LE(label->mapRectToScene(QRectF(0, 0, label->width(), label->height())).bottom(), r.bottom() + 0.5);

  // Just below the box the shadow darkens the white page; far below it does not.
  const QImage image = qml.render();
  saveSnapshot(image, QStringLiteral("tooltip_light"));
  // The middle column keeps the samples away from the box's corners. Scene coordinates serve
  // directly as pixel coordinates, so the image must be rendered at one pixel per unit.
  const int x = int(r.center().x());
  // White gives a grey value of 255, so anything lower is shadow.
  EXPECT_LT(qGray(image.pixel(x, int(r.bottom()) + 2)), 255);
  // The row is capped at the last one of the image, so that a low box does not lead to a read
  // outside it.
  EXPECT_EQ(qGray(image.pixel(x, std::min(image.height() - 1, int(r.bottom()) + 30))), 255);
}

TEST(AppTextFieldLines, GrowsUpToItsLinesButAnObscuredFieldKeepsOne) {
  QmlScene qml(QSize(320, 400));
  QQuickItem* root = qml.load(scene(R"QML(
    Column {
      AppTextField { objectName: "single"; width: 300; label: "Name" }
      AppTextField { objectName: "multi"; width: 300; label: "Message"; minLines: 2; maxLines: 4 }
      AppTextField { objectName: "secret"; width: 300; label: "Password"; obscured: true; maxLines: 4 }
    }
  )QML"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QQuickItem* single = child(root, "single");
  QQuickItem* multi = child(root, "multi");
  QQuickItem* secret = child(root, "secret");
  // Both "multi" and "secret" allow four lines, so the difference between them comes from obscured
  // alone.
  EXPECT_FALSE(single->property("multiLine").toBool());
  EXPECT_TRUE(multi->property("multiLine").toBool());
  EXPECT_FALSE(secret->property("multiLine").toBool());
  EXPECT_EQ(single->height(), 56);
  EXPECT_EQ(secret->height(), 56);

  // The field is still empty here, so this height comes from minLines: 2.
  const qreal twoLines = multi->height();
  EXPECT_GT(twoLines, 56);
  multi->setProperty("text", QStringLiteral("one\ntwo\nthree"));
  // Rendering lets the layout catch up with the new text before the height is read.
  qml.render();
  const qreal threeLines = multi->height();
  EXPECT_GT(threeLines, twoLines);
  multi->setProperty("text", QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
  qml.render();
  const qreal capped = multi->height();
  EXPECT_GT(capped, threeLines);
  // From two lines to three gives the height of one line. Seven lines may add just one more of it,
  // up to the fourth; without the cap they would add four.
  EXPECT_NEAR(capped - threeLines, threeLines - twoLines, 1.0) << "grew beyond four lines";

  // Line breaks in the value must not make an obscured field taller either.
  secret->setProperty("text", QStringLiteral("a\nb\nc"));
  qml.render();
  EXPECT_EQ(secret->height(), 56);
  // What the user types reaches the field's text, and the text set from outside reaches the editor.
  QQuickItem* editor = multi->property("editor").value<QQuickItem*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->property("text").toString(), QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
  // Writing to the inner editor stands for typing and checks the way back, from editor to field.
  editor->setProperty("text", QStringLiteral("typed"));
  EXPECT_EQ(multi->property("text").toString(), QStringLiteral("typed"));
}

TEST(SharedHelpers, ShellRouteAndMatchById) {
  EXPECT_TRUE(AppRoutes::isShellRoute(QStringLiteral("/shell")));
  // Near misses: a bare root, another route, a path below the shell, a missing slash and no text
  // at all.
  for (const char* other : {"/", "/login", "/shell/x", "shell", ""}) EXPECT_FALSE(AppRoutes::isShellRoute(QString::fromLatin1(other))) << other;

  // A local type with nothing in common with the app's own rows: having an id is enough for the
  // match.
  struct Row {
    int id;
    const char* name;
  };
  // The negative id shows that ids are compared as signed values and are not positions in the
  // list.
  const std::vector<Row> rows{{1, "a"}, {-3, "optimized"}, {7, "b"}};
  auto it = std::find_if(rows.begin(), rows.end(), MatchById{-3});
  ASSERT_NE(it, rows.end());
  EXPECT_STREQ(it->name, "optimized");
  // An id that no row has must give end, not the nearest row.
  EXPECT_EQ(std::find_if(rows.begin(), rows.end(), MatchById{2}), rows.end());

  // The null entry comes first, so the search has to pass over it without reading its id before it
  // finds the match at index 1.
  std::vector<std::shared_ptr<const Row>> shared{nullptr, std::make_shared<const Row>(Row{7, "b"})};
  EXPECT_EQ(std::find_if(shared.begin(), shared.end(), MatchById{7}) - shared.begin(), 1);
}

TEST(IconFontFamily, IsRegisteredFromTheResources) {
  const QString family = ShellQml::loadFonts();
  EXPECT_EQ(family, QStringLiteral("Vosk App Icons"));
  EXPECT_TRUE(QFontDatabase::families().contains(family));
  const QFontMetrics metrics{QFont(family, 20)};
  EXPECT_TRUE(metrics.inFontUcs4(0xE88A)) << "the home glyph";
  // The family resolves to the bundled file, not to an installed font of the same name: the
  // font the icons draw with has the bundled file's own header table.
  const QRawFont bundled(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"), 20);
  // One size is in pixels and the other in points, which does not matter here: the tables compared
  // below do not depend on size.
  const QRawFont drawn = QRawFont::fromFont(QFont(family, 20));
  // Checked first because two invalid fonts would both return empty tables and compare as equal.
  ASSERT_TRUE(bundled.isValid());
  ASSERT_TRUE(drawn.isValid());
  // The head table carries a checksum adjustment for the whole font file, so another build under
  // the same family name would normally differ here.
  EXPECT_EQ(drawn.fontTable("head"), bundled.fontTable("head"));
  EXPECT_EQ(drawn.fontTable("name"), bundled.fontTable("name"));
}

// The boot screen's step text is laid out once on a worker before the first frame; the worker
// sees the same fonts the UI thread does, so the step comes out the same on either thread.
TEST(BootTextWarmUp, LaysTheStepOutOnAWorkerAsOnTheUiThread) {
  for (const char* locale : {"zh_CN", "en_US", "ko_KR"}) {
    SCOPED_TRACE(locale);
    // A value no layout can give, so a worker that never wrote its result fails the check for more
    // than zero.
    qreal onWorker = -1;
    // The result is captured by reference and is read only after wait has returned, so the two
    // threads never touch it at once.
    QThread* worker = QThread::create([&onWorker, locale] { onWorker = ShellQml::layOutBootText(QString::fromLatin1(locale)); });
    worker->start();
    ASSERT_TRUE(worker->wait(30000));
    // QThread::create hands the thread to the caller, and it may be deleted only once it has
    // finished.
    delete worker;
    EXPECT_GT(onWorker, 0);
    EXPECT_DOUBLE_EQ(onWorker, ShellQml::layOutBootText(QString::fromLatin1(locale)));
  }
}

TEST(LazyToolTipBehaviour, IsMadeOnTheFirstHoverAndFollowsIt) {
  QmlScene qml(QSize(240, 160));
  QQuickItem* root = qml.load(scene(R"QML(
    Rectangle { anchors.fill: parent; color: "white" }
    Item {
      objectName: "owner"
      property bool hovered: false
      property string hint: "Refresh"
      x: 100; y: 80; width: 40; height: 40
      LazyToolTip { objectName: "lazy"; tipName: "tip"; shown: parent.hovered; delay: 0; text: parent.hint }
    }
  )QML"));
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  QObject* owner = root->findChild<QObject*>(QStringLiteral("owner"));
  ASSERT_NE(owner, nullptr);
  qml.advance(100);
  // tipName becomes the objectName of the tip, so this search would find it if it already existed.
  EXPECT_EQ(root->findChild<QObject*>(QStringLiteral("tip")), nullptr) << "nothing is made before it is needed";

  // The hover is a plain property here, so no mouse movement is needed to drive it.
  owner->setProperty("hovered", true);
  qml.advance(100);
  QObject* tip = root->findChild<QObject*>(QStringLiteral("tip"));
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->property("visible").toBool());
  EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Refresh"));
  // Changed after the tip was made, so the text must stay bound and not be copied once.
  owner->setProperty("hint", QStringLiteral("Reload"));
  EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Reload"));
  // Placed over its holder, as a tooltip of the holder itself would be.
  QQuickItem* lazy = qobject_cast<QQuickItem*>(root->findChild<QObject*>(QStringLiteral("lazy")));
  ASSERT_NE(lazy, nullptr);
  // The holder has the same position and width as its owner, so a tip placed relative to it lands
  // where the owner's would.
  EXPECT_EQ(lazy->mapToScene(QPointF(0, 0)), QPointF(100, 80));
  EXPECT_EQ(lazy->width(), 40);

  owner->setProperty("hovered", false);
  // Leaves time for the tip to close. The same pointer is read afterwards, so the tip is expected
  // to be hidden, not destroyed.
  qml.advance(400);
  EXPECT_FALSE(tip->property("visible").toBool());
}
