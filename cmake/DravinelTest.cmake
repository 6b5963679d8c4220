# The one way tests and benchmarks are registered: each folder's
# CMakeLists.txt calls these helpers by name for every test or benchmark it
# holds (no globs, no optional includes). A listed source that is missing
# stops the configuration, and a test that does not compile fails the build.

# dravinel_add_test(NAME SOURCES... LIBS lib...)
# One QtTest executable registered with CTest, run headless.
function(dravinel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  # Each test keeps its per-user files (the update check's store, the
  # fallback settings folder) in a folder of its own, never in the user's.
  set(home ${PROJECT_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home}/config)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;QT_LOGGING_RULES=*.debug=false;XDG_CONFIG_HOME=${home}/config"
    TIMEOUT 300)
endfunction()

# dravinel_add_bench(NAME SOURCES... LIBS lib...)
# One benchmark executable in <build>/bench, left out of the default build:
# the target `benchmarks` builds them all and bench/run (`make bench`) runs
# them, never CTest.
function(dravinel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  add_dependencies(benchmarks ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
