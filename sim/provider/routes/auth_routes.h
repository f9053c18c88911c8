#pragma once
// Signing in to the stand-in: login (with the legacy-migration, second-factor and device-limit
// answers), registration, quick registration, e-mail codes and the password reset, the removal
// of a device with the management token of a device-limit answer, and the invitation check.
//
// Account fields this family keeps in the "accounts" store beside the profile fields:
//   "password_hash"            salted hash (AccountPasswords only)
//   "totp_secret", "totp_enabled"  a confirmed second factor (base32 secret, bool)
//   "legacy"                   true: the next login asks for the migration confirmation
//   "devices"                  ids of the devices signed in to the account
// and at the store's top level: "tokens" (session value → account id), "mgmt_tokens"
// (management token → {user_id, expires_at}) and "email_codes" (e-mail → pending code).
#include <QString>

namespace vosk::sim {

class ProviderServer;

class AuthRoutes {
 public:
  static constexpr const char* kLoginPath = "/api/v1/app/auth/login";
  static constexpr const char* kRegisterPath = "/api/v1/app/auth/register";
  static constexpr const char* kAnonymousPath = "/api/v1/app/auth/anonymous";
  static constexpr const char* kSendEmailPath = "/api/v1/app/auth/sendEmailVerify";
  static constexpr const char* kForgetPath = "/api/v1/app/auth/forget";
  static constexpr const char* kKickPath = "/api/v1/app/device/kick";
  static constexpr const char* kInviteCheckPath = "/api/v1/app/invite/check";
  // The invitation codes invite/check accepts besides the referral store's codes.
  static constexpr const char* kBuiltInInviteCode = "VOSKDESK";
  static constexpr qint64 kManagementTokenLifetimeSec = 600;

  static void install(ProviderServer& server);

  // The e-mail code last sent to an address (tests type it like a user reading the mail).
  static QString pendingEmailCode(ProviderServer& server, const QString& email);
};

}  // namespace vosk::sim
