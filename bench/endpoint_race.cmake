# The hello race over the built-in candidate count (57) with 56 blackholed candidates and one
# live provider on loopback, next to a race over the live candidate alone.
add_executable(endpoint_race_bench ${CMAKE_CURRENT_LIST_DIR}/endpoint_race_bench.cpp)
target_include_directories(endpoint_race_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(endpoint_race_bench PRIVATE vosk_service vosk_sim_provider benchmark::benchmark)
set_target_properties(endpoint_race_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(endpoint_race_bench)
