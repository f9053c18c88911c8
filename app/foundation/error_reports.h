#pragma once
#include <QString>
#include <exception>
#include <functional>

namespace vosk {

// What the screens do with a caught error: the text they show for it, and the filter through
// which unexpected errors reach the error reporter. The service client installs its error
// mapping at start-up; until then (and for errors it does not know) the generic text is shown,
// never an exception's raw text.
class ErrorReports {
 public:
  using MessageFn = std::function<QString(std::exception_ptr)>;
  static void installMessageMapper(MessageFn fn);  // an empty function restores the default
  static QString messageOf(std::exception_ptr error);

  // The service's own failures and network failures are not program faults and are not sent;
  // other C++ exceptions go to the error reporter; values that are not std::exception are
  // dropped. Never throws.
  static void captureUnexpected(std::exception_ptr error);
  // Whether captureUnexpected would send `error`.
  static bool isUnexpected(std::exception_ptr error);
};

}  // namespace vosk
