# What `cmake --install` puts on a machine, and the Debian package that CPack makes of it
# (`cpack -G DEB` in a build directory). The package holds everything that any part of the
# project installs; its dependencies are read from the shared libraries its programs link.

include(GNUInstallDirs)

if(PARVEX_BUILD_APP)
    install(TARGETS parvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/app/parvex.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/app/icons/parvex.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(PARVEX_PACKAGE_MAINTAINER "Parvex developers <parvex@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME parvex)
set(CPACK_PACKAGE_VENDOR "Parvex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Measures the diversity of a population of strings")
# Lines of the package's long description, kept short as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "Parvex is a desktop tool for the diversity of a population of strings.
Type strings into its grid, one character per cell and one string per row.
After every edit it shows the population's substring diversity, counted
with suffix trees, and its nucleotide diversity, from the Hamming distances
between the strings.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PARVEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
