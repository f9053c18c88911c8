#pragma once
// The application's side of the host's VPN channel: drives a connection over "vosk/vpn",
// listens to "vosk/vpn/status" and "vosk/vpn/traffic", guards a connect with a watchdog and
// reconnects by itself after the machine wakes from sleep. Its one subscriber is the session
// controller, which owns it.
//
// The four streams are plain signals, not property notifications: the status stream re-emits
// a state equal to the current one, and a failure is delivered inside the emitting call while
// status, traffic and tamper values arrive queued, so a listener has handled a failure before
// the error state of the same attempt reaches it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/foundation/clock.h"
#include "app/vpn/vpn_types.h"

namespace vosk {

class BinaryMessenger;
class EncodableValue;
class EventChannel;
class HostChannel;
struct VpnStartRequest;

using VpnStartRequestPtr = std::shared_ptr<const VpnStartRequest>;

class VpnBridge : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kMethodChannel = "vosk/vpn";
  static constexpr const char* kStatusChannel = "vosk/vpn/status";
  static constexpr const char* kTrafficChannel = "vosk/vpn/traffic";

  struct Dependencies {
    BinaryMessenger* messenger = nullptr;  // the application's side of the host channels
    Clock* clock = nullptr;                // Clock::instance()
    // The network-stack probe: true when at least one address family is reachable. Empty while
    // no prober is registered (a resume reconnect then waits 500 ms instead).
    std::function<QCoro::Task<bool>()> probeNetwork;
  };

  explicit VpnBridge(Dependencies dependencies, QObject* parent = nullptr);
  ~VpnBridge() override;

  // Completes once the attempt is settled (after the start reply, or after the failure
  // handling with its error display); never fails.
  QCoro::Task<void> start(VpnStartRequestPtr request);
  QCoro::Task<void> stop();
  QCoro::Task<std::optional<QString>> recentLogs();
  QCoro::Task<void> restoreProxy();
  QCoro::Task<void> clearProxy();
  QCoro::Task<std::optional<QString>> lastError();
  bool isAutoReconnecting() const;
  VpnStatus state() const { return state_; }
  QCoro::Task<void> dispose();

  // The folder the core was set up with, once set-up succeeded (shared by the process).
  static QString coreBaseDir();
  // The current application locale as a language tag ("en-US"), "" without app settings.
  static QString localeTag();
  // Forgets the process-wide set-up, so the next start sets the core up again.
  static void forgetSetup();

 signals:
  void statusStream(vosk::VpnStatus status);
  void trafficStream(vosk::TrafficStats traffic);
  void tamperStream(bool tampered);
  void failureStream(const vosk::TunFailure& failure);

 private:
  void onStatusEvent(const EncodableValue& event);
  void onTrafficEvent(const EncodableValue& event);
  void setState(VpnStatus next);
  QCoro::Task<void> failStart();
  void armWatchdog(qint64 ms);
  QCoro::Task<void> onWatchdog();
  void timeOut();
  QCoro::Task<void> resumeReconnect(VpnStartRequestPtr request);
  void emitQueued(std::function<void()> emission);
  QCoro::Task<void> runProxyCall(const char* method, bool tampered, const char* failure);

  Clock& clock_;
  std::function<QCoro::Task<bool>()> probeNetwork_;
  std::unique_ptr<HostChannel> channel_;
  std::unique_ptr<EventChannel> statusChannel_;
  std::unique_ptr<EventChannel> trafficChannel_;

  VpnStatus state_ = VpnStatus::disconnected;
  int generation_ = 0;
  qint64 connectTimeoutMs_ = 30'000;
  TimerHandle watchdog_;
  std::optional<QString> logSnapshot_;
  bool slowExtended_ = false;
  VpnStartRequestPtr lastRequest_;
  std::optional<QString> lastError_;
  bool autoReconnect_ = false;
  std::optional<qint64> autoReconnectUntil_;  // monotonic ms
  int resumeRetries_ = 0;
  bool resumeInProgress_ = false;
  std::optional<qint64> disconnectDeadline_;  // monotonic ms
  // After a watchdog time-out the host's late reports of that attempt are not believed until it
  // reports stopped or a new start begins.
  bool timedOut_ = false;
  bool closed_ = false;
};

}  // namespace vosk
