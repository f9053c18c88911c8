# vosk_add_test(<name> SOURCES ... LIBS ... [QT] [ENV k=v ...])
# One executable per test folder; every GoogleTest case is its own CTest test so failures are
# reported by name. Tests that need a GUI platform get the offscreen/software settings.
include(GoogleTest)
function(vosk_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  # The code under test lives in the libraries, built as configured; a test's own code (fixtures,
  # gtest and gmock expansions, the stand-ins' routes it instantiates) gains nothing from -O2 and
  # compiles in about two thirds of the time at -Og, which keeps line tables usable for backtraces.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
    target_compile_options(${name} PRIVATE -Og)
  endif()
  set(env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_LOGGING_RULES=qt.qpa.*=false ${ARG_ENV})
  # gtest_discover_tests flattens a list-valued ENVIRONMENT property so that only its first variable
  # reaches the test; running the executable through `cmake -E env` sets all of them, for discovery too.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${env})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()

# Warnings that catch real faults without drowning the build.
function(vosk_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

# vosk_add_compiled_qml(<target> <folder> <files relative to the current source dir>...)
# Puts the QML and JS files in the resource at qrc:/<folder>/<file> as before and compiles them
# ahead of time (qmlcachegen): the engine loads the compiled units linked into the program
# instead of parsing and compiling the sources at run time (or reading its disk cache). The
# sources stay in the resource: the engine compiles them when it cannot take a unit, as with
# QML_DISABLE_DISK_CACHE=1, which in Qt 6.4 turns the compiled-in units off too.
# The QML module this needs is only a vehicle: its URI is the folder, so the resource paths do
# not change, and nothing imports it (the types are registered from C++, see ShellQml).
function(vosk_add_compiled_qml target folder)
  # The compiled units include public Qt headers only, but Qt links them against QmlPrivate,
  # whose header folders exist only with the private development packages. Without those
  # packages the folders are dropped rather than failing the build.
  foreach(private IN ITEMS Qt6::QmlPrivate Qt6::CorePrivate)
    if(TARGET ${private})
      get_target_property(dirs ${private} INTERFACE_INCLUDE_DIRECTORIES)
      set(present "")
      foreach(dir IN LISTS dirs)
        if(EXISTS "${dir}")
          list(APPEND present "${dir}")
        endif()
      endforeach()
      set_target_properties(${private} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${present}")
    endif()
  endforeach()
  qt_add_qml_module(${target}
    URI ${folder}
    VERSION 1.0
    RESOURCE_PREFIX /
    NO_PLUGIN
    NO_GENERATE_QMLTYPES
    QML_FILES ${ARGN})
  # Each compiled unit is a source of its own that includes the QML engine's headers: compiled
  # one by one they would cost the build more than all the rest of the library. They are built
  # in batches instead; the library's own sources stay out of the batches.
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "/\\.rcc/qmlcache/")
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  # Bytecode only: the bindings qmlcachegen could also turn into C++ made no measurable
  # difference to the first frame or the home tab, but added about 1 MB to the resident library
  # and doubled the units' build time; the bytecode also runs exactly as a source compile would.
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
endfunction()

# vosk_build_tool(<name> SOURCES ... [LIBS ...])
# A program the build runs to make its own inputs (rendered artwork, tables). Native builds put it
# in <build>/tools. A cross build can't run what it compiles: it takes the same tool from the
# native build of this tree that VOSK_HOST_TOOLS_DIR names; the native build's target
# vosk_build_tools builds them all (scripts/build-windows.sh does).
function(vosk_build_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    set(tool "${VOSK_HOST_TOOLS_DIR}/${name}")
    if(NOT VOSK_HOST_TOOLS_DIR OR NOT EXISTS "${tool}")
      message(FATAL_ERROR "${name}: a cross build runs the native build's tool; set VOSK_HOST_TOOLS_DIR "
                          "to a native build's tools folder that holds it (now '${VOSK_HOST_TOOLS_DIR}')")
    endif()
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${tool}")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  vosk_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY VOSK_BUILD_TOOLS ${name})
endfunction()
