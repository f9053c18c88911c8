/*
 * Keeps a process-wide window pointer without owning it; setInstance merely overwrites the
 * previous one.
 */
#include "app/foundation/window_manager.h"

namespace vosk {
namespace {
WindowManager* g_manager = nullptr;
}
WindowManager* WindowManager::instance() { return g_manager; }
void WindowManager::setInstance(WindowManager* manager) { g_manager = manager; }
}  // namespace vosk
