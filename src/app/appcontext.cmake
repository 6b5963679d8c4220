# The application context the window program makes in main and hands to its
# units: a header above the store, the format settings, the identity texts and
# the settings file.
add_library(dravinel_appcontext INTERFACE)
target_include_directories(dravinel_appcontext INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dravinel_appcontext INTERFACE Qt6::Core dravinel_about dravinel_common dravinel_scan)
