dravinel_add_test(test_messagedialog
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_messagedialog.cpp
  LIBS dravinel_ui)

dravinel_add_test(test_resultsmodel
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_resultsmodel.cpp
  LIBS dravinel_ui)

dravinel_add_test(test_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_window.cpp
  LIBS dravinel_ui)
dravinel_add_version_resource(test_window)
