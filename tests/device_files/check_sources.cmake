# Checks a sources file of the platform's build tool against the product's one list
# (cmake/ProductSources.cmake): it must name exactly those files, each of which must exist, and a
# module definition file that exists. The image's files beside it (vexamf.bib, vexamf.reg), where
# there are any, must name the library the sources file builds.
#
#   cmake [-DSOURCES_FILE=path] -P check_sources.cmake     (device/sources when none is given)
#
# Paths in the sources file are relative to its folder, with "\" as the separator.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ProductSources.cmake)

if(NOT SOURCES_FILE)
  set(SOURCES_FILE ${VEXAMF_PRODUCT_ROOT}/device/sources)
endif()
get_filename_component(folder ${SOURCES_FILE} DIRECTORY)
file(READ ${SOURCES_FILE} text)
string(REGEX REPLACE "\\\\\r?\n" " " text "${text}")  # continued lines joined

# name=value per line, comments dropped.
function(macro_value name out)
  if(text MATCHES "(^|\n)[ \t]*${name}[ \t]*=([^\n]*)")
    string(REGEX REPLACE "#.*" "" value "${CMAKE_MATCH_2}")
    string(STRIP "${value}" value)
    set(${out} "${value}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${SOURCES_FILE}: no ${name}= line")
  endif()
endfunction()

# A path of the sources file as a path relative to the project's root, or empty when it lies
# outside.
function(product_relative path out)
  string(REPLACE "\\" "/" path "${path}")
  get_filename_component(path "${folder}/${path}" ABSOLUTE)
  file(RELATIVE_PATH relative ${VEXAMF_PRODUCT_ROOT} ${path})
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

set(problems)
macro_value(SOURCES listed)
string(REPLACE "\\" "/" listed "${listed}")
separate_arguments(listed UNIX_COMMAND "${listed}")
set(named)
foreach(path IN LISTS listed)
  product_relative("${path}" relative)
  list(APPEND named ${relative})
  if(NOT EXISTS ${VEXAMF_PRODUCT_ROOT}/${relative})
    list(APPEND problems "names ${path}, which does not exist")
  endif()
endforeach()

set(extra ${named})
list(REMOVE_ITEM extra ${VEXAMF_PRODUCT_SOURCES})
set(missing ${VEXAMF_PRODUCT_SOURCES})
list(REMOVE_ITEM missing ${named})
foreach(file IN LISTS extra)
  list(APPEND problems "names ${file}, which the product's list does not hold")
endforeach()
foreach(file IN LISTS missing)
  list(APPEND problems "lacks ${file}, which the product's list holds")
endforeach()
set(twice ${named})
list(REMOVE_DUPLICATES twice)
list(LENGTH twice unique)
list(LENGTH named count)
if(NOT unique EQUAL count)
  list(APPEND problems "names a file twice")
endif()

macro_value(DEFFILE def)
product_relative("${def}" def)
if(NOT EXISTS ${VEXAMF_PRODUCT_ROOT}/${def})
  list(APPEND problems "DEFFILE names ${def}, which does not exist")
endif()

macro_value(TARGETNAME target)
foreach(image vexamf.bib vexamf.reg)
  if(EXISTS ${folder}/${image})
    file(READ ${folder}/${image} image_text)
    string(FIND "${image_text}" "${target}.dll" at)
    if(at EQUAL -1)
      list(APPEND problems "${image} does not name ${target}.dll, which TARGETNAME builds")
    endif()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${SOURCES_FILE}:\n  ${text}")
endif()
message("${SOURCES_FILE} names the product's ${count} files")
