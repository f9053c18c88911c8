/*
 * Flattens the countries and their nodes into one list of rows: a header per country and, for the
 * expanded one, an actions row, a tile per node and a footer. Signals from the controller and its
 * services lead to rebuild, directly or through schedule, which gathers bursts into one pass.
 * rebuild computes a full new list, and apply turns the old one into it with as few row signals as
 * it can, so a view keeps its delegates and scroll position where rows survive. Tiles refer to
 * nodes by position in the server list, so they must be rebuilt when that list changes.
 */
#include "app/nodes/nodes_list_model.h"

#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/nodes_page_controller.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/discovery/network_stack_prober.h"

#include <QHash>
#include <QTimer>

namespace vosk {
namespace {

// Identifies a row across rebuilds. The prefix keeps a country's header, actions and footer apart,
// and tiles go by node id, so a tile remains the same row when its latency or position changes.
QString rowKey(NodesListModel::Kind kind, const QString& code, qint64 nodeId) {
  switch (kind) {
    case NodesListModel::Kind::header: return QStringLiteral("h:") + code;
    case NodesListModel::Kind::actions: return QStringLiteral("a:") + code;
    case NodesListModel::Kind::footer: return QStringLiteral("f:") + code;
    case NodesListModel::Kind::tile: break;
  }
  return QStringLiteral("t:") + QString::number(nodeId);
}

bool isPremium(const ServerNode& node) {
  for (const QString& tag : node.tags)
    if (tag.compare(QLatin1String("premium"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

NodesListModel::NodesListModel(NodesPageController* controller) : QAbstractListModel(controller), controller_(controller) {
  // A new list changes the positions the rows point at: rebuilt at once.
  if (auto* servers = controller_->servers()) {
    connect(servers, &ServerListController::nodesChanged, this, &NodesListModel::rebuild);
    // Such signals can come in bursts while nodes are being probed, so they ask for one rebuild
    // later instead of running one each.
    connect(servers, &ServerListController::latencyChanged, this, &NodesListModel::schedule);
    connect(servers, &ServerListController::failedChanged, this, &NodesListModel::schedule);
    connect(servers, &ServerListController::selectedChanged, this, &NodesListModel::schedule);
  }
  // Expanding adds and removes rows and sorting reorders them; both are answered at once so the
  // list follows the user's action without a delay.
  connect(controller_, &NodesPageController::expandedCountryChanged, this, &NodesListModel::rebuild);
  connect(controller_, &NodesPageController::sortByLatencyChanged, this, &NodesListModel::rebuild);
  connect(controller_, &NodesPageController::pingingCountryChanged, this, &NodesListModel::schedule);
  connect(controller_, &NodesPageController::featuresChanged, this, &NodesListModel::schedule);
  // The ping, speed, prober and optimizer services are optional; without one its signals are not
  // connected and rebuild uses neutral values.
  if (auto* ping = controller_->ping()) connect(ping, &NodePingService::pingingChanged, this, &NodesListModel::schedule);
  if (auto* speed = controller_->speed()) {
    connect(speed, &NodeSpeedService::testingChanged, this, &NodesListModel::schedule);
    connect(speed, &NodeSpeedService::resultsChanged, this, &NodesListModel::schedule);
  }
  if (auto* prober = controller_->prober()) connect(prober, &NetworkStackProber::stackChanged, this, &NodesListModel::schedule);
  if (auto* cdn = controller_->optimizer()) {
    connect(cdn, &CdnOptimizer::runningChanged, this, &NodesListModel::schedule);
    connect(cdn, &CdnOptimizer::currentCountryChanged, this, &NodesListModel::schedule);
    connect(cdn, &CdnOptimizer::entriesChanged, this, &NodesListModel::schedule);
  }
  // Fills the list from the present state, as no signal need come after construction.
  rebuild();
}

NodesListModel::~NodesListModel() = default;

// The list is flat, so a valid parent, which would be one of its rows, has no children.
int NodesListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> NodesListModel::roleNames() const {
  return {{KindRole, "kind"},
          {CodeRole, "code"},
          {NodeCountRole, "nodeCount"},
          {OpenRole, "open"},
          {FirstGroupRole, "firstGroup"},
          {LastGroupRole, "lastGroup"},
          {PrevOpenRole, "prevOpen"},
          {NextOpenRole, "nextOpen"},
          {SelectedNameRole, "selectedName"},
          {GroupPingingRole, "groupPinging"},
          {GroupBusyRole, "groupBusy"},
          {OptimizableRole, "optimizable"},
          {OptimizingHereRole, "optimizingHere"},
          {HasResultRole, "hasResult"},
          {FirstOptimizableRole, "firstOptimizable"},
          {NodeIdRole, "nodeId"},
          {NameRole, "name"},
          {OptimizedRole, "optimized"},
          {PremiumRole, "premium"},
          {SealedRole, "sealed"},
          {LatencyRole, "latency"},
          {FailedRole, "failed"},
          {UnreachableRole, "unreachable"},
          {SelectedRole, "selected"},
          {PingingRole, "pinging"},
          {SpeedTestingRole, "speedTesting"},
          {SpeedRole, "speed"}};
}

// The row is not checked: it must lie between 0 and rowCount() - 1.
QString NodesListModel::codeAt(int row) const { return rows_[size_t(row)].groupCode; }

// Finds a country's header by a linear scan, whether the country is open or closed; -1 when it is
// not listed.
int NodesListModel::headerRow(const QString& code) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == Kind::header && rows_[i].groupCode == code) return int(i);
  return -1;
}

QVariant NodesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows_.size()) return {};
  const Row& row = rows_[size_t(index.row())];
  switch (role) {
    case KindRole: return int(row.kind);
    case CodeRole: return row.groupCode;
    // apply replaces groups_ before it walks the rows, so a view reading during the walk can meet
    // a row with an index from the former list. The check keeps that read in bounds.
    case NodeCountRole: return row.group < groups_.size() ? groups_[row.group].count : 0;
    case OpenRole: return flag(row, open);
    case FirstGroupRole: return flag(row, first);
    case LastGroupRole: return flag(row, last);
    case PrevOpenRole: return flag(row, prevOpen);
    case NextOpenRole: return flag(row, nextOpen);
    case SelectedNameRole: return row.selectedName;
    case GroupPingingRole: return flag(row, groupPinging);
    case GroupBusyRole: return flag(row, groupBusy);
    case OptimizableRole: return flag(row, optimizable);
    case OptimizingHereRole: return flag(row, optimizingHere);
    case HasResultRole: return flag(row, hasResult);
    case FirstOptimizableRole: return flag(row, firstOptimizable);
    case NodeIdRole: return row.nodeId;
    case OptimizedRole: return flag(row, optimized);
    case PremiumRole: return flag(row, premium);
    case SealedRole: return flag(row, sealed);
    case LatencyRole: return row.latency;
    case FailedRole: return flag(row, failed);
    case UnreachableRole: return flag(row, unreachable);
    case SelectedRole: return flag(row, selected);
    case PingingRole: return flag(row, pinging);
    case SpeedTestingRole: return flag(row, speedTesting);
    case SpeedRole: return row.speed;
    // The name is read from the server list on demand instead of being copied into the row. The
    // position is checked again because the list may have become shorter before the rows were
    // rebuilt.
    case NameRole: {
      const ServerListController* servers = controller_->servers();
      if (row.kind != Kind::tile || !servers || row.at < 0 || row.at >= servers->nodes().size()) return QString();
      return servers->nodes()[row.at].name;
    }
    default: return {};
  }
}

// Any number of calls before control returns to the event loop lead to one rebuild. If a direct
// rebuild comes first it clears pending_, and the timer then finds nothing to do. The timer is
// bound to this object, so it does not fire after the model is destroyed.
void NodesListModel::schedule() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (pending_) rebuild();
  });
}

void NodesListModel::rebuild() {
  // Cleared at the start, so a change signalled while the rows are being applied can schedule
  // another pass.
  pending_ = false;
  const ServerListController* servers = controller_->servers();
  std::vector<Row> next;
  QList<Group> groups;
  QString firstCdn;
  if (servers && !servers->nodes().isEmpty()) {
    const QList<ServerNode>& nodes = servers->nodes();
    const QList<ServerListController::CountryPositions> positions = servers->groupPositions(controller_->sortByLatency());
    const QString expanded = controller_->expandedCountryText();
    const bool anySelected = servers->selectedNode().has_value();
    // The 0 is a filler, not an id; comparisons with it below test anySelected first.
    const qint64 selectedId = anySelected ? servers->selectedNode()->id : 0;
    const QHash<qint64, int>& latency = servers->latencies();
    const QSet<qint64>& failedIds = servers->failedIds();
    // A named empty set gives the reference below something that lives until the end of the
    // function when there is no ping service.
    const QSet<qint64> none;
    const QSet<qint64>& pingingIds = controller_->ping() ? controller_->ping()->pinging() : none;
    const NodeSpeedService* speed = controller_->speed();
    const std::optional<qint64> testingId = speed ? speed->testing() : std::nullopt;
    const NetworkStack stack = controller_->prober() ? controller_->prober()->stack() : NetworkStack::unknown;
    const CdnOptimizer* cdn = controller_->optimizer();
    const bool cdnOn = controller_->cdnOptimizeEnabled();
    const QString pingingCountry = controller_->pingingCountryText();

    // Which countries can be optimized: some node names a content-delivery provider.
    QSet<QString> cdnCountries;
    if (cdnOn)
      for (const ServerNode& n : nodes)
        if (n.cdnProvider) cdnCountries.insert(ServerNode::countryCode(n));
    // Follows the displayed order, so changing the sort can move this mark to another country.
    for (const auto& p : positions)
      if (cdnCountries.contains(p.code)) {
        firstCdn = p.code;
        break;
      }

    // The 64 is only a guess at the extra rows of an open country; a larger one makes the vector
    // grow as usual.
    next.reserve(size_t(positions.size()) + (expanded.isEmpty() ? 0 : 64));
    for (qsizetype g = 0; g < positions.size(); ++g) {
      const auto& p = positions[g];
      const bool isOpen = p.code == expanded;
      const bool isFirst = g == 0;
      const bool isLast = g == positions.size() - 1;
      // Tells a closed group about its open neighbours. With A, B and C listed and B expanded, A
      // gets nextOpen and C gets prevOpen.
      const bool previousOpen = g > 0 && positions[g - 1].code == expanded;
      const bool followingOpen = g + 1 < positions.size() && positions[g + 1].code == expanded;
      groups.append(Group{p.code, int(p.at.size())});

      Row header;
      header.kind = Kind::header;
      header.group = int(g);
      header.groupCode = p.code;
      header.flags = (isOpen ? open : 0u) | (isFirst ? first : 0u) | (isLast ? last : 0u) | (previousOpen ? prevOpen : 0u) |
                     (followingOpen ? nextOpen : 0u);
      bool busy = false;
      // Runs for closed countries too, because their header still names the selected node.
      for (qsizetype at : p.at) {
        const ServerNode& n = nodes[at];
        if (anySelected && n.id == selectedId) header.selectedName = n.name;
        if (pingingIds.contains(n.id)) busy = true;
      }
      next.push_back(header);
      // A closed country ends with its header. Three countries with one of four nodes open make 3
      // headers, 1 actions row, 4 tiles and 1 footer, nine rows in all.
      if (!isOpen) continue;

      Row actions;
      actions.kind = Kind::actions;
      actions.group = int(g);
      actions.groupCode = p.code;
      const bool canOptimize = cdnCountries.contains(p.code);
      // Both this and the result flag depend on canOptimize, so switching the feature off hides a
      // running optimization and old results as well.
      const bool here = canOptimize && cdn && cdn->running() && cdn->currentCountry() == p.code;
      const bool result = canOptimize && cdn && cdn->entries().contains(p.code);
      // groupPinging means the controller names this country as the one being pinged; groupBusy
      // means at least one of its nodes is being probed, whoever started that.
      actions.flags = (pingingCountry == p.code ? groupPinging : 0u) | (busy ? groupBusy : 0u) |
                      (canOptimize ? optimizable : 0u) | (here ? optimizingHere : 0u) | (result ? hasResult : 0u) |
                      (p.code == firstCdn ? firstOptimizable : 0u) | (isFirst ? first : 0u) | (isLast ? last : 0u);
      next.push_back(actions);

      for (qsizetype at : p.at) {
        const ServerNode& n = nodes[at];
        Row tile;
        tile.kind = Kind::tile;
        tile.group = int(g);
        tile.groupCode = p.code;
        // An index into the server list's nodes(), not into this group; NameRole uses it to look
        // up the name.
        tile.at = at;
        tile.nodeId = n.id;
        const auto l = latency.constFind(n.id);
        // -1 stands for not measured, because 0 is a possible latency.
        tile.latency = l == latency.constEnd() ? -1 : *l;
        if (speed) {
          const auto r = speed->results().constFind(n.id);
          if (r != speed->results().constEnd() && r->speed > 0) tile.speed = r->speed;
        }
        // Set when the device and the node share no address family: an IPv4-only network and a
        // node with only an IPv6 ingress. One common family is enough to clear it, and while the
        // stack is unknown no node is marked.
        const bool offNetwork = stack != NetworkStack::unknown &&
                                !((hasV4(stack) && n.ingressV4) || (hasV6(stack) && n.ingressV6));
        // Flags are gathered into one word, from which data() reads a role by its bit. A node
        // counts as optimized when it has a source node.
        tile.flags = (n.sourceNodeId ? optimized : 0u) | (isPremium(n) ? premium : 0u) | (n.isSealed() ? sealed : 0u) |
                     (failedIds.contains(n.id) ? failed : 0u) | (offNetwork ? unreachable : 0u) |
                     (anySelected && n.id == selectedId ? selected : 0u) | (pingingIds.contains(n.id) ? pinging : 0u) |
                     (testingId && n.id == *testingId ? speedTesting : 0u);
        next.push_back(std::move(tile));
      }

      Row footer;
      footer.kind = Kind::footer;
      footer.group = int(g);
      footer.groupCode = p.code;
      footer.flags = (isFirst ? first : 0u) | (isLast ? last : 0u);
      next.push_back(footer);
    }
  }
  // The rows are in place before the signal below goes out, so a listener that looks up the new
  // first country finds its header. With no servers, next is empty: all rows go and the first
  // country is cleared.
  apply(std::move(next), std::move(groups));
  if (firstCdn != firstCdnCountry_) {
    firstCdnCountry_ = firstCdn;
    emit firstCdnCountryChanged();
  }
}

// Turns rows_ into next step by step, announcing each structural change to the views as it
// happens. The order of the phases matters: the common end is set aside, the part before it is
// walked, and the values of the end are updated last.
void NodesListModel::apply(std::vector<Row> next, QList<Group> groups) {
  const int before = int(rows_.size());
  groups_ = std::move(groups);
  // Sets of keys answer whether a row exists anywhere in the other list without a scan, which
  // keeps the walk short for long lists.
  QSet<QString> oldKeys, newKeys;
  oldKeys.reserve(qsizetype(rows_.size()));
  newKeys.reserve(qsizetype(next.size()));
  for (const Row& r : rows_) oldKeys.insert(rowKey(r.kind, r.groupCode, r.nodeId));
  for (const Row& r : next) newKeys.insert(rowKey(r.kind, r.groupCode, r.nodeId));

  // The rows that end both lists alike stay where they are; only the part before them is
  // walked.
  size_t suffix = 0;
  // Opening A above B and C turns three headers into A, actions, tile, footer, B, C. The last two
  // match, so suffix is 2 and nextEnd is 4, and the walk inserts three rows after A.
  while (suffix < rows_.size() && suffix < next.size() &&
         rows_[rows_.size() - 1 - suffix].sameRow(next[next.size() - 1 - suffix]))
    ++suffix;
  const size_t nextEnd = next.size() - suffix;
  // A function rather than a number, because rows_ grows and shrinks during the walk while the
  // length of the common end stays fixed.
  const auto oldEnd = [&] { return rows_.size() - suffix; };
  const auto key = [](const Row& r) { return rowKey(r.kind, r.groupCode, r.nodeId); };
  const auto update = [&](size_t at, const Row& row) {
    // The group index is compared separately: a country added above shifts it even when the row
    // looks the same, and the node count is read through it. The row is stored before the signal,
    // so a view that reads back at once gets the new values.
    const bool changed = !rows_[at].sameValues(row) || rows_[at].group != row.group;
    rows_[at] = row;
    if (changed) emit dataChanged(index(int(at)), index(int(at)));
  };

  // Walks both lists: rows present in both stay (their values updated), runs of rows that left
  // are removed and runs of new rows inserted where they stand. A reordering (a sort) removes
  // and inserts the rest of the walked part.
  size_t i = 0;
  size_t j = 0;
  // At the top of each pass the first i rows already equal the first j of next, and i and j are
  // equal. Each pass either moves both forward or removes old rows, so the loop ends.
  while (j < nextEnd) {
    if (i < oldEnd() && rows_[i].sameRow(next[j])) {
      update(i, next[j]);
      ++i;
      ++j;
      continue;
    }
    // i stays put after the removal, since the next surviving row slides into its place.
    if (i < oldEnd() && !newKeys.contains(key(rows_[i]))) {
      size_t end = i + 1;
      while (end < oldEnd() && !newKeys.contains(key(rows_[end]))) ++end;
      // Qt takes an inclusive last row, hence end - 1: i = 2 and end = 5 remove rows 2 to 4. The
      // vector may change only between the begin and end calls, or views lose track of the rows.
      beginRemoveRows({}, int(i), int(end) - 1);
      rows_.erase(rows_.begin() + qsizetype(i), rows_.begin() + qsizetype(end));
      endRemoveRows();
      continue;
    }
    // The run ends at the first row that the old list also had, so that one can be matched in
    // place on the next pass.
    if (!oldKeys.contains(key(next[j]))) {
      size_t end = j + 1;
      while (end < nextEnd && !oldKeys.contains(key(next[end]))) ++end;
      beginInsertRows({}, int(i), int(i + (end - j)) - 1);
      rows_.insert(rows_.begin() + qsizetype(i), next.begin() + qsizetype(j), next.begin() + qsizetype(end));
      endInsertRows();
      i += end - j;
      j = end;
      continue;
    }
    // Both rows exist elsewhere: the order changed from here on.
    if (i < oldEnd()) {
      // Swapping the first two of three tiles removes and inserts those two, while the third stays
      // as part of the common end. The check above avoids announcing an empty range, which Qt does
      // not allow.
      beginRemoveRows({}, int(i), int(oldEnd()) - 1);
      rows_.erase(rows_.begin() + qsizetype(i), rows_.begin() + qsizetype(oldEnd()));
      endRemoveRows();
    }
    beginInsertRows({}, int(i), int(i + (nextEnd - j)) - 1);
    rows_.insert(rows_.begin() + qsizetype(i), next.begin() + qsizetype(j), next.begin() + qsizetype(nextEnd));
    endInsertRows();
    i += nextEnd - j;
    j = nextEnd;
  }
  // Old rows left over once the new ones are used up, as when the last country is closed: its
  // actions, tiles and footer go in one removal.
  if (i < oldEnd()) {
    beginRemoveRows({}, int(i), int(oldEnd()) - 1);
    rows_.erase(rows_.begin() + qsizetype(i), rows_.begin() + qsizetype(oldEnd()));
    endRemoveRows();
  }
  // These rows kept their place but may carry new values, such as a latency. When only values
  // changed, the common end is the whole list and this loop does all the work, with no row
  // inserted or removed.
  for (size_t k = 0; k < suffix; ++k) update(rows_.size() - suffix + k, next[nextEnd + k]);
  // Compares the final size only, so replacing rows by an equal number of others does not signal a
  // new count.
  if (int(rows_.size()) != before) emit countChanged();
}

}  // namespace vosk
