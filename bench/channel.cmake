# Round trip of a small map over the VPN channel layer.
add_executable(channel_bench ${CMAKE_CURRENT_SOURCE_DIR}/channel_bench.cpp)
target_link_libraries(channel_bench PRIVATE vosk_channel benchmark::benchmark_main)
target_include_directories(channel_bench PRIVATE ${CMAKE_SOURCE_DIR})
