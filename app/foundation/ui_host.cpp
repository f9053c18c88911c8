#include "app/foundation/ui_host.h"

#include <QCoro/QCoroTask>
#include <QTimer>

namespace vosk {
namespace {

class NoNavigatorHost final : public UiHost {
 public:
  bool hasNavigator() const override { return false; }
  QString currentRoute() const override { return {}; }
  void replaceAll(const QString&, const QVariantMap&) override {}
  void push(const QString&, const QVariantMap&) override {}
  void pop() override {}
  QCoro::Task<void> alert(const QString&, const QString&, const QString&) override { co_return; }
  QCoro::Task<bool> confirm(ConfirmOptions) override { co_return false; }
  QCoro::Task<QVariant> sheet(const QString&, const QVariantMap&, SheetOptions) override { co_return QVariant(); }
  void toast(AppToastType, const QString&) override {}
};

class EventLoopFrameClock final : public FrameClock {
 public:
  // A zero timer runs its callback once control is back in the event loop, never inside this call;
  // 16 ms is about one frame at 60 Hz.
  void afterCurrentFrame(std::function<void()> fn) override { QTimer::singleShot(0, std::move(fn)); }
  void afterNextFrame(std::function<void()> fn) override { QTimer::singleShot(16, std::move(fn)); }
};

// Neither object is owned here, so whoever sets one must set nullptr before destroying it.
UiHost* g_host = nullptr;
FrameClock* g_frames = nullptr;

}  // namespace

UiHost& UiHost::instance() {
  static NoNavigatorHost fallback;
  return g_host ? *g_host : fallback;
}
void UiHost::setInstance(UiHost* host) { g_host = host; }

FrameClock& FrameClock::instance() {
  static EventLoopFrameClock fallback;
  return g_frames ? *g_frames : fallback;
}
void FrameClock::setInstance(FrameClock* clock) { g_frames = clock; }
bool FrameClock::hasInstance() { return g_frames != nullptr; }

}  // namespace vosk
