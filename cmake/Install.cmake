# Installing on Linux (`cmake --install`) and the Debian package made from it (`make package`).
# Included by the top-level CMakeLists for native builds; the Windows build keeps its own folder and
# zip (cmake/Windows.cmake).
#   <prefix>/games/krushing-zeru                   the program (where Debian keeps games); it finds
#                                                  ../share/krushing-zeru/sounds
#   <prefix>/share/krushing-zeru/sounds/           the generated sounds
#   <prefix>/share/applications, share/metainfo    the desktop entry and its AppStream description
#   <prefix>/share/icons/hicolor/scalable/apps     the menu's icon
#   <prefix>/share/man/man6/krushing-zeru.6.gz     made from the rows --help prints
#   <prefix>/share/doc/krushing-zeru/              README.md, copyright, changelog
# The player's own data folder ($XDG_DATA_HOME/krushing-zeru) is never part of an installation.
set(CMAKE_INSTALL_DOCDIR share/doc/krushing-zeru CACHE PATH "documentation folder")
include(GNUInstallDirs)
set(KZ_INSTALL_GAMESDIR games CACHE PATH "folder of the program, under the prefix")
set(KZ_INSTALL_FULL_GAMESDIR ${CMAKE_INSTALL_PREFIX}/${KZ_INSTALL_GAMESDIR})

# The reverse-DNS name the desktop entry and the metainfo file are known by.
set(KZ_APP_ID io.github.krushingzeru.KrushingZeru)
set(KZ_PACKAGE_MAINTAINER "Krushing Zeru developers <krushing-zeru@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

add_executable(kz-manpage tools/manpage/ManPage.cpp app/Options.cpp)
set(KZ_MANPAGE ${CMAKE_BINARY_DIR}/man/krushing-zeru.6)
add_custom_command(
  OUTPUT ${KZ_MANPAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND kz-manpage ${KZ_MANPAGE} ${CMAKE_INSTALL_FULL_DATADIR}/krushing-zeru ${CMAKE_INSTALL_FULL_DOCDIR}
  # -n: no name or time stamp inside, so that the same page compresses to the same bytes
  COMMAND gzip -9nf ${KZ_MANPAGE}
  DEPENDS kz-manpage
  COMMENT "Writing the manual page")
add_custom_target(manpage ALL DEPENDS ${KZ_MANPAGE}.gz)

configure_file(linux/krushing-zeru.desktop.in ${CMAKE_BINARY_DIR}/linux/${KZ_APP_ID}.desktop @ONLY)
configure_file(linux/metainfo.xml.in ${CMAKE_BINARY_DIR}/linux/${KZ_APP_ID}.metainfo.xml @ONLY)
configure_file(linux/changelog.in ${CMAKE_BINARY_DIR}/linux/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/linux/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/linux/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/linux/changelog
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/linux/changelog.gz)

install(TARGETS krushing-zeru RUNTIME DESTINATION ${KZ_INSTALL_GAMESDIR})
# The generated WAVs only: the build's stamp file stays behind.
install(DIRECTORY ${CMAKE_BINARY_DIR}/sounds/ DESTINATION ${CMAKE_INSTALL_DATADIR}/krushing-zeru/sounds
        FILES_MATCHING PATTERN "*.wav")
install(FILES ${CMAKE_BINARY_DIR}/linux/${KZ_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/linux/${KZ_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES linux/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KZ_APP_ID}.svg)
install(FILES ${KZ_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md linux/copyright ${CMAKE_BINARY_DIR}/linux/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: build/krushing-zeru_<version>_<arch>.deb. Its files go under /usr, the prefix
# the build was configured with (`make package` sets it), so the manual page names the right places.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME krushing-zeru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KZ_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio game of paddle, ball and bricks for blind players")
set(CPACK_PACKAGE_DESCRIPTION
    "Krushing Zeru is a paddle-and-ball brick-breaking game played entirely by
ear. Nothing is drawn: the court, the ball, the paddle, the wall of blocks
and every event are sound, and the game's facts are spoken, by
speech-dispatcher when it runs or by the built-in espeak-ng voice. The
mouse moves the paddle across the stereo field and in depth. Headphones
recommended.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The player's screen reader voice, when there is one; without it the built-in voice speaks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS speech-dispatcher)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)
include(CPack)
