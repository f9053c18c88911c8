#pragma once
// The console of a GUI program. Windows gives a GUI program none: it attaches to the console of
// the process that started it (a terminal), or, under a debugger, opens one of its own, so that
// what it prints can be seen. Elsewhere the standard streams are already where they belong.
namespace vosk::platform {

// Attach to the parent's console; when that fails and a debugger is attached, OpenDebugConsole.
// Failures are ignored and not logged.
void AttachParentConsole();
// Allocates a console and points standard output and error (and the C++ streams) at it.
// False when no console could be opened.
bool OpenDebugConsole();

}  // namespace vosk::platform
