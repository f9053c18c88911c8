# Building a node's core configuration (500 direct domains, 20 rule sets) next to dumping the same
# finished document with nlohmann alone.
add_executable(core_config_bench ${CMAKE_CURRENT_LIST_DIR}/core_config_bench.cpp)
target_include_directories(core_config_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(core_config_bench PRIVATE vosk_vpn benchmark::benchmark)
set_target_properties(core_config_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(core_config_bench)
