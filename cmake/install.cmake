# Installation as a desktop program: `cmake --install BUILD [--prefix DIR]`.
#
#   bin/dravinel, bin/dravinel-scan
#   share/applications/ID.desktop, share/metainfo/ID.metainfo.xml
#   share/icons/hicolor/{scalable,48x48,256x256}/apps/ID.{svg,png}
#   share/man/man1/dravinel.1, share/man/man1/dravinel-scan.1
#   share/doc/dravinel/license.txt, share/doc/dravinel/user-guide.html

include(GNUInstallDirs)

set(DRAVINEL_LICENSE_SPDX "MIT" CACHE STRING "SPDX expression of the program's license")

set(_data ${PROJECT_SOURCE_DIR}/data)
set(_gen ${PROJECT_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${_gen})

configure_file(${_data}/app.desktop.in ${_gen}/${DRAVINEL_APP_ID}.desktop @ONLY)
configure_file(${_data}/app.metainfo.xml.in ${_gen}/${DRAVINEL_APP_ID}.metainfo.xml @ONLY)

# PNG icons rendered from our SVG when the program is built.
add_executable(dravinel_icon_render ${_data}/icon_render.cpp)
target_link_libraries(dravinel_icon_render PRIVATE Qt6::Gui Qt6::Svg)
set(_icon_svg ${PROJECT_SOURCE_DIR}/resources/dravinel.svg)
set(_icons)
foreach(_size 48 256)
  set(_png ${_gen}/icon-${_size}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:dravinel_icon_render> ${_icon_svg} ${_size} ${_png}
    DEPENDS dravinel_icon_render ${_icon_svg}
    COMMENT "Rendering the ${_size} px program icon" VERBATIM)
  list(APPEND _icons ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME ${DRAVINEL_APP_ID}.png)
endforeach()

# The manual page of the headless scanner, made from its --help.
find_program(DRAVINEL_HELP2MAN help2man REQUIRED)
set(_man ${_gen}/dravinel-scan.1)
add_custom_command(OUTPUT ${_man}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0  # a sanitizer build runs it too
          ${DRAVINEL_HELP2MAN} --no-info --no-discard-stderr
          --name "list the executable modules in a folder tree and their kinds"
          --version-string "${PROJECT_VERSION}" --output ${_man} $<TARGET_FILE:dravinel-scan>
  DEPENDS dravinel-scan
  COMMENT "Making the manual page of dravinel-scan" VERBATIM)

# The manual page of the window program.
set(_man_window ${_gen}/dravinel.1)
configure_file(${_data}/dravinel.1.in ${_man_window} @ONLY)

add_custom_target(dravinel_install_data ALL DEPENDS ${_icons} ${_man})

# Everything the install rules below copy, and nothing else: what `make deb`
# builds before it packages.
add_custom_target(dravinel_installed_files)
add_dependencies(dravinel_installed_files dravinel dravinel-scan dravinel_install_data)

install(TARGETS dravinel dravinel-scan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_gen}/${DRAVINEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_gen}/${DRAVINEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${DRAVINEL_APP_ID}.svg)
install(FILES ${_man} ${_man_window} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dravinel RENAME license.txt)
install(FILES ${_data}/user-guide.html DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dravinel)
