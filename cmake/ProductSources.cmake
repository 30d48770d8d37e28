# The product's source files, listed once, relative to the project's root. Every build of the
# product takes its files from here: the host libraries (driver/, probe/), vexamf.dll over the
# device's core library (platform/wince/), the device-dialect proof builds (tests/device_dialect/)
# and, through a test that compares the two, the platform build tool's device/sources.
#
#   VEXAMF_DRIVER_SOURCES       the three exports, start-up, the parameter list, the loader
#   VEXAMF_PROBE_SOURCES        the card configuration probe, without a trace sink
#   VEXAMF_EMPTY_TRACE_SOURCES  the product's trace sink (tests and the simulator link a recording one)
#   VEXAMF_WINCE_SOURCES        the platform operations over the device's core library, COREDLL.dll
#   VEXAMF_PRODUCT_SOURCES      all of the above: what the device builds
include_guard(GLOBAL)
get_filename_component(VEXAMF_PRODUCT_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(VEXAMF_DRIVER_SOURCES
  driver/child_params.cpp
  driver/init.cpp
  driver/ordered_loader.cpp
  driver/registry_values.cpp
  driver/teardown_and_enum.cpp)

set(VEXAMF_PROBE_SOURCES
  probe/card_services_binding.cpp
  probe/card_socket.cpp
  probe/config_probe.cpp)

set(VEXAMF_EMPTY_TRACE_SOURCES
  probe/trace_sink_empty.cpp)

set(VEXAMF_WINCE_SOURCES
  platform/wince/debug_print.cpp
  platform/wince/devices.cpp
  platform/wince/memory_strings.cpp
  platform/wince/misc.cpp
  platform/wince/modules.cpp
  platform/wince/registry.cpp)

set(VEXAMF_PRODUCT_SOURCES
  ${VEXAMF_DRIVER_SOURCES}
  ${VEXAMF_PROBE_SOURCES}
  ${VEXAMF_EMPTY_TRACE_SOURCES}
  ${VEXAMF_WINCE_SOURCES})

# vexamf_product_paths(OUT LIST...): the named lists' files as absolute paths.
function(vexamf_product_paths out)
  set(paths)
  foreach(list_name IN LISTS ARGN)
    foreach(file IN LISTS ${list_name})
      list(APPEND paths ${VEXAMF_PRODUCT_ROOT}/${file})
    endforeach()
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()
