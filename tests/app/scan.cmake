if(TARGET dravinel-scan)
  dravinel_add_test(test_scan_cli
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_scan_cli.cpp
    LIBS dravinel_scan)
  target_compile_definitions(test_scan_cli PRIVATE DRAVINEL_SCAN_PATH="$<TARGET_FILE:dravinel-scan>")
  add_dependencies(test_scan_cli dravinel-scan)
endif()
