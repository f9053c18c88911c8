// The nodes tab's two sheets: the export sheet's link (its time-limit warning, the unavailable
// button, one copy per sheet) and the find-best sheet's steps, throttles and winners.
#include "app/foundation/async_result.h"
#include "app/nodes/find_best_sheet.h"
#include "app/nodes/node_export_sheet.h"
#include "app/nodes/subscribe_url_api.h"
#include "app/nodes/tests/nodes_page_fixture.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// The service's subscription link, answered by the test (or held until it says so).
class ScriptedSubscribeUrlApi : public SubscribeUrlApi {
 public:
  ScriptedSubscribeUrlApi() : SubscribeUrlApi(nullptr) {}
  std::optional<Json> data = Json{{"subscribe_url", "https://vosk.test/s/abc"}, {"ttl_enable", 1}, {"ttl_minutes", 30}};
  bool fail = false;
  std::optional<AsyncResult<Json>> held;
  QCoro::Task<SubscribeUrl> fetch() override {
    if (fail) throw std::runtime_error("network down");
    if (!data) {
      held.emplace();
      const Json value = co_await *held;
      co_return SubscribeUrl::fromJson(value);
    }
    co_return SubscribeUrl::fromJson(*data);
  }
};

TEST(SubscribeUrlTest, ReadsTheLinkAndItsTimeLimitLeniently) {
  const struct {
    Json data;
    const char* url;
    bool ttl;
    qint64 minutes;
  } cases[] = {
      {{{"subscribe_url", "https://x/s"}, {"ttl_enable", 1}, {"ttl_minutes", 30}}, "https://x/s", true, 30},
      {{{"subscribe_url", "https://x/s"}, {"ttl_enable", "1"}, {"ttl_minutes", "15"}}, "https://x/s", true, 15},
      {{{"subscribe_url", "https://x/s"}, {"ttl_enable", 1.9}, {"ttl_minutes", 12.7}}, "https://x/s", true, 12},
      {{{"subscribe_url", 42}, {"ttl_enable", true}, {"ttl_minutes", "soon"}}, "", false, 0},
      {{{"ttl_enable", 2}}, "", false, 0},
      {Json("not an object"), "", false, 0},
      {Json(), "", false, 0},
  };
  for (const auto& c : cases) {
    const SubscribeUrl u = SubscribeUrl::fromJson(c.data);
    EXPECT_EQ(u.subscribeUrl, c.url) << c.data.dump();
    EXPECT_EQ(u.ttlEnabled, c.ttl) << c.data.dump();
    EXPECT_EQ(u.ttlMinutes, c.minutes) << c.data.dump();
  }
}

class NodeSheetsTest : public NodesPageFixture {
 protected:
  void SetUp() override {
    NodesPageFixture::SetUp();
    FindBestSheet::resetCooldownsForTest();
  }
  std::unique_ptr<FindBestSheet> findBest() {
    FindBestSheet::Dependencies deps;
    deps.servers = servers.get();
    deps.ping = ping.get();
    deps.speed = speed.get();
    deps.vpnStatus = [this] { return status; };
    deps.changeTab = [this](int index) { calls << "tab" + QString::number(index); };
    deps.clock = &clock;
    return std::make_unique<FindBestSheet>(std::move(deps));
  }
  // Through the first three steps with the country's sealed nodes all selected.
  void prepare(FindBestSheet& sheet, const QString& country, FindBestSheet::Mode mode) {
    sheet.pickCountry(country);
    sheet.continueToMode();
    sheet.setMode(int(mode));
    ASSERT_EQ(sheet.step(), FindBestSheet::Step::pickMode);
  }
};

TEST_F(NodeSheetsTest, TheExportSheetCopiesTheLinkOnce) {
  ScriptedSubscribeUrlApi api;
  QStringList clipboard;
  const auto copyTo = [&](const QString& text) { clipboard << text; };

  // While loading: the plain warning and no link to copy.
  api.data.reset();
  NodeExportSheet sheet(&api, copyTo);
  int closes = 0;
  QObject::connect(&sheet, &NodeExportSheet::closeRequested, [&] { ++closes; });
  sheet.load();
  EXPECT_TRUE(sheet.loading());
  EXPECT_FALSE(sheet.hasLink());
  EXPECT_EQ(sheet.warning(), "nodes.export.warning");
  sheet.copyLink();
  EXPECT_TRUE(clipboard.isEmpty());
  api.held->set(Json{{"subscribe_url", "https://vosk.test/s/abc"}, {"ttl_enable", 1}, {"ttl_minutes", 30}});
  ASSERT_TRUE(detail::spinUntil([&] { return !sheet.loading(); }, 2000));
  EXPECT_EQ(sheet.warning(), "nodes.export.warning_ttl minutes=30");

  // Two quick taps: one copy, one close, one toast.
  sheet.copyLink();
  sheet.copyLink();
  EXPECT_EQ(clipboard, QStringList{"https://vosk.test/s/abc"});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(toasts(), QStringList{"nodes.export.copied"});

  // No usable link: the unavailable button, and a limit of 0 minutes gives the plain warning.
  for (const Json& data : {Json{{"subscribe_url", 7}}, Json{{"subscribe_url", ""}, {"ttl_enable", 1}, {"ttl_minutes", 0}}}) {
    api.data = data;
    NodeExportSheet none(&api, copyTo);
    runTask(none.loadSubscribeUrl());
    EXPECT_FALSE(none.hasLink()) << data.dump();
    EXPECT_EQ(none.warning(), "nodes.export.warning") << data.dump();
  }
  api.fail = true;
  NodeExportSheet failed(&api, copyTo);
  runTask(failed.loadSubscribeUrl());
  EXPECT_FALSE(failed.loading());
  EXPECT_FALSE(failed.hasLink());
  EXPECT_EQ(clipboard.size(), 1);

  // A sheet closed while its link loads drops the answer.
  api.fail = false;
  api.data.reset();
  auto closed = std::make_unique<NodeExportSheet>(&api, copyTo);
  closed->load();
  closed.reset();
  api.held->set(Json{{"subscribe_url", "late"}});
  pumpEvents();
}

TEST_F(NodeSheetsTest, FindBestStepsForwardAndPicksTheFirstOfTheLowest) {
  auto sheet = findBest();
  EXPECT_EQ(sheet->countries().size(), 3);
  sheet->pickCountry("JP");
  EXPECT_EQ(sheet->step(), FindBestSheet::Step::pickNodes);
  // Only sealed nodes are candidates, all selected at first.
  EXPECT_EQ(sheet->candidateCount(), 2);
  EXPECT_TRUE(sheet->allSelected());
  sheet->toggleAll();
  EXPECT_EQ(sheet->selectedCount(), 0);
  sheet->continueToMode();  // nothing selected: stays
  EXPECT_EQ(sheet->step(), FindBestSheet::Step::pickNodes);
  sheet->toggleAll();
  sheet->continueToMode();
  EXPECT_EQ(sheet->step(), FindBestSheet::Step::pickMode);

  // Both answer in 41 ms: the earlier one wins.
  sheet->startTest();
  ASSERT_TRUE(detail::spinUntil([&] { return sheet->step() == FindBestSheet::Step::result; }, 2000));
  EXPECT_EQ(sheet->done(), 2);
  ASSERT_TRUE(sheet->best());
  EXPECT_EQ(sheet->best()->id, 1);
  EXPECT_EQ(sheet->bestMeasure(), "41ms");
  // The winner is already selected: the button only closes.
  EXPECT_TRUE(sheet->bestIsSelected());
  int closes = 0;
  QObject::connect(sheet.get(), &FindBestSheet::closeRequested, [&] { ++closes; });
  sheet->takeBest();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(calls.isEmpty());

  // A country of unsealed nodes only: 0 of 0, and no way on.
  servers->setNodesForTest({sampleNode(7, "KR", "Seoul", false)});
  auto empty = findBest();
  empty->pickCountry("KR");
  EXPECT_EQ(empty->candidateCount(), 0);
  empty->continueToMode();
  EXPECT_EQ(empty->step(), FindBestSheet::Step::pickNodes);
}

TEST_F(NodeSheetsTest, FindBestThrottlesEachMeasureOnItsOwn) {
  // Connected: refused, and the throttle is not taken.
  status = VpnStatus::connected;
  auto sheet = findBest();
  prepare(*sheet, "JP", FindBestSheet::Mode::latency);
  runTask(sheet->start());
  EXPECT_EQ(toasts(), QStringList{"nodes.ping.blocked.connected"});
  EXPECT_EQ(sheet->step(), FindBestSheet::Step::pickMode);
  status = VpnStatus::disconnected;
  runTask(sheet->start());
  EXPECT_EQ(sheet->step(), FindBestSheet::Step::result);

  // The memory outlives the sheet: 59 s later a new sheet is told 1 second, 0.4 s before the
  // end 0 seconds; a speed test may start at once.
  ui.toasts.clear();
  clock.advance(59'000);
  auto again = findBest();
  prepare(*again, "JP", FindBestSheet::Mode::latency);
  runTask(again->start());
  clock.advance(600);
  runTask(again->start());
  EXPECT_EQ(toasts(), (QStringList{"nodes.cooldown seconds=1", "nodes.cooldown seconds=0"}));
  again->setMode(int(FindBestSheet::Mode::speed));
  runTask(again->start());
  EXPECT_EQ(again->step(), FindBestSheet::Step::result);

  // Speed: 300 s.
  auto later = findBest();
  prepare(*later, "DE", FindBestSheet::Mode::speed);
  clock.advance(299'000);
  ui.toasts.clear();
  runTask(later->start());
  EXPECT_EQ(toasts(), QStringList{"nodes.cooldown seconds=1"});
  clock.advance(1'000);
  runTask(later->start());
  EXPECT_EQ(later->step(), FindBestSheet::Step::result);
}

TEST_F(NodeSheetsTest, FindBestBySpeedSwitchesToTheFastest) {
  servers->setNodesForTest({sampleNode(11, "SG", "Singapore 1"), sampleNode(12, "SG", "Singapore 2"),
                            sampleNode(13, "SG", "Singapore 3")});
  servers->restoreSelection();
  // 1, 4 and 4 Mbit/s from the host, tripled: 3, 12 and 12 Mbps; the first of the equal wins.
  QList<Json> replies = {Json{{"speed_bps", 125'000}}, Json{{"speed_bps", 500'000}}, Json{{"speed_bps", 500'000}}};
  probes.speedReply = "hold";
  auto sheet = findBest();
  prepare(*sheet, "SG", FindBestSheet::Mode::speed);
  int closes = 0;
  QObject::connect(sheet.get(), &FindBestSheet::closeRequested, [&] { ++closes; });
  TaskProbe<void> run(sheet->start());
  while (!run.done()) {
    if (!probes.held.empty()) probes.releaseOne(replies.takeFirst());
    pumpEvents();
  }
  EXPECT_EQ(sheet->done(), 3);
  ASSERT_TRUE(sheet->best());
  EXPECT_EQ(sheet->best()->id, 12);
  EXPECT_EQ(sheet->bestMeasure(), "12.0 Mbps");
  EXPECT_FALSE(sheet->bestIsSelected());
  sheet->takeBest();
  EXPECT_EQ(servers->selectedNode()->id, 12);
  EXPECT_EQ(storage->readInt(ServerListController::kSelectedKey, -1), 12);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(calls, QStringList{"tab0"});
}

TEST_F(NodeSheetsTest, FindBestStoppedOrUnmeasuredLeavesNoWinner) {
  // Stopped during the latency pass: the sheet closes without a result; the throttle holds.
  QList<ServerNode> many;
  for (qint64 id = 20; id < 40; ++id) many << sampleNode(id, "FR", "Paris " + QString::number(id));
  servers->setNodesForTest(many);
  probes.pingAnswer = nullptr;
  auto sheet = findBest();
  prepare(*sheet, "FR", FindBestSheet::Mode::latency);
  int closes = 0;
  QObject::connect(sheet.get(), &FindBestSheet::closeRequested, [&] { ++closes; });
  TaskProbe<void> run(sheet->start());
  ASSERT_TRUE(detail::spinUntil([&] { return probes.held.size() == 8; }, 2000));
  sheet->stop();
  EXPECT_TRUE(sheet->stopping());
  while (!run.done()) {
    if (!probes.held.empty()) probes.releaseOne(Json::array({Json{{"ms", 10}}}));
    pumpEvents();
  }
  EXPECT_EQ(probes.pingCalls, 8);
  EXPECT_EQ(closes, 1);
  EXPECT_NE(sheet->step(), FindBestSheet::Step::result);
  auto next = findBest();
  prepare(*next, "FR", FindBestSheet::Mode::latency);
  runTask(next->start());
  EXPECT_EQ(toasts().last(), "nodes.cooldown seconds=60");

  // The host failing every probe: earlier latencies stay in the list but do not win.
  clock.advance(60'000);
  probes.pingAnswer = {};
  probes.failPing = true;
  servers->recordLatency(20, 15);
  runTask(next->start());
  EXPECT_EQ(next->step(), FindBestSheet::Step::result);
  EXPECT_FALSE(next->best());
  EXPECT_EQ(servers->latencyOf(20), 15);
}

}  // namespace
