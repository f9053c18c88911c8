/*
 * Drives the VPN core through the host's method channel and turns the host's status and traffic
 * events into queued signals. A start passes through a set-up shared by the process, then prepare,
 * the config merge and the start call, with a watchdog running from the beginning. Each start or
 * stop raises generation_, and the coroutines compare it after their waits to drop results of an
 * older attempt. The connected state comes from a status event, not from the start reply. After a
 * power resume the last request is started again, with a limited number of retries on time-out.
 */
#include "app/vpn/vpn_bridge.h"

#include <QDir>

#include "app/foundation/app_logger.h"
#include "app/foundation/app_paths.h"
#include "app/foundation/app_settings.h"
#include "app/foundation/async_result.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/vpn/host_channel.h"
#include "app/vpn/platform_exception.h"
#include "app/vpn/vpn_start_request.h"
#include "runner/core/channel/event_channel.h"

namespace vosk {
namespace {

// The first limit covers set-up, prepare and the start call together. Once the host has answered
// the start call, the shorter limit after the reply replaces it.
constexpr qint64 kTunConnectTimeoutMs = 40'000;
constexpr qint64 kProxyConnectTimeoutMs = 30'000;
constexpr qint64 kAfterReplyTimeoutMs = 5'000;
constexpr qint64 kSlowExtensionMs = 30'000;
constexpr qint64 kErrorDisplayMs = 800;
// The least time the disconnecting state stays visible after a stop, even if the host reports the
// end sooner.
constexpr qint64 kStopGraceMs = 600;
constexpr qint64 kResumeWindowMs = 20'000;
constexpr qint64 kResumeNetworkWaitMs = 15'000;

// A message with one of these prefixes is an event of its own: it is handled before the state
// text, which is then ignored.
const QString kTamperPrefix = QStringLiteral("compat-tamper:");
const QString kUntamperPrefix = QStringLiteral("compat-untamper:");
const QString kPowerResumePrefix = QStringLiteral("power-resume:");

// The one-time set-up of the core is shared by every bridge of the process.
struct SharedSetup {
  // Filled as soon as a set-up begins, so that starts arriving meanwhile wait for the same result
  // instead of running a second one.
  std::optional<AsyncResult<void>> pending;
  // Empty until the host has completed the set-up.
  QString coreBaseDir;
};
SharedSetup& sharedSetup() {
  static SharedSetup setup;
  return setup;
}

QString errorText(const std::exception_ptr& error) { return AppLogger::describe(error); }

// Runs the host's set-up and settles the shared result; holds nothing of the bridge that
// started it, which may be gone before the host answers.
QCoro::Task<void> runSetup(AsyncResult<EncodableValue> reply, AsyncResult<void> done, QString baseDir) {
  // The directory is stored before the result is settled, because a waiting start reads it for its
  // configuration. Both outcomes settle the result; otherwise the waiting starts would hang until
  // their time-out.
  try {
    EncodableValue answer = co_await reply;
    (void)answer;  // a bool whose value the host fixes at true
    sharedSetup().coreBaseDir = baseDir;
    AppLogger::info(QStringLiteral("libvosk setup: base=") + baseDir);
    done.set();
  } catch (...) {
    done.fail(std::current_exception());
  }
}

// Unknown words, like "stopped", count as disconnected.
VpnStatus mapState(const QString& state) {
  if (state == QLatin1String("connecting")) return VpnStatus::connecting;
  if (state == QLatin1String("connected")) return VpnStatus::connected;
  if (state == QLatin1String("disconnecting")) return VpnStatus::disconnecting;
  if (state == QLatin1String("error")) return VpnStatus::error;
  return VpnStatus::disconnected;
}

}  // namespace

VpnBridge::VpnBridge(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      clock_(dependencies.clock ? *dependencies.clock : Clock::instance()),
      probeNetwork_(std::move(dependencies.probeNetwork)),
      channel_(std::make_unique<HostChannel>(dependencies.messenger, QString::fromLatin1(kMethodChannel))),
      statusChannel_(std::make_unique<EventChannel>(dependencies.messenger, kStatusChannel)),
      trafficChannel_(std::make_unique<EventChannel>(dependencies.messenger, kTrafficChannel)) {
  // Qt needs these types registered to carry them through queued signal connections.
  qRegisterMetaType<VpnStatus>();
  qRegisterMetaType<TrafficStats>();
  qRegisterMetaType<TunFailure>();
  // The handlers hold a guarded pointer, so an event that arrives after the bridge is gone is
  // ignored.
  QPointer<VpnBridge> self(this);
  auto onError = [](const std::string& code, const std::string& message, const EncodableValue*) {
    AppLogger::warn(QStringLiteral("vpn channel error: ") + QString::fromStdString(code),
                    QString::fromStdString(code + ": " + message));
  };
  statusChannel_->Listen({[self](const EncodableValue& event) {
                            if (self) self->onStatusEvent(event);
                          },
                          onError, nullptr});
  trafficChannel_->Listen({[self](const EncodableValue& event) {
                             if (self) self->onTrafficEvent(event);
                           },
                           onError, nullptr});
}

VpnBridge::~VpnBridge() {
  watchdog_.cancel();
  // dispose() has already cancelled the channels when closed_ is set.
  if (!closed_) {
    statusChannel_->Cancel();
    trafficChannel_->Cancel();
  }
}

QString VpnBridge::coreBaseDir() { return sharedSetup().coreBaseDir; }

// Makes the next start run the set-up again. A start already waiting keeps its own copy of the old
// result.
void VpnBridge::forgetSetup() { sharedSetup() = SharedSetup{}; }

// Turns "pt_BR" into "pt-BR" for the host. Without registered settings the tag is empty.
QString VpnBridge::localeTag() {
  auto* settings = ServiceRegistry::instance().find<AppSettings>();
  if (!settings) return {};
  return settings->locale().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Runs the emission from the event loop, so that slots cannot re-enter a method here that is
// halfway through its changes. An emission still queued when the bridge is disposed of or
// destroyed is dropped.
void VpnBridge::emitQueued(std::function<void()> emission) {
  QPointer<VpnBridge> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, emission = std::move(emission)] {
        if (self && !self->closed_) emission();
      },
      Qt::QueuedConnection);
}

// state_ changes at once but the signal follows later, so a listener can find state_ already
// further on than the value it receives. The signal is sent even when the state stays the same.
void VpnBridge::setState(VpnStatus next) {
  state_ = next;
  if (next == VpnStatus::connected) {
    // A connection that stands ends the resume: no retries remain, and the reconnect window closes
    // early.
    autoReconnectUntil_.reset();
    resumeRetries_ = 0;
  }
  emitQueued([this, next] { emit statusStream(next); });
  if (next != VpnStatus::connecting) watchdog_.cancel();
}

// The flag covers the time from the resume event to the next start, which clears it. The deadline
// carries the answer on through that attempt, until it connects or the window runs out.
bool VpnBridge::isAutoReconnecting() const {
  return autoReconnect_ || (autoReconnectUntil_ && *autoReconnectUntil_ > clock_.monotonicMs());
}

void VpnBridge::onStatusEvent(const EncodableValue& event) {
  if (!std::holds_alternative<EncodableMap>(event)) return;
  // An event without a state counts as "stopped" and so as disconnected.
  const QString stateText = HostChannel::textAt(event, "state").value_or(QStringLiteral("stopped"));
  const std::optional<QString> message = HostChannel::textAt(event, "message");

  if (message && message->startsWith(kTamperPrefix)) {
    // Tampering matters only while connected; at other times the event is consumed without effect.
    if (state_ == VpnStatus::connected) {
      AppLogger::info(QStringLiteral("compat tamper detected → ") + message->mid(kTamperPrefix.size()));
      emitQueued([this] { emit tamperStream(true); });
      UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.compat.tampered.toast")));
    }
    return;
  }
  if (message && message->startsWith(kUntamperPrefix)) {
    AppLogger::info(QStringLiteral("compat proxy restored externally"));
    emitQueued([this] { emit tamperStream(false); });
    return;
  }
  if (message && message->startsWith(kPowerResumePrefix)) {
    AppLogger::info(QStringLiteral("power resume — auto-reconnect"));
    autoReconnect_ = true;
    autoReconnectUntil_ = clock_.monotonicMs() + kResumeWindowMs;
    setState(VpnStatus::disconnected);
    // stop() clears the last request, so a session the user has ended is not brought back by a
    // resume.
    if (lastRequest_) {
      resumeRetries_ = 2;
      detachTask(resumeReconnect(lastRequest_), QStringLiteral("resume reconnect"));
    }
    return;
  }

  const VpnStatus mapped = mapState(stateText);
  // After a time-out, states still arriving from the abandoned attempt are ignored, a late
  // "connected" included. The host's disconnected report lifts the block.
  if (timedOut_) {
    if (mapped != VpnStatus::disconnected) return;
    timedOut_ = false;
  }
  if (mapped == VpnStatus::disconnected || mapped == VpnStatus::error) {
    if (message && !message->isEmpty() && message != lastError_) {
      lastError_ = *message;
      AppLogger::warn(QStringLiteral("core error: ") + *message);
    }
    // While connecting, the start reply or the watchdog decides the outcome, so only the message
    // is kept here. When already disconnected there is nothing left to change.
    if (state_ == VpnStatus::connecting || state_ == VpnStatus::disconnected) return;
  }
  if (mapped != state_) {
    QString line = QStringLiteral("vpn state ← ") + stateText;
    if (message && !message->isEmpty()) line += QStringLiteral(": ") + *message;
    AppLogger::info(line);
  }
  // Holds back an early end. If the host reports it 200 ms after stop(), the change is shown 400
  // ms later, and only if no new start has changed the state meanwhile.
  if (mapped == VpnStatus::disconnected && state_ == VpnStatus::disconnecting && disconnectDeadline_) {
    const qint64 left = *disconnectDeadline_ - clock_.monotonicMs();
    if (left > 0) {
      clock_.schedule(left, this, [this] {
        if (state_ == VpnStatus::disconnecting) setState(VpnStatus::disconnected);
      });
      return;
    }
    disconnectDeadline_.reset();
  }
  setState(mapped);
}

void VpnBridge::onTrafficEvent(const EncodableValue& event) {
  const auto* map = std::get_if<EncodableMap>(&event);
  if (!map) return;
  // A missing or non-integer figure counts as 0, so a sample is still sent.
  auto number = [map](const char* key) -> qint64 {
    const EncodableValue* value = FindKey(*map, key);
    return value ? HostChannel::integer(*value).value_or(0) : 0;
  };
  const TrafficStats sample{number("down"), number("downSpeed")};
  emitQueued([this, sample] { emit trafficStream(sample); });
}

QCoro::Task<void> VpnBridge::start(VpnStartRequestPtr request) {
  QPointer<VpnBridge> self(this);
  const int generation = ++generation_;
  // A start from resumeReconnect() keeps the retries that remain; one from elsewhere gives them
  // up.
  if (!resumeInProgress_) resumeRetries_ = 0;
  autoReconnect_ = false;
  lastError_.reset();
  slowExtended_ = false;
  timedOut_ = false;
  const bool systemProxy = request->tunnelMode == TunnelMode::systemProxy;

  setState(VpnStatus::connecting);
  connectTimeoutMs_ = systemProxy ? kProxyConnectTimeoutMs : kTunConnectTimeoutMs;
  armWatchdog(connectTimeoutMs_);
  lastRequest_ = request;
  // A later start or a time-out makes the attempt stale: its results are dropped. A stop also
  // ends it: a superseded attempt must not go on to start the core behind the user's back.
  auto stale = [&] { return !self || generation_ != generation || timedOut_; };
  auto superseded = [&] { return stale() || state_ != VpnStatus::connecting; };

  // Set-up, once per process.
  SharedSetup& shared = sharedSetup();
  if (!shared.pending) {
    const QString baseDir = AppPaths::supportDir();
    const QString tempDir = QDir::tempPath();
    QDir().mkpath(baseDir);
    QDir().mkpath(tempDir);
    AsyncResult<void> done;
    // Stored before the host is called, so a second start finds it and does not call "setup"
    // again.
    shared.pending = done;
    auto reply = channel_->invoke(QStringLiteral("setup"),
                                  encodableMap({{"baseDir", encodableText(baseDir)}, {"tempDir", encodableText(tempDir)}}));
    detachTask(runSetup(reply, done, baseDir), QStringLiteral("libvosk setup"));
  }
  // A copy, because the shared one may be reset while this start waits.
  AsyncResult<void> setup = *shared.pending;
  // The error is carried out of the handler, since C++ does not allow co_await inside a catch
  // block.
  std::exception_ptr setupError;
  try {
    co_await setup;
  } catch (...) {
    setupError = std::current_exception();
  }
  if (stale()) co_return;
  if (setupError) {
    AppLogger::error(QStringLiteral("vpn setup failed"), setupError);
    // A failed result must not be kept, or the next start would receive the same failure without
    // asking the host again.
    sharedSetup().pending.reset();
    QString text = errorText(setupError);
    try {
      // Rethrown to learn its type: a platform exception gives its bare message, while other
      // errors keep the general description.
      std::rethrow_exception(setupError);
    } catch (const PlatformException& e) {
      text = e.message().value_or(QString());
    } catch (...) {
    }
    lastError_ = text;
    emit failureStream(TunFailure{TunFailureKind::engineUnavailable, text, false});
    co_await failStart();
    co_return;
  }
  if (superseded()) co_return;

  // Prepare.
  bool prepared = false;
  try {
    auto reply = channel_->invoke(QStringLiteral("prepare"));
    EncodableValue answer = co_await reply;
    if (!self) co_return;
    const auto* flag = std::get_if<bool>(&answer);
    // Only a bool of true counts as consent; false or an answer of another type is treated as
    // declined.
    prepared = flag && *flag;
    if (!prepared) {
      AppLogger::warn(QStringLiteral("vpn prepare declined"));
      lastError_ = QStringLiteral("prepare declined");
    }
  } catch (const PlatformException& e) {
    if (!self) co_return;
    const QString message = e.message().value_or(QString());
    AppLogger::warn(QStringLiteral("vpn prepare failed: ") + e.code() + QLatin1Char(' ') + message);
    lastError_ = (e.code() + QLatin1Char(' ') + message).trimmed();
  } catch (...) {
    if (!self) co_return;
    AppLogger::warn(QStringLiteral("vpn prepare failed"), std::current_exception());
  }
  if (superseded()) co_return;
  // Ends through the error state without failureStream, unlike a failed set-up or start call.
  if (!prepared) {
    co_await failStart();
    co_return;
  }

  // Merge the request into the core configuration.
  QString configJson;
  std::exception_ptr mergeError;
  try {
    const QString baseDir = coreBaseDir();
    std::optional<QString> setUpIn;
    // An empty directory is passed on as none rather than as an empty path.
    if (!baseDir.isEmpty()) setUpIn = baseDir;
    configJson = QString::fromStdString(request->toCoreConfig(setUpIn));
  } catch (...) {
    mergeError = std::current_exception();
  }
  if (mergeError) {
    const QString error = errorText(mergeError);
    AppLogger::warn(QStringLiteral("vpn config merge failed: ") + error, mergeError);
    lastError_ = QStringLiteral("config merge: ") + error;
    co_await failStart();
    co_return;
  }

  // Start. The host reads the user settings by name; the map's order is the codec's.
  EncodableValue userSettings = encodableMap({
      {"serverId", EncodableValue(static_cast<int64_t>(request->serverId))},
      {"name", encodableText(request->name)},
      {"tunnelMode", encodableText(tunnelModeWire(request->tunnelMode))},
      {"mixedPort", EncodableValue(static_cast<int64_t>(request->mixedPort))},
      {"ipStack", encodableText(request->ipStack)},
      {"ipv6", EncodableValue(request->ipv6)},
      {"locale", encodableText(localeTag())},
  });
  std::exception_ptr startError;
  try {
    auto reply = channel_->invoke(QStringLiteral("start"),
                                  encodableMap({{"configJson", encodableText(configJson)}, {"userSettings", userSettings}}));
    EncodableValue answer = co_await reply;
    (void)answer;
  } catch (...) {
    startError = std::current_exception();
  }
  // Only staleness is tested here, because the connected event may arrive before this reply and
  // the state then is rightly no longer connecting.
  if (stale()) co_return;
  if (!startError) {
    if (state_ == VpnStatus::connecting) {
      // The phase after the reply gets an extension of its own: 5 s for the connected event, then
      // 30 s more if the core's log has moved on.
      slowExtended_ = false;
      armWatchdog(kAfterReplyTimeoutMs);
    }
    co_return;
  }

  // The kind steers the recovery. The host's error code is looked at first, then the message for
  // the name of the failed filter call; the rest stays startFailed. Errors other than platform
  // exceptions leave the message unset.
  TunFailure failure{TunFailureKind::startFailed, std::nullopt, systemProxy};
  try {
    std::rethrow_exception(startError);
  } catch (const PlatformException& e) {
    const QString message = e.message().value_or(QString());
    AppLogger::error(QStringLiteral("vpn start failed: ") + e.code() + QStringLiteral(": ") + message +
                     QLatin1Char('\n') + e.details());
    lastError_ = e.message() ? message : e.code();
    failure.message = e.message();
    if (e.code() == QLatin1String("WintunUnavailable")) {
      failure.kind = TunFailureKind::wintunUnavailable;
      failure.wasSystemProxy = false;
    } else if (message.contains(QLatin1String("FwpmFilterAdd0"))) {
      failure.kind = TunFailureKind::wfpFilterBlocked;
    }
  } catch (...) {
    AppLogger::error(QStringLiteral("vpn start failed"), startError);
    lastError_ = errorText(startError);
  }
  emit failureStream(failure);
  // Slots run inside the emit above and may have destroyed the bridge.
  if (!self) co_return;
  co_await failStart();
}

// Shows the error for 800 ms and then falls to disconnected. A start or stop in that time changes
// the generation, and its state is then left untouched.
QCoro::Task<void> VpnBridge::failStart() {
  QPointer<VpnBridge> self(this);
  const int generation = generation_;
  setState(VpnStatus::error);
  co_await clock_.sleep(kErrorDisplayMs);
  if (self && generation_ == generation) setState(VpnStatus::disconnected);
}

// Also takes a snapshot of the core's log, the baseline by which onWatchdog() tells a slow core
// from a stuck one.
void VpnBridge::armWatchdog(qint64 ms) {
  watchdog_.cancel();
  watchdog_ = clock_.schedule(ms, this, [this] { detachTask(onWatchdog(), QStringLiteral("vpn watchdog")); });
  QPointer<VpnBridge> self(this);
  // The bridge is a parameter and not a capture, because a coroutine's parameters are kept in its
  // frame while a lambda's captures go with the closure.
  auto snapshot = [](QPointer<VpnBridge> bridge) -> QCoro::Task<void> {
    auto logs = co_await bridge->recentLogs();
    if (bridge) bridge->logSnapshot_ = logs;
  };
  detachTask(snapshot(self), QStringLiteral("vpn log snapshot"));
}

QCoro::Task<void> VpnBridge::onWatchdog() {
  QPointer<VpnBridge> self(this);
  watchdog_ = TimerHandle();
  if (state_ != VpnStatus::connecting) co_return;
  if (slowExtended_) {
    timeOut();
    co_return;
  }
  const int generation = generation_;
  std::optional<QString> logs = co_await recentLogs();
  // The connection may have come up, or another attempt begun, while the log was being fetched.
  if (!self || generation_ != generation || state_ != VpnStatus::connecting) co_return;
  // A log that changed shows progress and earns one extension; an unchanged or missing log means
  // time-out. A TUN start without a reply can so last 40 s plus 30 s.
  if (logs && logs != logSnapshot_) {
    slowExtended_ = true;
    logSnapshot_ = logs;
    AppLogger::warn(QStringLiteral("vpn connect slow — core still progressing, extending 30s"));
    // Scheduled directly and not through armWatchdog(), as the log just fetched already serves as
    // the new baseline.
    watchdog_ = clock_.schedule(kSlowExtensionMs, this, [this] { detachTask(onWatchdog(), QStringLiteral("vpn watchdog")); });
    co_return;
  }
  timeOut();
}

void VpnBridge::timeOut() {
  AppLogger::warn(QStringLiteral("vpn connect timeout after %1s").arg(connectTimeoutMs_ / 1000));
  auto stopCall = [](AsyncResult<EncodableValue> reply) -> QCoro::Task<void> {
    try {
      EncodableValue answer = co_await reply;
      (void)answer;
    } catch (...) {
      AppLogger::warn(QStringLiteral("vpn timeout-stop failed: ") + errorText(std::current_exception()));
    }
  };
  detachTask(stopCall(channel_->invoke(QStringLiteral("stop"))), QStringLiteral("vpn timeout-stop"));
  // Set before the state changes: it makes the running start() stale and shuts out late events of
  // this attempt.
  timedOut_ = true;
  setState(VpnStatus::disconnected);
  if (resumeRetries_ < 1 || !lastRequest_) {
    UiHost::instance().toast(AppToastType::warning, TextLookup::text(QStringLiteral("vpn.connect.timeout")));
    return;
  }
  // A resume begins with two retries: the first time-out waits 3 s, the second 8 s, and the third
  // shows the toast and gives up.
  const qint64 waitMs = resumeRetries_ == 2 ? 3'000 : 8'000;
  --resumeRetries_;
  AppLogger::warn(QStringLiteral("resume reconnect timed out — retrying in %1s (%2 left)")
                      .arg(waitMs / 1000)
                      .arg(resumeRetries_));
  const int generation = generation_;
  VpnStartRequestPtr request = lastRequest_;
  clock_.schedule(waitMs, this, [this, generation, request] {
    // A start or stop during the wait changes the generation, and the planned retry then does
    // nothing.
    if (generation_ == generation && lastRequest_ == request && state_ == VpnStatus::disconnected)
      detachTask(resumeReconnect(request), QStringLiteral("resume reconnect"));
  });
}

QCoro::Task<void> VpnBridge::resumeReconnect(VpnStartRequestPtr request) {
  QPointer<VpnBridge> self(this);
  if (probeNetwork_) {
    // The copy lives in the coroutine frame, so the probe stays valid if the bridge is destroyed
    // while it runs.
    auto probe = probeNetwork_;
    const qint64 deadline = clock_.monotonicMs() + kResumeNetworkWaitMs;
    bool reachable = false;
    // Probes at once and then with pauses of 1 s for up to 15 s. It gives up if the state leaves
    // disconnected, and if the network never answers it connects anyway.
    while (clock_.monotonicMs() < deadline) {
      reachable = co_await probe();
      if (!self) co_return;
      if (reachable) break;
      if (state_ != VpnStatus::disconnected) co_return;
      co_await clock_.sleep(1'000);
      if (!self) co_return;
    }
    if (!reachable) AppLogger::warn(QStringLiteral("resume: network wait timed out — connecting anyway"));
  } else {
    co_await clock_.sleep(500);
    if (!self) co_return;
  }
  if (state_ != VpnStatus::disconnected) co_return;
  // Tells start() to keep resumeRetries_; without it each resumed attempt would lose its remaining
  // retries.
  resumeInProgress_ = true;
  co_await start(request);
  if (self) resumeInProgress_ = false;
}

QCoro::Task<void> VpnBridge::stop() {
  QPointer<VpnBridge> self(this);
  // The attempt the host may still be starting is over: whatever its start replies later is
  // dropped, a failure included, so nothing answers it with a retry or a fall back.
  ++generation_;
  setState(VpnStatus::disconnecting);
  // Set before the host is called, so that an end reported while the call is still running already
  // finds the deadline.
  disconnectDeadline_ = clock_.monotonicMs() + kStopGraceMs;
  lastRequest_.reset();
  resumeRetries_ = 0;
  try {
    auto reply = channel_->invoke(QStringLiteral("stop"));
    // The reply does not end the disconnecting state; the host's status event does.
    EncodableValue answer = co_await reply;
    (void)answer;
  } catch (const PlatformException& e) {
    AppLogger::warn(QStringLiteral("vpn stop failed: ") + e.code() + QLatin1Char(' ') + e.message().value_or(QString()));
  } catch (...) {
    AppLogger::warn(QStringLiteral("vpn stop failed"), std::current_exception());
  }
}

// An empty log, an answer that is not text and a failed call all become none. No member is used
// after the wait, so the bridge may go meanwhile.
QCoro::Task<std::optional<QString>> VpnBridge::recentLogs() {
  try {
    auto reply = channel_->invoke(QStringLiteral("recentLogs"));
    EncodableValue answer = co_await reply;
    std::optional<QString> text = HostChannel::text(answer);
    if (!text || text->isEmpty()) co_return std::nullopt;
    co_return text;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> VpnBridge::runProxyCall(const char* method, bool tampered, const char* failure) {
  QPointer<VpnBridge> self(this);
  const QString what = QString::fromLatin1(failure);
  try {
    auto reply = channel_->invoke(QString::fromLatin1(method));
    EncodableValue answer = co_await reply;
    (void)answer;
    // The signal follows only a successful call: false after restoring the proxy, true after
    // clearing it. A failure is logged and not passed on to the caller.
    if (self) emitQueued([this, tampered] { emit tamperStream(tampered); });
  } catch (const PlatformException& e) {
    AppLogger::warn(what + QStringLiteral(": ") + e.code() + QLatin1Char(' ') + e.message().value_or(QString()));
  } catch (...) {
    AppLogger::warn(what, std::current_exception());
  }
}

QCoro::Task<void> VpnBridge::restoreProxy() {
  return runProxyCall("compat.restoreProxy", false, "restoreProxy failed");
}

QCoro::Task<void> VpnBridge::clearProxy() { return runProxyCall("compat.clearProxy", true, "clearProxy failed"); }

QCoro::Task<std::optional<QString>> VpnBridge::lastError() {
  std::optional<QString> copy = lastError_;
  co_return copy;
}

QCoro::Task<void> VpnBridge::dispose() {
  watchdog_.cancel();
  if (!closed_) {
    statusChannel_->Cancel();
    trafficChannel_->Cancel();
  }
  // From here on emitQueued() drops its emissions, those already queued included, and the
  // destructor leaves the channels alone. A second call changes nothing.
  closed_ = true;
  co_return;
}

}  // namespace vosk
