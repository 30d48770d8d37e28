# What compile_product.cmake and for_scope.cmake share: the product's list, and what to do when
# the compiler is missing. Given COMPILER (empty or *-NOTFOUND when missing), MISSING (its name)
# and PACKAGE (what installs it), and FLAGS and SOURCES as the scripts take them, sets:
#   device_missing  true when the compiler is missing and the test is skipped (the message is out)
#   SOURCES         the product's list unless the caller named files
#   flags           FLAGS as a list
# A missing compiler fails instead when VEXAMF_DEVICE_DIALECT_REQUIRED is set.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ProductSources.cmake)

set(device_missing FALSE)
if(NOT COMPILER)
  set(device_missing TRUE)
  set(text "${MISSING} is not installed (scripts/setup.sh ${PACKAGE} installs it)")
  if(DEFINED ENV{VEXAMF_DEVICE_DIALECT_REQUIRED})
    message(FATAL_ERROR "${text}")
  endif()
  message("SKIPPED: ${text}")
endif()
if(NOT DEFINED SOURCES)
  set(SOURCES ${VEXAMF_PRODUCT_SOURCES})
endif()
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
