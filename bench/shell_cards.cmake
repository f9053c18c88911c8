# The rounded card: a list of cards with footers drawn through the rounded mask, next to the
# same list clipped to plain rectangles.
add_executable(shell_cards_bench ${CMAKE_CURRENT_LIST_DIR}/shell_cards_bench.cpp)
target_include_directories(shell_cards_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(shell_cards_bench PRIVATE vosk_shell benchmark::benchmark Qt6::Gui Qt6::Qml Qt6::Quick)
set_target_properties(shell_cards_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(shell_cards_bench)
