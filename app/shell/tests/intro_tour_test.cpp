// The feature tour over a scene of its own (controls at known places, a scrolling list, a second
// tab) and over the shell's real home tab: which steps show and in what order, the skipped ones
// and their log lines, the tab switch, the scroll, the card's place and words, and the end.
#include <gtest/gtest.h>

#include <QQmlContext>
#include <QTest>

#include "app/foundation/local_storage.h"
#include "app/foundation/tests/store_test_helpers.h"
#include "app/service/models/json_read.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tour/intro_tour.h"
#include "qml_scene.h"
#include "shell_scene_qml.h"

#include <QRegularExpression>
#include "test_support/fake_clock.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

const QByteArray kScene = R"QML(import QtQuick
Item {
    id: frame
    property Item overlay: overlayLayer
    property int tab: 0
    Item {
        anchors.fill: parent
        visible: frame.tab === 0
        Rectangle { property string tourAnchor: "intro_activity"; x: 600; y: 20; width: 40; height: 40; color: "teal" }
        Rectangle { property string tourAnchor: "intro_notifications"; x: 660; y: 20; width: 40; height: 40; color: "teal" }
        Rectangle { property string tourAnchor: "intro_connect"; x: 284; y: 480; width: 200; height: 200; radius: 100; color: "teal" }
        Flickable {
            objectName: "list"
            x: 20; y: 100; width: 300; height: 200
            contentHeight: 1200
            clip: true
            Rectangle { property string tourAnchor: "intro_tunnel_mode"; x: 10; y: 900; width: 120; height: 36; color: "teal" }
        }
        Rectangle { property string tourAnchor: "intro_node_picker"; x: -500; y: 10; width: 40; height: 40 }
        MouseArea { objectName: "hoverProbe"; x: 400; y: 100; width: 100; height: 100; hoverEnabled: true }
    }
    Item {
        anchors.fill: parent
        visible: frame.tab === 1
        Rectangle { property string tourAnchor: "intro_node_export"; x: 700; y: 60; width: 40; height: 40; color: "teal" }
        Rectangle { property string tourAnchor: "intro_auto_select"; x: 640; y: 60; width: 40; height: 40; color: "teal" }
        Rectangle { property string tourAnchor: "intro_country_list"; x: 40; y: 140; width: 680; height: 300; color: "teal" }
    }
    Item { id: overlayLayer; anchors.fill: parent; z: 10 }
}
)QML";

class TourScene : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage = runTask(LocalStorage::open(dirs.support()));
  LogCapture log;
  QmlScene scene{QSize(768, 720)};
  QQuickItem* frame = nullptr;
  std::unique_ptr<IntroTour> tour;
  int finishes = 0;
  QMap<QString, Json> flags{{"app.feature.enable_node_export", Json("1")}, {"app.feature.enable_auto_select", Json(false)}};

  void SetUp() override {
    AppTranslations::instance().setLocale("en_US");
    frame = scene.load(kScene);
    ASSERT_NE(frame, nullptr) << scene.errors().toStdString();
    makeTour();
  }
  void makeTour() {
    tour = std::make_unique<IntroTour>(storage.get());
    IntroTour::Environment env;
    env.regionIsCn = [] { return false; };
    env.flag = [this](const QString& key) -> std::optional<bool> {
      if (!flags.contains(key)) return std::nullopt;
      return JsonRead::asFlag(&flags[key]);
    };
    env.cdnOptimizerRegistered = [] { return true; };
    env.nodeCount = [] { return 3; };
    env.cdnNodeCount = [] { return 1; };
    env.currentTab = [this] { return frame->property("tab").toInt(); };
    env.changeTab = [this](int tab) { frame->setProperty("tab", tab); };
    tour->setEnvironment(env);
  }
  void TearDown() override {
    tour.reset();
    pumpEvents();
    AppTranslations::instance().setLocale("zh_CN");
  }
  // Time passes for the tour's timers and the overlay's animations alike.
  void run(int ms) {
    for (int t = 0; t < ms; t += 16) {
      clock.advance(std::min(16, ms - t));
      scene.advance(16);
    }
  }
  void startTour() {
    tour->start(frame, [this] { ++finishes; });
    run(IntroTour::kStartDelayMs + 300);
  }
  QQuickItem* card() const { return QmlScene::findByProperty(frame, "objectName", QStringLiteral("introCard")); }
  QString cardText(const char* name) const {
    QQuickItem* item = card() ? QmlScene::findByProperty(card(), "objectName", QString::fromLatin1(name)) : nullptr;
    return item ? item->property("text").toString() : QString();
  }
  QQuickItem* anchorItem(const char* key) const { return IntroTour::findAnchor(frame, QString::fromLatin1(key)); }
  QRectF inOverlay(QQuickItem* item) const {
    return item->mapRectToItem(frame, QRectF(0, 0, item->width(), item->height()));
  }
  void nextByCard() {
    QQuickItem* next = QmlScene::findByProperty(card(), "objectName", QStringLiteral("nextButton"));
    ASSERT_NE(next, nullptr);
    scene.click(next);
  }
};

}  // namespace

TEST_F(TourScene, WalksTheShownControlsAndSkipsWhatItCannotShow) {
  startTour();
  ASSERT_NE(tour->overlayItem(), nullptr);
  // Step 1: the activity entry, card under it, numbered 1, with "Skip".
  ASSERT_TRUE(tour->visible());
  EXPECT_EQ(tour->titleKey(), "intro.activity.title");
  EXPECT_EQ(tour->highlight(), inOverlay(anchorItem("intro_activity")));
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(cardText("cardTitle"), "Activity Center");
  EXPECT_EQ(cardText("cardNumber"), "1");
  EXPECT_NE(QmlScene::findByProperty(card(), "objectName", QStringLiteral("skipButton")), nullptr);
  EXPECT_EQ(card()->position(), IntroTour::cardPosition(tour->highlight(), QSizeF(768, 720)));
  EXPECT_EQ(card()->y(), tour->highlight().bottom() + 12);

  // A tap on the dark area goes on like the card's button.
  scene.click(frame);
  run(400);
  EXPECT_EQ(tour->titleKey(), "intro.notifications.title");
  EXPECT_EQ(cardText("cardNumber"), "2");

  // The support entry is not there: seven tries, about 1.2 s, then the connect button.
  nextByCard();
  run(6 * IntroTour::kRetryMs + 400);
  EXPECT_TRUE(log.has(QStringLiteral("[W] [intro] skip intro.support.title: target never mounted"))) << log.dump();
  EXPECT_EQ(tour->titleKey(), "intro.connect.title");
  EXPECT_EQ(cardText("cardNumber"), "3");  // skipped steps leave no gap
  // Low in the window: the card goes over the control, by its own height.
  EXPECT_EQ(card()->y(), std::max(tour->highlight().top() - card()->height() - 12, 16.0));

  // The tunnel menu lies below the list's fold: it is scrolled to the middle first.
  nextByCard();
  run(IntroTour::kScrollMs + 400);
  auto* list = QmlScene::findByProperty(frame, "objectName", QStringLiteral("list"));
  EXPECT_GT(list->property("contentY").toDouble(), 700);
  EXPECT_EQ(tour->titleKey(), "intro.tunnelMode.title");
  EXPECT_TRUE(QRectF(list->mapRectToItem(frame, QRectF(0, 0, list->width(), list->height()))).contains(tour->highlight()));

  // The node picker sits outside the window: skipped; then the nodes tab comes up for the export.
  nextByCard();
  run(6 * IntroTour::kRetryMs + 100);
  EXPECT_TRUE(log.has(QStringLiteral("[W] [intro] skip intro.nodePicker.title: target off-screen"))) << log.dump();
  EXPECT_FALSE(tour->visible());  // faded out over the tab switch
  EXPECT_EQ(frame->property("tab").toInt(), 1);
  run(IntroTour::kTabSwitchMs + 400);
  EXPECT_TRUE(tour->visible());
  EXPECT_EQ(tour->titleKey(), "intro.nodeExport.title");

  // Auto select is switched off; the country list is the last step that can show.
  nextByCard();
  run(400);
  EXPECT_TRUE(log.has(QStringLiteral("[I] [intro] skip intro.autoSelect.title: feature gated off"))) << log.dump();
  EXPECT_EQ(tour->titleKey(), "intro.countryList.title");
  EXPECT_TRUE(tour->isLastStep());
  EXPECT_EQ(cardText("cardNumber"), "6");
  EXPECT_EQ(QmlScene::findByProperty(card(), "objectName", QStringLiteral("skipButton")), nullptr);
  QQuickItem* done = QmlScene::findByProperty(card(), "objectName", QStringLiteral("nextButton"));
  EXPECT_EQ(QmlScene::findByProperty(done, "text", QStringLiteral("Got it")) != nullptr, true);

  // The end: the optimizer's step is gated off with its reason, the overlay fades out, the flag
  // is stored, the home tab is back, and the popup's turn comes 400 ms later.
  nextByCard();
  run(300);
  EXPECT_TRUE(log.has(QStringLiteral("[I] [intro] skip intro.cdnOptimize.title: feature gated off — serviceRegistered=true "
                                     "enableCdnOptimize=false nodes=3 nodesWithCdn=1")))
      << log.dump();
  EXPECT_TRUE(tour->done());
  EXPECT_EQ(tour->overlayItem(), nullptr);
  pumpEvents();
  EXPECT_TRUE(storage->readBool(QString::fromLatin1(IntroTour::kDoneKey)));
  EXPECT_EQ(frame->property("tab").toInt(), 0);
  EXPECT_EQ(finishes, 0);
  run(IntroTour::kFinishDelayMs);
  EXPECT_EQ(finishes, 1);
  run(1000);
  EXPECT_EQ(finishes, 1);
}

TEST_F(TourScene, SkipEndsTheTourForGood) {
  startTour();
  ASSERT_TRUE(tour->visible());
  QQuickItem* skip = QmlScene::findByProperty(card(), "objectName", QStringLiteral("skipButton"));
  ASSERT_NE(skip, nullptr);
  scene.click(skip);
  run(IntroTour::kFinishDelayMs + 400);
  EXPECT_EQ(finishes, 1);
  EXPECT_TRUE(storage->readBool(QString::fromLatin1(IntroTour::kDoneKey)));
  // The next start of the shell shows nothing, and runs no finish action of its own.
  tour->start(frame, [this] { ++finishes; });
  run(IntroTour::kStartDelayMs + 400);
  EXPECT_EQ(tour->overlayItem(), nullptr);
  EXPECT_EQ(finishes, 1);
}

// A control under the dark area reacts to no pointer resting on it: its hover tip would open
// over the scrim and the card.
TEST_F(TourScene, TheDarkAreaTakesTheHover) {
  QQuickItem* probe = QmlScene::findByProperty(frame, "objectName", QStringLiteral("hoverProbe"));
  ASSERT_NE(probe, nullptr);
  const QPoint over = probe->mapToScene(QPointF(50, 50)).toPoint();
  QTest::mouseMove(&scene.window, over);
  pumpEvents();
  ASSERT_TRUE(probe->property("containsMouse").toBool()) << "the probe takes the hover without the tour";
  QTest::mouseMove(&scene.window, QPoint(5, 700));
  pumpEvents();
  startTour();
  ASSERT_TRUE(tour->visible());
  QTest::mouseMove(&scene.window, over);
  pumpEvents();
  EXPECT_FALSE(probe->property("containsMouse").toBool());
}

TEST_F(TourScene, NoTourWhenTheShellIsLeftWithinTheWait) {
  tour->start(frame, [this] { ++finishes; });
  run(IntroTour::kStartDelayMs - 100);
  frame->setVisible(false);
  run(400);
  EXPECT_EQ(tour->overlayItem(), nullptr);
  EXPECT_FALSE(storage->readBool(QString::fromLatin1(IntroTour::kDoneKey)));
  // On the next visit it starts.
  frame->setVisible(true);
  startTour();
  EXPECT_NE(tour->overlayItem(), nullptr);
  EXPECT_TRUE(tour->visible());
}

TEST_F(TourScene, AStepThatThrowsIsSkippedWithItsReason) {
  IntroStep boom;
  boom.anchor = QStringLiteral("intro_activity");
  boom.titleKey = QStringLiteral("intro.activity.title");
  boom.gate = []() -> bool { throw std::runtime_error("gate broke"); };
  IntroStep connect;
  connect.anchor = QStringLiteral("intro_connect");
  connect.titleKey = QStringLiteral("intro.connect.title");
  connect.bodyKey = QStringLiteral("intro.connect.body");
  tour->setStepsForTest(QList<IntroStep>{boom, connect});
  startTour();
  EXPECT_TRUE(log.has(QStringLiteral("[W] [intro] skip intro.activity.title: crashed — gate broke"))) << log.dump();
  EXPECT_EQ(tour->titleKey(), "intro.connect.title");
  EXPECT_TRUE(tour->isLastStep());
}

// Another first-run question's turn on the screen, as takeTurn() gives it.
struct Turn {
  bool taken = false;
  qint64 atMs = -1;
  std::shared_ptr<void> token;
};
QCoro::Task<void> takeTurnInto(QPointer<IntroTour> tour, Turn* out) {
  std::shared_ptr<void> token = co_await IntroTour::takeTurn(tour);
  out->token = std::move(token);
  out->taken = true;
  out->atMs = Clock::instance().monotonicMs();
}

TEST_F(TourScene, AQuestionWaitsThroughTheTourAndItsFinishAction) {
  tour->start(frame, [this] { ++finishes; });
  Turn turn;
  QCoro::Task<void> waiting = takeTurnInto(tour.get(), &turn);
  run(IntroTour::kStartDelayMs + 300);
  ASSERT_TRUE(tour->visible());
  // However long the user reads.
  run(10'000);
  EXPECT_FALSE(turn.taken);
  QQuickItem* skip = QmlScene::findByProperty(card(), "objectName", QStringLiteral("skipButton"));
  ASSERT_NE(skip, nullptr);
  scene.click(skip);
  run(IntroTour::kFinishDelayMs + 400);
  EXPECT_TRUE(turn.taken);
  EXPECT_EQ(finishes, 1);  // the unread-notice popup's moment came first
  EXPECT_EQ(tour->overlayItem(), nullptr);
  EXPECT_FALSE(tour->busy());
}

TEST_F(TourScene, ADueTourDoesNotOpenOverAQuestionAlreadyShowing) {
  // The shell has not scheduled the tour within the grace: the question shows and holds the screen.
  Turn turn;
  QCoro::Task<void> waiting = takeTurnInto(tour.get(), &turn);
  run(IntroTour::kTurnGraceMs + 100);
  ASSERT_TRUE(turn.taken);
  EXPECT_EQ(tour->holds(), 1);
  tour->start(frame, [this] { ++finishes; });
  run(IntroTour::kStartDelayMs + 5'000);
  EXPECT_EQ(tour->overlayItem(), nullptr);
  EXPECT_FALSE(tour->visible());
  EXPECT_TRUE(tour->busy());
  // Answered: the tour gets its usual wait, then opens.
  turn.token.reset();
  EXPECT_EQ(tour->holds(), 0);
  run(IntroTour::kStartDelayMs - 100);
  EXPECT_EQ(tour->overlayItem(), nullptr);
  run(400);
  EXPECT_NE(tour->overlayItem(), nullptr);
  EXPECT_TRUE(tour->visible());
  EXPECT_EQ(tour->titleKey(), "intro.activity.title");
}

TEST_F(TourScene, ATourThatNeverComesDoesNotHoldTheQuestion) {
  struct Case {
    const char* name;
    // Sets the scene up around the waiting question's start; may act on the page later.
    std::function<void(QQuickItem* page)> before;
    std::function<void(QQuickItem*& page)> during;
    qint64 notBeforeMs;
    qint64 byMs;
  };
  const Case cases[] = {
      {"done before", [this](QQuickItem*) { runTask(storage->write(QString::fromLatin1(IntroTour::kDoneKey), true)); },
       nullptr, 0, 0},
      {"never scheduled", nullptr, nullptr, IntroTour::kTurnGraceMs, IntroTour::kTurnGraceMs + 20},
      {"shell left within the wait",
       [this](QQuickItem* page) { tour->start(page, [this] { ++finishes; }); },
       [this](QQuickItem*& page) {
         run(100);
         page->setVisible(false);
       },
       IntroTour::kStartDelayMs, IntroTour::kStartDelayMs + 20},
      {"signed out mid-tour (the page goes)",
       [this](QQuickItem* page) { tour->start(page, [this] { ++finishes; }); },
       [this](QQuickItem*& page) {
         run(IntroTour::kStartDelayMs + 300);
         ASSERT_TRUE(tour->visible());
         delete std::exchange(page, nullptr);
       },
       IntroTour::kStartDelayMs, IntroTour::kStartDelayMs + 300 + 1'500},
      {"tour object gone",
       [this](QQuickItem* page) { tour->start(page, [this] { ++finishes; }); },
       [this](QQuickItem*&) {
         run(IntroTour::kStartDelayMs + 300);
         tour.reset();
       },
       0, IntroTour::kStartDelayMs + 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runTask(storage->remove(QString::fromLatin1(IntroTour::kDoneKey)));
    makeTour();
    auto* page = new QQuickItem(frame);
    page->setSize(frame->size());
    const qint64 from = clock.monotonicMs();
    if (c.before) c.before(page);
    Turn turn;
    QCoro::Task<void> waiting = takeTurnInto(tour.get(), &turn);
    if (c.during) c.during(page);
    run(IntroTour::kTurnGraceMs + 3'000);
    ASSERT_TRUE(turn.taken);
    EXPECT_GE(turn.atMs - from, c.notBeforeMs);
    EXPECT_LE(turn.atMs - from, c.byMs);
    if (tour) {
      EXPECT_FALSE(tour->busy());
      EXPECT_EQ(tour->overlayItem(), nullptr);
      // The question's token holds a tour that comes later; letting it go frees it.
      EXPECT_EQ(tour->holds(), 1);
      turn.token.reset();
      EXPECT_EQ(tour->holds(), 0);
    }
    delete page;
  }
}

TEST(IntroTourSteps, FollowTheRegionAndTheFlags) {
  IntroTour tour(nullptr);
  IntroTour::Environment env;
  bool cn = false;
  env.regionIsCn = [&] { return cn; };
  tour.setEnvironment(env);
  auto titles = [&] {
    QStringList out;
    for (const IntroStep& s : tour.steps()) out << s.titleKey.section('.', 1, 1);
    return out;
  };
  EXPECT_EQ(titles(), (QStringList{"activity", "notifications", "support", "connect", "tunnelMode", "nodePicker",
                                   "nodeExport", "autoSelect", "countryList", "cdnOptimize"}));
  cn = true;
  EXPECT_EQ(titles().value(4), "routingMode");
  const QList<IntroStep> steps = tour.steps();
  for (const IntroStep& s : steps) {
    EXPECT_EQ(s.bodyKey, QString(s.titleKey).replace(".title", ".body"));
    EXPECT_EQ(s.tab, s.anchor == "intro_node_export" || s.anchor == "intro_auto_select" || s.anchor == "intro_country_list" ||
                             s.anchor == "intro_cdn_optimize"
                         ? 1
                         : 0)
        << s.anchor.toStdString();
  }
  EXPECT_EQ(steps.last().margin, QMarginsF(12, 6, 12, 6));

  // Flags read as on: true, non-zero numbers, "1" and "true" in any case; off: the rest; absent: the default.
  QMap<QString, Json> flags;
  env.flag = [&](const QString& key) -> std::optional<bool> {
    if (!flags.contains(key)) return std::nullopt;
    return JsonRead::asFlag(&flags[key]);
  };
  tour.setEnvironment(env);
  const IntroStep exportStep = tour.steps()[7];
  ASSERT_EQ(exportStep.anchor, "intro_node_export");
  EXPECT_TRUE(exportStep.gate());  // absent: on by default
  const QString key = QStringLiteral("app.feature.enable_node_export");
  for (const Json& on : {Json(true), Json(1), Json(2.5), Json("1"), Json("TRUE")}) {
    flags[key] = on;
    EXPECT_TRUE(exportStep.gate()) << on.dump();
  }
  for (const Json& off : {Json(false), Json(0), Json("yes"), Json("0"), Json::array({1})}) {
    flags[key] = off;
    EXPECT_FALSE(exportStep.gate()) << off.dump();
  }
}

TEST(IntroTourCardPlacement, UnderTheControlWhenItFitsElseOverIt) {
  const QSizeF window(768, 720);
  struct Case {
    QRectF control;
    QSizeF overlay;
    QPointF card;
    double cardHeight = IntroTour::kCardHeight;
  };
  const Case cases[] = {
      {{600, 20, 40, 40}, window, {768 - 280 - 16, 72}},        // right edge: clamped, under
      {{10, 20, 40, 40}, window, {16, 72}},                      // left edge: clamped
      {{284, 200, 200, 100}, window, {244, 312}},                // centred under
      {{284, 500, 200, 200}, window, {244, 500 - 160 - 12}},     // no room under: over
      {{284, 100, 200, 600}, window, {244, 16}},                 // no room either way: at the top
      {{0, 20, 40, 40}, QSizeF(300, 720), {10, 72}},             // too narrow to clamp: centred
      {{284, 500, 200, 200}, window, {244, 500 - 190 - 12}, 190},  // a card of more lines: higher
      {{284, 200, 200, 100}, window, {244, 16}, 400},              // too tall to fit under: over
  };
  for (const Case& c : cases)
    EXPECT_EQ(IntroTour::cardPosition(c.control, c.overlay, c.cardHeight), c.card) << c.control.x() << "," << c.control.y();
}

namespace {

// The shell's home tab as the tour finds it, with the application frame's overlay above it.
QByteArray shellWithOverlay(QSize size) {
  QByteArray qml = shellQml(kStates[2], size, "cn");
  qml.replace("ShellPage {\n", "Item {\n    property Item overlay: overlayLayer\n    Item { id: overlayLayer; anchors.fill: parent; z: 10 }\n    ShellPage {\n");
  return qml + "}\n";
}

}  // namespace

class TourOverTheHomeTab : public ::testing::TestWithParam<std::tuple<bool, const char*>> {};

TEST_P(TourOverTheHomeTab, EachStepPointsAtItsControl) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(QString::fromLatin1(locale));
  FakeClock clock;
  FakeClock::Scope clockScope(clock);
  TempAppDirs dirs;
  auto storage = runTask(LocalStorage::open(dirs.support()));
  QmlScene scene(QSize(768, 720));
  scene.theme.setDark(dark);
  QQuickItem* frame = scene.load(shellWithOverlay(QSize(768, 720)));
  ASSERT_NE(frame, nullptr) << scene.errors().toStdString();
  scene.advance(600);
  QQuickItem* shell = QmlScene::findByProperty(frame, "objectName", QString());
  QObject* tabs = nullptr;
  for (QQuickItem* child : frame->childItems())
    if (auto* binding = child->property("binding").value<QObject*>()) tabs = binding->property("tabs").value<QObject*>();
  ASSERT_NE(tabs, nullptr);
  (void)shell;

  IntroTour tour(storage.get());
  IntroTour::Environment env;
  env.regionIsCn = [] { return true; };
  env.currentTab = [tabs] { return tabs->property("index").toInt(); };
  env.changeTab = [tabs](int i) { QMetaObject::invokeMethod(tabs, "changeTab", Q_ARG(QVariant, i)); };
  tour.setEnvironment(env);
  auto run = [&](int ms) {
    for (int t = 0; t < ms; t += 16) {
      clock.advance(std::min(16, ms - t));
      scene.advance(16);
    }
  };
  tour.start(frame, [] {});
  run(IntroTour::kStartDelayMs + 900);
  const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(locale);
  const QStringList expected = {"intro.activity.title",    "intro.notifications.title", "intro.support.title",
                                "intro.connect.title",     "intro.routingMode.title",   "intro.tunnelMode.title",
                                "intro.nodePicker.title"};
  for (const QString& title : expected) {
    ASSERT_TRUE(tour.visible()) << title.toStdString();
    EXPECT_EQ(tour.titleKey(), title);
    QQuickItem* target = IntroTour::findAnchor(frame, QStringLiteral("intro_") +
                                                          QString(title).section('.', 1, 1)
                                                              .replace(QRegularExpression("([A-Z])"), "_\\1")
                                                              .toLower());
    ASSERT_NE(target, nullptr) << title.toStdString();
    EXPECT_TRUE(tour.highlight().intersects(target->mapRectToItem(frame, QRectF(0, 0, target->width(), target->height()))))
        << title.toStdString();
    // The card, however many lines its words take, stays clear of the hole and in the window.
    QQuickItem* card = QmlScene::findByProperty(frame, "objectName", QStringLiteral("introCard"));
    ASSERT_NE(card, nullptr) << title.toStdString();
    const QRectF cardRect = card->mapRectToItem(frame, QRectF(0, 0, card->width(), card->height()));
    EXPECT_FALSE(cardRect.intersects(tour.highlight().adjusted(-4, -4, 4, 4)))
        << title.toStdString() << ": card " << cardRect.top() << ".." << cardRect.bottom() << ", hole "
        << tour.highlight().top() - 4 << ".." << tour.highlight().bottom() + 4;
    EXPECT_TRUE(QRectF(0, 0, 768, 720).contains(cardRect)) << title.toStdString();
    saveSnapshot(scene.render(), QStringLiteral("tour_%1_%2").arg(title.section('.', 1, 1), suffix));
    tour.next();
    run(800);
  }
  // The nodes tab of this build has none of its controls yet: those steps are skipped in turn
  // and the tour ends on the home tab.
  run(3 * (7 * IntroTour::kRetryMs + IntroTour::kTabSwitchMs) + 2000);
  EXPECT_TRUE(tour.done());
  EXPECT_EQ(tabs->property("index").toInt(), 0);
  EXPECT_TRUE(storage->readBool(QString::fromLatin1(IntroTour::kDoneKey)));
  AppTranslations::instance().setLocale("zh_CN");
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, TourOverTheHomeTab,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));

namespace {

// Painted items anywhere under `item` whose image would be larger than `limit`.
int paintedItemsLargerThan(QQuickItem* item, QSizeF limit) {
  int count = 0;
  if (item->inherits("QQuickPaintedItem") && (item->width() > limit.width() || item->height() > limit.height())) ++count;
  for (QQuickItem* child : item->childItems()) count += paintedItemsLargerThan(child, limit);
  return count;
}

}  // namespace

// The scrim over a white page, for a hole in the middle and holes at the window's edges: 70 %
// black all round, clear inside the hole, its corners rounded; nothing of it painted larger than
// the hole.
TEST(IntroOverlayScrim, CoversAllButARoundedHoleWithoutAWindowSizedImage) {
  QmlScene scene(QSize(400, 300));
  QQuickItem* root = scene.load(R"QML(import QtQuick
import "qrc:/shell/qml/tour"
Rectangle {
    color: "white"
    property alias highlight: fakeTour.highlight
    QtObject {
        id: fakeTour
        signal changed()
        property bool visible: true
        property bool done: false
        property int position: 0
        property rect highlight: Qt.rect(150, 100, 80, 40)
        property string titleKey: "intro.connect.title"
        property string bodyKey: "intro.connect.body"
        property bool lastStep: false
        function cardPosition(r, s) { return Qt.point(1000, 1000) }
        function next() {}
        function finish() {}
        function complete() {}
    }
    IntroOverlay { tour: fakeTour }
})QML");
  ASSERT_NE(root, nullptr) << scene.errors().toStdString();
  struct Case {
    QRect target;
  };
  for (const Case& c : {Case{QRect(150, 100, 80, 40)}, Case{QRect(2, 2, 60, 30)}, Case{QRect(300, 250, 98, 48)}}) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.target.x()).arg(c.target.y()).toStdString());
    root->setProperty("highlight", QRectF(c.target));
    QObject* tour = root->findChild<QObject*>();
    ASSERT_NE(tour, nullptr);
    tour->setProperty("position", tour->property("position").toInt() + 1);
    QMetaObject::invokeMethod(tour, "changed");
    scene.advance(1000);
    const QImage image = scene.render();
    const QRect hole = c.target.adjusted(-4, -4, 4, 4);
    const auto grey = [&](QPoint p) { return qGray(image.pixel(p)); };
    EXPECT_EQ(grey(hole.center()), 255) << "the hole is clear";
    EXPECT_EQ(grey(QPoint(qMax(0, hole.left() + 1), hole.center().y())), 255) << "up to its edge";
    // All round the hole, and in the corners of its box outside the rounded edge: 30 % of white.
    for (const QPoint p : {QPoint(hole.center().x(), hole.top() - 2), QPoint(hole.center().x(), hole.bottom() + 2),
                           QPoint(hole.left() - 2, hole.center().y()), QPoint(hole.right() + 2, hole.center().y()),
                           hole.topLeft(), hole.bottomRight(), QPoint(5, 295), QPoint(395, 5)}) {
      if (!image.rect().contains(p) || hole.adjusted(2, 2, -2, -2).contains(p)) continue;
      EXPECT_NEAR(grey(p), 255 * 0.3, 3) << p.x() << "," << p.y();
    }
    QQuickItem* scrim = QmlScene::findByProperty(root, "objectName", QStringLiteral("spotlight"));
    ASSERT_NE(scrim, nullptr);
    EXPECT_EQ(paintedItemsLargerThan(scrim, hole.size()), 0);
    saveSnapshot(image, QStringLiteral("tour_scrim_%1_%2").arg(c.target.x()).arg(c.target.y()));
  }
}
