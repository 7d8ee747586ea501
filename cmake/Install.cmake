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

# The screenshots of the AppStream file travel in the package; the AppStream
# file can point at them only where they are published on the web (see
# packaging/metainfo.cmake).
set(BRASSY_SCREENSHOT_URL "" CACHE STRING
  "Web folder serving share/brassy/screenshots/ (title.png, game.png, hotseat.png), for the AppStream file")
set(metainfo ${CMAKE_BINARY_DIR}/packaging/${BRASSY_APP_ID}.metainfo.xml)
add_custom_command(OUTPUT ${metainfo}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${BRASSY_PACKAGING}/${BRASSY_APP_ID}.metainfo.xml.in -DOUTPUT=${metainfo}
    -DSCREENSHOT_URL=${BRASSY_SCREENSHOT_URL} -P ${BRASSY_PACKAGING}/metainfo.cmake
  DEPENDS ${BRASSY_PACKAGING}/${BRASSY_APP_ID}.metainfo.xml.in ${BRASSY_PACKAGING}/metainfo.cmake
  COMMENT "Writing the AppStream file")
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(picture title game hotseat)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/screens-${picture}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/brassy/screenshots RENAME ${picture}.png)
endforeach()

# Manual pages are installed compressed (Debian policy 12.1); -n keeps the
# file the same from build to build.
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/brassy.6.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${BRASSY_PACKAGING}/brassy.6 > ${CMAKE_BINARY_DIR}/packaging/brassy.6.gz
  DEPENDS ${BRASSY_PACKAGING}/brassy.6
  COMMENT "Compressing the manual page")
add_custom_target(packaging_files ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/brassy.6.gz ${metainfo})
install(FILES ${CMAKE_BINARY_DIR}/packaging/brassy.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${BRASSY_PACKAGING}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brassy)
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
# The package's maintainer: whoever builds and publishes it. Debian's own
# tools read DEBFULLNAME and DEBEMAIL for that; without them the author of
# the source's newest commit, and last the builder's login on this machine.
set(default_contact "")
if(DEFINED ENV{DEBEMAIL})
  set(default_contact "$ENV{DEBEMAIL}")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBEMAIL}" MATCHES "<")
    set(default_contact "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%an <%ae>"
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE default_contact
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
    if(git_failed)
      set(default_contact "")
    endif()
  endif()
endif()
if(default_contact STREQUAL "")
  cmake_host_system_information(RESULT host QUERY FQDN)
  set(default_contact "Brassy Blarin' packager <$ENV{USER}@${host}>")
endif()
set(BRASSY_PACKAGE_CONTACT "${default_contact}" CACHE STRING "Maintainer of the Debian package (Name <address>)")
set(CPACK_PACKAGE_CONTACT "${BRASSY_PACKAGE_CONTACT}")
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
