# The libraries of others that the macOS build compiles itself. The SDK has
# neither simdjson nor GoogleTest, so both are built for the target inside the
# build tree from sources kept outside the repository (scripts/build-macos.sh
# brings Debian's). Included from the top level before our warning flags,
# which are for our own code.

set(VELVINOR_SIMDJSON_SOURCE "" CACHE PATH
    "simdjson source folder holding singleheader/simdjson.cpp and simdjson.h")
if(NOT EXISTS "${VELVINOR_SIMDJSON_SOURCE}/singleheader/simdjson.cpp"
   OR NOT EXISTS "${VELVINOR_SIMDJSON_SOURCE}/singleheader/simdjson.h")
  message(FATAL_ERROR
    "VELVINOR_SIMDJSON_SOURCE='${VELVINOR_SIMDJSON_SOURCE}' holds no singleheader/simdjson.cpp "
    "and simdjson.h; scripts/build-macos.sh brings Debian's source package")
endif()
# The single-header build, with the definition the Debian package exports.
add_library(velvinor_simdjson STATIC "${VELVINOR_SIMDJSON_SOURCE}/singleheader/simdjson.cpp")
target_include_directories(velvinor_simdjson SYSTEM PUBLIC "${VELVINOR_SIMDJSON_SOURCE}/singleheader")
target_compile_definitions(velvinor_simdjson PUBLIC SIMDJSON_THREADS_ENABLED=1)
target_link_libraries(velvinor_simdjson PUBLIC Threads::Threads)
add_library(simdjson::simdjson ALIAS velvinor_simdjson)

if(NOT VELVINOR_BUILD_TESTS)
  return()
endif()

# GoogleTest's own build names its libraries GTest::gtest, GTest::gmock... as
# its installed package does; tests/ then looks for no installed one.
set(VELVINOR_GOOGLETEST_SOURCE "" CACHE PATH
    "GoogleTest source folder (Debian: /usr/src/googletest); empty: an installed GoogleTest")
if(NOT VELVINOR_GOOGLETEST_SOURCE STREQUAL "")
  if(NOT EXISTS "${VELVINOR_GOOGLETEST_SOURCE}/googlemock/CMakeLists.txt")
    message(FATAL_ERROR
      "VELVINOR_GOOGLETEST_SOURCE='${VELVINOR_GOOGLETEST_SOURCE}' is not GoogleTest's source "
      "(no googlemock/CMakeLists.txt)")
  endif()
  set(INSTALL_GTEST OFF)
  add_subdirectory("${VELVINOR_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/deps/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
endif()

# Test programs built for another machine cannot be run to list their tests
# after the link; ctest on the target lists them instead.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

  # tests/url reads the web-platform-tests data with nlohmann_json, which is
  # headers only and the same on every platform. The host's copy is staged in
  # a prefix of its own on the search root, so that nothing else of the
  # host's /usr/include comes along.
  set(_stage "${CMAKE_BINARY_DIR}/deps/host-headers")
  if(EXISTS /usr/include/nlohmann/json.hpp AND EXISTS /usr/share/cmake/nlohmann_json)
    file(COPY /usr/include/nlohmann DESTINATION "${_stage}/include")
    file(COPY /usr/share/cmake/nlohmann_json DESTINATION "${_stage}/share/cmake")
    list(APPEND CMAKE_FIND_ROOT_PATH "${_stage}")
  endif()
endif()
