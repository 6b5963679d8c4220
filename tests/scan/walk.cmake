dravinel_add_test(test_walk
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_walk.cpp
  LIBS dravinel_scan)
