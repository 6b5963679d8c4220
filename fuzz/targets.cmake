# The fuzz targets, one per parser of outside input, with the sources each one
# compiles (relative to src/), extra link options and definitions. Shared by
# the clang fuzz build (CMakeLists.txt) and the regression replay (replay.cmake).
set(DRAVINEL_FUZZ_TARGETS)

macro(dravinel_fuzz_target name)
  cmake_parse_arguments(_FT "" "ENTRY" "SOURCES;FUZZ_ONLY;FUZZ_LIBS;QT;LINK;DEFINES;LIBS;PKG" ${ARGN})
  foreach(_s IN LISTS _FT_SOURCES)
    if(NOT EXISTS ${DRAVINEL_SRC}/${_s})
      message(FATAL_ERROR "fuzz target ${name}: ${_s} is missing")
    endif()
  endforeach()
  list(APPEND DRAVINEL_FUZZ_TARGETS ${name})
  set(DRAVINEL_FUZZ_SOURCES_${name} ${_FT_SOURCES})
  set(DRAVINEL_FUZZ_LINK_${name} ${_FT_LINK})
  set(DRAVINEL_FUZZ_DEFINES_${name} ${_FT_DEFINES})
  set(DRAVINEL_FUZZ_EXTRA_${name} ${_FT_FUZZ_ONLY})
  set(DRAVINEL_FUZZ_FUZZ_LIBS_${name} ${_FT_FUZZ_LIBS})
  set(DRAVINEL_FUZZ_LIBS_${name} ${_FT_LIBS})  # the project's libraries, for the replay
  set(DRAVINEL_FUZZ_QT_${name} ${_FT_QT})      # Qt modules beyond Core
  set(DRAVINEL_FUZZ_PKG_${name} ${_FT_PKG})    # pkg-config modules the fuzz build links
  # The entry function's source (targets/fuzz_ENTRY.cpp), when targets share one.
  if(_FT_ENTRY)
    set(DRAVINEL_FUZZ_ENTRY_${name} ${_FT_ENTRY})
  else()
    set(DRAVINEL_FUZZ_ENTRY_${name} ${name})
  endif()
endmacro()

# The image reader's header parse and address map, driven directly.
dravinel_fuzz_target(peimage
  SOURCES peimage/bytesource.cpp peimage/peimage.cpp
  LIBS dravinel_peimage)
# The classifier in memory, and through positioned reads served from memory
# (see the target).
dravinel_fuzz_target(classify
  SOURCES classify/UExeType.cpp classify/pedetails.cpp platform/fsname.cpp platform/safeopen.cpp
          peimage/bytesource.cpp peimage/peimage.cpp
  LINK -Wl,--wrap=pread
  LIBS dravinel_classify)
dravinel_fuzz_target(pedetails
  SOURCES classify/pedetails.cpp peimage/bytesource.cpp peimage/peimage.cpp
  LIBS dravinel_classify)
dravinel_fuzz_target(versioninfo
  SOURCES about/versioninfo.cpp resource/imagefile.cpp resource/resourcewalk.cpp platform/fsname.cpp platform/safeopen.cpp
          peimage/bytesource.cpp peimage/peimage.cpp
  LIBS dravinel_about)
# The icon reader's resource walk, and the walk with Qt's image readers.
dravinel_fuzz_target(moduleicon
  SOURCES resource/moduleicon.cpp resource/resourcewalk.cpp resource/imagefile.cpp platform/fsname.cpp platform/safeopen.cpp
          peimage/bytesource.cpp peimage/peimage.cpp
  QT Gui
  LIBS dravinel_moduleicon)
dravinel_fuzz_target(iconimage
  ENTRY moduleicon
  SOURCES resource/moduleicon.cpp resource/resourcewalk.cpp resource/imagefile.cpp platform/fsname.cpp platform/safeopen.cpp
          peimage/bytesource.cpp peimage/peimage.cpp
  QT Gui
  DEFINES DECODE
  LIBS dravinel_moduleicon)
# The settings file and the per-user store: one reader, two formats.
dravinel_fuzz_target(inifile
  SOURCES common/inifile.cpp platform/fsname.cpp platform/safeopen.cpp
  LIBS dravinel_common)
dravinel_fuzz_target(filtermask
  SOURCES scan/filtermask.cpp
  LIBS dravinel_scan)
# Only the line splitting and quoting are reached; the spreadsheet writer is a
# stub in the fuzz build (targets/spreadsheet_stub.cpp).
dravinel_fuzz_target(csvsplit
  SOURCES export/exportwriters.cpp export/filereplace.cpp platform/fsname.cpp platform/fsquery.cpp
  FUZZ_ONLY spreadsheet_stub.cpp
  LIBS dravinel_export)
dravinel_fuzz_target(reply
  SOURCES web/replyreader.cpp
  LIBS dravinel_web_client)
dravinel_fuzz_target(scramble
  SOURCES web/scrambler.cpp
  LIBS dravinel_web_client)
dravinel_fuzz_target(userstore
  SOURCES common/inifile.cpp platform/fsname.cpp platform/safeopen.cpp
  LIBS dravinel_common)
# The signature check: the certificate table, PKCS#7 and timestamps (OpenSSL).
dravinel_fuzz_target(signature
  SOURCES signature/signaturestatus.cpp signature/imagelayout.cpp signature/certtable.cpp signature/imagedigest.cpp
          signature/sslutil.cpp signature/authenticode.cpp signature/timestamp.cpp signature/trustanchors.cpp
          signature/modulesignature.cpp platform/safeopen.cpp platform/fsname.cpp
          peimage/bytesource.cpp peimage/peimage.cpp
  FUZZ_LIBS OpenSSL::Crypto
  LIBS dravinel_signature)
# The archive reader: the libarchive front, the installer reader and the
# SZDD/KWAJ reader, each reached by its own target.
set(_archive_sources archive/archivescan.cpp archive/memberbytes.cpp archive/memberclassify.cpp
  archive/libarchivefront.cpp archive/msireader.cpp archive/mspackreader.cpp
  classify/UExeType.cpp classify/pedetails.cpp platform/fsname.cpp platform/safeopen.cpp
  peimage/bytesource.cpp peimage/peimage.cpp)
dravinel_fuzz_target(archive
  SOURCES ${_archive_sources}
  PKG libarchive libmspack libgsf-1
  LIBS dravinel_archive)
dravinel_fuzz_target(msi
  ENTRY archive
  SOURCES ${_archive_sources}
  PKG libarchive libmspack libgsf-1
  DEFINES MSI
  LIBS dravinel_archive)
dravinel_fuzz_target(szdd
  ENTRY archive
  SOURCES ${_archive_sources}
  PKG libarchive libmspack libgsf-1
  DEFINES SZDD
  LIBS dravinel_archive)
