# The build settings of the program. They are checked here, when CMake
# configures, so a bad value stops the build and never reaches a user.

set(VELVINOR_WEB_APP_URL "https://app.velvinor.com/" CACHE STRING
    "Web application base address: https, a host, path /, nothing else")
set(VELVINOR_APP_ID "com.velvinor.desktop" CACHE STRING
    "Reverse-domain application identifier")
set(VELVINOR_DEV_CERTIFICATE "" CACHE FILEPATH
    "PEM certificate trusted for the loopback host of the base address (development only)")
if(APPLE)
  set(_velvinor_default_opener "/usr/bin/open")
else()
  set(_velvinor_default_opener "/usr/bin/xdg-open")
endif()
set(VELVINOR_SYSTEM_OPENER "${_velvinor_default_opener}" CACHE FILEPATH
    "Program that hands foreign links to the system")
set(VELVINOR_MAX_DOCUMENT_MIB 64 CACHE STRING
    "The largest top-frame document of the app the window takes, in MiB; a larger one is stopped")

# Base address. Hosts are lower-case ASCII so that the written origin is
# already in the form the address parser produces.
set(_url "${VELVINOR_WEB_APP_URL}")
if(NOT _url MATCHES "^https://([a-z0-9]([a-z0-9.-]*[a-z0-9])?|\\[::1\\])(:([0-9]+))?/$")
  message(FATAL_ERROR
    "VELVINOR_WEB_APP_URL='${_url}' is not a web application base address: it must be "
    "https://<lower-case host>[:port]/ with path \"/\" and no credentials, query or fragment")
endif()
set(_host "${CMAKE_MATCH_1}")
set(_port "${CMAKE_MATCH_4}")
if(_host MATCHES "\\.\\." OR _host MATCHES "^\\.")
  message(FATAL_ERROR "VELVINOR_WEB_APP_URL='${_url}': the host '${_host}' has an empty label")
endif()
set(_loopback FALSE)
if(_host STREQUAL "127.0.0.1" OR _host STREQUAL "[::1]" OR _host STREQUAL "localhost")
  set(_loopback TRUE)
endif()
if(NOT _port STREQUAL "")
  if(NOT _loopback)
    message(FATAL_ERROR
      "VELVINOR_WEB_APP_URL='${_url}': an explicit port is accepted only for a loopback host "
      "(127.0.0.1, [::1], localhost); a release address uses the default port")
  endif()
  if(_port MATCHES "^0" OR _port GREATER 65535 OR _port EQUAL 443)
    message(FATAL_ERROR
      "VELVINOR_WEB_APP_URL='${_url}': the port must be 1-65535, without leading zeros, "
      "and not the default port 443 written out")
  endif()
  set(VELVINOR_WEB_APP_ORIGIN "https://${_host}:${_port}")
else()
  set(VELVINOR_WEB_APP_ORIGIN "https://${_host}")
endif()
set(VELVINOR_WEB_APP_HOST "${_host}")
if(_host STREQUAL "[::1]")
  set(VELVINOR_WEB_APP_HOSTNAME "::1")
else()
  set(VELVINOR_WEB_APP_HOSTNAME "${_host}")
endif()

if(NOT VELVINOR_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9-]*(\\.[A-Za-z][A-Za-z0-9-]*)+$")
  message(FATAL_ERROR
    "VELVINOR_APP_ID='${VELVINOR_APP_ID}' is not a reverse-domain identifier "
    "(at least two dot-separated elements, each starting with a letter)")
endif()

if(NOT IS_ABSOLUTE "${VELVINOR_SYSTEM_OPENER}")
  message(FATAL_ERROR "VELVINOR_SYSTEM_OPENER='${VELVINOR_SYSTEM_OPENER}' must be an absolute path")
endif()

if(NOT VELVINOR_MAX_DOCUMENT_MIB MATCHES "^[1-9][0-9]*$" OR VELVINOR_MAX_DOCUMENT_MIB GREATER 4096)
  message(FATAL_ERROR
    "VELVINOR_MAX_DOCUMENT_MIB='${VELVINOR_MAX_DOCUMENT_MIB}' must be a whole number of MiB from 1 to 4096")
endif()

set(VELVINOR_DEV_CERTIFICATE_PEM "")
if(NOT VELVINOR_DEV_CERTIFICATE STREQUAL "")
  if(NOT _loopback)
    message(FATAL_ERROR
      "VELVINOR_DEV_CERTIFICATE is accepted only when VELVINOR_WEB_APP_URL has a loopback "
      "host; '${_host}' is not one")
  endif()
  if(NOT EXISTS "${VELVINOR_DEV_CERTIFICATE}")
    message(FATAL_ERROR "VELVINOR_DEV_CERTIFICATE='${VELVINOR_DEV_CERTIFICATE}' does not exist")
  endif()
  file(READ "${VELVINOR_DEV_CERTIFICATE}" VELVINOR_DEV_CERTIFICATE_PEM)
  if(NOT VELVINOR_DEV_CERTIFICATE_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "VELVINOR_DEV_CERTIFICATE='${VELVINOR_DEV_CERTIFICATE}' holds no PEM certificate")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELVINOR_DEV_CERTIFICATE}")
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.hpp @ONLY)
message(STATUS "Velvinor web application: ${VELVINOR_WEB_APP_URL} (origin ${VELVINOR_WEB_APP_ORIGIN})")
