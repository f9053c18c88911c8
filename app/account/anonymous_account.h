#pragma once
#include "app/account/auth_data.h"

namespace vosk {

// A quick registration's result: the e-mail and password the service generated, and the
// session it opened for them.
struct AnonymousAccount {
  QString email;
  QString password;
  AuthData auth;

  static AnonymousAccount fromJson(const Json& data);
};

}  // namespace vosk
