#pragma once
#include <QString>
#include <exception>

namespace vosk {

// The toasts of the account screens.
class ProfileFeedback {
 public:
  // The error toast with the failure's message (unexpected failures also go to the reporter).
  static void failed(std::exception_ptr failure);
  // A request the service answered with `data: false`: nothing changed.
  static void refused();
  static void success(const char* key);
};

}  // namespace vosk
