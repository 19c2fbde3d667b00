# Cross-building with Debian's cross toolchain for one Debian architecture:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/debian-cross.cmake -DHX_TARGET_ARCH=arm64
# Needs g++-<triplet>, the target's -dev libraries through multiarch
# (libgtest-dev:arm64 ...) and qemu-user-static, which runs the target's
# binaries: gtest's test discovery and ctest go through it.
set(HX_TARGET_ARCH "arm64" CACHE STRING "Debian architecture to build for: arm64 or armhf")
# try_compile projects load this file again and need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HX_TARGET_ARCH)

if(HX_TARGET_ARCH STREQUAL "arm64")
  set(triplet aarch64-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(qemu qemu-aarch64-static)
elseif(HX_TARGET_ARCH STREQUAL "armhf")
  set(triplet arm-linux-gnueabihf)
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(qemu qemu-arm-static)
else()
  message(FATAL_ERROR "HX_TARGET_ARCH: arm64 or armhf, not '${HX_TARGET_ARCH}'")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The target's libraries live beside the host's (multiarch): pkg-config must
# read only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${triplet}/pkgconfig:/usr/share/pkgconfig")

# qemu-user finds the target's loader and libraries at their multiarch
# places on this host, so it needs no -L.
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu})
