/*
 * Teaches the general error classifier and the error reports about the service layer's own
 * exceptions.
 */
#include "app/service/service_error_classes.h"

#include "app/foundation/error_classifier.h"
#include "app/foundation/error_reports.h"
#include "app/service/api_errors.h"
#include "app/service/api_exception.h"
#include "app/service/transport_error.h"

namespace vosk {

void registerServiceErrorClasses() {
  // The initialiser of a function-local static runs once, even with concurrent callers, so
  // repeated calls don't add the classifier again.
  static const bool registered = [] {
    ErrorClassifier::add([](const std::exception_ptr& error) -> std::optional<ErrorClass> {
      try {
        // Rethrowing is how the concrete type is recovered from an exception_ptr; the final catch
        // keeps foreign exceptions from escaping and answers "not mine".
        std::rethrow_exception(error);
      } catch (const ApiException& e) {
        return ErrorClass{ErrorClass::Kind::apiException, std::nullopt, e.message()};
      } catch (const TransportError& e) {
        return ErrorClass{ErrorClass::Kind::httpClient, std::nullopt, QString::fromUtf8(e.what())};
      } catch (...) {
        return std::nullopt;
      }
    });
    ErrorReports::installMessageMapper(&ApiErrors::messageOf);
    return true;
  }();
  (void)registered;
}

}  // namespace vosk
