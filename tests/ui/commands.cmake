dravinel_add_test(test_commands
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_commands.cpp
  LIBS dravinel_ui)
dravinel_add_version_resource(test_commands)
