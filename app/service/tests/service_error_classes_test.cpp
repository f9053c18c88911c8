/*
 * Checks how caught exceptions are sorted into error classes, what text a screen shows for them,
 * and which of them reach the error reporter. Both tests register the service's classes before
 * asking for a classification. The second test also installs a process-wide text lookup and a
 * reporter, runs a table of errors through ErrorReports, and takes both off again at the end.
 */
#include "app/foundation/error_classifier.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/error_reports.h"
#include "app/foundation/text_lookup.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/service_error_classes.h"
#include "app/service/transport/transport_error.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vosk {
namespace {

TEST(ServiceErrorClasses, ApiAndHttpFailuresAreRecognised) {
  registerServiceErrorClasses();
  registerServiceErrorClasses();  // a second call adds nothing

  EXPECT_EQ(ErrorClassifier::classify(std::make_exception_ptr(ApiException(QStringLiteral("boom")))).kind,
            ErrorClass::Kind::apiException);
  EXPECT_EQ(ErrorClassifier::classify(std::make_exception_ptr(
                TransportError(HttpRequest{}, TransportErrorKind::connection))).kind,
            ErrorClass::Kind::httpClient);
  EXPECT_EQ(ErrorClassifier::classify(std::make_exception_ptr(std::runtime_error("other"))).kind,
            ErrorClass::Kind::other);
}

// Keeps the what() text of each captured std::exception so a test can count the reports. Anything
// else, such as a thrown int, is not caught here and would leave captureException.
struct RecordingReporter : ErrorReporter {
  QStringList captured;
  bool isEnabled() const override { return true; }
  // Runs the given start-up function straight away and sets nothing up itself.
  QCoro::Task<void> init(ErrorReporterOptions, std::function<QCoro::Task<void>()> run) override { co_await run(); }
  void captureException(std::exception_ptr error, const QMap<QString, QString>&) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      captured << QString::fromUtf8(e.what());
    }
  }
  void captureMessage(const QString&, const QString&, const QMap<QString, QString>&) override {}
};

// What a screen shows for a caught error and what reaches the error reporter, as the running
// client has them once the service client registered itself.
TEST(ServiceErrorClasses, ScreensShowTheErrorMappingAndReportOnlyProgramFaults) {
  registerServiceErrorClasses();
  // The "T:" prefix tells looked-up text from text passed through: the key error.connection shows
  // as "T:error.connection", while an ApiException's own "Plan not found" appears without it.
  TextLookup::install([](const QString& key, const TextLookup::Params&) { return QStringLiteral("T:") + key; });
  RecordingReporter reporter;
  ErrorReporter::setInstance(&reporter);

  struct Case {
    std::exception_ptr error;
    QString shown;
    bool reported;
  } cases[] = {
      {std::make_exception_ptr(ApiException(QStringLiteral("Plan not found"))), "Plan not found", false},
      {std::make_exception_ptr(TransportError(HttpRequest{}, TransportErrorKind::connectTimeout)), "T:error.connection",
       false},
      {std::make_exception_ptr(std::runtime_error("vector::_M_range_check internals")), "T:error.generic", true},
      {std::make_exception_ptr(std::logic_error("bad state")), "T:error.generic", true},
      {std::make_exception_ptr(42), "T:error.generic", false},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the size below is 0 or 1 for this error alone.
    reporter.captured.clear();
    EXPECT_EQ(ErrorReports::messageOf(c.error), c.shown);
    ErrorReports::captureUnexpected(c.error);
    EXPECT_EQ(reporter.captured.size(), c.reported ? 1 : 0) << c.shown.toStdString();
  }

  // The reporter is a local object, so the global pointer to it has to go before the test returns.
  ErrorReporter::setInstance(nullptr);
  TextLookup::install({});
}

}  // namespace
}  // namespace vosk
