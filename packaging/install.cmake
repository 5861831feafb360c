# Install layout (XDG and Debian places) and the .deb packages built by CPack.
# Two components: `game` (harfiyen, its banks, desktop entry, icons, manual)
# and `server` (harfiyen-server, its manual and systemd unit).
set(hf_pkg ${CMAKE_SOURCE_DIR}/packaging)

if(TARGET harfiyen)
  install(TARGETS harfiyen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
endif()
if(TARGET harfiyen_front_end)
  # The window and drawing module the game loads at run time (the program
  # looks for it at this place relative to its own).
  install(TARGETS harfiyen_front_end LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/harfiyen COMPONENT game)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/harfiyen/content
  COMPONENT game FILES_MATCHING PATTERN "*.json")
install(FILES ${hf_pkg}/harfiyen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${hf_pkg}/harfiyen.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT game)
install(FILES ${hf_pkg}/man/harfiyen.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

if(TARGET harfiyen-server)
  install(TARGETS harfiyen-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(FILES ${hf_pkg}/man/harfiyen-server.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
  if(EXISTS ${hf_pkg}/harfiyen-server.service)
    # The unit goes where Debian keeps packaged units, whatever the prefix.
    install(FILES ${hf_pkg}/harfiyen-server.service DESTINATION lib/systemd/system COMPONENT server)
  endif()
endif()

# ---- Debian packages -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harfiyen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Harfiyen")
set(CPACK_PACKAGE_CONTACT "Harfiyen developers <dev@harfiyen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Learn English words by putting their letters in order")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(TARGET harfiyen-server)
  set(CPACK_COMPONENTS_ALL game server)
else()
  set(CPACK_COMPONENTS_ALL game)
endif()
# Packaged programs carry no debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies follow from the shared libraries each program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME harfiyen)
# The sound mixer and the speech synthesiser are loaded at run time, so no
# program names them among its shared libraries: they are named here. The
# music is rendered when the game is built (share/harfiyen/music/*.ogg, see
# src/render/music): the mixer plays it, the player needs no synthesiser.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, libsdl2-mixer-2.0-0 (>= 2.6), libespeak-ng1")
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION
  "Word puzzle that teaches English words to Turkish speakers\n Unscramble the letters of English words with the category and the\n Turkish meaning as hints: a 150-level campaign, a daily marathon and\n one-against-one duels.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME harfiyen-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "Online back end of the Harfiyen word game\n The realtime database and account service that lets Harfiyen games meet\n for duels, leaderboards and news.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${hf_pkg}/debian/server/postinst ${hf_pkg}/debian/server/prerm
  ${hf_pkg}/debian/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
