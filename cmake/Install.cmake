# SPDX-License-Identifier: MIT
# Installing Twinfold like a desktop program, and its Debian package (cpack -G DEB).
#   bin/                        twinfold, twinfold-cli
#   share/twinfold/             language files and the help page (the program finds them
#                               in ../share/twinfold/ beside its own folder)
#   share/applications/         Twinfold.desktop
#   share/metainfo/             the AppStream description
#   share/icons/hicolor/        the icon, scalable and in PNG sizes
#   share/man/man1/             manual pages
#   share/doc/twinfold/         the licence as Debian's copyright file
include(GNUInstallDirs)

set(TWINFOLD_APP_ID io.github.twinfold.Twinfold)
set(resources ${PROJECT_SOURCE_DIR}/resources)

foreach(program twinfold twinfold-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

file(GLOB shipped CONFIGURE_DEPENDS ${resources}/languages/*.lng ${resources}/help/*)
install(FILES ${shipped} DESTINATION ${CMAKE_INSTALL_DATADIR}/twinfold)

if(TARGET twinfold)
  install(FILES ${resources}/desktop/Twinfold.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${resources}/desktop/${TWINFOLD_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${resources}/icons/twinfold.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${resources}/icons/twinfold-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME twinfold.png)
  endforeach()
endif()

# Manual pages, compressed as Debian keeps them (-n: no time stamp, so builds repeat).
set(manuals)
foreach(page twinfold twinfold-cli)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${resources}/man/${page}.1 > ${compressed}
    DEPENDS ${resources}/man/${page}.1 VERBATIM)
  list(APPEND manuals ${compressed})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manuals})
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twinfold
  RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twinfold)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files with identical content and delete the copies safely")
set(CPACK_PACKAGE_DESCRIPTION "Twinfold compares the content of files in the folders you list, byte for byte,
and shows every set of identical files as a group. Mark the copies you do not
need and delete them, move them to the trash, or save their paths to a list.
A file that changed since it was compared is never deleted.

The package also holds twinfold-cli, which prints the groups on the command line.")
set(TWINFOLD_MAINTAINER "Twinfold developers <twinfold@localhost>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TWINFOLD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
if(WebSiteAddress)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WebSiteAddress}")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link come from dpkg-shlibdeps; Qt's platform plug-ins (the
# window cannot open without them) and the shared MIME database are not linked libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, hicolor-icon-theme, qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
