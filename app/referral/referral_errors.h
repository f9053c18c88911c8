#pragma once
#include <QString>
#include <exception>

namespace vosk {

// The failures the referral screens raise themselves, and the toasts they show (through the
// application's UI host).
class ReferralErrors {
 public:
  // An error toast with the mapped text of `error`, which then goes to the unexpected-error
  // filter.
  static void showError(std::exception_ptr error);
  static void success(const QString& text);
  static void info(const QString& text);
  static void error(const QString& text);
  // A request the service answered with a plain false (a transfer, a withdrawal, a new code that
  // it did not make): shown as the generic request failure.
  [[noreturn]] static void throwRefused();
};

}  // namespace vosk
