#pragma once
// The signed-in account's own care: preferences, password change, subscription-token reset,
// account deletion and the second factor (set-up, confirmation, switch-off). Passwords are
// checked and replaced only through AccountPasswords, codes only through Totp.
namespace vosk::sim {

class ProviderServer;

class AccountCareRoutes {
 public:
  static constexpr const char* kUpdatePath = "/api/v1/app/user/update";
  static constexpr const char* kChangePasswordPath = "/api/v1/app/user/changePassword";
  static constexpr const char* kResetTokenPath = "/api/v1/app/user/resetSubscribeToken";
  static constexpr const char* kDeletePath = "/api/v1/app/user/deleteAccount";
  static constexpr const char* kTotpSetupPath = "/api/v1/app/user/totp/setup";
  static constexpr const char* kTotpConfirmPath = "/api/v1/app/user/totp/confirm";
  static constexpr const char* kTotpDisablePath = "/api/v1/app/user/totp/disable";

  // Error codes of refused requests (HTTP 400: none of them ends the session).
  static constexpr const char* kWrongPassword = "USER_PASSWORD_INCORRECT";
  static constexpr const char* kBadPassword = "USER_PASSWORD_INVALID";
  static constexpr const char* kWrongCode = "USER_TOTP_CODE_INCORRECT";
  static constexpr const char* kTotpState = "USER_TOTP_STATE";

  static void install(ProviderServer& server);
};

}  // namespace vosk::sim
