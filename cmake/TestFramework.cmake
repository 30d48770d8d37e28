# GoogleTest for the build's target. Natively it is Debian's installed package; a cross build
# compiles it for the target from the sources Debian ships in /usr/src/googletest (the installed
# libraries are for the build machine). Included before cmake/Warnings.cmake: the warning set is
# the project's rule for its own code, not for GoogleTest's.
set(VEXAMF_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")

if(CMAKE_CROSSCOMPILING)
  if(NOT EXISTS ${VEXAMF_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "a cross build needs the GoogleTest sources in ${VEXAMF_GTEST_SOURCE_DIR} "
                        "(Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${VEXAMF_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own build names its targets GTest::gtest, GTest::gmock, ... as find_package does.
  if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gmock)
    message(FATAL_ERROR "GoogleTest in ${VEXAMF_GTEST_SOURCE_DIR} defines no GTest:: targets")
  endif()
else()
  find_package(GTest REQUIRED)
endif()
