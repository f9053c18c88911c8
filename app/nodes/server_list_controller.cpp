/*
 * Holds the node list, the selected node and the latency or failure mark of probed nodes, and
 * signals their changes. A fetch asks the repository for the list, merges the optimized copies
 * into it, publishes it and then restores the selection from storage. Callers of refresh() share a
 * recent running fetch, and reset() raises generation_ so that a fetch begun earlier drops its
 * result. Optimized copies are list entries with negative ids placed ahead of their country's
 * nodes; they are rebuilt from the optimizer's sets when the network stack changes.
 */
#include "app/nodes/server_list_controller.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/state_error.h"
#include "app/nodes/cdn_optimizer.h"
#include "app/nodes/network_stack.h"
#include "app/nodes/optimized_node_set.h"
#include "app/service/transport/api_exception.h"
#include "app/service/data/node_fetch_retry.h"
#include "app/service/data/seal_key_store.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/service/shared_task.h"
#include "app/service/transport/transport_error.h"

#include <algorithm>

namespace vosk {
namespace {

// Without a prober the stack is unknown, which copiesOf() handles like IPv4 only.
NetworkStack stackOf(NetworkStackProber* prober) { return prober ? prober->stack() : NetworkStack::unknown; }

// The copies of a set under the network stack: IPv4 for v4Only, unknown and dual, IPv6 for
// v6Only and dual, each only with a sealed plain source node (`source` finds it by id).
QList<ServerNode> copiesOf(const OptimizedNodeSet& set, NetworkStack s,
                           const std::function<const ServerNode*(qint64)>& source) {
  const bool considerV4 = hasV4(s) || s == NetworkStack::unknown;
  const bool considerV6 = hasV6(s);
  // A copy never stands in for another copy's payload.
  const auto sourceOf = [&](const std::optional<OptimizedNodeEntry>& e) -> const ServerNode* {
    return e && e->sourceNodeId >= 0 ? source(e->sourceNodeId) : nullptr;
  };
  const ServerNode* v4 = considerV4 ? sourceOf(set.v4) : nullptr;
  const ServerNode* v6 = considerV6 ? sourceOf(set.v6) : nullptr;
  QList<ServerNode> copies;
  // The last argument says whether the other family yields a copy too, not whether the set has an
  // entry for it. If the IPv6 entry's source node is missing, the IPv4 copy gets the plain name
  // without a family suffix.
  if (v4) copies.append(set.copyOf(*v4, false, v6 != nullptr));
  if (v6) copies.append(set.copyOf(*v6, true, v4 != nullptr));
  return copies;
}

}  // namespace

// clock_ is initialized from deps_, not from the moved-out parameter, so deps_ must be declared
// before clock_ in the class.
ServerListController::ServerListController(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), clock_(deps_.clock ? *deps_.clock : Clock::instance()) {}

// QObject's own destructor would also cut the connection, but only after this class's members are
// gone, and the slot reads them.
ServerListController::~ServerListController() { QObject::disconnect(stackWorker_); }

void ServerListController::start() {
  // A live connection tests as true, so a second start() does not connect twice and the list is
  // not rebuilt twice per stack change.
  if (!deps_.prober || stackWorker_) return;
  stackWorker_ = connect(deps_.prober, &NetworkStackProber::stackChanged, this, [this] { reinjectOptimized(); });
}

std::optional<int> ServerListController::latencyOf(qint64 id) const {
  const auto it = latency_.constFind(id);
  if (it == latency_.constEnd()) return std::nullopt;
  return *it;
}

bool ServerListController::hasNode(qint64 id) const {
  return std::any_of(nodes_.cbegin(), nodes_.cend(), [id](const ServerNode& n) { return n.id == id; });
}

// Together with recordFailure() this keeps an id in at most one of latency_ and failed_ once the
// call returns. While latencyChanged is being handled the id may still be in both, and probeRank()
// then lets the latency win.
void ServerListController::recordLatency(qint64 id, int ms) {
  const auto it = latency_.constFind(id);
  if (it == latency_.constEnd() || *it != ms) {
    latency_.insert(id, ms);
    emit latencyChanged();
  }
  if (failed_.remove(id)) emit failedChanged();
}

// A failure discards the earlier latency, so a node that stopped answering does not keep its old
// place in the sorted groups. Repeated failures emit nothing.
void ServerListController::recordFailure(qint64 id) {
  if (latency_.remove(id)) emit latencyChanged();
  if (!failed_.contains(id)) {
    failed_.insert(id);
    emit failedChanged();
  }
}

// ---------------------------------------------------------------------------------------------
// Fetching

QCoro::Task<void> ServerListController::startFetch() {
  // The start time is set before the task starts, so refresh() has the right age from the first
  // moment on.
  pendingStartedAtMono_ = clock_.monotonicMs();
  auto pending = SharedTask<bool>::start(fetchBody(QPointer<ServerListController>(this)));
  pendingFetch_ = pending;
  // The wait goes through the local handle, because reset() or a later fetch may replace
  // pendingFetch_ meanwhile. No member is touched after this point, as the controller may be gone.
  co_await pending->wait();
}

QCoro::Task<void> ServerListController::refresh() {
  // Joins a fetch that is still running and younger than kShareMs. An older one no longer holds
  // callers back: a new fetch starts beside it without cancelling it. The monotonic clock keeps
  // the age right when the system time is changed.
  if (pendingFetch_ && !pendingFetch_->done() && clock_.monotonicMs() - pendingStartedAtMono_ < kShareMs) {
    auto pending = pendingFetch_;
    co_await pending->wait();
    co_return;
  }
  co_await startFetch();
}

// Returns whether a fetch was made. An unknown or empty version never triggers one, while an empty
// list does even if the version matches.
QCoro::Task<bool> ServerListController::refreshIfNodesChanged(std::optional<QString> version) {
  if (!version || version->isEmpty()) co_return false;
  if (version == nodesVersion_ && !nodes_.isEmpty()) co_return false;
  QPointer<ServerListController> self(this);
  co_await refresh();
  // Reached only when refresh() did not throw. After an exception the old version stays, so the
  // next call with the same new version tries again.
  if (self) self->nodesVersion_ = version;
  co_return true;
}

// Fetches without comparing versions and then adopts the given one, even when it is nullopt.
QCoro::Task<void> ServerListController::syncNodesVersion(std::optional<QString> version) {
  QPointer<ServerListController> self(this);
  co_await refresh();
  if (self) self->nodesVersion_ = version;
}

// Works through a QPointer instead of `this`, because the controller can be destroyed during a
// wait. Every co_await must be followed by a check of `self` before its next use.
QCoro::Task<bool> ServerListController::fetchBody(QPointer<ServerListController> self) {
  // The number this fetch belongs to. If reset() runs during a wait, generation_ no longer equals
  // g and the result is dropped.
  const int g = self->generation_;
  self->setLoading(true);
  std::exception_ptr failure;
  try {
    SealKeyStore* keys = self->deps_.sealKeys;
    if (!keys->hasKeyId()) {
      co_await keys->ensure();
      if (!self) co_return false;
    }
    // Asked again because ensure() may return without having obtained a key. The throw lands in
    // the handler below and is logged and reported like a failed request.
    if (!keys->hasKeyId()) throw StateError(QStringLiteral("no_seal_key"));
    const QString keyId = *keys->keyId();
    NodeRepository* repository = self->deps_.repository;
    NetworkStackProber* prober = self->deps_.prober;
    auto deviceCountry = self->deps_.deviceCountry;
    // A callable instead of a finished request: each call reads the network stack and the device
    // country anew, so a repeated attempt does not send outdated values. It captures copies and no
    // `self`, so it does not depend on the controller's life.
    auto request = [keyId, prober, deviceCountry] {
      NodeFetchRetry::Request r;
      r.clientStack = networkStackText(stackOf(prober));
      r.keyId = keyId;
      if (deviceCountry) {
        const auto country = deviceCountry();
        if (country && !country->isEmpty()) r.country = country;
      }
      return r;
    };
    // Tells the retrying fetch whether its result is still wanted: true while the controller lives
    // and has not been reset since the start.
    auto current = [self, g] { return self && self->generation_ == g; };
    QCoro::Task<NodeListResult> fetching = NodeFetchRetry::fetch(repository, request, current);
    NodeListResult result = co_await std::move(fetching);
    // Leaves the loading flag alone: reset() has already cleared it, and by now it may belong to a
    // newer fetch.
    if (!self || self->generation_ != g) co_return false;

    QList<ServerNode> list = std::move(result.nodes);
    // pruneEntries() sees the service's list before copies are mixed in, and mergeOptimized()
    // reads the optimizer's sets after it. Swapping the two would merge sets that have not been
    // checked against this list.
    if (auto* cdn = ServiceRegistry::instance().find<CdnOptimizer>()) {
      cdn->pruneEntries(list);
      list = self->mergeOptimized(std::move(list));
    }
    // The nodes go first because restoreSelection() searches nodes_. Loading ends last, so whoever
    // reacts to loadingChanged finds the new list and selection in place.
    self->setNodes(std::move(list));
    self->setStackFallback(result.stackFallback);
    self->restoreSelection();
    self->setLoading(false);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  AppLogger::warn(QStringLiteral("server fetch fail: ") + AppLogger::describe(failure), failure);
  // A fetch that was overtaken by reset() is logged above but neither reported nor allowed to
  // touch the loading flag.
  if (self && self->generation_ == g) {
    self->reportFetchFailure(failure);
    self->setLoading(false);
  }
  // The failure leaves as an exception, so that false keeps one meaning: the controller has gone
  // or was reset during the fetch.
  std::rethrow_exception(failure);
}

// Rethrows the stored exception to sort it by type. A TransportError adds its kind and, where
// present, the status and the service's details; anything else is reported with its description
// alone. Without a diagnostics service nothing happens.
void ServerListController::reportFetchFailure(const std::exception_ptr& error) {
  auto* diagnostics = ServiceRegistry::instance().find<DiagnosticsService>();
  if (!diagnostics) return;
  DiagnosticsService::Extras extras;
  try {
    std::rethrow_exception(error);
  } catch (const TransportError& e) {
    extras.append({QStringLiteral("error_kind"), transportErrorKindName(e.kind())});
    if (const auto status = e.status()) extras.append({QStringLiteral("status"), QString::number(*status)});
    if (const ApiException* api = e.apiCause(); api && api->details())
      extras.append({QStringLiteral("detail"), *api->details()});
  } catch (...) {
  }
  // Detached, so the end of the fetch does not wait for the report to be delivered.
  detachTask(diagnostics->reportFailure(deps_.coreLogs, extras, QStringLiteral("node_fetch_failed"),
                                        AppLogger::describe(error)),
             QStringLiteral("node fetch failure report"));
}

// ---------------------------------------------------------------------------------------------
// Selection

void ServerListController::select(const ServerNode& node) {
  setSelected(node);
  // select() is the one place that stores the id. The automatic choices in restoreSelection() and
  // reinjectOptimized() call setSelected() directly, so a stopgap never overwrites what was
  // chosen.
  detachTask(deps_.storage->write(QString::fromLatin1(kSelectedKey), node.id), QStringLiteral("selection write"));
}

// An id that is not in the list returns false and leaves both the selection and the stored id as
// they were.
bool ServerListController::selectNodeById(qint64 id) {
  for (const ServerNode& n : nodes_)
    if (n.id == id) {
      select(n);
      return true;
    }
  return false;
}

void ServerListController::restoreSelection() {
  if (nodes_.isEmpty()) {
    setSelected(std::nullopt);
    return;
  }
  // The stored id stays even when its node is missing now: it is selected again once it returns.
  const qint64 stored = deps_.storage->readInt(QString::fromLatin1(kSelectedKey), -1);
  // -1 is the default of the read above and stands for nothing stored.
  if (stored != -1)
    for (const ServerNode& n : nodes_)
      if (n.id == stored) {
        setSelected(n);
        return;
      }
  // A fallback for the moment only: it is not written to storage.
  setSelected(nodes_.first());
}

void ServerListController::reset() {
  // Must change before anything is cleared, so that a fetch still running can no longer put its
  // list back into the emptied controller.
  ++generation_;
  // Lets go of the running fetch, so the next refresh() starts its own instead of joining one
  // whose result will be dropped.
  pendingFetch_.reset();
  pendingStartedAtMono_ = 0;
  setNodes({});
  setSelected(std::nullopt);
  if (!latency_.isEmpty()) {
    latency_.clear();
    emit latencyChanged();
  }
  if (!failed_.isEmpty()) {
    failed_.clear();
    emit failedChanged();
  }
  setLoading(false);
  setStackFallback(false);
  activatedAtMs_.reset();
  nodesVersion_.reset();
  // The stored id goes too, otherwise the next fetch would select the old node again.
  detachTask(deps_.storage->remove(QString::fromLatin1(kSelectedKey)), QStringLiteral("selection removal"));
}

// True for kActivationMs after the recorded time, and false when no time is recorded, as after
// reset().
bool ServerListController::isActivating() const {
  return activatedAtMs_ && clock_.nowMs() - *activatedAtMs_ < kActivationMs;
}

// ---------------------------------------------------------------------------------------------
// Grouping

int ServerListController::probeRank(const ServerNode& node) const {
  // Lower ranks sort first: 0 for a measured node, 1 for one not probed yet, 2 for one whose probe
  // failed.
  if (latency_.contains(node.id)) return 0;
  return failed_.contains(node.id) ? 2 : 1;
}

// Groups the indexes of nodes_ by country code. The groups follow the first appearance of their
// country in the list, and sorting by latency reorders the nodes inside a group, not the groups.
// The indexes hold only until nodes_ changes.
QList<ServerListController::CountryPositions> ServerListController::groupPositions(bool sortByLatency) const {
  // Rank and latency are looked up once per node, so the comparisons below need no hash access.
  struct Keyed {
    int rank;
    int latency;
    qsizetype at;
  };
  QList<QString> codes;
  std::vector<std::vector<Keyed>> members;
  QHash<QString, qsizetype> index;
  for (qsizetype i = 0; i < nodes_.size(); ++i) {
    const ServerNode& n = nodes_[i];
    const QString code = ServerNode::countryCode(n);
    auto it = index.constFind(code);
    if (it == index.constEnd()) {
      // The new code's index is the size before appending; codes and members grow together, so one
      // index serves both.
      it = index.insert(code, codes.size());
      codes.append(code);
      members.emplace_back();
    }
    const auto l = latency_.constFind(n.id);
    members[size_t(*it)].push_back({probeRank(n), l == latency_.constEnd() ? 0 : *l, i});
  }
  QList<CountryPositions> groups;
  groups.reserve(codes.size());
  for (qsizetype g = 0; g < codes.size(); ++g) {
    std::vector<Keyed>& keys = members[size_t(g)];
    if (sortByLatency)
      std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        // Latency counts only between measured nodes; the stable sort leaves the others in list
        // order. With A at 80 ms, B not probed, C failed and D at 40 ms the result is D, A, B, C.
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.rank == 0 && a.latency < b.latency;
      });
    CountryPositions group{codes[g], {}};
    group.at.reserve(qsizetype(keys.size()));
    for (const Keyed& k : keys) group.at.append(k.at);
    groups.append(std::move(group));
  }
  return groups;
}

QList<ServerListController::CountryGroup> ServerListController::nodesByCountry(bool sortByLatency) const {
  // Positions first, nodes copied once at the end: the list may hold thousands of nodes.
  QList<CountryGroup> groups;
  const QList<CountryPositions> positions = groupPositions(sortByLatency);
  groups.reserve(positions.size());
  for (const CountryPositions& p : positions) {
    CountryGroup group{p.code, {}};
    group.nodes.reserve(p.at.size());
    for (qsizetype at : p.at) group.nodes.append(nodes_[at]);
    groups.append(std::move(group));
  }
  return groups;
}

// ---------------------------------------------------------------------------------------------
// Optimized copies

QList<ServerNode> ServerListController::optimizedCopies(const OptimizedNodeSet& set, const QList<ServerNode>& list) const {
  // The pointers lead into `list`, which must not change until copiesOf() has returned. The result
  // holds full nodes, so the callers may then insert them into the same list.
  return copiesOf(set, stackOf(deps_.prober), [&list](qint64 id) -> const ServerNode* {
    for (const ServerNode& n : list)
      if (n.id == id && n.isSealed()) return &n;
    return nullptr;
  });
}

// Puts the copies before the country's first node, or at the start when the country has none. For
// DE, US, US and two US copies the position is 1, giving DE, IPv4 copy, IPv6 copy, US, US.
void ServerListController::insertCopies(QList<ServerNode>& list, const QString& country, const QList<ServerNode>& copies) {
  qsizetype at = 0;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (ServerNode::countryCode(list[i]) == country) {
      at = i;
      break;
    }
  for (qsizetype i = 0; i < copies.size(); ++i) list.insert(at + i, copies[i]);
}

void ServerListController::logCopies(const char* prefix, const QList<ServerNode>& copies) const {
  for (const ServerNode& c : copies)
    AppLogger::debug(QStringLiteral("%1\"%2\" id=%3 source=#%4 provider=%5 stack=%6 override=%7")
                         .arg(QString::fromLatin1(prefix), c.name)
                         .arg(c.id)
                         .arg(c.sourceNodeId.value_or(0))
                         .arg(c.cdnProvider.value_or(QString()), c.ingressV6 ? QStringLiteral("v6") : QStringLiteral("v4"),
                              c.addressOverride.value_or(QString())));
}

QList<ServerNode> ServerListController::mergeOptimized(QList<ServerNode> list) const {
  auto* cdn = ServiceRegistry::instance().find<CdnOptimizer>();
  const QList<OptimizedNodeSet> sets = cdn ? cdn->entryList() : QList<OptimizedNodeSet>();
  AppLogger::debug(QStringLiteral("[server] mergeOptimized: %1 optimized node(s) to merge").arg(sets.size()));
  if (sets.isEmpty()) return list;

  // Placed in one pass, so that thousands of nodes and hundreds of sets stay linear: each set's
  // copies wait in the slot before the first plain node of their country (slot 0 when there is
  // none), in the order inserting them one set at a time would give.
  const qsizetype n = list.size();
  QHash<QString, qsizetype> firstOfCountry;
  // Keeps the first sealed node per id, the same one the scan in optimizedCopies() would find.
  QHash<qint64, qsizetype> firstSealed;
  for (qsizetype i = 0; i < n; ++i) {
    const QString code = ServerNode::countryCode(list[i]);
    if (!firstOfCountry.contains(code)) firstOfCountry.insert(code, i);
    if (list[i].isSealed() && !firstSealed.contains(list[i].id)) firstSealed.insert(list[i].id, i);
  }
  const NetworkStack stack = stackOf(deps_.prober);
  // The pointers lead into `list`, so its nodes may be moved out only after the last set has been
  // handled.
  const auto source = [&](qint64 id) -> const ServerNode* {
    const auto it = firstSealed.constFind(id);
    return it == firstSealed.constEnd() ? nullptr : &list[*it];
  };

  QHash<qsizetype, QList<ServerNode>> waiting;
  for (const OptimizedNodeSet& set : sets) {
    const QList<ServerNode> copies = copiesOf(set, stack, source);
    if (copies.isEmpty()) {
      AppLogger::debug(QStringLiteral("[server] skip optimized %1: no family passes stack/source gates").arg(set.country));
      continue;
    }
    const auto anchor = firstOfCountry.constFind(set.country);
    const qsizetype at = anchor == firstOfCountry.constEnd() ? 0 : *anchor;
    // Creates an empty slot on first use. The reference is good for this round only, since adding
    // another slot may rehash the table.
    QList<ServerNode>& slot = waiting[at];
    // Before the first copy of the country already waiting here; else right before the plain
    // node (after the slot's other copies), or at the very start when the country has none.
    qsizetype pos = anchor == firstOfCountry.constEnd() ? 0 : slot.size();
    // Example with the nodes US, DE and the sets JP, US, KR in that order. JP has no node and
    // opens slot 0, US goes to its end, KR to its start. The slot becomes KR, JP, US and is put
    // before the first plain node.
    for (qsizetype i = 0; i < slot.size(); ++i)
      if (ServerNode::countryCode(slot[i]) == set.country) {
        pos = i;
        break;
      }
    for (qsizetype i = 0; i < copies.size(); ++i) slot.insert(pos + i, copies[i]);
    logCopies("[server] merged optimized: ", copies);
  }
  QList<ServerNode> merged;
  // A set yields at most one copy per family, hence two.
  merged.reserve(n + 2 * sets.size());
  for (qsizetype i = 0; i < n; ++i) {
    const auto slot = waiting.constFind(i);
    if (slot != waiting.constEnd()) merged.append(*slot);
    merged.append(std::move(list[i]));
  }
  if (n == 0)
    if (const auto slot = waiting.constFind(0); slot != waiting.constEnd()) merged.append(*slot);
  return merged;
}

void ServerListController::injectOptimized(const OptimizedNodeSet& set) {
  const qint64 v4Id = OptimizedNodeSet::nodeId(set.country, false);
  const qint64 v6Id = OptimizedNodeSet::nodeId(set.country, true);
  QList<ServerNode> list = nodes_;
  // Removes both families' earlier copies first, so a repeated run replaces them instead of adding
  // duplicates. Their ids depend on the country alone and can be computed without the old set.
  list.removeIf([&](const ServerNode& n) { return n.id == v4Id || n.id == v6Id; });
  const QList<ServerNode> copies = optimizedCopies(set, list);
  if (copies.isEmpty()) {
    AppLogger::debug(QStringLiteral("[server] injectOptimized %1: no family passes stack/source gates").arg(set.country));
    // Nothing can be added, but if an earlier copy was removed above, the shorter list still has
    // to be published.
    if (list.size() != nodes_.size()) setNodes(std::move(list));
    return;
  }
  insertCopies(list, set.country, copies);
  setNodes(std::move(list));
  logCopies("[server] injected optimized: ", copies);
}

void ServerListController::reinjectOptimized() {
  auto* cdn = ServiceRegistry::instance().find<CdnOptimizer>();
  if (!cdn || nodes_.isEmpty()) return;
  QList<ServerNode> list = nodes_;
  // Negative ids belong to optimized copies, so this leaves the plain nodes to rebuild from. The
  // work is done on a local list, and nodesChanged is emitted once at the end.
  list.removeIf([](const ServerNode& n) { return n.id < 0; });
  for (const OptimizedNodeSet& set : cdn->entryList()) {
    const QList<ServerNode> copies = optimizedCopies(set, list);
    if (copies.isEmpty()) continue;
    insertCopies(list, set.country, copies);
    logCopies("[server] reinjected optimized: ", copies);
  }
  setNodes(std::move(list));

  // Copies keep their id across a rebuild, so a selected copy that is still offered needs no new
  // choice.
  if (!selected_ || hasNode(selected_->id)) return;
  // The selected copy left with its family: stay in the country, as close to it as possible.
  const ServerNode old = *selected_;
  const QString code = ServerNode::countryCode(old);
  const auto pick = [this](const std::function<bool(const ServerNode&)>& test) -> const ServerNode* {
    for (const ServerNode& n : nodes_)
      if (test(n)) return &n;
    return nullptr;
  };
  // The candidates run from closest to farthest: another copy in the country, the old copy's own
  // source node, a sealed node of the country, then the first node. If the stack goes from dual to
  // IPv6 only, the selected US copy -5437 disappears and -5438 takes over.
  const ServerNode* next = pick([&](const ServerNode& n) { return n.id < 0 && ServerNode::countryCode(n) == code; });
  if (!next && old.sourceNodeId)
    next = pick([&](const ServerNode& n) { return n.id == *old.sourceNodeId && n.isSealed(); });
  if (!next) next = pick([&](const ServerNode& n) { return n.isSealed() && ServerNode::countryCode(n) == code; });
  if (!next && !nodes_.isEmpty()) next = &nodes_.first();
  // The stored id is left alone, so restoreSelection() can return to the old copy after a later
  // fetch that offers it again.
  setSelected(next ? std::optional<ServerNode>(*next) : std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Observables

void ServerListController::setNodes(QList<ServerNode> nodes) {
  nodes_ = std::move(nodes);
  // Emitted even when the new list equals the old one; nothing is compared.
  emit nodesChanged();
}

void ServerListController::setSelected(std::optional<ServerNode> node) {
  // Only these four fields decide about the signal. The node is stored below in either case, so a
  // changed rate, for example, reaches selected_ without selectedChanged. A new optimized address
  // under the same id does emit.
  const bool same = (!node && !selected_) || (node && selected_ && node->id == selected_->id &&
                                               node->addressOverride == selected_->addressOverride &&
                                               node->name == selected_->name && node->sealed == selected_->sealed);
  selected_ = std::move(node);
  if (!same) emit selectedChanged();
}

void ServerListController::setLoading(bool value) {
  if (loading_ == value) return;
  loading_ = value;
  emit loadingChanged();
}

void ServerListController::setStackFallback(bool value) {
  if (stackFallback_ == value) return;
  stackFallback_ = value;
  emit stackFallbackChanged();
}

QVariantMap ServerListController::nodeVariant(const ServerNode& node) {
  QVariantMap m;
  m.insert(QStringLiteral("id"), node.id);
  m.insert(QStringLiteral("name"), node.name);
  m.insert(QStringLiteral("rate"), node.rate);
  m.insert(QStringLiteral("country"), node.country);
  m.insert(QStringLiteral("countryCode"), ServerNode::countryCode(node));
  m.insert(QStringLiteral("tags"), node.tags);
  m.insert(QStringLiteral("isOnline"), node.isOnline);
  m.insert(QStringLiteral("ingressV4"), node.ingressV4);
  m.insert(QStringLiteral("ingressV6"), node.ingressV6);
  m.insert(QStringLiteral("ipv4"), node.ipv4);
  m.insert(QStringLiteral("ipv6"), node.ipv6);
  m.insert(QStringLiteral("sealed"), node.isSealed());
  m.insert(QStringLiteral("optimized"), node.isOptimizedCopy());
  // The optional fields are left out when unset, so QML reads them as undefined.
  if (node.cdnProvider) m.insert(QStringLiteral("cdnProvider"), *node.cdnProvider);
  if (node.sourceNodeId) m.insert(QStringLiteral("sourceNodeId"), *node.sourceNodeId);
  if (node.addressOverride) m.insert(QStringLiteral("addressOverride"), *node.addressOverride);
  return m;
}

QVariantList ServerListController::nodesVariant() const {
  QVariantList out;
  out.reserve(nodes_.size());
  for (const ServerNode& n : nodes_) out.append(nodeVariant(n));
  return out;
}

// Without a selection the map is empty, not null, so QML has to test for a key such as `id`.
QVariantMap ServerListController::selectedVariant() const { return selected_ ? nodeVariant(*selected_) : QVariantMap(); }

// The map takes text keys only, so node id 42 is found under "42".
QVariantMap ServerListController::latencyVariant() const {
  QVariantMap out;
  for (auto it = latency_.cbegin(); it != latency_.cend(); ++it) out.insert(QString::number(it.key()), it.value());
  return out;
}

// The ids come in the set's internal order, which carries no meaning.
QVariantList ServerListController::failedVariant() const {
  QVariantList out;
  for (const qint64 id : failed_) out.append(id);
  return out;
}

}  // namespace vosk
