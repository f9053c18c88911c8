#pragma once
// The provider's connection reports and the failure-log reports as the session controller hands
// them over, recorded for the tests.
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "app/foundation/diagnostics_service.h"
#include "app/service/data/connection_reporter.h"

namespace vosk::test {

// The provider's connection reports as "result|reason", and their whole values.
class RecordingReporter : public ConnectionReporter {
 public:
  RecordingReporter() : ConnectionReporter(nullptr) {}
  QCoro::Task<void> report(Report values) override {
    reports << values.result + QLatin1Char('|') + values.reason.value_or(QStringLiteral("-"));
    sent.push_back(values);
    if (fail) throw std::runtime_error("report refused");
    co_return;
  }
  QStringList reports;
  std::vector<Report> sent;
  bool fail = false;
};

// The failure-log reports as handed over, with the core lines their source gave.
class RecordingDiagnostics : public DiagnosticsService {
 public:
  struct Call {
    QString trigger;
    std::optional<QString> reason, kind;
    Extras extras;
    QString coreLogs;
  };
  RecordingDiagnostics() : DiagnosticsService(nullptr, nullptr) {}
  QCoro::Task<void> reportFailure(CoreLogs recentCoreLogs, Extras extras, QString trigger,
                                  std::optional<QString> reason, std::optional<QString> kind) override {
    Call call{trigger, reason, kind, extras, QString()};
    if (recentCoreLogs) call.coreLogs = co_await recentCoreLogs();
    calls.push_back(call);
  }
  std::vector<Call> calls;
};

}  // namespace vosk::test
