# The orders list: pages of orders read and turned into the tiles' view models, next to
# nlohmann::json alone parsing the same text.
add_executable(orders_bench ${CMAKE_CURRENT_LIST_DIR}/orders_bench.cpp)
target_include_directories(orders_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(orders_bench PRIVATE vosk_store benchmark::benchmark)
set_target_properties(orders_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(orders_bench)

# The plans tab's models: 200 plans × 7 periods with savings badges read and turned into the
# cards' view models, next to nlohmann::json alone parsing the same text.
add_executable(plans_bench ${CMAKE_CURRENT_LIST_DIR}/plans_bench.cpp)
target_include_directories(plans_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(plans_bench PRIVATE vosk_store benchmark::benchmark)
set_target_properties(plans_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(plans_bench)
