// A library whose initialisation faults (DllMain on Windows, a constructor elsewhere).
#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    volatile int* volatile target = nullptr;
    *target = 1;
  }
  return TRUE;
}
#else
__attribute__((constructor)) static void FaultOnLoad() {
  volatile int* volatile target = nullptr;
  *target = 1;
}
#endif

extern "C" int faulty_init_marker() { return 1; }
