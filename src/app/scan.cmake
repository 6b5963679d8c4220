# dravinel-scan: the scan engine without a window; its command line, output
# forms and policy check live in scancli/.
add_library(dravinel_scancli STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/scancli/scanoptions.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scancli/scanpolicy.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scancli/scanoutput.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scancli/scandiff.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scancli/scanarchives.cpp
)
target_include_directories(dravinel_scancli PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dravinel_scancli PUBLIC dravinel_scan dravinel_export dravinel_modulefacts dravinel_signature
                                              dravinel_archive)

add_executable(dravinel-scan ${CMAKE_CURRENT_SOURCE_DIR}/dravinel_scan_main.cpp)
target_link_libraries(dravinel-scan PRIVATE dravinel_scancli dravinel_about)
dravinel_add_version_resource(dravinel-scan)
