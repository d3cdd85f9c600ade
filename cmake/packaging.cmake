# `cmake --install` and `make package`: the two programs, the desktop entry and icon (app/), the
# example filters and statement (the programs find these filters beside them when the working
# directory and the user's folder have none), the filters of the standard sales reports (one folder
# per analysis) with sample reports, the documentation with its copyright file, and a Debian package
# built by CPack whose version is the project's and whose dependencies are read from the
# programs' shared libraries.
install(FILES examples/QuarvelRightsAnalyzer.filter examples/QuarvelRightsAnalyzer2.filter
              examples/releve-exemple.csv
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quarvel-rights-analyzer/examples)
install(DIRECTORY examples/filters examples/dsr
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quarvel-rights-analyzer/examples)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quarvel-rights-analyzer)
install(FILES cmake/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quarvel-rights-analyzer)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel-rights-analyzer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarvel")
set(CPACK_PACKAGE_CONTACT "Quarvel <dev@quarvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Analyse des feuillets de répartition de droits (montants par label, ventes d'un label)")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quarvel-rights-analyzer)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows need a platform plugin, which no library links to; Qt's own texts in French.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
