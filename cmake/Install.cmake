# Everything an installed Corvane needs besides its programs: the desktop
# entry, the digest file types, icons, metainfo, manual pages and cvn's
# completion; and the Debian package that carries it all (`make package`).
# The programs themselves are installed by the top-level list.

include(GNUInstallDirs)

set(CORVA_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(CORVA_APP_ID org.corvane.Corvane)

install(FILES ${CORVA_DATA_DIR}/${CORVA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CORVA_DATA_DIR}/${CORVA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CORVA_DATA_DIR}/corvane-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
    RENAME ${CORVA_APP_ID}.xml)
install(FILES ${CORVA_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME cvn)

# The icons go by the application's id, which the desktop entry names; the
# PNGs are rendered from the SVGs once and kept in the tree, so the build
# needs no renderer.
foreach(icon corvane:org.corvane.Corvane verilet:org.corvane.Verilet)
    string(REPLACE ":" ";" icon "${icon}")
    list(GET icon 0 source)
    list(GET icon 1 name)
    foreach(size 16 24 32 48 64 128 256)
        install(FILES ${CORVA_DATA_DIR}/icons/${source}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${name}.png)
    endforeach()
    install(FILES ${CORVA_DATA_DIR}/icons/${source}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${name}.svg)
endforeach()

# Manual pages go in compressed, as Debian keeps them (-n: no name or time
# stamp, so the package is reproducible).
set(CORVA_MAN_PAGES)
foreach(page cvn.1 Corvane.1)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/${page} > ${out}
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page} VERBATIM)
    list(APPEND CORVA_MAN_PAGES ${out})
endforeach()
add_custom_target(corva_man_pages ALL DEPENDS ${CORVA_MAN_PAGES})
install(FILES ${CORVA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian wants the licence as the package's copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checksum suite: hash files, create and test digests")
set(CPACK_PACKAGE_HOMEPAGE_URL ${CORVA_PRODUCT_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Corvane developers <${CORVA_SUPPORT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
# CPack makes Debian's long description of this: the summary first, the body
# indented, an empty line between paragraphs as " .".
set(CPACK_PACKAGE_DESCRIPTION "Corvane tells whether every byte of archived, copied, downloaded or burnt
files arrived intact. It computes checksums with fifteen methods (CRC32,
MD5, SHA-1, SHA-256, SHA-512, RIPEMD, Tiger, GOST and others), writes
digests of whole folder trees (md5sum, SFV, sha1sum and its own format)
and tests folders against digests, its own and those of other tools.

The package holds three programs: Corvane, the window program; Verilet,
a small verifier Corvane copies into a folder so it can be tested
anywhere; and cvn, the command-line program, which also reads and writes
the lists of sha256sum and its relatives.")

include(CPack)
