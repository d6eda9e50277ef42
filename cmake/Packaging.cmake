# Packages made with `cpack` in a build folder; `cpack -G DEB` makes the Debian package.
# What goes in is what `cmake --install` installs: the program, the virtual board, the
# desktop file, the AppStream metainfo, the icon, the manual pages and the copyright file;
# the Debian package adds its changelog (cmake/DebianPackage.cmake).

set(CPACK_PACKAGE_NAME horavox)
set(CPACK_PACKAGE_VENDOR "Horavox 开发组")
# Mail goes to the web host's domain.
string(REGEX REPLACE "^www\\." "" HORAVOX_MAIL_DOMAIN "${HORAVOX_WEB_HOST}")
set(CPACK_PACKAGE_CONTACT "Horavox 开发组 <horavox@${HORAVOX_MAIL_DOMAIN}>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Companion of an FPGA alarm clock: its time, temperature and hourly melody")
# Debian shows the description in 80 columns: its lines stay within 72.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Horavox talks to an alarm clock built on a small FPGA board over a\n"
    "serial port. It shows the time and the temperature the board reports,\n"
    "and at every full hour from 06:00 to 20:00 sends the board the melody\n"
    "typed in its window.\n"
    "\n"
    "horavox-board, a virtual board on a pseudo-terminal, stands in for the\n"
    "board and logs and records every melody it hears.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${HORAVOX_WEB_HOST}/")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CPACK_PACKAGE_HOMEPAGE_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # horavox_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executables link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's texts are Chinese: without a CJK font they show as boxes.
# libpulse0: 测试音乐 without a board plays through it, loaded only when it is used.
# qt6-translations-l10n: Qt's own texts (the edit boxes' menus) in Chinese, as the window's.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei | fonts-noto-cjk, libpulse0, qt6-translations-l10n")

if(UNIX AND NOT APPLE)
    # Debian wants every package to state its terms, machine-readable (DEP-5), in
    # share/doc/<package>/copyright; any install gets it.
    configure_file(resources/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/horavox)
    # The package's own history, lintian's overrides and Debian's way of stripping go in
    # only when cpack makes the .deb, on the files it has staged.
    configure_file(resources/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
    set(CPACK_HORAVOX_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
    set(CPACK_HORAVOX_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides)
    set(CPACK_HORAVOX_GZIP ${HORAVOX_GZIP})
    set(CPACK_HORAVOX_OBJCOPY ${CMAKE_OBJCOPY})
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianPackage.cmake)
endif()

if(WIN32)
    # The Windows program ships as a zip of horavox.exe, its read-me and its notices (the
    # installer is the target horavox_installer).
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
    set(CPACK_PACKAGE_FILE_NAME horavox-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_STRIP_FILES OFF) # linked stripped already
endif()

include(CPack)
