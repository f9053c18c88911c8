/*
 * Mirrors an object's tampered flag into shown and runs one restore at a time with busy set around
 * it. The property and its notify signal are found by name at run time; after a change of object
 * the flag is read once directly and then at each signal.
 */
#include "app/shell/home/proxy_tamper_banner.h"

#include <QMetaProperty>

#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_session_controller.h"

namespace vosk {

ProxyTamperBanner::ProxyTamperBanner(QObject* parent) : QObject(parent) {}

ProxyTamperBanner::~ProxyTamperBanner() { *alive_ = false; }

void ProxyTamperBanner::setVpn(QObject* vpn) {
  if (vpn_ == vpn) return;
  QObject::disconnect(flagConnection_);
  vpn_ = vpn;
  if (vpn_) {
    const QMetaObject* meta = vpn_->metaObject();
    const int index = meta->indexOfProperty("tampered");
    if (index >= 0 && meta->property(index).hasNotifySignal()) {
      // A signal known only at run time has no member pointer to name it, so both ends are given
      // as QMetaMethod; readFlag must stay a slot for this lookup to find it.
      const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("readFlag()"));
      flagConnection_ = connect(vpn_, meta->property(index).notifySignal(), this, slot);
    }
  }
  emit vpnChanged();
  readFlag();
}

void ProxyTamperBanner::readFlag() {
  const bool shown = vpn_ && vpn_->property("tampered").toBool();
  if (shown == shown_) return;
  shown_ = shown;
  emit shownChanged();
}

void ProxyTamperBanner::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

void ProxyTamperBanner::restore() {
  if (busy_) return;
  RestoreAction action = restore_;
  if (!action) {
    // The default restore needs a real session controller; with another object or none the press
    // does nothing.
    QPointer<VpnSessionController> session = qobject_cast<VpnSessionController*>(vpn_);
    if (!session) return;
    action = [session]() -> QCoro::Task<void> {
      if (!session) co_return;
      auto restoring = session->bridge().restoreProxy();
      co_await std::move(restoring);
    };
  }
  detachTask(runRestore(std::move(action)), QStringLiteral("proxy restore"));
}

QCoro::Task<void> ProxyTamperBanner::runRestore(RestoreAction action) {
  setBusy(true);
  // Copied before the first suspension, so that the code after the await can tell whether the
  // banner still exists.
  auto alive = alive_;
  try {
    auto restoring = action();
    co_await std::move(restoring);
  } catch (...) {
    // The bridge has logged it; the strip stays for another try.
  }
  if (*alive) setBusy(false);
}

}  // namespace vosk
