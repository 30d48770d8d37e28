# Compiles the product's sources to objects with one compiler in the device dialect, and checks
# that the objects need nothing of a C++ run-time library.
#
#   cmake -DCOMPILER=... -DMISSING=name -DPACKAGE=package "-DFLAGS=..." -DOUT=dir [-DNM=nm]
#         [-DSOURCES=file;...] -P compile_product.cmake
#
# Each file must compile, and include no system header beyond the C basics the device's compiler
# offers (stddef.h, stdarg.h, malloc.h) and the compiler's internal helpers for them (__*.h).
#
# COMPILER: the compiler, or empty when it is not installed (setup.cmake: the test is skipped);
# MISSING and PACKAGE: its name and the package that installs it.
# FLAGS: the compiler's flags, as one string of space-separated words.
# OUT: where the objects go. NM: the symbol lister; without it the objects are not examined.
# SOURCES: files to compile in place of the product's list (cmake/ProductSources.cmake), relative
# to the project's root.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/setup.cmake)
if(device_missing)
  return()
endif()
get_filename_component(root ${VEXAMF_PRODUCT_ROOT} REALPATH)
set(c_basics stddef.h stdarg.h malloc.h)
string(JOIN ", " c_basics_text ${c_basics})
# GCC reads the C library's stdc-predef.h before every file by itself; the product does not.
set(implicit stdc-predef.h)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

set(failed)
set(objects)
foreach(source IN LISTS SOURCES)
  string(REPLACE "/" "_" object ${source})
  set(object ${OUT}/${object}.o)
  execute_process(
    COMMAND ${COMPILER} ${flags} -I${VEXAMF_PRODUCT_ROOT} -c ${VEXAMF_PRODUCT_ROOT}/${source}
            -o ${object} -MD -MF ${object}.d
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(APPEND failed ${source})
    message("${source}: refused by ${COMPILER}\n${output}")
  else()
    list(APPEND objects ${object})
    # The headers it read: the dependency file's words after the object's name.
    file(READ ${object}.d depends)
    string(REGEX REPLACE "\\\\\n" " " depends "${depends}")
    string(REGEX REPLACE "^[^:]*:" "" depends "${depends}")
    separate_arguments(depends UNIX_COMMAND "${depends}")
    foreach(header IN LISTS depends)
      get_filename_component(header "${header}" REALPATH)
      get_filename_component(name "${header}" NAME)
      string(FIND "${header}" "${root}/" in_product)
      if(NOT in_product EQUAL 0 AND NOT name IN_LIST c_basics AND NOT name IN_LIST implicit AND
         NOT name MATCHES "^__")
        list(APPEND failed ${source})
        message("${source}: includes ${header}, a system header beyond ${c_basics_text}")
      endif()
    endforeach()
  endif()
endforeach()
if(failed)
  list(REMOVE_DUPLICATES failed)
  list(LENGTH failed count)
  message(FATAL_ERROR
    "${count} of the files break the device dialect: ${failed}")
endif()

# Exceptions, run-time type data and the C++ heap need the C++ library, which the device's image
# does not carry for drivers: no object may ask for any of it.
if(NM)
  set(cxx_runtime "__cxa_|__gxx_personality|_Unwind_|__dynamic_cast|_ZTI|_ZTS|_ZTV|_Znw|_Zna|_Zdl|_Zda|_ZSt")
  foreach(object IN LISTS objects)
    execute_process(COMMAND ${NM} -u ${object} RESULT_VARIABLE status OUTPUT_VARIABLE symbols
                    ERROR_VARIABLE symbols)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NM} cannot read ${object}: ${symbols}")
    endif()
    string(REGEX MATCHALL "[^ \n]*(${cxx_runtime})[^ \n]*" needed "${symbols}")
    if(needed)
      list(APPEND failed "${object}: ${needed}")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "objects that need the C++ run-time library:\n${failed}")
  endif()
endif()

list(LENGTH objects count)
message("${count} files compiled in the device dialect with ${COMPILER}")
