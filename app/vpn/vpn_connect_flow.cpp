/*
 * Turns the current node, settings and configuration bundle into one start request for the
 * controller. The steps build on each other: staged rule sets are promoted first, then a node is
 * chosen, a bundle is made available, and the stack plan picks the base configuration that the
 * request carries. A failed check shows a message and yields no value, while a superseded attempt
 * yields none silently. The plan is handed back beside the request, so the controller records the
 * same plan the base configuration was chosen for.
 */
#include "app/vpn/vpn_connect_flow.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>

#include "app/foundation/app_log_files.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/vpn/core_config_rules.h"
#include "app/vpn/core_config_service.h"
#include "app/vpn/rule_set_sync.h"
#include "app/vpn/vpn_node_source.h"
#include "app/vpn/vpn_reaction_context.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"
#include "app/vpn/vpn_start_request.h"

namespace vosk {

// Finds a port by binding it and letting it go again, so the answer describes that moment only and
// reserves nothing. From 65530 it tries six ports, 65530 to 65535. Values below 1 are skipped
// because listening on port 0 would let the system pick an arbitrary port and the probe would
// succeed without testing anything.
std::optional<int> VpnConnectFlow::freeMixedPort(int port) {
  for (int p = port; p <= port + 9 && p <= 65535; ++p) {
    if (p < 1) continue;
    QTcpServer probe;
    if (probe.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(p))) {
      probe.close();
      return p;
    }
  }
  return std::nullopt;
}

QCoro::Task<std::optional<VpnSessionHooks::PreparedConnect>> VpnConnectFlow::prepare(VpnSessionController& controller) {
  QPointer<VpnSessionController> self(&controller);
  // The token is read before the first wait, so later checks compare against the attempt that
  // began this preparation. The pointer is tested first, which keeps a destroyed controller from
  // being asked.
  const quint64 attempt = controller.currentAttempt();
  auto live = [&self, attempt] { return self && self->attemptLive(attempt); };
  const VpnReactionContext& c = context_;
  Clock& clock = c.clock ? *c.clock : Clock::instance();

  // The VPN consent and a non-empty per-app list are always given on this platform.
  if (c.ruleSets) {
    co_await c.ruleSets->promoteStaged();
    if (!live()) co_return std::nullopt;
  }
  AppLogFiles::rotateCoreLog();
  AppLogFiles::prune();

  std::optional<ServerNode> node = c.nodes ? c.nodes->selectedNode() : std::nullopt;
  // With no selection the first node of the list serves this attempt. It is not passed to
  // select(), so the stored selection stays as it was.
  if (!node && c.nodes) {
    const QList<ServerNode> all = c.nodes->nodes();
    if (!all.isEmpty()) node = all.first();
  }
  if (!node) {
    UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.connect.no_server")));
    controller.reportResult(QStringLiteral("no_server"));
    co_return std::nullopt;
  }
  // The sealed payload is dereferenced when the request is filled below, so a node without one has
  // to leave here.
  if (!node->isSealed()) {
    AppLogger::warn(QStringLiteral("connect aborted: node ") + QString::number(node->id) +
                    QStringLiteral(" has no sealed payload"));
    UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.connect.node_unavailable")));
    co_return std::nullopt;
  }

  if (!c.coreConfig->remoteBundle()) {
    // The exception is carried out of the handler because a coroutine cannot wait inside a catch
    // block, and the failure path below waits for the error display.
    std::exception_ptr failure;
    try {
      co_await c.coreConfig->ensureBundle();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!live()) co_return std::nullopt;
    // A failed refresh ends the attempt only when there is neither a remote nor a built-in bundle.
    // With either at hand the failure is logged as a warning and the connect goes on.
    if (failure && !c.coreConfig->remoteBundle() && !c.coreConfig->builtInBundle()) {
      AppLogger::error(QStringLiteral("core-config refresh failed"), failure);
      ErrorReporter::instance().captureException(failure);
      controller.reportResult(QStringLiteral("config_refresh_failed"), AppLogger::describe(failure));
      UiHost::instance().toast(AppToastType::error, TextLookup::text(QStringLiteral("vpn.connect.config_failed")));
      co_await controller.showErrorThenDisconnected();
      co_return std::nullopt;
    }
    if (failure) AppLogger::warn(QStringLiteral("core-config refresh failed, connecting with bundled config"), failure);
  }

  const StackPlan plan = VpnSessionController::stackPlanFor(*node, c.settings, c.prober);
  const CoreRegion region = c.settings ? c.settings->region() : CoreRegion::global;
  std::optional<QString> base = c.coreConfig->baseConfigFor(region, plan.coreStack);
  if (!base || base->isEmpty()) {
    AppLogger::info(QStringLiteral("connect aborted: no base config for CoreRegion.") + enumValueName(region) +
                    QStringLiteral("/CoreStack.") + enumValueName(plan.coreStack));
    UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.connect.config_failed")));
    co_return std::nullopt;
  }
  if (controller.routingMode() == RoutingMode::proxy) base = CoreConfigRules::stripSmartOnlyTags(*base);

  const int configured = c.settings ? c.settings->mixedPort() : 2080;
  int port = configured;
  // Only the system proxy mode looks for a free port; in TUN mode the configured one is passed on
  // untested. With 2080 and 2081 taken, 2082 goes into this request and the toast names both
  // ports, while the setting keeps 2080. If all ten are taken, the configured port is still used.
  if (controller.tunnelMode() == TunnelMode::systemProxy) {
    const std::optional<int> free = freeMixedPort(configured);
    if (!free) {
      AppLogger::warn(QStringLiteral("local ports ") + QString::number(configured) + QLatin1Char('-') +
                      QString::number(configured + 9) +
                      QStringLiteral(" all appear in use — proceeding, core bind decides"));
    } else if (*free != configured) {
      AppLogger::info(QStringLiteral("mixed port ") + QString::number(configured) + QStringLiteral(" in use, using ") +
                      QString::number(*free) + QStringLiteral(" for this session"));
      UiHost::instance().toast(AppToastType::warning,
                               TextLookup::text(QStringLiteral("vpn.compat.port_switched"),
                                                {{QStringLiteral("from"), QString::number(configured)},
                                                 {QStringLiteral("to"), QString::number(*free)}}));
      port = *free;
    }
  }

  auto request = std::make_shared<VpnStartRequest>();
  request->serverId = node->id;
  request->nodeId = node->sourceNodeId;
  request->name = node->name;
  // Writing the payload out and parsing it again gives the request a JSON tree of its own,
  // independent of the node's.
  request->sealed = nlohmann::json::parse(node->sealed->dump());
  request->baseConfigJson = *base;
  request->tunnelMode = controller.tunnelMode();
  request->ipStack = enumValueName(plan.coreStack);
  request->ipv6 = plan.ipv6;
  if (c.settings) {
    request->perAppMode = c.settings->perAppMode();
    request->perAppList = c.settings->perAppList();
    request->tunSettings = c.settings->tunSettings();
    request->userDirectDomains =
        CoreConfigInputs::userDirectDomains(region, controller.routingMode(), c.settings->directDomains());
  }
  request->mixedPort = port;
  if (c.storage) request->coreFileLog = CoreConfigInputs::coreFileLogEnabled(*c.storage, clock);
  if (c.directLists) {
    const CoreConfigInputs::DirectLists lists = c.directLists();
    request->directIps = lists.ips;
    request->directDomains = lists.domains;
  }
  request->addressOverride = node->addressOverride;
  co_return VpnSessionHooks::PreparedConnect{std::move(request), plan};
}

}  // namespace vosk
