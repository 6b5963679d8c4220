# The Debian package: `make deb` builds the programs and their installed data
# (nothing else) and packages them with dpkg-buildpackage into BUILD/deb/.
# The package's debian/ folder is filled in here from packaging/debian/, so the
# package takes its version from the project's version like everything else.

set(_deb_src ${PROJECT_SOURCE_DIR}/packaging/debian)
set(DRAVINEL_DEBIAN_DIR ${PROJECT_BINARY_DIR}/packaging/debian)
foreach(_file control changelog copyright)
  configure_file(${_deb_src}/${_file}.in ${DRAVINEL_DEBIAN_DIR}/${_file} @ONLY)
endforeach()
configure_file(${_deb_src}/rules.in ${DRAVINEL_DEBIAN_DIR}/rules @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${_deb_src}/source/format ${DRAVINEL_DEBIAN_DIR}/source/format COPYONLY)

set(DRAVINEL_MAKE_DEB ${PROJECT_SOURCE_DIR}/packaging/make-deb)
add_custom_target(deb
  COMMAND ${DRAVINEL_MAKE_DEB} ${DRAVINEL_DEBIAN_DIR} ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/deb
  DEPENDS dravinel_installed_files
  COMMENT "Packaging dravinel for Debian"
  USES_TERMINAL VERBATIM)
