#pragma once
#include "app/foundation/error_reporter.h"

#include <QObject>
#include <QUrl>
#include <deque>
#include <functional>

class QNetworkAccessManager;

namespace vosk {

// The built-in error-report client. Every event passes the options' filter; a kept event is
// written to the application log and, when an endpoint is configured, posted as JSON to the
// endpoint's ingest address ("<scheme>://<host>/api/<project id>/store/", the public key in
// the header X-Reporter-Key). Sending is best effort: failures are logged and forgotten.
class ReporterClient final : public QObject, public ErrorReporter {
  Q_OBJECT
 public:
  explicit ReporterClient(QObject* parent = nullptr);
  ~ReporterClient() override;

  bool isEnabled() const override { return enabled_; }
  QCoro::Task<void> init(ErrorReporterOptions options, std::function<QCoro::Task<void>()> appRunner) override;
  void captureException(std::exception_ptr error, const QMap<QString, QString>& tags = {}) override;
  void captureMessage(const QString& message, const QString& level, const QMap<QString, QString>& tags = {}) override;
  void setScopeTag(const QString& key, const QString& value) override { scopeTags_.insert(key, value); }

  void recordHttp(const HttpBreadcrumb& exchange) override;
  void recordNavigation(const NavigationBreadcrumb& change) override;

  static constexpr int kMaxBreadcrumbs = 100;
  const std::deque<HttpBreadcrumb>& breadcrumbs() const { return breadcrumbs_; }
  const std::deque<NavigationBreadcrumb>& navigation() const { return navigation_; }
  // Uniform draws in [0, 1) that decide which exchanges are traced (tests script them).
  void setRandomSource(std::function<double()> source) { random_ = std::move(source); }
  int tracesSampled() const { return tracesSampled_; }

  const ErrorReporterOptions& options() const { return options_; }
  // The ingest address derived from the endpoint; empty in log-only mode.
  QUrl ingestUrl() const { return ingest_; }
  // Parses "<scheme>://<key>@<host>[:port]/<project id>"; false for anything else.
  static bool parseEndpoint(const QString& endpoint, QUrl* ingest, QString* publicKey);

 private:
  void dispatch(ReportEvent event);
  void post(const ReportEvent& event);
  void postTrace(const HttpBreadcrumb& exchange);
  void send(const QByteArray& body);
  bool sampleTrace();

  bool enabled_ = false;
  ErrorReporterOptions options_;
  QUrl ingest_;
  QString publicKey_;
  QNetworkAccessManager* network_ = nullptr;
  QMap<QString, QString> scopeTags_;
  std::deque<HttpBreadcrumb> breadcrumbs_;
  std::deque<NavigationBreadcrumb> navigation_;
  std::function<double()> random_;
  int tracesSampled_ = 0;
};

}  // namespace vosk
