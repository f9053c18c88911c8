/*
 * Reads one quick-registration reply; the session's fields sit in the same object as the e-mail
 * and password.
 */
#include "app/account/anonymous_account.h"

#include "app/service/models/json_read.h"

namespace vosk {

AnonymousAccount AnonymousAccount::fromJson(const Json& data) {
  AnonymousAccount out;
  out.email = JsonRead::text(data, "email");
  out.password = JsonRead::text(data, "password");
  out.auth = AuthData::fromJson(data);
  return out;
}

}  // namespace vosk
