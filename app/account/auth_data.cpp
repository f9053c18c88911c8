/*
 * Picks the session's fields out of a reply without refusing an empty authData; AuthRepository
 * makes that check.
 */
#include "app/account/auth_data.h"

#include "app/service/models/json_read.h"

namespace vosk {

AuthData AuthData::fromJson(const Json& data) {
  AuthData out;
  out.authData = JsonRead::text(data, "auth_data");
  out.token = JsonRead::text(data, "token");
  out.userId = JsonRead::asIntLenient(JsonRead::find(data, "user_id"));
  return out;
}

}  // namespace vosk
