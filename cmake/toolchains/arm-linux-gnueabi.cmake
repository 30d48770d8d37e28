# 32-bit ARM (Debian's armel toolchain, arm-linux-gnueabi), run under qemu-user.
#
# The device's processor is 32-bit ARM: pointers, handles and the records built from them are 4
# bytes wide there, as they are here, so this build compiles the static assertions on the device's
# layouts (driver/activation_list.h) and runs the whole suite on that data model.
#
#   cmake --preset arm && cmake --build --preset arm -j2 && ctest --preset arm
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

# Target libraries and headers come from the cross sysroot only; programs (cmake, the code
# generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Header-only packages that Debian files for the build machine are made usable in
# cmake/CrossPackages.cmake; compiled ones (GoogleTest) are built from source for the target, or
# switched off (Google Benchmark: VEXAMF_BENCH is OFF in the arm preset).

# Every test program, and the test discovery at build time, runs through qemu. -L makes the
# target's dynamic loader and C/C++ libraries the ones qemu finds first.
find_program(VEXAMF_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXAMF_QEMU_ARM};-L;/usr/arm-linux-gnueabi)

# GCC notes on every std::vector call that the ARM procedure-call standard for some argument
# types changed in GCC 7.1; everything here is built by the one compiler, so nothing mixes the two.
set(CMAKE_C_FLAGS_INIT "-Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
