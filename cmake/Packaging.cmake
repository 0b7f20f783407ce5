# What `cmake --install` puts on a machine, and the Debian packages that CPack makes of it
# (`cpack -G DEB` in a build directory). Every install rule names its component, and each
# component becomes one package, whatever files its rules install:
#   window  -> parvex          the window, its desktop entry, icons and manual page
#   measure -> parvex-measure  the command-line tool and its manual page
#   python  -> python3-parvex  the Python module
# Each package carries its copyright file and changelog in share/doc/<package>, and depends on
# the shared libraries its programs link, as dpkg-shlibdeps reads them.

include(GNUInstallDirs)

set(PARVEX_PACKAGE_MAINTAINER "Parvex developers <parvex@example.org>"
    CACHE STRING "Maintainer named in the Debian packages")

find_program(PARVEX_HELP2MAN help2man REQUIRED)
find_program(PARVEX_GZIP gzip REQUIRED)

# Debian wants documentation compressed with -9 and without a name or time stamp, so that a
# rebuild gives the same bytes.
set(parvex_gzip ${PARVEX_GZIP} -9 --no-name --force)

# parvex_add_man_page(TARGET COMPONENT SUMMARY): the manual page TARGET(1), written at build
# time by help2man from the program's own --help and --version, installed with COMPONENT.
function(parvex_add_man_page target component summary)
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${PARVEX_HELP2MAN} --no-info --section=1 --name=${summary} --output=${page}
                $<TARGET_FILE:${target}>
        COMMAND ${parvex_gzip} ${page}
        DEPENDS ${target}
        COMMENT "Writing the manual page ${target}(1)"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# The copyright file and the changelog, the same for every package since all come from one
# source.
set(parvex_package_docs ${PROJECT_BINARY_DIR}/package-docs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/copyright.in ${parvex_package_docs}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in ${parvex_package_docs}/changelog @ONLY)
add_custom_command(
    OUTPUT ${parvex_package_docs}/changelog.gz
    COMMAND ${parvex_gzip} --keep ${parvex_package_docs}/changelog
    DEPENDS ${parvex_package_docs}/changelog
    VERBATIM)
add_custom_target(parvex_changelog ALL DEPENDS ${parvex_package_docs}/changelog.gz)

set(CPACK_COMPONENTS_ALL)

# parvex_add_package(COMPONENT PACKAGE SECTION DESCRIPTION): makes COMPONENT the Debian
# package PACKAGE, with its documents. The first line of DESCRIPTION is the package's synopsis.
macro(parvex_add_package component package section description)
    string(TOUPPER ${component} parvex_upper)
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    set(CPACK_DEBIAN_${parvex_upper}_PACKAGE_NAME ${package})
    set(CPACK_DEBIAN_${parvex_upper}_PACKAGE_SECTION ${section})
    set(CPACK_COMPONENT_${parvex_upper}_DESCRIPTION "${description}")
    install(FILES ${parvex_package_docs}/copyright ${parvex_package_docs}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endmacro()

if(PARVEX_BUILD_APP)
    install(TARGETS parvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
    install(FILES ${PROJECT_SOURCE_DIR}/app/parvex.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
    install(FILES ${PROJECT_SOURCE_DIR}/app/icons/parvex.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
    # The renditions drawn for small sizes serve the desktop's menus as they serve the window.
    file(GLOB parvex_icon_renditions ${PROJECT_SOURCE_DIR}/app/icons/parvex-*.png)
    foreach(rendition IN LISTS parvex_icon_renditions)
        string(REGEX REPLACE ".*parvex-([0-9]+)\\.png$" "\\1" size ${rendition})
        install(FILES ${rendition} RENAME parvex.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                COMPONENT window)
    endforeach()
    parvex_add_man_page(parvex window "measure the diversity of strings typed into a grid")
    parvex_add_package(window parvex science
        "desktop tool that measures the diversity of a population of strings
Type strings into its grid, one character per cell and one string per row.
After every edit it shows the population's substring diversity, counted
with suffix trees, and its nucleotide diversity, from the Hamming distances
between the strings.")
endif()

if(TARGET parvex-measure)
    parvex_add_man_page(parvex-measure measure "measure the diversity of populations in files")
    parvex_add_package(measure parvex-measure science
        "measures the diversity of populations of strings in files
parvex-measure reads populations from FASTA, FASTQ (plain or gzip-compressed)
or plain text with one individual per line, and writes for each file its
substring diversity and nucleotide diversity as a table, TSV or JSON.
It handles populations far larger than a window's grid, such as the
generations of a genetic-algorithm run or a set of aligned sequences.")
endif()

if(TARGET parvex_python)
    parvex_add_package(python python3-parvex python
        "Python 3 module that measures the diversity of populations of strings
The module parvex computes the substring diversity and the nucleotide
diversity of a population given as a list of byte strings or a NumPy array,
with the computation running outside the interpreter's lock.")
    # The module is built for one interpreter's ABI: it loads into that version only.
    string(REPLACE "." ";" parvex_python_version_parts ${PARVEX_PYTHON_VERSION})
    list(GET parvex_python_version_parts 0 parvex_python_major)
    list(GET parvex_python_version_parts 1 parvex_python_minor)
    math(EXPR parvex_python_next_minor "${parvex_python_minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${PARVEX_PYTHON_VERSION}~), \
python3 (<< ${parvex_python_major}.${parvex_python_next_minor})")
endif()

set(CPACK_PACKAGE_NAME parvex)
set(CPACK_PACKAGE_VENDOR "Parvex developers")
set(CPACK_STRIP_FILES ON)
# Installs with the prefix /usr into a staging DESTDIR, so that rules that choose a directory
# by the prefix (the Python module's) see the prefix the package installs to.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PARVEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE parvex)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
