# Read through CMAKE_USER_MAKE_RULES_OVERRIDE by macos-arm64-toolchain.cmake.
# CMake's Darwin module (3.25) sets the run-time search path flag only when
# sw_vers tells it the host's macOS version, which a Linux host cannot; ld64
# has taken -rpath since macOS 10.5.
foreach(_lang C CXX OBJC OBJCXX)
  set(CMAKE_EXECUTABLE_RUNTIME_${_lang}_FLAG "-Wl,-rpath,")
  set(CMAKE_SHARED_LIBRARY_RUNTIME_${_lang}_FLAG "-Wl,-rpath,")
endforeach()
