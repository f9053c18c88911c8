# A connect in system-proxy mode through the session controller, the host's VpnPlugin and the
# stand-in core, next to the stand-in core's own start of the same configuration; and the
# resident memory over 1,000 connect/disconnect cycles.
if(TARGET vosk_test_support AND TARGET vosk_sim_core)
  add_executable(connect_bench ${CMAKE_CURRENT_LIST_DIR}/connect_bench.cpp
    ${CMAKE_SOURCE_DIR}/app/vpn/tests/vpn_test_hosts.cpp
    ${CMAKE_SOURCE_DIR}/app/vpn/tests/vpn_reaction_fixture.cpp
    ${CMAKE_SOURCE_DIR}/runner/qt/qt_task_dispatcher.cpp)
  target_include_directories(connect_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(connect_bench PRIVATE vosk_vpn vosk_host_core vosk_test_support benchmark::benchmark)
  target_compile_definitions(connect_bench PRIVATE "VOSK_SIM_CORE_PATH=\"$<TARGET_FILE:vosk_sim_core>\"")
  add_dependencies(connect_bench vosk_sim_core)
  set_target_properties(connect_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin AUTOMOC ON)
  vosk_warnings(connect_bench)
endif()
