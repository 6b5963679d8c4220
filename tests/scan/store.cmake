# The result store with its text helpers, the filter masks and the sort.
dravinel_add_test(test_filerecords
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_filerecords.cpp
  LIBS dravinel_scan)
dravinel_add_test(test_filtermask
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_filtermask.cpp
  LIBS dravinel_scan)
dravinel_add_test(test_recordsort
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_recordsort.cpp
  LIBS dravinel_scan)
