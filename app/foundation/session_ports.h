#pragma once
// What the session controller needs of services that belong to later subsystems. Each service
// registers itself in the ServiceRegistry under the port it serves; a port nobody registered is
// skipped, as a sign-out sweep skips a service this build does not have.
#include <QCoro/QCoroTask>
#include <QString>

namespace vosk {

// The VPN connection owner: stops the tunnel when it is connected or connecting.
class VpnDisconnectPort {
 public:
  virtual ~VpnDisconnectPort() = default;
  virtual QCoro::Task<void> disconnectIfActive() = 0;
};

// The device API's server-side sign-out of this device; true when the service confirmed it.
class DeviceLogoutPort {
 public:
  virtual ~DeviceLogoutPort() = default;
  virtual QCoro::Task<bool> logout() = 0;
};

// The per-account services of the sign-out sweep, in the sweep's order.
enum class AccountResetSlot {
  userService,
  storeController,
  serverListController,
  noticeService,
  ticketService,
  eventService,
  checkinService,
  activityService,
  nodeSpeedService,
  paymentWatcher,
};

class AccountResetPort {
 public:
  virtual ~AccountResetPort() = default;
  // Forgets the account's state at once (synchronous; starts, never awaits, storage writes).
  virtual void resetForLogout() = 0;
};

// A service takes its place in the sweep by deriving from its slot's port and registering
// itself under it: registry.putExternal<AccountResetAt<AccountResetSlot::userService>>(this).
// The initial binding does that for every service it registers that derives from a slot.
template <AccountResetSlot Slot>
class AccountResetAt : public AccountResetPort {
 public:
  static constexpr AccountResetSlot kAccountResetSlot = Slot;
};

}  // namespace vosk
