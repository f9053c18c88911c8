// No console to find: the standard streams are inherited as they are.
#include "runner/platform/console.h"

namespace vosk::platform {

void AttachParentConsole() {}
bool OpenDebugConsole() { return false; }

}  // namespace vosk::platform
