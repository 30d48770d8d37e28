# Runs for_scope_check over the product's sources: clang's syntax tree of each, in the device
# dialect, handed to the checker.
#
#   cmake -DCOMPILER=clang++ -DMISSING=clang++ -DPACKAGE=clang "-DFLAGS=..." -DCHECK=for_scope_check
#         [-DSOURCES=file;...] -P for_scope.cmake
#
# COMPILER: clang++, or empty when it is not installed (setup.cmake: the test is skipped).
# SOURCES: files to check in place of the product's list, relative to the project's root.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/setup.cmake)
if(device_missing)
  return()
endif()

set(failed)
foreach(source IN LISTS SOURCES)
  execute_process(
    COMMAND ${COMPILER} ${flags} -I${VEXAMF_PRODUCT_ROOT} -fsyntax-only -Xclang -ast-dump=json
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
