/*
 * Reports exceptions and messages to the log and, with an endpoint set, as JSON posts, and can
 * also post timing traces of HTTP exchanges. Captures build an event and hand it to dispatch(),
 * which adds scope tags, runs the filter, logs and then calls post(); exchanges go through
 * recordHttp(), which may call postTrace(). Both paths end in send(). The two breadcrumb queues
 * are filled by the record methods and copied into each posted event without being emptied. Until
 * init() has run, captures and records are dropped.
 */
#include "app/foundation/reporter_client.h"

#include <QCoro/QCoroTask>
#include <algorithm>
#include <vector>

#include "app/foundation/app_logger.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace vosk {
namespace {

// Not owned: setInstance() stores the bare pointer, so the reporter must outlive its use or be
// replaced by null, which brings back the built-in one.
ErrorReporter* g_reporter = nullptr;

QString isoTime(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

QString releaseName() { return QCoreApplication::applicationName() + QLatin1Char('@') + QCoreApplication::applicationVersion(); }

QString randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  QRandomGenerator::global()->generate(raw.begin(), raw.end());
  return QString::fromLatin1(raw.toHex());
}

// QMap iterates in key order, so the same tags give the same text: b=2 and a=1 become " {a=1,
// b=2}", with a leading space that lets the caller append it directly.
QString tagsText(const QMap<QString, QString>& tags) {
  QStringList parts;
  for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) parts << it.key() + QLatin1Char('=') + it.value();
  return parts.isEmpty() ? QString() : QStringLiteral(" {") + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

ErrorReporter& ErrorReporter::instance() {
  // Made on the first call even when another reporter is installed. Leaving it undeleted also
  // keeps it usable while other static objects are destroyed.
  static ReporterClient* builtIn = new ReporterClient();  // lives for the process
  return g_reporter ? *g_reporter : *builtIn;
}

void ErrorReporter::setInstance(ErrorReporter* reporter) { g_reporter = reporter; }

ReporterClient::ReporterClient(QObject* parent)
    : QObject(parent), random_([] { return QRandomGenerator::global()->generateDouble(); }) {}
ReporterClient::~ReporterClient() = default;

// The user name part is the public key and the path must be a single segment: path /42 gives
// /api/42/store/, while /42/7 is refused. On false neither output is touched, and a null output
// pointer is skipped.
bool ReporterClient::parseEndpoint(const QString& endpoint, QUrl* ingest, QString* publicKey) {
  const QUrl url(endpoint, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return false;
  QString project = url.path();
  while (project.startsWith(QLatin1Char('/'))) project.remove(0, 1);
  if (url.userName().isEmpty() || url.host().isEmpty() || project.isEmpty() || project.contains(QLatin1Char('/')))
    return false;
  QUrl out;
  out.setScheme(url.scheme());
  out.setHost(url.host());
  out.setPort(url.port());
  out.setPath(QStringLiteral("/api/%1/store/").arg(project));
  if (ingest) *ingest = out;
  if (publicKey) *publicKey = url.userName();
  return true;
}

QCoro::Task<void> ReporterClient::init(ErrorReporterOptions options, std::function<QCoro::Task<void>()> appRunner) {
  options_ = std::move(options);
  // Cleared first, so that a second init() with an empty or unusable endpoint does not keep
  // posting to the earlier address.
  ingest_.clear();
  publicKey_.clear();
  if (!options_.endpoint.isEmpty() && !parseEndpoint(options_.endpoint, &ingest_, &publicKey_))
    AppLogger::warn(QStringLiteral("error reporter: endpoint not usable, reporting to the log only"));
  // Set before appRunner starts, so captures made during the application's start are already
  // accepted.
  enabled_ = true;
  if (appRunner) co_await appRunner();
}

void ReporterClient::captureException(std::exception_ptr error, const QMap<QString, QString>& tags) {
  if (!enabled_ || !error) return;
  ReportEvent event;
  event.level = QStringLiteral("error");
  event.exception = std::move(error);
  event.tags = tags;
  dispatch(std::move(event));
}

void ReporterClient::captureMessage(const QString& message, const QString& level, const QMap<QString, QString>& tags) {
  if (!enabled_) return;
  ReportEvent event;
  event.level = level;
  event.message = message;
  event.tags = tags;
  dispatch(std::move(event));
}

void ReporterClient::recordHttp(const HttpBreadcrumb& exchange) {
  if (!enabled_) return;
  breadcrumbs_.push_back(exchange);
  while (breadcrumbs_.size() > static_cast<size_t>(kMaxBreadcrumbs)) breadcrumbs_.pop_front();
  // The exchange is kept as a breadcrumb whether or not it is sampled. tracesSampled_ counts in
  // log-only mode too, where nothing is posted.
  if (!sampleTrace()) return;
  ++tracesSampled_;
  if (!ingest_.isEmpty()) postTrace(exchange);
}

void ReporterClient::recordNavigation(const NavigationBreadcrumb& change) {
  if (!enabled_) return;
  navigation_.push_back(change);
  while (navigation_.size() > static_cast<size_t>(kMaxBreadcrumbs)) navigation_.pop_front();
}

bool ReporterClient::sampleTrace() {
  // Rates at or beyond the ends decide without a draw. In between, a rate of 0.25 accepts draws
  // below 0.25, and an unset random source samples nothing.
  const double rate = options_.tracesSampleRate;
  if (rate <= 0.0) return false;
  if (rate >= 1.0) return true;
  return random_ && random_() < rate;
}

void ReporterClient::dispatch(ReportEvent event) {
  // A tag set on the event wins over a scope tag with the same key. The merge comes before the
  // filter so that the filter sees the full set.
  for (auto it = scopeTags_.cbegin(); it != scopeTags_.cend(); ++it)
    if (!event.tags.contains(it.key())) event.tags.insert(it.key(), it.value());
  // Only the wish is recorded here; the picture is taken in post(), after the filter has had its
  // chance to clear the flag. A missing screenshotAllowed callback counts as permission.
  event.screenshot = options_.attachScreenshot && (!options_.screenshotAllowed || options_.screenshotAllowed());
  if (options_.beforeSend) {
    std::optional<ReportEvent> kept;
    try {
      kept = options_.beforeSend(std::move(event));
    } catch (...) {
      return;  // a filter that fails drops the event rather than the caller
    }
    if (!kept) return;
    event = std::move(*kept);
  }
  const QString text = event.exception ? BootstrapFailureMarker::errorTypeName(event.exception) + QStringLiteral(": ") +
                                             AppLogger::describe(event.exception)
                                       : event.message;
  AppLogger::info(QStringLiteral("report [%1] %2%3").arg(event.level, text, tagsText(event.tags)));
  if (!ingest_.isEmpty()) post(event);
}

void ReporterClient::post(const ReportEvent& event) {
  using json = nlohmann::json;
  json body = {
      {"event_id", QUuid::createUuid().toString(QUuid::Id128).toStdString()},
      {"timestamp", isoTime(Clock::instance().nowMs()).toStdString()},
      {"level", event.level.toStdString()},
      {"platform", "native"},
      {"environment", options_.environment.toStdString()},
      {"release", releaseName().toStdString()},
      {"tags", json::object()},
  };
  for (auto it = event.tags.constBegin(); it != event.tags.constEnd(); ++it)
    body["tags"][it.key().toStdString()] = it.value().toStdString();
  if (event.exception) {
    body["exception"] = {{"values", json::array({{{"type", BootstrapFailureMarker::errorTypeName(event.exception).toStdString()},
                                                  {"value", AppLogger::describe(event.exception).toStdString()}}})}};
  } else {
    body["message"] = {{"formatted", event.message.toStdString()}};
  }
  if (event.screenshot && options_.screenshotSource) {
    const QByteArray png = options_.screenshotSource();
    if (!png.isEmpty())
      body["attachments"] = json::array({{{"filename", "screenshot.png"}, {"content_type", "image/png"},
                                          {"data", png.toBase64().toStdString()}}});
  }
  // Exchanges and route changes in the order they happened.
  std::vector<std::pair<qint64, json>> crumbs;
  for (const HttpBreadcrumb& b : breadcrumbs_) {
    json data = {{"method", b.method.toStdString()}, {"url", b.url.toStdString()}, {"duration_ms", b.durationMs}};
    if (b.status > 0) data["status_code"] = b.status;
    if (!b.failure.isEmpty()) data["reason"] = b.failure.toStdString();
    crumbs.emplace_back(b.startedMs, json{{"timestamp", isoTime(b.startedMs).toStdString()},
                                          {"type", "http"},
                                          {"category", "http"},
                                          {"level", b.failure.isEmpty() ? "info" : "error"},
                                          {"data", std::move(data)}});
  }
  for (const NavigationBreadcrumb& n : navigation_) {
    crumbs.emplace_back(n.atMs, json{{"timestamp", isoTime(n.atMs).toStdString()},
                                     {"type", "navigation"},
                                     {"category", "navigation"},
                                     {"level", "info"},
                                     {"message", n.action.toStdString()},
                                     {"data", {{"from", n.from.toStdString()}, {"to", n.to.toStdString()}}}});
  }
  if (!crumbs.empty()) {
    // The queues hold the order of recording, while the sort key is the start time: an exchange
    // begun at 1000 but recorded after one begun at 1200 moves ahead of it. Stable sorting keeps
    // exchanges before route changes that share a millisecond, as they were appended first.
    std::stable_sort(crumbs.begin(), crumbs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json values = json::array();
    for (auto& crumb : crumbs) values.push_back(std::move(crumb.second));
    body["breadcrumbs"] = {{"values", std::move(values)}};
  }
  send(QByteArray::fromStdString(body.dump()));
}

void ReporterClient::postTrace(const HttpBreadcrumb& exchange) {
  using json = nlohmann::json;
  const QString name = exchange.method + QLatin1Char(' ') + exchange.url;
  // A failure outranks the status code: 200 with a failure text gives internal_error, 404 without
  // one gives unknown_error, and 302 without one gives ok.
  const QString status = !exchange.failure.isEmpty() ? QStringLiteral("internal_error")
                         : exchange.status >= 400    ? QStringLiteral("unknown_error")
                                                     : QStringLiteral("ok");
  json trace = {{"trace_id", randomHex(16).toStdString()},
                {"span_id", randomHex(8).toStdString()},
                {"op", "http.client"},
                {"status", status.toStdString()}};
  json data = {{"http.request.method", exchange.method.toStdString()}, {"url", exchange.url.toStdString()}};
  if (exchange.status > 0) data["http.response.status_code"] = exchange.status;
  trace["data"] = std::move(data);
  const json body = {
      {"event_id", QUuid::createUuid().toString(QUuid::Id128).toStdString()},
      {"type", "transaction"},
      {"transaction", name.toStdString()},
      {"start_timestamp", isoTime(exchange.startedMs).toStdString()},
      {"timestamp", isoTime(exchange.startedMs + exchange.durationMs).toStdString()},
      {"platform", "native"},
      {"environment", options_.environment.toStdString()},
      {"release", releaseName().toStdString()},
      {"contexts", {{"trace", std::move(trace)}}},
  };
  send(QByteArray::fromStdString(body.dump()));
}

void ReporterClient::send(const QByteArray& body) {
  // Created at the first send, so log-only use never makes one; as a child it is deleted with this
  // object.
  if (!network_) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request(ingest_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("X-Reporter-Key", publicKey_.toUtf8());
  // Milliseconds without progress after which Qt aborts; the abort also arrives through finished,
  // as an error.
  request.setTransferTimeout(15000);
  QNetworkReply* reply = network_->post(request, body);
  // The reply is its own context and the lambda holds nothing else, so it does not rely on this
  // object. deleteLater() is needed since the reply is still emitting its signal.
  connect(reply, &QNetworkReply::finished, reply, [reply] {
    if (reply->error() != QNetworkReply::NoError)
      AppLogger::warn(QStringLiteral("error reporter: send failed"), reply->errorString());
    reply->deleteLater();
  });
}

}  // namespace vosk
