/*
 * Converts a remembered sign-in to and from JSON, refusing anything incomplete on the way in.
 */
#include "app/account/saved_credential.h"

namespace vosk {

std::optional<SavedCredential> SavedCredential::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto email = json.find("email");
  const auto password = json.find("password");
  // The types are checked before get<std::string>(), which would throw on a number or null.
  // Additional keys in the object are ignored.
  if (email == json.end() || password == json.end() || !email->is_string() || !password->is_string()) return std::nullopt;
  SavedCredential out{QString::fromStdString(email->get<std::string>()), QString::fromStdString(password->get<std::string>())};
  if (out.email.isEmpty() || out.password.isEmpty()) return std::nullopt;
  return out;
}

Json SavedCredential::toJson() const {
  Json out = Json::object();
  out["email"] = email.toStdString();
  out["password"] = password.toStdString();
  return out;
}

}  // namespace vosk
