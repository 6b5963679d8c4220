# End-to-end window scan: Start to the finished text, on the headless platform.
add_executable(bench_window ${CMAKE_CURRENT_SOURCE_DIR}/bench_window.cpp)
target_link_libraries(bench_window PRIVATE dravinel_ui)
dravinel_add_version_resource(bench_window)

add_executable(bench_commands ${CMAKE_CURRENT_SOURCE_DIR}/bench_commands.cpp)
target_link_libraries(bench_commands PRIVATE dravinel_ui)
# The window's controls through the tests' seam.
target_include_directories(bench_commands PRIVATE ${PROJECT_SOURCE_DIR}/tests)
dravinel_add_version_resource(bench_commands)
