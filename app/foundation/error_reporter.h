#pragma once
#include <QByteArray>
#include <QCoro/QCoroFwd>
#include <QMap>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace vosk {

// One event for the error reporter: an exception or a message, with tags.
struct ReportEvent {
  QString level = QStringLiteral("error");  // "error", "warning", "info"
  QString message;                          // messages; empty for exceptions
  std::exception_ptr exception;             // exceptions; null for messages
  QMap<QString, QString> tags;
  bool screenshot = false;  // decided when the event is captured
};

// The reporter's wrapper around an exception that reached it through one of its handlers; the
// filter looks through it at the exception inside.
class ReporterMechanismException : public std::exception {
 public:
  ReporterMechanismException(std::exception_ptr inner, QString mechanism)
      : inner_(std::move(inner)), mechanism_(std::move(mechanism)) {}
  const char* what() const noexcept override { return "reporter mechanism"; }
  const std::exception_ptr& inner() const { return inner_; }
  const QString& mechanism() const { return mechanism_; }

 private:
  std::exception_ptr inner_;
  QString mechanism_;
};

// One exchange of the HTTP client handed to the reporter's HTTP integration. Only what locates
// the request: no query, headers or bodies, which may carry tokens and personal data.
struct HttpBreadcrumb {
  QString method;
  QString url;           // scheme, host, port and path
  int status = 0;        // 0: no reply arrived
  qint64 startedMs = 0;  // wall clock, milliseconds since the Unix epoch
  qint64 durationMs = 0;
  QString failure;  // the transport failure's kind; empty when the exchange succeeded
};

// A change of the route stack: route names only, never their parameters or arguments (ids,
// order numbers, e-mail addresses).
struct NavigationBreadcrumb {
  QString action;  // "push", "replace" or "pop"
  QString from;    // the route name left; empty at the first route
  QString to;
  qint64 atMs = 0;  // wall clock, milliseconds since the Unix epoch
};

struct ErrorReporterOptions {
  // Connection string: "<scheme>://<public key>@<ingest host>/<project id>"; empty: log only.
  QString endpoint;
  QString environment;
  double tracesSampleRate = 1.0;
  bool attachScreenshot = false;
  // Whether a screenshot may be taken now (false on screens that show secrets).
  std::function<bool()> screenshotAllowed;
  // PNG of the window, taken when an event carries a screenshot.
  std::function<QByteArray()> screenshotSource;
  // Drops (none) or passes (the event) every event before it is sent.
  std::function<std::optional<ReportEvent>(ReportEvent)> beforeSend;
  // The two client switches that are set off explicitly.
  bool sendDefaultPii = false;
  bool enableAutoSessionTracking = false;
};

// The crash and error-report client. Started at most once per process; it runs the application
// root once it is ready.
class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual bool isEnabled() const = 0;
  // Applies the options, enables the reporter and then runs (awaits) appRunner.
  virtual QCoro::Task<void> init(ErrorReporterOptions options, std::function<QCoro::Task<void>()> appRunner) = 0;
  virtual void captureException(std::exception_ptr error, const QMap<QString, QString>& tags = {}) = 0;
  virtual void captureMessage(const QString& message, const QString& level, const QMap<QString, QString>& tags = {}) = 0;
  // A tag every later event carries (the scope of the process).
  virtual void setScopeTag(const QString& key, const QString& value) {
    (void)key;
    (void)value;
  }
  // The HTTP integration: each exchange of the client handed to it. The reporter keeps recent
  // ones for the events it sends and traces the share that the trace sample rate asks for.
  virtual void recordHttp(const HttpBreadcrumb& exchange) { (void)exchange; }
  // The navigation observer: each route change, kept like the exchanges for later events.
  virtual void recordNavigation(const NavigationBreadcrumb& change) { (void)change; }

  // The process-wide reporter (the built-in client unless a test installed another).
  static ErrorReporter& instance();
  static void setInstance(ErrorReporter* reporter);  // nullptr restores the built-in client
};

}  // namespace vosk
