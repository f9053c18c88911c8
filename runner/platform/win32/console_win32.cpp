/*
 * Gives the process a console to print to: it joins the parent's or, if that fails under a
 * debugger, opens its own and reopens the standard streams on it.
 */
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iostream>

#include "runner/platform/console.h"

namespace vosk::platform {

void AttachParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();
}

bool OpenDebugConsole() {
  if (!AllocConsole()) return false;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) == 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) == 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  return true;
}

}  // namespace vosk::platform
