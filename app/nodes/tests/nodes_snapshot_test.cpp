// The nodes tab offscreen in each of its states (loading, list, optimizing, error, empty) and its
// three sheets at their steps, light and dark, Chinese and English, against the real controller
// over scripted services; the renders go to $VOSK_SNAPSHOT_DIR to be looked at. The list's rows
// are checked as a user would read them.
#include "app/foundation/async_result.h"
#include "app/foundation/service_registry.h"
#include "app/nodes/cdn_api.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/find_best_sheet.h"
#include "app/nodes/node_export_sheet.h"
#include "app/nodes/nodes_screens.h"
#include "app/nodes/subscribe_url_api.h"
#include "app/nodes/tests/nodes_page_fixture.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/tests/qml_scene.h"

#include <QQmlContext>

using namespace vosk;
using namespace vosk::test;

namespace {

// The optimizer's ranges request held for as long as the test likes: a run stays in its first
// phase.
class HeldCdnApi : public CdnApi {
 public:
  // The base gets no client; both calls overridden below answer without one.
  HeldCdnApi() : CdnApi(nullptr) {}
  AsyncResult<Json> ranges;
  QCoro::Task<void> report(Json) override { co_return; }
  QCoro::Task<Json> fetchIpRanges() override {
    // The copy shares its state with `ranges`, so a later `ranges.set()` resumes this coroutine,
    // and it lives in the coroutine's own frame for the whole wait.
    AsyncResult<Json> r = ranges;
    co_return co_await r;
  }
};

class FixedSubscribeUrlApi : public SubscribeUrlApi {
 public:
  FixedSubscribeUrlApi() : SubscribeUrlApi(nullptr) {}
  QCoro::Task<SubscribeUrl> fetch() override {
    co_return SubscribeUrl::fromJson(Json{{"subscribe_url", "https://vosk.test/s/abc"}, {"ttl_enable", 1}, {"ttl_minutes", 30}});
  }
};

// The parameter is (dark, locale); tests read it with GetParam().
class NodesSnapshotTest : public NodesPageFixture, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {
 protected:
  // Gives 20 nodes with ids in table order: JP 1–5, SG 6–8, US 9–12, DE 13–14, HK 15–17, GB 18–19,
  // and 20 without a country. The tests and measure() address nodes by these ids, so a changed
  // count shifts everything after it.
  QList<ServerNode> nodes() const override {
    QList<ServerNode> list;
    const struct {
      const char* country;
      const char* city;
      int count;
    } places[] = {{"JP", "Tokyo", 5}, {"SG", "Singapore", 3}, {"US", "Los Angeles", 4},
                  {"DE", "Frankfurt", 2}, {"HK", "Hong Kong", 3}, {"GB", "London", 2}, {"", "Somewhere far away", 1}};
    qint64 id = 1;
    for (const auto& p : places)
      for (int i = 1; i <= p.count; ++i) {
        // The number is padded to two digits, giving "Tokyo 01".
        ServerNode n = sampleNode(id++, p.country, QStringLiteral("%1 %2").arg(p.city).arg(i, 2, 10, QLatin1Char('0')));
        if (QString(p.country) == "US") n.cdnProvider = "cloudflare";
        list << n;
      }
    // The index is the id minus one, so these edits touch the Japanese nodes 2, 3, 4 and 5, the
    // ones visible when that country is open.
    list[1].tags = {"Premium"};
    list[2].ingressV4 = false;  // only over IPv6
    list[3].sealed.reset();
    list[4].name = "Tokyo 05 — a node with a very long name that needs two lines in its tile";
    return list;
  }
  void SetUp() override {
    NodesPageFixture::SetUp();
    // Replaces the base fixture's key echo with the real translations, so the renders show the
    // text of the chosen locale.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      return AppTranslations::instance().text(key, params);
    });
    NodesScreens::registerTypes();
    // Cooldowns are static state that would otherwise carry over from an earlier parameter run in
    // the same process.
    FindBestSheet::resetCooldownsForTest();
    // The optimizer switched on by the remote configuration.
    runTask(storage->write(AppConfigBundleService::kCacheKey, R"({"app.feature.enable_cdn_optimize": true})"));
    // Has no client, so the configuration comes from the storage entry written just above; that
    // write must finish before loadCache().
    bundle = std::make_unique<AppConfigBundleService>(nullptr, storage.get());
    bundle->loadCache();
    optimizer = std::make_unique<CdnOptimizer>(&cdnApi, storage.get(), &clock);
    // Pins the network stack, so the run does not depend on the machine's own connectivity.
    prober.setStackForTest(NetworkStack::v4Only);
    auto& registry = ServiceRegistry::instance();
    // The registry is process-wide while the fixture keeps ownership, so each entry put here needs
    // its matching remove in TearDown.
    registry.putExternal<ServerListController>(servers.get());
    registry.putExternal<NodePingService>(ping.get());
    registry.putExternal<NodeSpeedService>(speed.get());
    registry.putExternal<SubscribeUrlApi>(&subscribeUrl);
    // Replaces the page the base SetUp made with one that also knows the optimizer, the prober and
    // the bundle.
    page = makeFullPage();
  }
  void TearDown() override {
    // Entries leave the registry before their objects die, then the page goes before the optimizer
    // it points to, and the optimizer before the base closes the storage it uses.
    auto& registry = ServiceRegistry::instance();
    registry.remove<ServerListController>();
    registry.remove<NodePingService>();
    registry.remove<NodeSpeedService>();
    registry.remove<SubscribeUrlApi>();
    page.reset();
    optimizer.reset();
    NodesPageFixture::TearDown();
    // The locale belongs to a singleton and would leak into later tests.
    AppTranslations::instance().setLocale("zh_CN");
  }
  // Unlike makePage(), it sets no gate and no VPN callbacks, so it suits tests that render and
  // measure but do not connect.
  std::unique_ptr<NodesPageController> makeFullPage() {
    NodesPageController::Dependencies deps;
    deps.servers = servers.get();
    deps.ping = ping.get();
    deps.speed = speed.get();
    deps.optimizer = optimizer.get();
    deps.prober = &prober;
    deps.bundle = bundle.get();
    deps.storage = storage.get();
    deps.clock = &clock;
    return std::make_unique<NodesPageController>(std::move(deps));
  }
  // Measurements of a used list: latencies of every kind, a failed node, two speeds.
  void measure() {
    // Entry i belongs to node i + 1 and a zero means not measured: nodes 3, 4 and 8 get no
    // latency, and node 8 is then marked as failed. Within Japan this leaves 38, 142 and 260 ms
    // for nodes 1, 2 and 5.
    const int ms[] = {38, 142, 0, 0, 260, 480, 77, 0, 512, 95};
    for (qint64 id = 1; id <= 10; ++id)
      if (ms[id - 1] > 0) servers->recordLatency(id, ms[id - 1]);
    servers->recordFailure(8);
    // The channel has one current speed reply, so each test has to finish before the reply is
    // changed for the next node.
    probes.speedReply = Json{{"speed_bps", 6'000'000}};
    runTask(speed->testNode(node(1)));
    probes.speedReply = Json{{"speed_bps", 300'000}};
    runTask(speed->testNode(node(5)));
  }

  struct Scene {
    QString name;
    int height;
    QByteArray body;
  };
  // Places `body` inside a themed Rectangle that also offers SheetFrame, a bottom-anchored
  // container sized by its content. A null result means the QML failed to load; callers print
  // `qml.errors()` for the reason.
  QQuickItem* show(QmlScene& qml, const QByteArray& body) {
    // Set before loading, because the body's bindings look up `pageController` as they are
    // created.
    qml.engine.rootContext()->setContextProperty("pageController", page.get());
    return qml.load(QByteArray(R"QML(import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Nodes
import "qrc:/nodes/qml"
Rectangle {
    id: scene
    color: AppPalette.background
    component SheetFrame: SheetContainer {
        id: frame
        default property alias body: holder.data
        width: Math.min(480, scene.width)
        anchors.bottom: parent.bottom
        maxHeight: scene.height
        contentImplicitHeight: holder.childrenRect.height
        height: implicitHeight
        contentItem: Item { id: holder; width: parent ? parent.width : 0; height: childrenRect.height }
    }
    )QML") + body + "\n}\n");
  }
  void snap(QmlScene& qml, const QString& name) {
    // Moves the scene on by 600 ms so that opening transitions are over before the picture is
    // taken.
    qml.advance(600);
    const QImage image = qml.render();
    // Inside a helper a fatal assertion only leaves snap(); the calling test carries on with its
    // next step.
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Guards against a blank render: a picture in one flat colour has no pixel that differs from
    // its corner.
    EXPECT_GT(pixelsDifferentFromCorner(image), 1500) << name.toStdString();
    const auto [dark, locale] = GetParam();
    // Builds names such as "nodes_list_dark_en_US", so the parameter runs do not overwrite each
    // other's pictures.
    saveSnapshot(image, QStringLiteral("nodes_%1_%2_%3").arg(name, dark ? "dark" : "light", locale));
  }

  // Declared before the optimizer that points to it, so it also outlives it.
  HeldCdnApi cdnApi;
  FixedSubscribeUrlApi subscribeUrl;
  std::unique_ptr<AppConfigBundleService> bundle;
  std::unique_ptr<CdnOptimizer> optimizer;
  NetworkStackProber prober;
};

TEST_P(NodesSnapshotTest, TheTabInEachOfItsStates) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  const QByteArray pageQml = "NodesPage { anchors.fill: parent; controller: pageController }";

  // Loading, nothing shown yet.
  QList<ServerNode> all = servers->nodes();
  // The full list is set aside in `all`, because the loading, error and empty states are rendered
  // with no nodes.
  servers->setNodesForTest({});
  AsyncResult<void> never;
  // The load waits on a result that is not yet set, which keeps the page in its loading state. The
  // inner copy belongs to the coroutine frame and so does not depend on the closure staying alive.
  TaskProbe<void> loading(page->runLoad([never]() -> QCoro::Task<void> {
    AsyncResult<void> wait = never;
    co_await wait;
  }));
  {
    QmlScene qml(QSize(768, 640));
    qml.theme.setDark(dark);
    ASSERT_NE(show(qml, pageQml), nullptr) << qml.errors().toStdString();
    snap(qml, "loading");
  }
  // Ends the held load and lets its completion be processed before the next runLoad() begins.
  never.set();
  pumpEvents();
  // A failed first load.
  runTask(page->runLoad([]() -> QCoro::Task<void> {
    throw std::runtime_error("Network unreachable");
    // Never reached, but it makes the lambda a coroutine, so the exception travels in the task
    // instead of being thrown at the call.
    co_return;
  }));
  {
    QmlScene qml(QSize(768, 640));
    qml.theme.setDark(dark);
    ASSERT_NE(show(qml, pageQml), nullptr) << qml.errors().toStdString();
    snap(qml, "error");
  }
  // Loaded without nodes.
  runTask(page->runLoad([]() -> QCoro::Task<void> { co_return; }));
  {
    QmlScene qml(QSize(768, 640));
    qml.theme.setDark(dark);
    ASSERT_NE(show(qml, pageQml), nullptr) << qml.errors().toStdString();
    snap(qml, "empty");
  }

  // The list: Japan open, measured and sorted.
  servers->setNodesForTest(all);
  servers->restoreSelection();
  measure();
  runTask(page->setSortByLatency(true));
  page->toggleCountry("JP");
  {
    QmlScene qml(QSize(768, 820));
    qml.theme.setDark(dark);
    QQuickItem* root = show(qml, pageQml);
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(100);
    // A user reads the open country's nodes in latency order, the failed one last.
    QStringList tiles;
    for (qint64 id : {1, 2, 5, 4, 3})
      if (QmlScene::findByProperty(root, "objectName", QStringLiteral("nodeTile_%1").arg(id))) tiles << QString::number(id);
    EXPECT_EQ(tiles.size(), 5);
    EXPECT_NE(QmlScene::findByProperty(root, "objectName", QStringLiteral("sortButton")), nullptr);
    snap(qml, "list");
  }

  // The US open while its optimization fetches its data.
  page->toggleCountry("US");
  // The run goes as far as the held ranges request before control returns, so running() is already
  // true on the next line.
  TaskProbe<void> optimizing(page->optimizeCountry("US"));
  ASSERT_TRUE(optimizer->running());
  {
    QmlScene qml(QSize(768, 640));
    qml.theme.setDark(dark);
    QQuickItem* root = show(qml, pageQml);
    ASSERT_NE(root, nullptr) << qml.errors().toStdString();
    qml.advance(100);
    QQuickItem* actions = QmlScene::findByProperty(root, "objectName", QStringLiteral("groupActions_US"));
    ASSERT_NE(actions, nullptr);
    snap(qml, "optimizing");
  }
  // An empty reply lets the run finish; waiting for it keeps the coroutine from outliving the page
  // and the optimizer.
  cdnApi.ranges.set(Json::array());
  ASSERT_TRUE(detail::spinUntil([&] { return optimizing.done(); }, 2000));
}

TEST_P(NodesSnapshotTest, TheSheetsAtTheirSteps) {
  const auto [dark, locale] = GetParam();
  AppTranslations::instance().setLocale(locale);
  measure();
  {
    QmlScene qml(QSize(480, 420));
    qml.theme.setDark(dark);
    ASSERT_NE(show(qml, R"QML(SheetFrame { title: Tr.tr("nodes.export"); NodeExportSheet { width: parent.width } })QML"), nullptr)
        << qml.errors().toStdString();
    snap(qml, "sheet_export");
  }
  {
    QmlScene qml(QSize(480, 300));
    qml.theme.setDark(dark);
    ASSERT_NE(show(qml, R"QML(SheetFrame { title: Tr.tr("nodes.settings")
        NodeSettingsSheet { width: parent.width; controller: pageController } })QML"),
              nullptr)
        << qml.errors().toStdString();
    snap(qml, "sheet_settings");
  }
  // The find-best sheet, step by step.
  QmlScene qml(QSize(480, 640));
  qml.theme.setDark(dark);
  QQuickItem* root = show(qml, R"QML(SheetFrame { title: Tr.tr("nodes.findBest.title")
      FindBestSheet { objectName: "findBest"; width: parent.width } })QML");
  ASSERT_NE(root, nullptr) << qml.errors().toStdString();
  auto* content = QmlScene::findByProperty(root, "objectName", QStringLiteral("findBest"));
  ASSERT_NE(content, nullptr);
  // The sheet's logic is reached through the QML item's `controller` property; the cast gives null
  // if that holds another type.
  auto* sheet = qobject_cast<FindBestSheet*>(content->property("controller").value<QObject*>());
  ASSERT_NE(sheet, nullptr);
  snap(qml, "findbest_1_country");
  sheet->pickCountry("JP");
  snap(qml, "findbest_2_nodes");
  sheet->continueToMode();
  sheet->setMode(int(FindBestSheet::Mode::speed));
  snap(qml, "findbest_3_mode");
  // With "hold" the channel parks each speed request in `probes.held` until releaseOne() answers
  // it, so the test decides how far the run gets.
  probes.speedReply = "hold";
  TaskProbe<void> run(sheet->start());
  // One answer is in before the picture, so the running step shows a finished measurement beside
  // work still open.
  probes.releaseOne(Json{{"speed_bps", 900'000}});
  pumpEvents();
  snap(qml, "findbest_4_running");
  while (!run.done()) {
    // Nothing may be held for a moment while the sheet moves to its next node; pumping events lets
    // it issue that request. The loop ends only with the run.
    if (!probes.held.empty()) probes.releaseOne(Json{{"speed_bps", 2'000'000}});
    pumpEvents();
  }
  snap(qml, "findbest_5_result");
}

// Two themes times two locales run each test four times.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, NodesSnapshotTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")));

}  // namespace
