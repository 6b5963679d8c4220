# End-to-end window scan: Start to the finished text, on the headless platform.
add_executable(bench_window ${CMAKE_CURRENT_SOURCE_DIR}/bench_window.cpp)
target_link_libraries(bench_window PRIVATE dravinel_ui)
dravinel_add_version_resource(bench_window)

add_executable(bench_commands ${CMAKE_CURRENT_SOURCE_DIR}/bench_commands.cpp)
target_link_libraries(bench_commands PRIVATE dravinel_ui)
dravinel_add_version_resource(bench_commands)
