# Cross-compiling the Qt-free host core and its Win32 layer for 64-bit Windows with mingw-w64.
# Used by scripts/test-win32.sh together with -DVOSK_HOST_ONLY=ON.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Programs and DLLs carry their compiler runtime, so they run without any DLL copied beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VOSK_WINE_PROGRAM wine)
if(VOSK_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSK_WINE_PROGRAM})
endif()
