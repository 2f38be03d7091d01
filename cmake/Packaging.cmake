# Installation and packages.
#
#   Linux:   cpack -G DEB in the build dir   -> newton_<version>_<arch>.deb, in the Debian layout:
#              /usr/bin/newton, /usr/bin/newton-explore
#              /usr/share/newton/QRTMS.EER
#              /usr/share/man/man1/newton.1.gz, newton-explore.1.gz
#              /usr/share/doc/newton/copyright, changelog.gz
#              /usr/share/lintian/overrides/newton
#   Windows: cpack -G ZIP in the cross build -> newton-<version>-win32.zip:
#              newton.exe, QRTMS.EER, LICENSE.txt and README.txt side by side
#
# Included before messages/, whose install rule places QRTMS.EER in
# NEWTON_MESSAGE_FILE_DIR.
if(WIN32)
  # The zip holds its files at its top, with no bin folder.
  set(CMAKE_INSTALL_BINDIR .)
endif()
include(GNUInstallDirs)
# Directories as Debian wants them (0755) whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(programs newton)
if(TARGET newton-explore)
  list(APPEND programs newton-explore)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # A stripped program keeps the compiler's .comment section, which Debian's
  # strip takes out as well.
  foreach(program IN LISTS programs)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

set(CPACK_PACKAGE_NAME newton)
set(CPACK_PACKAGE_VENDOR "The newton developers")
set(CPACK_PACKAGE_CONTACT "The newton developers <newton@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convergence study of Newton's method in x87 extended precision")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # newton.exe looks for QRTMS.EER in the current directory and on PATH
  # only, so the file goes beside it.
  set(NEWTON_MESSAGE_FILE_DIR ${CMAKE_INSTALL_BINDIR})
  # Text files for Windows users end their lines in CR LF.
  configure_file(packaging/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  # /usr/bin holds programs only: the message file has a directory of its
  # own, where the Linux program looks for it, relative to its own directory,
  # after the current directory and PATH (message_file.cpp).
  set(NEWTON_MESSAGE_FILE_DIR ${CMAKE_INSTALL_DATADIR}/newton)
  file(RELATIVE_PATH NEWTON_MESSAGE_DIRECTORY ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/newton)
  target_compile_definitions(newton_run PRIVATE NEWTON_MESSAGE_DIRECTORY="${NEWTON_MESSAGE_DIRECTORY}")

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/changelog
               ${PROJECT_SOURCE_DIR}/packaging/description.txt)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt CPACK_PACKAGE_DESCRIPTION)

  # The changelog's newest entry names the version being packaged.
  file(STRINGS packaging/changelog newest_entry LIMIT_COUNT 1)
  if(NOT newest_entry MATCHES "^newton \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
  endif()

  # The copyright file in the machine-readable format, its licence text
  # taken from LICENSE: indented, with " ." for an empty line.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)\n\n(.*)" ignored "${licence}")
  set(NEWTON_COPYRIGHT "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" licence_text)
  string(REPLACE "\n" "\n " licence_text " ${licence_text}")
  string(REPLACE "\n \n" "\n .\n" NEWTON_LICENCE_TEXT "${licence_text}")
  set(packaging ${PROJECT_BINARY_DIR}/packaging)
  configure_file(packaging/copyright.in ${packaging}/copyright @ONLY)

  # The changelog and the manual pages compressed as Debian wants them:
  # gzip -9, without the name and time stamp that would make each build differ.
  set(compressed)
  set(pages man/newton.1)
  if(TARGET newton-explore)
    list(APPEND pages man/newton-explore.1)
  endif()
  foreach(source IN LISTS pages ITEMS packaging/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(
      OUTPUT ${packaging}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${packaging}/${name}
      COMMAND gzip -9nf ${packaging}/${name}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND compressed ${packaging}/${name}.gz)
  endforeach()
  add_custom_target(newton_package_files ALL DEPENDS ${compressed})

  list(TRANSFORM pages REPLACE "^man/(.*)$" "${packaging}/\\1.gz")
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging}/copyright ${packaging}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/newton.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME newton)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  # newton is static; newton-explore's libraries become Depends, and its
  # pictures set their text in DejaVu Sans.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
endif()
include(CPack)
