# cmake --install: the two programs, the shipped places, the help, the desktop
# entry with its launcher, and the icon.
include(GNUInstallDirs)

install(TARGETS chronomap chronomap-list RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/predef.dat
        DESTINATION ${CMAKE_INSTALL_DATADIR}/chronomap)
install(FILES ${PROJECT_SOURCE_DIR}/resources/help/chronomap.html
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The launcher's paths are those of the install prefix, which is only known
# at install time (cmake --install --prefix), so it is written then.
set(launcher_in ${PROJECT_SOURCE_DIR}/resources/desktop/chronomap-start.in)
set(desktop_in ${PROJECT_SOURCE_DIR}/resources/desktop/chronomap.desktop.in)
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(CHRONOMAP_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/chronomap\")
  set(CHRONOMAP_PREDEF \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/chronomap/predef.dat\")
  set(CHRONOMAP_START \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/chronomap-start\")
  configure_file(\"${launcher_in}\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/chronomap-start\" @ONLY)
  file(CHMOD \"\${prefix}/${CMAKE_INSTALL_BINDIR}/chronomap-start\"
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
  configure_file(\"${desktop_in}\"
                 \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/chronomap.desktop\" @ONLY)
  message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_BINDIR}/chronomap-start\")
  message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_DATADIR}/applications/chronomap.desktop\")
")

install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icon110.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME chronomap.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icon110.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME chronomap.svg)
