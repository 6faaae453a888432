# cmake --install: the two programs, the generator as a helper off the PATH,
# the shipped places, the help, the manual pages, the desktop entry with its
# launcher, and the icon.
include(GNUInstallDirs)

install(TARGETS chronomap chronomap-list RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The generator is defined after this folder, hence its file rather than its target.
install(PROGRAMS $<TARGET_FILE:chronomap-predef> DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/chronomap)

install(FILES ${PROJECT_SOURCE_DIR}/data/predef.dat ${PROJECT_SOURCE_DIR}/data/cities.tsv
              ${PROJECT_SOURCE_DIR}/data/gazetteer.tsv
              ${PROJECT_SOURCE_DIR}/data/place-zones.idx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/chronomap)
install(FILES ${PROJECT_SOURCE_DIR}/resources/help/chronomap.html
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/chronomap.1 ${PROJECT_SOURCE_DIR}/docs/man/chronomap-list.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The launcher's paths are those of the install prefix, which is only known
# at install time (cmake --install --prefix), so it is written then. The
# table made anew from the system's zone data lives in the state folder: /var
# for the prefix /usr, as GNUInstallDirs has it, else under the prefix.
set(launcher_in ${PROJECT_SOURCE_DIR}/resources/desktop/chronomap-start.in)
set(desktop_in ${PROJECT_SOURCE_DIR}/resources/desktop/chronomap.desktop.in)
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(CHRONOMAP_BIN \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/chronomap\")
  set(CHRONOMAP_PREDEF \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/chronomap/predef.dat\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_LOCALSTATEDIR}\")
    set(state_dir \"${CMAKE_INSTALL_LOCALSTATEDIR}\")
  elseif(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")
    set(state_dir /var)
  else()
    set(state_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LOCALSTATEDIR}\")
  endif()
  set(CHRONOMAP_REGENERATED \"\${state_dir}/lib/chronomap/predef.dat\")
  set(CHRONOMAP_START \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/chronomap-start\")
  configure_file(\"${launcher_in}\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/chronomap-start\" @ONLY)
  file(CHMOD \"\${prefix}/${CMAKE_INSTALL_BINDIR}/chronomap-start\"
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
  configure_file(\"${desktop_in}\"
                 \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/chronomap.desktop\" @ONLY)
  message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_BINDIR}/chronomap-start\")
  message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_DATADIR}/applications/chronomap.desktop\")
  # The launcher is described in chronomap(1).
  file(CREATE_LINK chronomap.1 \"\${prefix}/${CMAKE_INSTALL_MANDIR}/man1/chronomap-start.1\" SYMBOLIC)
  message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_MANDIR}/man1/chronomap-start.1\")
")

install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icon110.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME chronomap.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icon110.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME chronomap.svg)
