# Cross-builds the macOS arm64 program on a Linux host with Debian's clang 14
# and ld64.lld 14 against a prepared macOS 12.0 SDK. The SDK is under Apple's
# licence and never lives in the repository: the environment variable
# VELVINOR_MACOS_SDK names it. The first configure keeps the path in the cache
# so that a later re-run of CMake from the build tool finds it too.
#
#   VELVINOR_MACOS_SDK=/path/MacOSX12.0.sdk cmake -S . -B build/macos \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/macos-arm64-toolchain.cmake
#
# On a Mac none of this is needed: scripts/build-macos.sh uses Xcode's SDK
# and compiler there.

set(_velvinor_sdk "$ENV{VELVINOR_MACOS_SDK}")
if(_velvinor_sdk STREQUAL "")
  set(_velvinor_sdk "${VELVINOR_MACOS_SDK}")
endif()
if(_velvinor_sdk STREQUAL "" OR NOT EXISTS "${_velvinor_sdk}/usr/include/c++/v1/vector"
   OR NOT EXISTS "${_velvinor_sdk}/System/Library/Frameworks/AppKit.framework")
  message(FATAL_ERROR
    "VELVINOR_MACOS_SDK='${_velvinor_sdk}' is not a prepared macOS SDK "
    "(make one with ../shared/macos-sdk/prepare.sh; see README.md, \"macOS\")")
endif()
set(VELVINOR_MACOS_SDK "${_velvinor_sdk}" CACHE PATH
    "Prepared macOS SDK, from the environment variable VELVINOR_MACOS_SDK" FORCE)
# The compiler checks run in projects of their own, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELVINOR_MACOS_SDK)

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 21.0)
set(CMAKE_SYSTEM_PROCESSOR arm64)
# A path, not an SDK name: a name would make CMake ask xcrun.
set(CMAKE_OSX_SYSROOT "${_velvinor_sdk}")
set(CMAKE_OSX_ARCHITECTURES arm64)
set(CMAKE_OSX_DEPLOYMENT_TARGET 12.0)

# Full paths: CMake does not find a bare clang++ for Objective-C++.
set(CMAKE_C_COMPILER /usr/bin/clang-14)
set(CMAKE_OBJC_COMPILER /usr/bin/clang-14)
set(CMAKE_CXX_COMPILER /usr/bin/clang++-14)
set(CMAKE_OBJCXX_COMPILER /usr/bin/clang++-14)
foreach(_lang C CXX OBJC OBJCXX)
  set(CMAKE_${_lang}_COMPILER_TARGET arm64-apple-macos12.0)
endforeach()

# The SDK's own libc++ (12): without -nostdinc++ clang prefers the C++
# headers of a toolchain libc++ when one is installed on the host.
set(_velvinor_libcxx "-stdlib=libc++ -nostdinc++ -isystem ${_velvinor_sdk}/usr/include/c++/v1")
set(CMAKE_CXX_FLAGS_INIT "${_velvinor_libcxx}")
set(CMAKE_OBJCXX_FLAGS_INIT "${_velvinor_libcxx}")
# Debian's clang links -lstdc++ and runs GNU ld unless told otherwise;
# ld64.lld signs arm64 output ad hoc on its own. The link also sees the
# compile flags above, where -nostdinc++ has nothing to do.
foreach(_kind EXE SHARED MODULE)
  set(CMAKE_${_kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -stdlib=libc++ -Wno-unused-command-line-argument")
endforeach()

# GNU ar writes no Mach-O symbol index ("archive has no index" at link).
set(CMAKE_AR /usr/bin/llvm-ar-14)
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14)
set(CMAKE_INSTALL_NAME_TOOL /usr/bin/llvm-install-name-tool-14)
set(CMAKE_OTOOL /usr/bin/llvm-otool-14)
set(CMAKE_STRIP /usr/bin/llvm-strip-14)
# CMake's Darwin module leaves out -Wl,-rpath when it cannot run sw_vers.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/macos-cross-rules.cmake")

# Libraries and headers come from the SDK only, never from the Linux host.
set(CMAKE_FIND_ROOT_PATH "${_velvinor_sdk}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${_velvinor_sdk}")
set(ENV{PKG_CONFIG_LIBDIR} "${_velvinor_sdk}/usr/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Some hosts set LIBRARY_PATH to a Linux folder, which clang hands the linker
# as -L; this covers the configure checks, scripts/build-macos.sh the build.
unset(ENV{LIBRARY_PATH})
