# The whole Windows client (scripts/build-windows.sh): chain-loaded by the toolchain file of the
# cross-compiled Qt, which adds its own prefix to the find roots. The program, the application
# library and Qt's DLLs share one compiler runtime (libstdc++, libgcc, winpthread), shipped in the
# program's folder: C++ objects and exceptions cross those DLL boundaries.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
