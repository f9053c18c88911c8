#pragma once
#include <QCoro/QCoroTask>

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

// The deep-link controller's pending invitation: forgotten at sign-out and after a
// registration, offered for binding after a sign-in and at the end of the boot.
class PendingInvitePort {
 public:
  virtual ~PendingInvitePort() = default;
  virtual void clearPendingInvite() = 0;
  // Asks the signed-in user to bind the pending code; does nothing when there is none, nobody is
  // signed in or no screen is up. Never fails.
  virtual QCoro::Task<void> bindPendingInvite() = 0;
};

}  // namespace vosk
