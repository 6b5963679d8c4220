# The window program.
add_executable(dravinel ${CMAKE_CURRENT_SOURCE_DIR}/dravinel_main.cpp)
target_link_libraries(dravinel PRIVATE dravinel_ui)
dravinel_add_version_resource(dravinel)
target_compile_definitions(dravinel PRIVATE DRAVINEL_APP_ID="${DRAVINEL_APP_ID}" DRAVINEL_VERSION="${PROJECT_VERSION}")
