# The library's version marks, the install layout and the release packages.
#
# Installed layout (Linux):           (Windows, the zip's layout):
#   bin/mailmigrate-run, bin/jetdump    mailmigrate-run.exe, jetdump.exe
#   lib/libmailmigrate.so.X.Y.Z         mailmigrate.dll
#   lib/mail/mail.004                   mail/mail.004
#   include/mailmigrate.h               include/mailmigrate.h
#   lib/cmake/mailmigrate/, lib/pkgconfig/mailmigrate.pc
#   share/doc/mailmigrate/README.md     README.md
#   share/doc/mailmigrate/LICENSE,      LICENSE, THIRD-PARTY-NOTICES
#     THIRD-PARTY-NOTICES
# The .deb adds /usr/share/doc/mailmigrate/copyright and changelog.gz, where
# Debian's tools look for them.
# The template stays beside the library: the library finds it, and every
# account's stores, from its own location. mailmigrate-run finds the library
# beside itself or in ../lib.
if(NOT TARGET mailmigrate)
  return()
endif()

include(CMakePackageConfigHelpers)

if(WIN32)
  enable_language(RC)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/mailmigrate.rc.in"
                 "${CMAKE_BINARY_DIR}/mailmigrate.rc" @ONLY)
  target_sources(mailmigrate PRIVATE "${CMAKE_BINARY_DIR}/mailmigrate.rc")
  set(MM_INSTALL_BINDIR ".")
  set(MM_INSTALL_LIBDIR ".")
  set(MM_INSTALL_DOCDIR ".")
else()
  set_target_properties(mailmigrate PROPERTIES
    VERSION "${PROJECT_VERSION}"
    SOVERSION "${PROJECT_VERSION_MAJOR}")
  set(MM_INSTALL_BINDIR "bin")
  set(MM_INSTALL_LIBDIR "lib")
  set(MM_INSTALL_DOCDIR "share/doc/mailmigrate")
endif()
set(MM_INSTALL_INCLUDEDIR "include")
set(MM_INSTALL_CMAKEDIR "lib/cmake/mailmigrate")

target_include_directories(mailmigrate INTERFACE "$<INSTALL_INTERFACE:${MM_INSTALL_INCLUDEDIR}>")

install(TARGETS mailmigrate EXPORT mailmigrateTargets
  LIBRARY DESTINATION "${MM_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${MM_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "lib")
install(FILES "$<TARGET_FILE_DIR:mailmigrate>/mail/mail.004" DESTINATION "${MM_INSTALL_LIBDIR}/mail")
install(FILES "${CMAKE_SOURCE_DIR}/include/mailmigrate.h" DESTINATION "${MM_INSTALL_INCLUDEDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/LICENSE"
              "${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES"
        DESTINATION "${MM_INSTALL_DOCDIR}")
foreach(tool mailmigrate-run jetdump)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION "${MM_INSTALL_BINDIR}")
  endif()
endforeach()

# Hosts that link the library: find_package(mailmigrate CONFIG) and pkg-config.
if(NOT WIN32)
  install(EXPORT mailmigrateTargets NAMESPACE mailmigrate:: DESTINATION "${MM_INSTALL_CMAKEDIR}")
  configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/mailmigrateConfig.cmake.in"
    "${CMAKE_BINARY_DIR}/mailmigrateConfig.cmake"
    INSTALL_DESTINATION "${MM_INSTALL_CMAKEDIR}")
  write_basic_package_version_file("${CMAKE_BINARY_DIR}/mailmigrateConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
  install(FILES "${CMAKE_BINARY_DIR}/mailmigrateConfig.cmake"
                "${CMAKE_BINARY_DIR}/mailmigrateConfigVersion.cmake"
          DESTINATION "${MM_INSTALL_CMAKEDIR}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/mailmigrate.pc.in" "${CMAKE_BINARY_DIR}/mailmigrate.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/mailmigrate.pc" DESTINATION "lib/pkgconfig")
endif()

# Release packages: `--target package` gives mailmigrate-<version>-win32.zip in
# the Windows build, mailmigrate-<version>-linux.tar.gz and a .deb elsewhere
# (names in PackageNames.cmake).
set(MM_PACKAGE_MAINTAINER "mailmigrate maintainers <mailmigrate@users.noreply.invalid>")
set(CPACK_PACKAGE_NAME "mailmigrate")
set(CPACK_PACKAGE_VENDOR "the mailmigrate authors")
set(CPACK_PACKAGE_CONTACT "${MM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Migrates a mail account's legacy store (mail.003) into its new store (mail.004)")
# The .deb's long description: lines of fewer than 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A library with one function, convert(account), that moves the messages of one\n"
  "mail account from its legacy store mail.003 (a Jet 4 database) into its new\n"
  "store mail.004 (SQLite), writing each message once and deleting mail.003 only\n"
  "when every message arrived. Each call leaves an outcome record,\n"
  "mailmigrate.json, in the account folder: finished or not, and why.\n"
  "With mailmigrate-run, which migrates one account or every account of a\n"
  "folder, and jetdump, which dumps Jet files as JSON lines. Installs below\n"
  "/opt/mailmigrate: the library finds its accounts beside itself.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${MM_PACKAGE_DIRECTORY}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR "ZIP")
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(MM_DEB_INSTALL_PREFIX "/opt/mailmigrate")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${MM_DEB_ARCHITECTURE}")
  set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MM_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "mail")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian keeps a package's licence in /usr/share/doc/<package>/copyright
  # (machine-readable) beside its changelog: installed for the .deb alone
  # (CPackOptions.cmake names the component), never by `cmake --install` or
  # into the tar.gz.
  configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" "${CMAKE_BINARY_DIR}/debian/changelog"
                 @ONLY)
  execute_process(COMMAND gzip -9nc "${CMAKE_BINARY_DIR}/debian/changelog"
                  OUTPUT_FILE "${CMAKE_BINARY_DIR}/debian/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" "${CMAKE_BINARY_DIR}/debian/changelog.gz"
          DESTINATION "/usr/share/doc/mailmigrate" COMPONENT debian-docs EXCLUDE_FROM_ALL)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake.in"
                 "${CMAKE_BINARY_DIR}/CPackOptions.cmake" @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackOptions.cmake")
endif()
set(CPACK_SYSTEM_NAME "${MM_PACKAGE_SYSTEM_NAME}")
set(CPACK_PACKAGE_FILE_NAME "mailmigrate-${PROJECT_VERSION}-${MM_PACKAGE_SYSTEM_NAME}")
include(CPack)
