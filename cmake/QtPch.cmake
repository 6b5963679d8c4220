# One precompiled header of Qt's widget classes (and all they include), made
# once and shared by the tests and the widget libraries: most of such a
# unit's compile time is parsing Qt's headers. QtTest stays out of it, as its
# macros differ from test to test, and a precompiled header is only used
# where every macro it looked at is defined as when it was made.
add_library(dravinel_qt_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/qtpch.cpp)
target_link_libraries(dravinel_qt_pch PRIVATE Qt6::Widgets)
target_precompile_headers(dravinel_qt_pch PRIVATE <QtWidgets>)

# dravinel_use_qt_pch(TARGET): TARGET, which uses Qt's widgets, is built on it.
function(dravinel_use_qt_pch target)
  target_link_libraries(${target} PRIVATE Qt6::Widgets)
  target_precompile_headers(${target} REUSE_FROM dravinel_qt_pch)
endfunction()
