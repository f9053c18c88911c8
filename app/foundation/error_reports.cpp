/*
 * Decides what becomes of a caught error: a text for the screen from the process-wide mapper, or a
 * report if its class and type mark it as unexpected.
 */
#include "app/foundation/error_reports.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/error_classifier.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/text_lookup.h"

namespace vosk {
namespace {

ErrorReports::MessageFn& mapper() {
  static ErrorReports::MessageFn fn;
  return fn;
}

}  // namespace

void ErrorReports::installMessageMapper(MessageFn fn) { mapper() = std::move(fn); }

QString ErrorReports::messageOf(std::exception_ptr error) {
  if (mapper()) return mapper()(error);
  return TextLookup::text(QStringLiteral("error.generic"));
}

bool ErrorReports::isUnexpected(std::exception_ptr error) {
  if (!error) return false;
  // Classification comes first because a network failure may itself derive from std::exception and
  // would then pass the type test below.
  switch (ErrorClassifier::classify(error).kind) {
    case ErrorClass::Kind::apiException:
    case ErrorClass::Kind::httpClient:
    case ErrorClass::Kind::socket:
      return false;
    default:
      break;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception&) {
    return true;
  } catch (...) {
    return false;
  }
}

void ErrorReports::captureUnexpected(std::exception_ptr error) {
  if (!isUnexpected(error)) return;
  try {
    // The catch keeps a failing reporter from throwing into code that is already handling an
    // error.
    ErrorReporter::instance().captureException(error);
  } catch (...) {
    AppLogger::warn(QStringLiteral("error report could not be captured"));
  }
}

}  // namespace vosk
