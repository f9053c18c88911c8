/*
 * Lets one named push through per frame, using a process-wide flag raised before the push and
 * lowered by a frame callback.
 */
#include "app/shell/frame/app_navigator.h"

#include "app/foundation/ui_host.h"

namespace vosk {
namespace {
bool g_pending = false;
}

bool AppNavigator::navigationPending() { return g_pending; }

bool AppNavigator::toNamedOnce(const QString& route, const QVariantMap& args) {
  if (g_pending) return false;
  UiHost& host = UiHost::instance();
  // A refusal here leaves the flag down, so another route can still be pushed in this frame.
  if (!host.hasNavigator() || host.currentRoute() == route) return false;
  g_pending = true;
  FrameClock::instance().afterCurrentFrame([] { g_pending = false; });
  host.push(route, args);
  return true;
}

}  // namespace vosk
