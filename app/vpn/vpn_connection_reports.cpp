/*
 * Shapes a snapshot of the connection state into the values that are reported, without keeping
 * state or reading a clock itself. The caller fills the context, including the current time, so
 * one snapshot can serve both the connection report and the failure extras.
 */
#include "app/vpn/vpn_connection_reports.h"

#include "app/foundation/boot_report.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/enum_names.h"

namespace vosk {

// Stack and reason are assigned only when they are known. A reason of 250 characters keeps its
// first 200.
ConnectionReporter::Report VpnConnectionReports::connectionReport(const Context& context, const QString& result,
                                                                  const std::optional<QString>& reason) {
  ConnectionReporter::Report values;
  values.serverId = context.serverId;
  values.result = result;
  values.routing = context.routing == RoutingMode::proxy ? QStringLiteral("proxy") : QStringLiteral("smart");
  values.tunnel = enumValueName(context.tunnel);
  values.region = context.region == CoreRegion::global ? QStringLiteral("global") : QStringLiteral("cn");
  if (context.plan) values.stack = enumValueName(context.plan->coreStack);
  if (reason) values.reason = reason->left(kReasonChars);
  return values;
}

QList<QPair<QString, QString>> VpnConnectionReports::failureExtras(const Context& context) {
  QList<QPair<QString, QString>> extras;
  // Both times have to come from the same clock: a start at 10000 and a now of 12500 give "2500".
  if (context.attemptStartedAt)
    extras.append({QStringLiteral("elapsed_ms"), QString::number(context.nowMs - *context.attemptStartedAt)});
  extras.append({QStringLiteral("tunnel"), enumValueName(context.tunnel)});
  if (context.serverId) extras.append({QStringLiteral("server_id"), QString::number(*context.serverId)});
  return extras;
}

QString VpnConnectionReports::coreLogsForReport(const std::optional<QString>& logs) {
  if (!logs || logs->isEmpty()) return QString();
  // Masked before the cut: a cut through an address would leave a fragment the masking no
  // longer recognises.
  const QString masked = BootReport::maskAddresses(*logs);
  const int limit = DiagnosticsService::kCoreRingChars;
  // The end of the text is kept: at exactly the limit it goes out whole, one character more and
  // the first character is dropped.
  return masked.size() > limit ? masked.right(limit) : masked;
}

}  // namespace vosk
