# vosk_add_test(<name> SOURCES ... LIBS ... [QT] [ENV k=v ...])
# One executable per test folder; every GoogleTest case is its own CTest test so failures are
# reported by name. Tests that need a GUI platform get the offscreen/software settings.
include(GoogleTest)
function(vosk_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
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
