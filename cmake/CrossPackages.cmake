# Header-only packages in a cross build.
#
# Debian installs these for the build machine: their CMake package files sit under its multiarch
# directory or point the compiler at /usr/include as a whole, where the build machine's C library
# headers would come before the target's. The headers themselves hold no machine code, so the
# target may use them: a package redirect (CMake >= 3.24) makes find_package(NAME) define NAME's
# usual target over a folder that holds nothing but that package's headers.
#
# toml++ is among them: Debian ships it compiled, but its headers are the whole library unless
# TOML_HEADER_ONLY=0 asks for the compiled one, so the target uses it header-only.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

set(_vexamf_cross_include ${CMAKE_BINARY_DIR}/cross-include)

# package, its target, its header folder under /usr/include
foreach(entry
    "utf8cpp;utf8cpp;utf8cpp"
    "tomlplusplus;tomlplusplus::tomlplusplus;toml++"
    "nlohmann_json;nlohmann_json::nlohmann_json;nlohmann"
    "CLI11;CLI11::CLI11;CLI")
  list(GET entry 0 package)
  list(GET entry 1 target)
  list(GET entry 2 folder)
  if(NOT IS_DIRECTORY /usr/include/${folder})
    continue()
  endif()
  # utf8cpp's headers include each other without the folder's name.
  if(package STREQUAL "utf8cpp")
    set(include_dir /usr/include/${folder})
  else()
    set(include_dir ${_vexamf_cross_include}/${package})
    file(MAKE_DIRECTORY ${include_dir})
    file(CREATE_LINK /usr/include/${folder} ${include_dir}/${folder} SYMBOLIC)
  endif()
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${package}-config.cmake
"if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"${include_dir}\" INTERFACE_COMPILE_FEATURES cxx_std_17)
endif()
set(${package}_FOUND TRUE)
")
endforeach()
