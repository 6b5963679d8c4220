# dravinel-scan: the scan engine without a window, printing one line per record.
add_executable(dravinel-scan ${CMAKE_CURRENT_SOURCE_DIR}/dravinel_scan_main.cpp)
target_link_libraries(dravinel-scan PRIVATE dravinel_scan)
