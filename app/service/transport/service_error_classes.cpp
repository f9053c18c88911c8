/*
 * Registers a classifier that rethrows a caught error to learn its type, and installs the message
 * mapping beside it. A TransportError counts as an HTTP failure but still carries the code of an
 * ApiException that caused it. Errors of other types get nullopt from this classifier.
 */
#include "app/service/transport/service_error_classes.h"

#include "app/foundation/error_classifier.h"
#include "app/foundation/error_reports.h"
#include "app/service/transport/api_errors.h"
#include "app/service/transport/api_exception.h"
#include "app/service/transport/transport_error.h"

namespace vosk {

namespace {

// The code itself, or the `error_code` text of the failure's data when it carries no code.
std::optional<QString> errorCodeOf(const ApiException& e) {
  // The exception's own code wins. Otherwise data such as {"error_code": "E1"} gives E1, and a
  // number there is ignored.
  if (e.errorCode()) return e.errorCode();
  const auto& data = e.data();
  if (data && data->is_object()) {
    const auto it = data->find("error_code");
    if (it != data->end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  }
  return std::nullopt;
}

}  // namespace

void registerServiceErrorClasses() {
  // A function-local static is initialised once, so repeated calls add no second classifier.
  static const bool registered = [] {
    ErrorClassifier::add([](const std::exception_ptr& error) -> std::optional<ErrorClass> {
      try {
        std::rethrow_exception(error);
      } catch (const ApiException& e) {
        return ErrorClass{ErrorClass::Kind::apiException, std::nullopt, e.message(), errorCodeOf(e)};
      } catch (const TransportError& e) {
        const ApiException* api = e.apiCause();
        return ErrorClass{ErrorClass::Kind::httpClient, std::nullopt, QString::fromUtf8(e.what()),
                          api ? errorCodeOf(*api) : std::nullopt};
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
