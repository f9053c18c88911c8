/*
 * Decides whether a connect press may reach the VPN toggle, asking the user through dialogs on the
 * way. The gate answers true when it has blocked the press and dealt with it; preflight then works
 * on the selected node and ends in toggleVpn unless the user declines or no sealed node turns up.
 * autoSwitch only reports what it found, and preflight applies that by changing the selection.
 * State lives in the injected services, so each run reads selection, subscription and settings
 * afresh.
 */
#include "app/nodes/connect_preflight.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/data/user_service.h"
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"

#include <QHash>
#include <memory>

namespace vosk {
namespace {

QString t(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }

// Calling an empty std::function throws, so an action the caller left out is skipped.
void run(const std::function<void()>& action) {
  if (action) action();
}

}  // namespace

// clock_ binds through deps_, not through the parameter, which has been moved from by then. This
// needs deps_ to stay declared before clock_.
ConnectPreflight::ConnectPreflight(Dependencies deps)
    : deps_(std::move(deps)), clock_(deps_.clock ? *deps_.clock : Clock::instance()) {}

// Without a status callback the VPN counts as idle.
bool ConnectPreflight::vpnIdle() const { return !deps_.vpnIdle || deps_.vpnIdle(); }

QCoro::Task<void> ConnectPreflight::toggleVpn() {
  if (!deps_.toggleVpn) co_return;
  QCoro::Task<void> toggle = deps_.toggleVpn();
  co_await std::move(toggle);
}

// A lookup that hands back the key itself counts as a missing translation, as does an empty text;
// both fall back to the bare code.
QString ConnectPreflight::countryLabel(const QString& code) {
  const QString key = QStringLiteral("country.") + code;
  const QString text = TextLookup::text(key);
  return text == key || text.isEmpty() ? code : text;
}

// A non-empty bodyText replaces the body key. autoSwitch uses this for a text with a parameter
// already filled in and passes null as the key.
QCoro::Task<bool> ConnectPreflight::confirm(const char* title, const char* body, const char* confirmLabel, QString bodyText) {
  ConfirmOptions options;
  options.title = t(title);
  options.body = bodyText.isEmpty() ? t(body) : bodyText;
  options.confirmLabel = t(confirmLabel);
  options.cancelLabel = t("common.cancel");
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool confirmed = co_await std::move(dialog);
  co_return confirmed;
}

// True means the press is blocked, whatever the user answers in the dialog; the answer only
// decides whether the offered action runs. False lets the connect go on.
QCoro::Task<bool> ConnectPreflight::subscriptionGate(ConnectGateActions actions) {
  auto* users = ServiceRegistry::instance().find<UserService>();
  const std::shared_ptr<const Subscription> sub = users ? users->subscription() : nullptr;
  if (!sub || !sub->planId) {
    QCoro::Task<bool> dialog = confirm("connect.blocked.noPlan.title", "connect.blocked.noPlan.body", "home.sub.expired.browse");
    if (co_await std::move(dialog)) run(actions.openPlansTab);
    co_return true;
  }
  // The subscription's own expiry wins; the user's is read only when the subscription has none.
  std::optional<qint64> expiry = sub->expiredAt;
  if (!expiry && users)
    if (const auto user = users->user()) expiry = user->expiredAt;
  const qint64 now = clock_.nowMs() / 1000;
  // Expiry is in seconds, hence the division above. A missing, zero or negative expiry means the
  // plan does not expire, and the second of expiry itself still counts as valid: with expiry 1000
  // the plan is expired from 1001 on.
  const bool expired = expiry && *expiry >= 1 && *expiry < now;
  if (!expired) {
    // A limit below 1 is no limit. Reaching the limit exactly already blocks: with transferEnable
    // 100, u 40 and d 60, 100 < 100 is false and the depleted dialog opens. Expiry is tested
    // first, so a plan that is both expired and used up gets the expired dialog.
    if (sub->transferEnable < 1 || sub->u + sub->d < sub->transferEnable) co_return false;
    QCoro::Task<bool> dialog =
        confirm("connect.blocked.depleted.title", "connect.blocked.depleted.body", "home.sub.depleted.action");
    if (co_await std::move(dialog)) run(actions.showDepletedOptions);
    co_return true;
  }
  // A subscription without plan details is treated as renewable. The flag picks both the dialog
  // and the action, so the button's label and what it does stay in step.
  const bool renewable = !sub->plan || sub->plan->renew == 1;
  QCoro::Task<bool> dialog =
      renewable ? confirm("connect.blocked.expired.title", "connect.blocked.expired.body", "home.sub.expired.renew")
                : confirm("connect.blocked.expired.title", "connect.blocked.expired.bodyNoRenew", "home.sub.expired.browse");
  if (co_await std::move(dialog)) run(renewable ? actions.renewSubscription : actions.openPlansTab);
  co_return true;
}

QCoro::Task<void> ConnectPreflight::preflight() {
  ServerListController* servers = deps_.servers;
  // Returns a copy, so the node being probed stays the same even if the selection changes during a
  // wait. It is called again after the sync because that may have brought a usable selection.
  const auto sealedSelection = [servers]() -> std::optional<ServerNode> {
    const auto& selected = servers->selectedNode();
    if (selected && selected->isSealed()) return selected;
    return std::nullopt;
  };
  std::optional<ServerNode> node = sealedSelection();
  if (!node) {
    // Stays empty when there is no user service or no subscription; the sync is still made.
    std::optional<QString> version;
    if (auto* users = ServiceRegistry::instance().find<UserService>())
      if (const auto sub = users->subscription()) version = sub->nodesVersion;
    QCoro::Task<void> sync = servers->syncNodesVersion(version);
    co_await std::move(sync);
    node = sealedSelection();
  }
  if (!node) {
    UiHost::instance().toast(AppToastType::error, t("connect.no_sealed_node"));
    co_return;
  }

  QCoro::Task<std::optional<int>> probe = deps_.ping->pingOne(*node);
  std::optional<int> latency = co_await std::move(probe);
  if (!latency) {
    // Checked before automatic switching, so during activation the selected node is kept and only
    // probed again after the wait.
    if (servers->isActivating()) {
      UiHost::instance().toast(AppToastType::info, t("connect.activating"));
      QCoro::Task<void> wait = clock_.sleep(kActivationWaitMs);
      co_await std::move(wait);
      QCoro::Task<std::optional<int>> again = deps_.ping->pingOne(*node);
      latency = co_await std::move(again);
      if (!latency) {
        QCoro::Task<bool> dialog =
            confirm("connect.activating.wait.title", "connect.activating.wait.body", "connect.unreachable.continue");
        // Declining here or in the dialogs below ends the run without touching the VPN.
        if (!co_await std::move(dialog)) co_return;
      }
    } else if (deps_.storage->readBool(QString::fromLatin1(kAutoSwitchKey), true)) {
      QCoro::Task<AutoSwitchResult> switching = autoSwitch(*node);
      const AutoSwitchResult r = co_await std::move(switching);
      switch (r.outcome) {
        case AutoSwitchOutcome::found:
          // toggleVpn takes no node, so the switch has to be made through the selection before the
          // hand-over.
          servers->select(*r.node);
          UiHost::instance().toast(AppToastType::info, t("connect.auto_switch.switched", {{QStringLiteral("name"), r.node->name}}));
          break;
        case AutoSwitchOutcome::userCancelled:
          co_return;
        case AutoSwitchOutcome::exhausted:
          if (auto* diagnostics = ServiceRegistry::instance().find<DiagnosticsService>()) {
            DiagnosticsService::Extras extras{{QStringLiteral("seed_server_id"), QString::number(node->id)},
                                              {QStringLiteral("tried"), QString::number(r.tried)},
                                              {QStringLiteral("groups_tried"), QString::number(r.groupsTried)}};
            // Detached so that the dialog below does not wait for the report.
            detachTask(diagnostics->reportFailure(deps_.coreLogs, extras, QStringLiteral("auto_switch_exhausted")),
                       QStringLiteral("auto switch report"));
          }
          // After the report, an exhausted search asks the same question as one that had nobody to
          // try.
          [[fallthrough]];
        case AutoSwitchOutcome::noCandidates: {
          QCoro::Task<bool> dialog =
              confirm("connect.no_available.title", "connect.no_available.subtitle", "connect.unreachable.continue");
          if (!co_await std::move(dialog)) co_return;
          break;
        }
      }
    } else {
      QCoro::Task<bool> dialog = confirm("connect.unreachable.title", "connect.unreachable.subtitle", "connect.unreachable.continue");
      if (!co_await std::move(dialog)) co_return;
    }
  }
  // Reached when a probe answered, when a switch was made, or when the user chose to continue
  // without an answer.
  QCoro::Task<void> handOver = toggleVpn();
  co_await std::move(handOver);
}

// Tries one country at a time and stops at the first that has an answering node, so a faster node
// in a later country is not looked for. The selection is left alone; the caller acts on the
// outcome.
QCoro::Task<AutoSwitchResult> ConnectPreflight::autoSwitch(ServerNode seed) {
  ServerListController* servers = deps_.servers;
  // order below holds pointers into this list, so it must live, unchanged, until the loop has
  // ended.
  const QList<ServerListController::CountryGroup> groups = servers->nodesByCountry();
  const QString seedCode = ServerNode::countryCode(seed);
  // Two passes put the seed's country first and keep the others in list order: groups A, B, C with
  // a seed in B are tried as B, A, C.
  QList<const ServerListController::CountryGroup*> order;
  for (const auto& g : groups)
    if (g.code == seedCode) order.append(&g);
  for (const auto& g : groups)
    if (g.code != seedCode) order.append(&g);

  AutoSwitchResult result;
  bool first = true;
  for (const auto* group : order) {
    QList<ServerNode> candidates;
    // The seed is left out because its failed probe is what led here.
    for (const ServerNode& n : group->nodes)
      if (n.isSealed() && n.id != seed.id) candidates.append(n);
    // A country with nothing to probe is passed over without a question and without being counted.
    // As first stays true, the first country that has candidates is tried unasked, even when it is
    // not the seed's.
    if (candidates.isEmpty()) continue;
    if (!first) {
      const QString code = ServerNode::countryCode(candidates.first());
      const QString flag = deps_.countryFlag ? deps_.countryFlag(code) : QString();
      const QString country = (flag.isEmpty() ? QString() : flag + QLatin1Char(' ')) + countryLabel(code);
      const QString body = t("connect.try_next_country.subtitle", {{QStringLiteral("country"), country}});
      QCoro::Task<bool> ask = confirm("connect.try_next_country.title", nullptr, "connect.try_next_country.confirm", body);
      if (!co_await std::move(ask)) {
        result.outcome = AutoSwitchOutcome::userCancelled;
        co_return result;
      }
    }
    // Counted only after the user agreed, so the report's numbers cover countries and nodes that
    // were really probed.
    ++result.groupsTried;
    result.tried += int(candidates.size());
    // Only what this pass measures may win: an older latency of a node that did not answer now
    // must not send the user to a dead node.
    auto measured = std::make_shared<QHash<qint64, int>>();
    QCoro::Task<void> probes = deps_.ping->pingAll(candidates, kSwitchConcurrency, {}, {},
                                                   [measured](const ServerNode& n, std::optional<int> ms) {
                                                     if (ms) measured->insert(n.id, *ms);
                                                   });
    co_await std::move(probes);
    const ServerNode* best = nullptr;
    // A starting bound of 2^30 ms; a latency must be below it to win.
    qint64 bestMs = 1'073'741'824;
    for (const ServerNode& c : candidates) {
      const auto ms = measured->constFind(c.id);
      if (ms == measured->constEnd()) continue;
      // Strictly less, so the earlier node wins a tie: 80, 45, 45 picks the second.
      if (*ms < bestMs) {
        bestMs = *ms;
        best = &c;
      }
    }
    if (best) {
      result.outcome = AutoSwitchOutcome::found;
      result.node = *best;
      co_return result;
    }
    first = false;
  }
  // tried stays 0 when no country had a candidate, for instance when the seed is the only sealed
  // node.
  result.outcome = result.tried > 0 ? AutoSwitchOutcome::exhausted : AutoSwitchOutcome::noCandidates;
  co_return result;
}

}  // namespace vosk
