dravinel_add_test(test_rowselection
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_rowselection.cpp ${PROJECT_SOURCE_DIR}/src/ui/rowselection.cpp
  LIBS Qt6::Gui)
target_include_directories(test_rowselection PRIVATE ${PROJECT_SOURCE_DIR}/src)
