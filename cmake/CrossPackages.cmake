# Header-only packages in a cross build.
#
# Debian installs the CMake package files of some header-only libraries under the build machine's
# multiarch directory, where a cross build does not look, and their version files reject any
# target whose pointers are not 64 bits wide. The headers hold no machine code, so the target may
# use them as they are: a package redirect (CMake >= 3.24) makes find_package(NAME) load the
# package's target definitions and skip that check.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

set(_vexamf_host_cmake_dir /usr/lib/x86_64-linux-gnu/cmake)
foreach(package utf8cpp)
  set(_targets ${_vexamf_host_cmake_dir}/${package}/${package}Targets.cmake)
  if(EXISTS ${_targets})
    file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${package}-config.cmake
         "include(\"${_targets}\")\nset(${package}_FOUND TRUE)\n")
  endif()
endforeach()
