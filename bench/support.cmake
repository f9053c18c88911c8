# Notice bodies and the TV protocol: a 200 KB notice body rendered to styled text beside the
# HTML5 parse of the same body alone, and a sealed TV request round trip against the TV stand-in beside
# the same request unsealed.
add_executable(support_bench ${CMAKE_CURRENT_LIST_DIR}/support_bench.cpp)
target_include_directories(support_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(support_bench PRIVATE vosk_support vosk_sim_tv benchmark::benchmark)
set_target_properties(support_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(support_bench)
