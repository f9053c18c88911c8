#pragma once
#include <QString>
#include <exception>

namespace vosk {

// The short class of a failed hello: "timeout", "cert", "reset", "refused", "dns",
// "unreachable" or "error".
class EndpointFailure {
 public:
  static QString classify(std::exception_ptr error);
  // The text rules alone (lower-cased inside).
  static QString classifyText(const QString& text);
};

}  // namespace vosk
