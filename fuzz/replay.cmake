# The fuzz targets' entry functions, built with the project's compiler and
# libraries, replay the generated seeds and every input kept in
# fuzz/regressions/NAME as part of the normal tests.
set(DRAVINEL_SRC ${PROJECT_SOURCE_DIR}/src)
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

add_executable(fuzz_make_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp)
set_target_properties(fuzz_make_seeds PROPERTIES AUTOMOC OFF)
target_include_directories(fuzz_make_seeds PRIVATE ${DRAVINEL_SRC})
find_package(ZLIB REQUIRED)
target_link_libraries(fuzz_make_seeds PRIVATE ZLIB::ZLIB)  # inflating PNG seeds
set(_seeds ${PROJECT_BINARY_DIR}/fuzz-seeds)
add_test(NAME fuzz_make_seeds COMMAND fuzz_make_seeds ${_seeds})
set_tests_properties(fuzz_make_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)

foreach(_target IN LISTS DRAVINEL_FUZZ_TARGETS)
  set(_exe fuzz_replay_${_target})
  add_executable(${_exe} ${CMAKE_CURRENT_LIST_DIR}/targets/fuzz_${DRAVINEL_FUZZ_ENTRY_${_target}}.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  set_target_properties(${_exe} PROPERTIES AUTOMOC OFF)
  target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/targets)
  target_link_libraries(${_exe} PRIVATE ${DRAVINEL_FUZZ_LIBS_${_target}})
  target_link_options(${_exe} PRIVATE ${DRAVINEL_FUZZ_LINK_${_target}})
  target_compile_definitions(${_exe} PRIVATE ${DRAVINEL_FUZZ_DEFINES_${_target}})
  add_test(NAME ${_exe} COMMAND ${_exe} ${_seeds}/${_target} ${CMAKE_CURRENT_LIST_DIR}/regressions/${_target})
  set_tests_properties(${_exe} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" TIMEOUT 300 FIXTURES_REQUIRED fuzz_seeds)
endforeach()
