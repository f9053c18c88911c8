// The nodes list's rows: the accordion's shape and the corner flags each row draws by, and how
// changes reach a view: opening a country inserts and removes only that country's rows, a new
// measurement changes only its tile, a sort moves only the open country's tiles.
#include "app/nodes/node_format.h"
#include "app/nodes/nodes_list_model.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/tests/nodes_page_fixture.h"

#include <QSignalSpy>

using namespace vosk;
using namespace vosk::test;

namespace {

using Kind = NodesListModel::Kind;

class NodesListModelTest : public NodesPageFixture {
 protected:
  NodesListModel& model() { return *page->groups(); }
  // "h:JP", "a:JP", "t:1", "f:JP" per row.
  QStringList shape() {
    model().rebuild();
    QStringList out;
    for (int r = 0; r < model().count(); ++r) {
      const Kind k = model().kindAt(r);
      const QString code = model().codeAt(r);
      out << (k == Kind::header    ? "h:" + code
              : k == Kind::actions ? "a:" + code
              : k == Kind::footer  ? "f:" + code
                                   : "t:" + QString::number(model().nodeIdAt(r)));
    }
    return out;
  }
  QVariant role(int row, int role) { return model().data(model().index(row), role); }
};

TEST_F(NodesListModelTest, AnOpenCountryShowsItsCardBetweenTheClosedOnes) {
  EXPECT_EQ(shape(), (QStringList{"h:JP", "h:US", "h:DE"}));
  page->toggleCountry("US");
  EXPECT_EQ(shape(), (QStringList{"h:JP", "h:US", "a:US", "t:-5", "t:4", "f:US", "h:DE"}));
  // The groups around the open one round their adjoining corners.
  EXPECT_TRUE(role(0, NodesListModel::FirstGroupRole).toBool());
  EXPECT_TRUE(role(0, NodesListModel::NextOpenRole).toBool());
  EXPECT_TRUE(role(1, NodesListModel::OpenRole).toBool());
  EXPECT_TRUE(role(6, NodesListModel::PrevOpenRole).toBool());
  EXPECT_TRUE(role(6, NodesListModel::LastGroupRole).toBool());
  EXPECT_EQ(role(1, NodesListModel::NodeCountRole).toInt(), 2);
  // The optimized copy carries its rocket; the country can be optimized only with the flag on.
  EXPECT_TRUE(role(3, NodesListModel::OptimizedRole).toBool());
  EXPECT_FALSE(role(2, NodesListModel::OptimizableRole).toBool());
  // The selected node is named in its country's header.
  EXPECT_EQ(role(0, NodesListModel::SelectedNameRole).toString(), "Tokyo 1");
  EXPECT_EQ(role(1, NodesListModel::SelectedNameRole).toString(), "");
}

TEST_F(NodesListModelTest, ChangesReachOnlyTheRowsTheyTouch) {
  page->toggleCountry("JP");
  model().rebuild();
  QSignalSpy inserted(&model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model(), &QAbstractItemModel::modelReset);

  // Opening US closes JP: JP's rows go, US's come; the headers stay.
  page->toggleCountry("US");
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 1);  // JP's card, tiles and closing row
  EXPECT_EQ(removed[0][2].toInt(), 5);
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 2);
  EXPECT_EQ(inserted[0][2].toInt(), 5);
  EXPECT_EQ(reset.size(), 0);

  // One measurement: the one tile changes (after the event loop's turn, which coalesces).
  changed.clear();
  inserted.clear();
  removed.clear();
  servers->recordLatency(4, 120);
  EXPECT_TRUE(model().pending());
  pumpEvents();
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 4);
  EXPECT_EQ(role(4, NodesListModel::LatencyRole).toInt(), 120);
  EXPECT_EQ(role(3, NodesListModel::LatencyRole).toInt(), -1);

  // Sorting by latency moves the measured node up; only US's tiles move.
  runTask(page->setSortByLatency(true));
  EXPECT_EQ(shape(), (QStringList{"h:JP", "h:US", "a:US", "t:4", "t:-5", "f:US", "h:DE"}));
  ASSERT_FALSE(removed.isEmpty());
  for (const auto& r : removed) {
    EXPECT_GE(r[1].toInt(), 3);
    EXPECT_LE(r[2].toInt(), 4);
  }
  EXPECT_EQ(reset.size(), 0);

  // A probe running marks its tile and its country's card busy.
  probes.pingAnswer = nullptr;
  TaskProbe<std::optional<int>> probe(ping->pingOne(node(-5)));
  pumpEvents();
  EXPECT_TRUE(role(4, NodesListModel::PingingRole).toBool());
  EXPECT_TRUE(role(2, NodesListModel::GroupBusyRole).toBool());
  probes.releaseOne(Json::array({Json{{"ms", -1}}}));
  ASSERT_TRUE(detail::spinUntil([&] { return probe.done(); }, 2000));
  pumpEvents();
  EXPECT_FALSE(role(2, NodesListModel::GroupBusyRole).toBool());
  EXPECT_EQ(model().nodeIdAt(4), -5);
  EXPECT_TRUE(role(4, NodesListModel::FailedRole).toBool());
}

TEST_F(NodesListModelTest, ANewListReplacesTheRowsAtOnce) {
  page->toggleCountry("JP");
  servers->setNodesForTest({sampleNode(9, "JP", "Osaka"), sampleNode(8, "KR", "Seoul")});
  // No event loop turn needed: the old rows point into the old list.
  EXPECT_EQ(model().count(), 5);
  EXPECT_EQ(role(2, NodesListModel::NameRole).toString(), "Osaka");
  servers->setNodesForTest({});
  EXPECT_EQ(model().count(), 0);
}

TEST(NodeFormatTest, SpeedsAndOptimizerProgressReadAsShown) {
  // Bytes per second as the speed service keeps them (already tripled).
  const struct {
    double mbps;
    const char* text;
    NodeFormat::SpeedLevel level;
  } speeds[] = {{100.0, "100 Mbps", NodeFormat::SpeedLevel::fast},   {99.96, "100.0 Mbps", NodeFormat::SpeedLevel::fast},
                {150.7, "150 Mbps", NodeFormat::SpeedLevel::fast},   {50.0, "50.0 Mbps", NodeFormat::SpeedLevel::fast},
                {10.0, "10.0 Mbps", NodeFormat::SpeedLevel::medium}, {9.99, "10.0 Mbps", NodeFormat::SpeedLevel::slow}};
  for (const auto& s : speeds) {
    const qint64 bytes = qint64(s.mbps * 1'000'000 / 8 + 0.5);
    EXPECT_EQ(NodeFormat::speedChipText(bytes), s.text) << s.mbps;
    EXPECT_EQ(NodeFormat::speedLevel(NodeFormat::mbpsOf(bytes)), s.level) << s.mbps;
  }
  EXPECT_EQ(NodeFormat::speedLevel(0), NodeFormat::SpeedLevel::unknown);

  const struct {
    OptimizeProgress p;
    const char* text;
    double value;
  } phases[] = {{{OptimizePhase::idle, 0, 0, 0}, "", 0.0},
                {{OptimizePhase::fetchingData, 0, 0, 0}, "nodes.optimize.phase.fetch", 0.0},
                {{OptimizePhase::pingTest, 0, 0, 0}, "nodes.optimize.phase.ping pct=0", 0.0},
                {{OptimizePhase::pingTest, 50, 150, 0}, "nodes.optimize.phase.ping pct=33", 0.2},
                {{OptimizePhase::speedTest, 3, 4, 45.0}, "nodes.optimize.phase.speed pct=75", 0.9},
                {{OptimizePhase::done, 0, 0, 102.9}, "nodes.optimize.done speed=102", 1.0},
                {{OptimizePhase::done, 0, 0, 34.56}, "nodes.optimize.done speed=34.6", 1.0}};
  TextLookup::install([](const QString& key, const TextLookup::Params& params) {
    QString out = key;
    for (const auto& [name, value] : params) out += " " + name + "=" + value;
    return out;
  });
  for (const auto& c : phases) {
    EXPECT_EQ(NodeFormat::optimizeText(c.p), c.text) << int(c.p.phase);
    EXPECT_DOUBLE_EQ(NodeFormat::optimizeValue(c.p), c.value) << c.text;
    // The map the optimizer publishes reads back the same.
    EXPECT_EQ(NodeFormat::progressOf({{"phase", CdnOptimizer::phaseName(c.p.phase)},
                                      {"done", c.p.done},
                                      {"total", c.p.total},
                                      {"bestMbps", c.p.bestMbps}}),
              c.p);
  }
  TextLookup::install({});
}

}  // namespace
