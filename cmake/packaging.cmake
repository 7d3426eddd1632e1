# What `cmake --install` puts where, and the packages CPack makes of it: a .deb for Linux, a zip
# for Windows. `cmake --build --preset linux --target package` (or windows) makes them.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME chronavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Chronavo")
set(CPACK_PACKAGE_CONTACT "Chronavo developers <chronavo@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set the clock from a time server and show how far it was off")
set(CPACK_STRIP_FILES ON)

# The packages' time stamps are the sources' date, whenever cpack runs (it takes them from
# SOURCE_DATE_EPOCH).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_source_date.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
     "  set(ENV{SOURCE_DATE_EPOCH} ${CHRONAVO_SOURCE_DATE})\n"
     "endif()\n")

if(WIN32)
  # Everything under one folder, as a user unpacks it.
  set(folder chronavo-${PROJECT_VERSION})
  install(TARGETS chronavo RUNTIME DESTINATION ${folder})
  # LIESMICH.txt is UTF-8 with a byte-order mark, which Notepad needs to read it so before
  # Windows 10 1903; the lines end as Windows ends them.
  configure_file(dist/windows/LIESMICH.txt ${PROJECT_BINARY_DIR}/LIESMICH.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/LIESMICH.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
          DESTINATION ${folder})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME chronavo-${PROJECT_VERSION}-windows)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS chronavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The window system's module and NTS's, which the program finds from its own place. A module, not a
  # library: Debian's rules for a library's permissions do not hold for it, but it is not run.
  install(TARGETS chronavo_window chronavo_nts LIBRARY DESTINATION ${CHRONAVO_MODULE_DESTINATION}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # Stripped as Debian strips a program and a module: of their symbols, and of the compiler's
  # notes that nothing reads (.comment, .note).
  foreach(file ${CMAKE_INSTALL_BINDIR}/chronavo ${CHRONAVO_MODULE_DESTINATION}/chronavo-window.so
          ${CHRONAVO_MODULE_DESTINATION}/chronavo-nts.so)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()

  # The man page, configured with the version and the install paths, compressed as Debian keeps
  # man pages.
  configure_file(dist/linux/chronavo.1.in ${PROJECT_BINARY_DIR}/chronavo.1 @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/chronavo.1.gz
      COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/chronavo.1 > ${PROJECT_BINARY_DIR}/chronavo.1.gz
      DEPENDS ${PROJECT_BINARY_DIR}/chronavo.1)
  install(FILES ${PROJECT_BINARY_DIR}/chronavo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The menu's icons, drawn by the script that draws the .exe's icon.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(CHRONAVO_ICONS)
  foreach(size 32 48 128)
    set(icon ${PROJECT_BINARY_DIR}/icons/${size}x${size}/chronavo.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/dist/make_icon.py --png ${size} ${icon}
        DEPENDS dist/make_icon.py)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND CHRONAVO_ICONS ${icon})
  endforeach()
  add_custom_target(chronavo_desktop_files ALL DEPENDS ${PROJECT_BINARY_DIR}/chronavo.1.gz
                    ${PROJECT_BINARY_DIR}/changelog.gz ${CHRONAVO_ICONS})

  install(FILES dist/linux/chronavo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # For each user to copy to ~/.config/autostart: running at every login is their choice.
  install(FILES dist/linux/chronavo-autostart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/chronavo)
  install(FILES dist/linux/50-chronavo.rules DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d)
  # The service and its timer, for the administrator to enable: installing them starts nothing.
  # The service names the program by the path it is installed at, which only the install knows
  # (the package's prefix is not the build's).
  # Installs side by side (a package built while the tree is installed elsewhere) each configure
  # into a folder of their own destination's.
  install(CODE "
    set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(configured \"${PROJECT_BINARY_DIR}/installed/\${destination}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/dist/linux/chronavo.service.in\"
                   \"\${configured}/chronavo.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         FILES \"\${configured}/chronavo.service\")
    file(REMOVE_RECURSE \"\${configured}\")")
  install(FILES dist/linux/chronavo.timer DESTINATION lib/systemd/system)
  install(FILES dist/linux/lintian-overrides DESTINATION share/lintian/overrides RENAME chronavo)
  # The user's README; Debian keeps documentation of more than 4 kB compressed.
  file(SIZE ${PROJECT_SOURCE_DIR}/dist/linux/README readme_size)
  if(readme_size GREATER 4096)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/README.gz
        COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/dist/linux/README > ${PROJECT_BINARY_DIR}/README.gz
        DEPENDS dist/linux/README)
    add_custom_target(chronavo_readme ALL DEPENDS ${PROJECT_BINARY_DIR}/README.gz)
    # Made with the other installed files that the build makes.
    add_dependencies(chronavo_desktop_files chronavo_readme)
    install(FILES ${PROJECT_BINARY_DIR}/README.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    install(FILES dist/linux/README DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES dist/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # libsystemd0 is opened when the clock is set through the time service, which the libraries'
  # scan cannot see; sd_bus_set_method_call_timeout, the newest function it takes, came with 240.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libsystemd0 (>= 240)")
  # polkit's daemon decides for a user without the right, and reads the package's rule; nts://
  # judges certificates by the system's authorities.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd, ca-certificates")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "Chronavo asks a time server for the time with the Time protocol of RFC 868\n"
      "(TCP port 37) or with NTP (UDP port 123), sets the computer's clock to it,\n"
      "and shows the old time, the offset and the new time for three seconds in a\n"
      "small translucent window at the top right corner of the screen. Users who may\n"
      "not set the clock themselves set it through systemd's time service, where\n"
      "polkit decides; the package's polkit rule lets the members of the group\n"
      "chronavo do so without a password.")
  # A native package's changelog, as Debian keeps it.
  configure_file(dist/linux/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
      COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
      DEPENDS ${PROJECT_BINARY_DIR}/changelog)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/linux/postinst
      ${PROJECT_SOURCE_DIR}/dist/linux/prerm ${PROJECT_SOURCE_DIR}/dist/linux/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
