# The home tab after a remembered sign-in: the host program against the local provider, from its
# start to the first frame of the home tab, next to a bare Qt Quick window; idle memory on both.
add_executable(home_startup_bench ${CMAKE_CURRENT_LIST_DIR}/home_startup_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/startup_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remembered_session.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_child.cpp)
target_include_directories(home_startup_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(home_startup_bench PRIVATE vosk_foundation benchmark::benchmark Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick)
target_compile_definitions(home_startup_bench PRIVATE
  "VOSK_HOST_BINARY=\"$<TARGET_FILE:VoskVPN>\"" "VOSK_PROVIDER_BINARY=\"$<TARGET_FILE:vosk-provider>\"")
set_target_properties(home_startup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(home_startup_bench VoskVPN voskapp vosk-provider)
vosk_warnings(home_startup_bench)
