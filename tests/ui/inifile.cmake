dravinel_add_test(test_inifile
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_inifile.cpp
  LIBS dravinel_ui)
