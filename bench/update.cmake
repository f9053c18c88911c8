# The installer's download and verification (the client's HTTP stack into its private folder,
# then SHA-256 from the file) of a 64 MB artifact from a loopback server, beside curl and
# sha256sum doing the same in the same run.
find_package(Threads REQUIRED)
add_executable(upgrade_download_bench ${CMAKE_CURRENT_LIST_DIR}/upgrade_download_bench.cpp)
target_include_directories(upgrade_download_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(upgrade_download_bench PRIVATE vosk_shell benchmark::benchmark Threads::Threads)
set_target_properties(upgrade_download_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
vosk_warnings(upgrade_download_bench)
