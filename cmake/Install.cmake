# Installing the game: the program in bin/, its data in share/brassy/ (where
# an installed brassy looks for it, see src/frame/UserFolders.h), the desktop
# entry, icons, AppStream metadata and the man page; and a Debian package of
# all that through CPack (cpack -G DEB in the build folder).
include(GNUInstallDirs)

set(BRASSY_APP_ID org.brassyblarin.Brassy)
set(BRASSY_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS brassy RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The data tree of the build folder, without the files a run from there
# writes into it.
install(DIRECTORY ${BRASSY_HOME_DIR}/data ${BRASSY_HOME_DIR}/images ${BRASSY_HOME_DIR}/sfx
  DESTINATION ${CMAKE_INSTALL_DATADIR}/brassy
  PATTERN config.xml EXCLUDE
  PATTERN scores.dat EXCLUDE
  PATTERN "*.tmp*" EXCLUDE)
install(FILES ${BRASSY_PACKAGING}/${BRASSY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRASSY_PACKAGING}/${BRASSY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${BRASSY_PACKAGING}/brassy.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${BRASSY_ICON_DIR}/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${BRASSY_APP_ID}.png)
endforeach()
install(FILES ${BRASSY_ICON_DIR}/scalable.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${BRASSY_APP_ID}.svg)

set(CPACK_PACKAGE_NAME brassy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Brassy Blarin' developers <brassy@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade maze game with a tuba")
set(CPACK_PACKAGE_DESCRIPTION "Walk the tracks of a maze, collect the notes and shoot notes at the
musical-instrument monsters. Single player, hot seat and network games, and a level editor.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries the program without its debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
