#pragma once
#include "app/foundation/enum_names.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

namespace vosk {

class AppLifecycle;

// The state of the system extension that carries the tunnel on Apple platforms.
enum class SysexStatus { notBundled, needsActivation, activating, pendingApproval, installed, needsReboot, failed };
enum class SysexFailureKind { notInApplications, forbiddenByPolicy, invalidSignature, unknown };
// What the tunnel-failure handling does after a start failure of a system-extension kind.
enum class SysexGateOutcome { proceed, compat, abort };

// The Apple host's side: "sysex.status" on the method channel vosk/apple_vpn and the event
// channel vosk/apple_vpn/sysex. The desktop host serves neither.
class SysexChannel {
 public:
  virtual ~SysexChannel() = default;
  // The current wire state; fails when the call fails.
  virtual QCoro::Task<QVariant> status() = 0;
  // Delivers every event (a wire state) and every stream error until cancelled.
  virtual void listen(std::function<void(const QVariant&)> onEvent, std::function<void(const QString&)> onError) = 0;
  virtual void cancel() = 0;
};

// Follows the system extension's state from its wire form: a status name, or "failed" with
// ":" and a failure kind. Created only where the platform is an Apple one; the desktop
// build's bindings never create it, so the tunnel-failure handling finds none registered.
class SysexListener : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
  Q_PROPERTY(QString failureKind READ failureKindName NOTIFY statusChanged)

 public:
  SysexListener(SysexChannel* channel, AppLifecycle* lifecycle, QObject* parent = nullptr);
  ~SysexListener() override;

  // Subscribes to the event channel and follows the application's lifecycle.
  void start();
  void close();

  SysexStatus status() const { return status_; }
  std::optional<SysexFailureKind> failureKind() const { return failureKind_; }
  QString statusName() const { return enumValueName(status_); }
  QString failureKindName() const { return failureKind_ ? enumValueName(*failureKind_) : QString(); }

  // Applies the host's answer; a failed call leaves the status as it is.
  QCoro::Task<SysexStatus> queryStatus();
  SysexStatus applyWireState(const QString& text);
  QCoro::Task<SysexGateOutcome> gate();

 signals:
  void statusChanged();

 private:
  static QString wireText(const QVariant& value);

  SysexChannel* channel_;
  QPointer<AppLifecycle> lifecycle_;
  SysexStatus status_ = SysexStatus::needsActivation;
  std::optional<SysexFailureKind> failureKind_;
  bool listening_ = false;
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::SysexStatus, "notBundled", "needsActivation", "activating", "pendingApproval", "installed",
                "needsReboot", "failed");
VOSK_ENUM_NAMES(vosk::SysexFailureKind, "notInApplications", "forbiddenByPolicy", "invalidSignature", "unknown");
