# Scripted cores for the bridge's tests, beside the test executable (loaded by full path).
set(fake_core_variants
  vosk_fake_core_full FAKE_CORE_FULL
  vosk_fake_core_no_optional FAKE_CORE_NO_OPTIONAL
  vosk_fake_core_no_ping FAKE_CORE_NO_PING
  vosk_fake_core_crashing FAKE_CORE_CRASHING)
while(fake_core_variants)
  list(POP_FRONT fake_core_variants fake_target fake_define)
  add_library(${fake_target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/fake_core/fake_core.cpp)
  target_compile_definitions(${fake_target} PRIVATE ${fake_define})
  set_target_properties(${fake_target} PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(MINGW)
    target_link_options(${fake_target} PRIVATE -static-libgcc -static-libstdc++ -static)
  endif()
  add_dependencies(host_core_tests ${fake_target})
endwhile()
