# The painted illustrations: 300 frames each, milliseconds per frame next to their baselines.
add_executable(shell_painters_bench ${CMAKE_CURRENT_LIST_DIR}/shell_painters_bench.cpp)
target_include_directories(shell_painters_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(shell_painters_bench PRIVATE vosk_shell benchmark::benchmark Qt6::Gui Qt6::Quick)
set_target_properties(shell_painters_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(shell_painters_bench)
