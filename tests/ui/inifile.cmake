dravinel_add_test(test_inifile
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_inifile.cpp ${PROJECT_SOURCE_DIR}/src/ui/inifile.cpp
  LIBS dravinel_platform_core)
target_include_directories(test_inifile PRIVATE ${PROJECT_SOURCE_DIR}/src)
