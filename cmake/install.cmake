# Installation: the four programs in bin, the man pages in share/man/man1 and
# man5 (their version filled in here), the examples in the package's doc
# directory; and the Debian package that cpack makes from the same rules.
set(CORVANE_PACKAGE corvane-tools)
# Install and cpack take what is built; they do not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DOCDIR share/doc/${CORVANE_PACKAGE} CACHE PATH "Documentation directory")
include(GNUInstallDirs)

install(TARGETS mervask kelvo ostrelyn cvtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(VERSION ${PROJECT_VERSION})
foreach(page mervask.1 kelvo.1 ostrelyn.1 cvtool.1 mervask.cfg.5)
  configure_file(man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES examples/MERVASK.CFG examples/mervask.cron examples/corvane-mervask.service
              examples/corvane-mervask.timer examples/corvane.logrotate
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${CORVANE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Corvane BBS mail processor (mervask), file and user base converters, cvtool")
set(CPACK_PACKAGE_DESCRIPTION
    "mervask tosses and scans FidoNet mail for a Corvane message base, kelvo and ostrelyn \
convert a RemoteAccess file base and user base, cvtool creates and inspects a system.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane tools maintainers <sysop@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The library packages the programs link come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archivers the configured UNPACK and PACK commands run.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zip, unzip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arj, jlha-utils | lhasa, arc, nomarch")
include(CPack)
