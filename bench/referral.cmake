# The traffic log: 10,000 records over 50 pages read and merged into day cards page by page,
# next to nlohmann::json alone parsing the same pages.
add_executable(traffic_log_bench ${CMAKE_CURRENT_LIST_DIR}/traffic_log_bench.cpp)
target_include_directories(traffic_log_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(traffic_log_bench PRIVATE vosk_referral benchmark::benchmark)
set_target_properties(traffic_log_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(traffic_log_bench)
