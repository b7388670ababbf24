# The release packages' file names, for the packaging rules and for the tests
# that unpack the packages:
#   MM_PACKAGE_DIRECTORY    where `--target package` leaves them
#   MM_PACKAGE_ARCHIVES     the archive files the packaging makes (zip, or tar.gz and deb)
#   MM_DEB_ARCHITECTURE     the Debian architecture of the .deb
set(MM_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
if(WIN32)
  set(MM_PACKAGE_SYSTEM_NAME "win32")
  set(MM_PACKAGE_ARCHIVES "${MM_PACKAGE_DIRECTORY}/mailmigrate-${PROJECT_VERSION}-win32.zip")
else()
  set(MM_PACKAGE_SYSTEM_NAME "linux")
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE MM_DEB_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(MM_DEB_ARCHITECTURE STREQUAL "")
    set(MM_DEB_ARCHITECTURE "amd64")
  endif()
  set(MM_PACKAGE_ARCHIVES
      "${MM_PACKAGE_DIRECTORY}/mailmigrate-${PROJECT_VERSION}-linux.tar.gz"
      "${MM_PACKAGE_DIRECTORY}/mailmigrate_${PROJECT_VERSION}_${MM_DEB_ARCHITECTURE}.deb")
endif()
