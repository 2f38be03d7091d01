# Installation and packages: the program with its message file QRTMS.EER
# beside it, in one directory.  The program looks for the message file in the
# current directory and on PATH, so that directory is one on PATH.
#
#   Linux:   cpack -G DEB in the build dir   -> newton_<version>_<arch>.deb (/usr/bin/newton, /usr/bin/QRTMS.EER)
#   Windows: cpack -G ZIP in the cross build -> newton-<version>-win32.zip (newton.exe, QRTMS.EER)
#
# Included before messages/, whose install rule places QRTMS.EER in
# CMAKE_INSTALL_BINDIR.
if(WIN32)
  # The zip holds newton.exe and QRTMS.EER at its top, with no bin folder.
  set(CMAKE_INSTALL_BINDIR .)
endif()
include(GNUInstallDirs)
# The Linux program looks for its message file, after the current directory
# and PATH, where it is installed relative to the program (message_file.cpp).
if(NOT WIN32)
  file(RELATIVE_PATH newton_message_directory ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/newton)
  target_compile_definitions(newton_run PRIVATE NEWTON_MESSAGE_DIRECTORY="${newton_message_directory}")
endif()
install(TARGETS newton RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET newton-explore)
  install(TARGETS newton-explore RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_PACKAGE_NAME newton)
set(CPACK_PACKAGE_VENDOR "The newton developers")
set(CPACK_PACKAGE_CONTACT "The newton developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Convergence study of Newton's method on (x - 1)(x + 2)^3 in x87 extended precision")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
endif()
include(CPack)
