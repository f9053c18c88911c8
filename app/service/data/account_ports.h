#pragma once
// What the account data services need of subsystems that are built later. Each is looked up in
// the ServiceRegistry under its port; a port nobody registered is skipped.

namespace vosk {

// The app-wide partner direct-routing flag (the store controller's "never use the app store"
// switch) that follows the account's `partner.force_direct`.
class PartnerDirectRoutingPort {
 public:
  virtual ~PartnerDirectRoutingPort() = default;
  virtual void setPartnerForceDirect(bool value) = 0;
};

// The deep-link controller's pending invitation, forgotten at sign-out.
class PendingInvitePort {
 public:
  virtual ~PendingInvitePort() = default;
  virtual void clearPendingInvite() = 0;
};

}  // namespace vosk
