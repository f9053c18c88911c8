/*
 * Runs a step-by-step test that ranks chosen nodes by latency or speed and offers the winner. Each
 * action checks the current step first, except setMode, so a late or repeated press from the
 * interface changes nothing. start checks the VPN state and the cooldown, awaits runLatency or
 * runSpeed, and then shows the result or, after a stop, asks to be closed. The passes run as
 * coroutines that may outlive the sheet, so they look at a QPointer after each wait before
 * touching members.
 */
#include "app/nodes/find_best_sheet.h"

#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/nodes/node_format.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/node_speed_service.h"
#include "app/nodes/server_list_controller.h"
#include "app/vpn/vpn_types.h"

#include <QHash>
#include <QPointer>
#include <memory>

namespace vosk {
namespace {

// When each measure was last started, for the whole run of the program (monotonic ms).
std::optional<qint64> g_lastLatencyStart;
// Kept apart from the latency start so that one measure does not hold back the other.
std::optional<qint64> g_lastSpeedStart;

}  // namespace

FindBestSheet::FindBestSheet(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), clock_(deps_.clock ? *deps_.clock : Clock::instance()) {
  if (deps_.servers) {
    connect(deps_.servers, &ServerListController::nodesChanged, this, &FindBestSheet::countriesChanged);
    // The chips show the latencies as they are measured.
    connect(deps_.servers, &ServerListController::latencyChanged, this, &FindBestSheet::candidatesChanged);
    // bestIsSelected compares with the controller's selection, so a change made elsewhere must
    // refresh the result too.
    connect(deps_.servers, &ServerListController::selectedChanged, this, &FindBestSheet::resultChanged);
  }
}

FindBestSheet::~FindBestSheet() = default;

void FindBestSheet::resetCooldownsForTest() {
  g_lastLatencyStart.reset();
  g_lastSpeedStart.reset();
}

QVariantList FindBestSheet::countries() const {
  QVariantList out;
  if (!deps_.servers) return out;
  for (const auto& group : deps_.servers->groupPositions())
    out.append(QVariantMap{{QStringLiteral("code"), group.code}, {QStringLiteral("count"), group.at.size()}});
  return out;
}

// The latency entry is left out for a node without one, so the interface can tell "not measured"
// from a number.
QVariantList FindBestSheet::candidatesVariant() const {
  QVariantList out;
  for (const ServerNode& n : candidates_) {
    QVariantMap m{{QStringLiteral("id"), n.id}, {QStringLiteral("name"), n.name},
                  {QStringLiteral("selected"), selected_.contains(n.id)}};
    if (deps_.servers)
      if (const auto ms = deps_.servers->latencyOf(n.id)) m.insert(QStringLiteral("latency"), *ms);
    out.append(m);
  }
  return out;
}

QString FindBestSheet::bestMeasure() const {
  if (!best_) return {};
  if (mode_ == Mode::latency && bestLatencyMs_) return QString::number(*bestLatencyMs_) + QStringLiteral("ms");
  if (mode_ == Mode::speed && bestMbps_) return QString::number(*bestMbps_, 'f', 1) + QStringLiteral(" Mbps");
  return {};
}

bool FindBestSheet::bestIsSelected() const {
  return best_ && deps_.servers && deps_.servers->selectedNode() && deps_.servers->selectedNode()->id == best_->id;
}

void FindBestSheet::setStep(Step step) {
  if (step == step_) return;
  step_ = step;
  emit stepChanged();
}

// Without a status callback the VPN counts as disconnected. An error state also allows a test.
bool FindBestSheet::idle() const {
  if (!deps_.vpnStatus) return true;
  const VpnStatus s = deps_.vpnStatus();
  return s == VpnStatus::disconnected || s == VpnStatus::error;
}

// Sealed nodes alone become candidates, and they all start selected.
void FindBestSheet::pickCountry(const QString& code) {
  if (step_ != Step::pickCountry || !deps_.servers) return;
  candidates_.clear();
  selected_.clear();
  for (const auto& group : deps_.servers->nodesByCountry())
    if (group.code == code)
      for (const ServerNode& n : group.nodes)
        if (n.isSealed()) {
          candidates_.append(n);
          selected_.insert(n.id);
        }
  emit candidatesChanged();
  setStep(Step::pickNodes);
}

void FindBestSheet::toggleNode(qint64 id) {
  if (step_ != Step::pickNodes) return;
  // remove tells whether the id was there, which makes this a toggle. Unknown ids are refused so
  // that selected_ stays a subset of the candidates; allSelected compares only the two sizes and
  // relies on that.
  if (!selected_.remove(id)) {
    bool known = false;
    for (const ServerNode& n : candidates_) known = known || n.id == id;
    if (!known) return;
    selected_.insert(id);
  }
  emit candidatesChanged();
}

void FindBestSheet::toggleAll() {
  if (step_ != Step::pickNodes) return;
  // Read before the clear below, which would change the answer.
  const bool clear = allSelected();
  selected_.clear();
  if (!clear)
    for (const ServerNode& n : candidates_) selected_.insert(n.id);
  emit candidatesChanged();
}

void FindBestSheet::continueToMode() {
  if (step_ == Step::pickNodes && !selected_.isEmpty()) setStep(Step::pickMode);
}

void FindBestSheet::setMode(int mode) {
  // Any number other than speed's falls back to latency.
  const Mode next = mode == int(Mode::speed) ? Mode::speed : Mode::latency;
  if (next == mode_) return;
  mode_ = next;
  emit modeChanged();
}

void FindBestSheet::startTest() { detachTask(start(), QStringLiteral("find best node")); }

// Only asks for the end: the running pass notices the request, and start closes the sheet once the
// pass has returned. stopping_ lets the interface show the wait and makes further presses do
// nothing.
void FindBestSheet::stop() {
  if (step_ != Step::running || stopping_) return;
  stopRequested_ = true;
  stopping_ = true;
  emit progressChanged();
}

void FindBestSheet::takeBest() {
  if (step_ != Step::result || !best_ || !deps_.servers) return;
  if (bestIsSelected()) {
    emit closeRequested();
    return;
  }
  deps_.servers->select(*best_);
  // Copied because a handler of closeRequested may destroy the sheet, and the callback is still
  // needed after it.
  const auto changeTab = deps_.changeTab;
  emit closeRequested();
  if (changeTab) changeTab(0);
}

// The refusals come before anything is changed, so a blocked press leaves the step and the
// cooldown as they were.
QCoro::Task<void> FindBestSheet::start() {
  if (step_ != Step::pickMode || selected_.isEmpty()) co_return;
  if (!idle()) {
    UiHost::instance().toast(AppToastType::info, TextLookup::text(QStringLiteral("nodes.ping.blocked.connected")));
    co_return;
  }
  // A reference, so that the assignment further down writes back to the start time of the chosen
  // measure.
  std::optional<qint64>& last = mode_ == Mode::speed ? g_lastSpeedStart : g_lastLatencyStart;
  const qint64 cooldown = mode_ == Mode::speed ? kSpeedCooldownMs : kLatencyCooldownMs;
  const qint64 now = clock_.monotonicMs();
  if (last) {
    // A latency test started 45,000 ms ago leaves 60,000 - 45,000 = 15,000 ms, and the toast says
    // 15 seconds. Monotonic time keeps changes to the system clock out of this.
    const qint64 remaining = cooldown - (now - *last);
    if (remaining > 0) {
      UiHost::instance().toast(AppToastType::info, TextLookup::text(QStringLiteral("nodes.cooldown"),
                                                                    {{QStringLiteral("seconds"), QString::number(remaining / 1000)}}));
      co_return;
    }
  }
  // Set before the test begins, so a stopped or failed test uses up the cooldown as well.
  last = now;
  QList<ServerNode> targets;
  for (const ServerNode& n : candidates_)
    if (selected_.contains(n.id)) targets.append(n);
  // Counters and flags are reset before the running step is announced; a stop left over from
  // before would otherwise end the new pass.
  done_ = 0;
  total_ = int(targets.size());
  stopRequested_ = false;
  stopping_ = false;
  emit progressChanged();
  setStep(Step::running);

  QPointer<FindBestSheet> self(this);
  QCoro::Task<void> pass = mode_ == Mode::speed ? runSpeed(targets) : runLatency(targets);
  co_await std::move(pass);
  // Must come before the read of stopRequested_, which is a member of a sheet that may be gone.
  if (!self) co_return;
  if (stopRequested_)
    emit closeRequested();
  else
    setStep(Step::result);
}

QCoro::Task<void> FindBestSheet::runLatency(QList<ServerNode> targets) {
  QPointer<FindBestSheet> self(this);
  // Without a ping service the pass ends at once, and start still goes on to the result step.
  if (!deps_.ping) co_return;
  // Only what this pass measures may win: when the host fails the probes, an older latency of
  // a node must not be offered as the test's result.
  auto measured = std::make_shared<QHash<qint64, int>>();
  QCoro::Task<void> probes = deps_.ping->pingAll(
      targets, kConcurrency, [self] { return !self || self->stopRequested_; },
      [self](int d, int) {
        if (!self) return;
        self->done_ = d;
        emit self->progressChanged();
      },
      [measured](const ServerNode& n, std::optional<int> ms) {
        if (ms) measured->insert(n.id, *ms);
      });
  co_await std::move(probes);
  // A stopped pass leaves the earlier result untouched, since its measurements cover only part of
  // the nodes.
  if (!self || stopRequested_) co_return;
  std::optional<ServerNode> best;
  std::optional<int> bestMs;
  for (const ServerNode& n : targets) {
    const auto ms = measured->constFind(n.id);
    if (ms == measured->constEnd()) continue;
    // The first measured node is taken as it is, later ones only when strictly faster, so ties
    // keep list order.
    if (!bestMs || *ms < *bestMs) {
      best = n;
      bestMs = *ms;
    }
  }
  // Empty when no node answered, which also removes the winner of an earlier test.
  best_ = best;
  bestLatencyMs_ = bestMs;
  bestMbps_.reset();
  emit resultChanged();
}

// Tests one node after another, so downloads do not share the bandwidth. A stop is looked at
// between nodes, so the test under way is finished first.
QCoro::Task<void> FindBestSheet::runSpeed(QList<ServerNode> targets) {
  QPointer<FindBestSheet> self(this);
  // The service can also go away during a wait, so it is watched like the sheet itself.
  QPointer<NodeSpeedService> speed(deps_.speed);
  std::optional<ServerNode> best;
  std::optional<double> bestMbps;
  for (const ServerNode& n : targets) {
    if (!self || stopRequested_ || !speed) co_return;
    QCoro::Task<std::optional<NodeSpeedService::SpeedResult>> test = speed->testNode(n);
    const auto r = co_await std::move(test);
    if (!self) co_return;
    // Counted before the result is judged, so the progress also moves on for nodes that failed.
    ++done_;
    emit progressChanged();
    // A failed test or a speed of zero cannot win; if all end so, there is no best node.
    if (!r || r->speed <= 0) continue;
    const double mbps = NodeFormat::mbpsOf(r->speed);
    if (!bestMbps || mbps > *bestMbps) {
      best = n;
      bestMbps = mbps;
    }
  }
  if (!self) co_return;
  best_ = best;
  bestMbps_ = bestMbps;
  bestLatencyMs_.reset();
  emit resultChanged();
}

}  // namespace vosk
