#pragma once
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace vosk {

// What the error reporter's filter needs to know of an exception, whatever subsystem threw it.
struct ErrorClass {
  enum class Kind {
    other,
    apiException,     // the service client's mapped API failure
    httpClient,       // a failure of the HTTP client itself
    socket,           // a socket failure (also wrapped by the plain HTTP client)
    fileSystem,       // a file-system failure carrying an OS error code
    osError,          // an operating-system error with a code
    platformChannel,  // a failure reply of a platform channel
  };
  Kind kind = Kind::other;
  std::optional<int> osErrorCode;
  QString message;
  // The service's error code of an API failure (also when it is carried by an HTTP failure).
  std::optional<QString> errorCode;
};

// Maps exceptions onto ErrorClass. Subsystems whose exception types the foundation cannot see
// register a classifier for them (the service client for its API and HTTP failures, the channel
// client for platform failures); std::filesystem::filesystem_error and std::system_error are
// known here.
class ErrorClassifier {
 public:
  using Fn = std::function<std::optional<ErrorClass>(const std::exception_ptr& error)>;
  static void add(Fn classifier);
  static void clear();  // tests
  static ErrorClass classify(const std::exception_ptr& error);
};

}  // namespace vosk
