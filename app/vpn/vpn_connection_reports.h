#pragma once
// What the provider hears about a connect attempt: the values of the connection report and the
// extras of the failure-log report, taken from the session controller's state at the time, and
// the core's recent lines as they may leave the machine.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "app/service/data/connection_reporter.h"
#include "app/vpn/stack_plan.h"
#include "app/vpn/vpn_enums.h"

namespace vosk {

class VpnConnectionReports {
 public:
  // The connection report's reason is cut to this many characters.
  static constexpr int kReasonChars = 200;

  struct Context {
    std::optional<qint64> serverId;  // the selected node
    RoutingMode routing = RoutingMode::smart;
    TunnelMode tunnel = TunnelMode::tun;
    CoreRegion region = CoreRegion::global;
    std::optional<StackPlan> plan;  // the current connection's plan
    std::optional<qint64> attemptStartedAt;
    qint64 nowMs = 0;
  };

  static ConnectionReporter::Report connectionReport(const Context& context, const QString& result,
                                                     const std::optional<QString>& reason);
  // "elapsed_ms" (when an attempt start is known), "tunnel", "server_id" (when a node is selected).
  static QList<QPair<QString, QString>> failureExtras(const Context& context);
  // The core's recent lines with addresses masked like every other failure text that is sent,
  // cut to the failure-log report's limit (its last characters); empty when the core gave none.
  static QString coreLogsForReport(const std::optional<QString>& logs);
};

}  // namespace vosk
