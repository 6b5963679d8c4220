# bench_sort: sorts a generated store of 1,000,000 records by each column.
add_executable(bench_sort ${CMAKE_CURRENT_SOURCE_DIR}/bench_sort.cpp)
target_link_libraries(bench_sort PRIVATE dravinel_scan)
