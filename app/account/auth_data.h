#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// The session a login or registration opened: the authorization value the client sends and
// stores, the service's second token and the account's id.
struct AuthData {
  QString authData;
  QString token;
  std::optional<qint64> userId;

  // From a reply's `data` object. Text fields of another type throw JsonTypeError.
  static AuthData fromJson(const Json& data);
};

}  // namespace vosk
