# What the desktop and Debian's tools expect beside the program: the man page (made by help2man
# from the built program's --help, so that the two say the same), the bash completion, the
# AppStream metadata, and the Debian package of all that (cpack --preset release, or
# scripts/package.sh).

find_program(KTP_HELP2MAN help2man REQUIRED)
find_program(KTP_GZIP gzip REQUIRED)

# The vendor's site, as the program itself names it.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/common/Virelo.h KTP_VENDOR_SITE REGEX "kVendorSite = \"[^\"]+\"")
string(REGEX REPLACE ".*kVendorSite = \"([^\"]+)\".*" "\\1" KTP_VENDOR_SITE "${KTP_VENDOR_SITE}")

set(KTP_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(KTP_MAN_PAGE ${KTP_PACKAGING_DIR}/ktp8xx-r200.1)
set(KTP_SUMMARY "debug and display tool for KTP8XX-R200 trackpad controllers")
add_custom_command(OUTPUT ${KTP_MAN_PAGE} ${KTP_MAN_PAGE}.gz
  COMMAND ${KTP_HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION} "--name=${KTP_SUMMARY}"
          --include=${CMAKE_SOURCE_DIR}/packaging/ktp8xx-r200.h2m --output=${KTP_MAN_PAGE} $<TARGET_FILE:ktp8xx-r200>
  COMMAND ${KTP_GZIP} -9 -n -f -k ${KTP_MAN_PAGE}
  DEPENDS ktp8xx-r200 ${CMAKE_SOURCE_DIR}/packaging/ktp8xx-r200.h2m
  COMMENT "Making the man page from --help"
  VERBATIM)
add_custom_target(ktp_manpage ALL DEPENDS ${KTP_MAN_PAGE}.gz)

set(KTP_APPSTREAM_ID "example.virelo.ktp8xx_r200")
set(KTP_METAINFO ${KTP_PACKAGING_DIR}/${KTP_APPSTREAM_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/ktp8xx-r200.metainfo.xml.in ${KTP_METAINFO} @ONLY)

install(FILES ${KTP_MAN_PAGE}.gz DESTINATION share/man/man1)
install(FILES packaging/ktp8xx-r200.bash-completion DESTINATION share/bash-completion/completions
  RENAME ktp8xx-r200)
install(FILES ${KTP_METAINFO} DESTINATION share/metainfo)

# What Debian wants in every package's documentation folder: the copyright and a changelog.
set(KTP_MAINTAINER "KTP8XX-R200 developers <ktp8xx-r200@virelo.example>")
execute_process(COMMAND date -u -R -d "${KTP_RELEASE_DATE} 12:00" OUTPUT_VARIABLE KTP_RELEASE_DATE_RFC2822
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${KTP_PACKAGING_DIR}/changelog
  "ktp8xx-r200 (${PROJECT_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${KTP_MAINTAINER}  ${KTP_RELEASE_DATE_RFC2822}\n")
execute_process(COMMAND ${KTP_GZIP} -9 -n -f -k ${KTP_PACKAGING_DIR}/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES packaging/copyright ${KTP_PACKAGING_DIR}/changelog.gz DESTINATION share/doc/ktp8xx-r200)

# The Debian package: ktp8xx-r200_<version>_<arch>.deb in build/<preset>/package, its Depends
# found by dpkg-shlibdeps from the program's libraries and the plugins below, the program stripped.
# tests/packaging/minimal_machine_test.sh installs it on a minimal Debian machine.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ktp8xx-r200)
set(CPACK_PACKAGE_VENDOR Virelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KTP_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop tool for engineers working with the KTP810, KTP820 and KTP830\n"
  "capacitive trackpad controllers behind a USB Configuration Tool (CT): it finds\n"
  "the CTs, identifies the controller's firmware, reads and writes its settings,\n"
  "streams and shows live channel data and touches, logs, records and replays\n"
  "them. A simulated CT is built in for demos without hardware.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KTP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KTP_VENDOR_SITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads at run time rather than links, added to what dpkg-shlibdeps finds. The
# results database is part of the program: Qt's SQLite driver (a plugin) is a dependency. The
# PostgreSQL driver serves a central results server, the CA certificates the update check over
# https, xdg-utils the opening of links and folders: recommended. The Qt platform plugins (xcb,
# offscreen) and the OpenGL libraries come with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, ca-certificates, xdg-utils")
# The Python module is built for Debian's Python of this release (its extension's ABI tag) and
# hands out numpy arrays.
if(KTP_BUILD_PYTHON)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
    ", python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${KTP_PYTHON_NEXT_MINOR}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
