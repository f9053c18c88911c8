#pragma once
// The service client's failures as the foundation's classifier sees them, without linking the
// service library: an API failure with an optional error code, and a socket failure.
#include <QString>
#include <stdexcept>

#include "app/foundation/error_classifier.h"

namespace vosk::test {

struct CodedApiError : std::runtime_error {
  QString code;
  CodedApiError(const char* what, QString c = {}) : std::runtime_error(what), code(std::move(c)) {}
};

struct SocketError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Registers the two for the scope of a test.
struct ServiceErrorClassesScope {
  ServiceErrorClassesScope() {
    ErrorClassifier::add([](const std::exception_ptr& e) -> std::optional<ErrorClass> {
      try {
        std::rethrow_exception(e);
      } catch (const CodedApiError& x) {
        std::optional<QString> code;
        if (!x.code.isEmpty()) code = x.code;
        return ErrorClass{ErrorClass::Kind::apiException, std::nullopt, QString::fromUtf8(x.what()), code};
      } catch (const SocketError& x) {
        return ErrorClass{ErrorClass::Kind::socket, std::nullopt, QString::fromUtf8(x.what()), std::nullopt};
      } catch (...) {
        return std::nullopt;
      }
    });
  }
  ~ServiceErrorClassesScope() { ErrorClassifier::clear(); }
};

}  // namespace vosk::test
