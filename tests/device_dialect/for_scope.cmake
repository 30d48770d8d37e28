# Runs for_scope_check over the product's sources: clang's syntax tree of each, in the device
# dialect, handed to the checker.
#
#   cmake -DCLANG=clang++ "-DFLAGS=..." -DCHECK=for_scope_check [-DSOURCES=file;...] -P for_scope.cmake
#
# CLANG: clang++, or empty when it is not installed (the test then says it is skipped).
# SOURCES: files to check in place of the product's list, relative to the project's root.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ProductSources.cmake)

if(NOT CLANG)
  if(DEFINED ENV{VEXAMF_DEVICE_DIALECT_REQUIRED})
    message(FATAL_ERROR "clang++ is not installed (scripts/setup.sh clang installs it)")
  endif()
  message("SKIPPED: clang++ is not installed (scripts/setup.sh clang installs it)")
  return()
endif()
if(NOT DEFINED SOURCES)
  set(SOURCES ${VEXAMF_PRODUCT_SOURCES})
endif()
separate_arguments(flags UNIX_COMMAND "${FLAGS}")

set(failed)
foreach(source IN LISTS SOURCES)
  execute_process(
    COMMAND ${CLANG} ${flags} -I${VEXAMF_PRODUCT_ROOT} -fsyntax-only -Xclang -ast-dump=json
            ${VEXAMF_PRODUCT_ROOT}/${source}
    COMMAND ${CHECK} ${source}
    RESULTS_VARIABLE statuses
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  message("${output}${errors}")
  foreach(status IN LISTS statuses)
    if(NOT status EQUAL 0)
      list(APPEND failed ${source})
      break()
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "the device's compiler would see a name declared twice in: ${failed}")
endif()
list(LENGTH SOURCES count)
message("${count} files checked: no name of a for statement meets another in its block")
