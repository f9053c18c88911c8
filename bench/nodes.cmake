# The server list at scale: ranking and grouping 5,000 and 10,000 nodes by country and latency,
# and merging 500 and 1,000 optimized sets into them (each doubling should cost at most 2.5x),
# next to a plain copy of the same list as the baseline.
add_executable(server_list_bench ${CMAKE_CURRENT_LIST_DIR}/server_list_bench.cpp)
target_include_directories(server_list_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(server_list_bench PRIVATE vosk_nodes benchmark::benchmark)
set_target_properties(server_list_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(server_list_bench)

# A ping of 100 loopback nodes through the host's VpnPlugin and the stand-in core, side by side
# with 100 parallel raw TCP connects to the same listeners.
add_executable(node_ping_bench ${CMAKE_CURRENT_LIST_DIR}/node_ping_bench.cpp
  ${CMAKE_SOURCE_DIR}/app/vpn/tests/vpn_test_hosts.cpp ${CMAKE_SOURCE_DIR}/runner/qt/qt_task_dispatcher.cpp)
target_include_directories(node_ping_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(node_ping_bench PRIVATE vosk_nodes vosk_vpn vosk_host_core vosk_test_support benchmark::benchmark
  Qt6::Network)
target_compile_definitions(node_ping_bench PRIVATE "VOSK_SIM_CORE_PATH=\"$<TARGET_FILE:vosk_sim_core>\"")
set_target_properties(node_ping_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(node_ping_bench vosk_sim_core)
vosk_warnings(node_ping_bench)

# The nodes tab with 5,000 nodes: building its rows beside parsing the nodes' JSON alone, and the
# worst frame while its list scrolls offscreen.
add_executable(nodes_list_bench ${CMAKE_CURRENT_LIST_DIR}/nodes_list_bench.cpp)
target_include_directories(nodes_list_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(nodes_list_bench PRIVATE vosk_nodes benchmark::benchmark Qt6::Gui Qt6::Qml Qt6::Quick)
set_target_properties(nodes_list_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(nodes_list_bench)
