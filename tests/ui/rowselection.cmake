dravinel_add_test(test_rowselection
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_rowselection.cpp
  LIBS dravinel_ui)
