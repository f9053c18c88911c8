/*
 * Turns a tap into one full refresh of the home controller: onTap checks the guards, stamps the
 * time, spins while the refresh is awaited and toasts a success, and tap starts it for QML without
 * waiting.
 */
#include "app/shell/home/home_refresh_entry.h"

#include "app/foundation/clock.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/shell/home/home_controller.h"

namespace vosk {

HomeRefreshEntry::HomeRefreshEntry(QObject* parent) : QObject(parent), alive_(std::make_shared<bool>(true)) {}

HomeRefreshEntry::~HomeRefreshEntry() { *alive_ = false; }

QObject* HomeRefreshEntry::homeObject() const { return home_.data(); }

void HomeRefreshEntry::setHomeObject(QObject* home) {
  auto* typed = qobject_cast<HomeController*>(home);
  if (home_ == typed) return;
  home_ = typed;
  emit homeChanged();
}

QCoro::Task<bool> HomeRefreshEntry::onTap() {
  if (spinning_ || !home_) co_return false;
  const qint64 now = Clock::instance().nowMs();
  // With the last accepted tap at 100,000 ms, a tap at 159,999 is refused and one at 160,000 is
  // accepted.
  if (now - lastTapMs_ < kMinIntervalMs) co_return false;
  lastTapMs_ = now;
  setSpinning(true);
  const std::shared_ptr<bool> alive = alive_;
  QPointer<HomeController> home = home_;
  QCoro::Task<bool> refresh = home->refreshAll(false);
  const bool ok = co_await std::move(refresh);
  // The entry may have been destroyed during the await, so no member is touched before this flag,
  // which the coroutine shares, is checked.
  if (!*alive) co_return true;
  setSpinning(false);
  if (ok) UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("home.refreshDone")));
  co_return true;
}

void HomeRefreshEntry::tap() {
  detachTask([](HomeRefreshEntry* self) -> QCoro::Task<void> { co_await self->onTap(); }(this),
             QStringLiteral("home refresh entry"));
}

void HomeRefreshEntry::setSpinning(bool spinning) {
  if (spinning_ == spinning) return;
  spinning_ = spinning;
  emit spinningChanged();
}

}  // namespace vosk
