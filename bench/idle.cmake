# The client left alone in each state (sign-in, home disconnected and connected, another tab,
# window hidden): frames per second and CPU over 10 s with the software renderer and with OpenGL
# on its own Xvfb display, beside a bare Qt Quick window that runs one repeating animation.
add_executable(idle_bench ${CMAKE_CURRENT_LIST_DIR}/idle_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/startup_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remembered_session.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_child.cpp)
target_include_directories(idle_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(idle_bench PRIVATE vosk_foundation benchmark::benchmark Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick)
target_compile_definitions(idle_bench PRIVATE
  "VOSK_HOST_BINARY=\"$<TARGET_FILE:VoskVPN>\"" "VOSK_PROVIDER_BINARY=\"$<TARGET_FILE:vosk-provider>\"")
set_target_properties(idle_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(idle_bench VoskVPN voskapp vosk-provider vosk_sim_core)
vosk_warnings(idle_bench)
