#pragma once
#include "app/service/transport/api_exception.h"

#include <QString>
#include <exception>
#include <optional>

namespace vosk {

// The service's error codes and what the client shows for them.
class ApiErrors {
 public:
  // The message key of a code in the mapping table, or nullopt for any other code.
  static std::optional<QString> messageKeyFor(const QString& errorCode);
  // Codes that may clear the session (account and device-status failures).
  static bool isAuthCode(const QString& errorCode);
  // Case-insensitive search for seal, core_key_id, envelope, decrypt, encrypt, handshake, ecdh.
  static bool matchesSealPattern(const QString& text);

  // The display text of any caught error.
  static QString messageOf(std::exception_ptr error);
  static QString serverMessage(const ApiException& e);
  static QString firstError(const ApiException& e);
};

}  // namespace vosk
