# The stand-in core beside the plugin tests, in its two builds: sim_core_full/ and
# sim_core_minimal/ (without the optional exports), each holding the core under its real name.
if(VOSK_HOST_ONLY AND NOT TARGET vosk_sim_core)
  add_subdirectory(${CMAKE_SOURCE_DIR}/sim/core ${CMAKE_BINARY_DIR}/sim/core)
endif()
add_custom_target(host_core_tests_sim_core ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:host_core_tests>/sim_core_full
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:host_core_tests>/sim_core_minimal
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vosk_sim_core> $<TARGET_FILE_DIR:host_core_tests>/sim_core_full/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:vosk_sim_core_minimal> $<TARGET_FILE_DIR:host_core_tests>/sim_core_minimal/
  VERBATIM)
add_dependencies(host_core_tests_sim_core vosk_sim_core vosk_sim_core_minimal)
add_dependencies(host_core_tests host_core_tests_sim_core)
# The session tests reach the stand-in's proxy over loopback sockets.
if(WIN32)
  target_link_libraries(host_core_tests PRIVATE ws2_32)
endif()
