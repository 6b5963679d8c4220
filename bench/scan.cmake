# bench_scan: generates a folder tree and compares dravinel-scan with a minimal walk.
add_executable(bench_scan ${CMAKE_CURRENT_SOURCE_DIR}/bench_scan.cpp)
if(TARGET dravinel-scan)
  add_dependencies(bench_scan dravinel-scan)
endif()
