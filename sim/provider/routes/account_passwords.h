#pragma once
// How the stand-in keeps account passwords: salted PBKDF2-HMAC-SHA256 in the account object
// ("password_hash"), never the password itself. Every route that checks or changes a password
// goes through here, so the stored form stays one format.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vosk::sim {

class AccountPasswords {
 public:
  // Replaces the account's password (drops any clear-text "password" an older data folder kept).
  static void set(nlohmann::json& user, std::string_view password);
  // True when the account has a stored hash and `password` matches it.
  static bool verify(const nlohmann::json& user, std::string_view password);
  // Moves a clear-text "password" left by an older data folder into the hashed form.
  // Returns true when the account changed.
  static bool upgrade(nlohmann::json& user);
  // True when a new password has an acceptable length (8 to 128 characters).
  static bool fits(std::string_view password);
};

}  // namespace vosk::sim
