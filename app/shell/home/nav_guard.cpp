/*
 * Pushes a route through the UI host behind a flag that the frame clock clears after the current
 * frame.
 */
#include "app/shell/home/nav_guard.h"

#include "app/foundation/ui_host.h"

namespace vosk {
namespace {
bool g_navigating = false;
}

bool NavGuard::open(const QString& route, const QVariantMap& args) {
  if (g_navigating) return false;
  g_navigating = true;
  FrameClock::instance().afterCurrentFrame([] { g_navigating = false; });
  UiHost& ui = UiHost::instance();
  // A refusal here still uses up the frame's one attempt.
  if (!ui.hasNavigator() || ui.currentRoute() == route) return false;
  ui.push(route, args);
  return true;
}

}  // namespace vosk
