# 32-bit Windows with Debian's mingw-w64 cross compiler (g++-mingw-w64-i686): vexamf.dll over
# platform/wince, with 32-bit pointers as on the device, and the desktop bench (windows/) that runs
# it under a real Windows loader and registry (32-bit Wine).
#
#   cmake --preset mingw32 && cmake --build --preset mingw32 -j2 && ctest --preset mingw32
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The tools' common prefix: the build also takes this target's dlltool and objdump.
set(VEXAMF_MINGW_TARGET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXAMF_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXAMF_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXAMF_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEXAMF_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
