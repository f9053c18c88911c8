#pragma once
// The invitation programme: codes with their statistics and the invited users' orders (paged),
// new codes, the late binding of a code that came by a link, commission transfer and
// withdrawal, and partners' custom client builds.
namespace vosk::sim {

class ProviderServer;

class ReferralRoutes {
 public:
  static constexpr const char* kCodesPath = "/api/v1/app/invite/fetch";
  static constexpr const char* kDetailsPath = "/api/v1/app/invite/details";
  static constexpr const char* kSavePath = "/api/v1/app/invite/save";
  static constexpr const char* kBindPath = "/api/v1/app/invite/bind";
  static constexpr const char* kTransferPath = "/api/v1/app/user/transfer";
  static constexpr const char* kWithdrawPath = "/api/v1/app/ticket/withdraw";
  static constexpr const char* kBuildStatusPath = "/api/v1/app/invite-build/status";
  static constexpr const char* kBuildTriggerPath = "/api/v1/app/invite-build/trigger";
  // Codes of the demo service that link invitations can bind: a code starting with "GIFT" comes
  // with a trial plan, "NOBIND" is answered with a plain refusal, "TAKEN" with an error, and a
  // user's own codes cannot be bound.
  static constexpr const char* kGiftPrefix = "GIFT";
  static constexpr const char* kRefusedCode = "NOBIND";
  static constexpr const char* kErrorCode = "TAKEN";
  static constexpr int kMaxCodes = 10;

  static void install(ProviderServer& server);
  // Demo data, written once into the server's store (kept when it is already there).
  static void seed(ProviderServer& server);
};

}  // namespace vosk::sim
