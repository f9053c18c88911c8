# Reading the provider's replies into records: a node list and a ledger page through the
# client's JSON reader and the record parsers, next to nlohmann::json alone parsing the same text.
add_executable(data_models_bench ${CMAKE_CURRENT_LIST_DIR}/data_models_bench.cpp)
target_include_directories(data_models_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(data_models_bench PRIVATE vosk_service benchmark::benchmark)
set_target_properties(data_models_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(data_models_bench)
