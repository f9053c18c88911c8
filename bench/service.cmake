# A sealed and device-signed request against the local provider on loopback, next to a plain
# JSON request through the same client, for 1 KB and 256 KB bodies.
add_executable(service_transport_bench ${CMAKE_CURRENT_LIST_DIR}/service_transport_bench.cpp)
target_include_directories(service_transport_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(service_transport_bench PRIVATE vosk_service vosk_sim_provider benchmark::benchmark)
set_target_properties(service_transport_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(service_transport_bench)
