# GoogleTest for the cross build: the host's libgtest cannot link into Windows
# programs, so the library is built here from Debian's googletest sources
# (package googletest) with the cross compiler. Provides the targets that
# find_package(GTest) names: GTest::gtest, GTest::gtest_main, GTest::gmock,
# GTest::gmock_main.
set(MAILMIGRATE_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources built for the cross build")
if(NOT EXISTS "${MAILMIGRATE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE
      "no GoogleTest sources in ${MAILMIGRATE_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
  return()
endif()

if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${MAILMIGRATE_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                   EXCLUDE_FROM_ALL)
endif()
foreach(_mm_gtest_lib gtest gtest_main gmock gmock_main)
  if(TARGET ${_mm_gtest_lib} AND NOT TARGET GTest::${_mm_gtest_lib})
    add_library(GTest::${_mm_gtest_lib} ALIAS ${_mm_gtest_lib})
  endif()
endforeach()
set(GTest_FOUND TRUE)
