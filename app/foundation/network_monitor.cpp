/*
 * Turns connectivity reports into one offline flag. Reports come from the watcher's signal, from
 * returning to the foreground and from the poll timer, and all meet in onConnectivityChanged. A
 * connection clears the flag at once, while a loss starts a timer whose check must confirm it.
 * setOffline is where the flag changes, and it keeps the poll timer running exactly while the flag
 * is set.
 */
#include "app/foundation/network_monitor.h"

#include "app/foundation/service_registry.h"

namespace vosk {

NetworkMonitor::NetworkMonitor(ConnectivityWatcher* watcher, AppLifecycle* lifecycle, QObject* parent)
    : QObject(parent), watcher_(watcher), lifecycle_(lifecycle) {}

NetworkMonitor::~NetworkMonitor() { close(); }

void NetworkMonitor::start() {
  if (started_) return;
  started_ = true;
  if (lifecycle_)
    lifecycleConnection_ = connect(lifecycle_, &AppLifecycle::changed, this, &NetworkMonitor::onLifecycle);
  if (watcher_)
    streamConnection_ =
        connect(watcher_, &ConnectivityWatcher::connectivityChanged, this, &NetworkMonitor::onStreamEvent);
  recheck();
}

void NetworkMonitor::close() {
  started_ = false;
  disconnect(lifecycleConnection_);
  disconnect(streamConnection_);
  confirmTimer_.cancel();
  pollTimer_.cancel();
  // Forgotten so that after a restart the first streamed list is handled even if it equals the
  // last one before closing.
  lastStreamed_.reset();
}

void NetworkMonitor::onStreamEvent(const ConnectionKinds& kinds) {
  // Only streamed repeats are dropped; recheck bypasses this test, so a poll is handled even when
  // its list is unchanged.
  if (lastStreamed_ && *lastStreamed_ == kinds) return;
  lastStreamed_ = kinds;
  onConnectivityChanged(kinds);
}

void NetworkMonitor::onLifecycle(AppLifecycleState state) {
  if (state == AppLifecycleState::resumed) recheck();
}

std::optional<ConnectionKinds> NetworkMonitor::query() {
  if (!watcher_) return std::nullopt;
  try {
    return watcher_->checkConnectivity();
  } catch (...) {
    return std::nullopt;
  }
}

void NetworkMonitor::recheck() {
  if (auto kinds = query()) onConnectivityChanged(*kinds);
}

void NetworkMonitor::onConnectivityChanged(const ConnectionKinds& kinds) {
  // A connection also cancels a pending confirmation. Further losses do not extend one: with
  // reports at 0 s and 2 s, the check still runs at 3 s.
  if (ConnectivityWatcher::isConnection(kinds)) {
    confirmTimer_.cancel();
    setOffline(false);
    return;
  }
  // A loss is only a hint until the confirmation check: links flap while adapters switch.
  if (!offline_ && !confirmTimer_.active())
    confirmTimer_ = Clock::instance().schedule(kConfirmLossMs, this, [this] { confirmLoss(); });
}

void NetworkMonitor::confirmLoss() {
  // The timer has fired; the empty handle lets a later loss start a new confirmation.
  confirmTimer_ = TimerHandle();
  if (auto kinds = query()) setOffline(!ConnectivityWatcher::isConnection(*kinds));
}

void NetworkMonitor::setOffline(bool value) {
  // The old value is compared before it is overwritten, and the signal goes out last, so its
  // receivers already see the new flag and timer.
  const bool changed = offline_ != value;
  offline_ = value;
  pollTimer_.cancel();
  pollTimer_ = TimerHandle();
  if (value) armPoll();
  if (changed) emit offlineChanged(value);
}

void NetworkMonitor::armPoll() {
  pollTimer_ = Clock::instance().schedule(kOfflinePollMs, this, [this] {
    // Re-arm before the check: a check that finds a connection cancels the new timer.
    armPoll();
    recheck();
  });
}

bool NetworkMonitor::registeredOffline() {
  try {
    const auto* monitor = ServiceRegistry::instance().find<NetworkMonitor>();
    return monitor && monitor->offline();
  } catch (...) {
    return false;
  }
}

}  // namespace vosk
