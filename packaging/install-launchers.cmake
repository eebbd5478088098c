# Install step (packaging/CMakeLists.txt): writes the desktop entry and the
# D-Bus service for PREFIX/bin/velvinor and installs them. The variables
# come from the install(CODE) before it; CMAKE_INSTALL_PREFIX is the prefix
# of this install, also when `cmake --install --prefix` chose it.
include("${VELVINOR_PACKAGING_SOURCE}/launchers.cmake")

set(_program "${CMAKE_INSTALL_PREFIX}/bin/velvinor")
if(NOT IS_ABSOLUTE "${_program}")
  message(FATAL_ERROR "the install prefix '${CMAKE_INSTALL_PREFIX}' is not an absolute path")
endif()
# The same limits as for the build folder's program (CMakeLists.txt).
if(_program MATCHES "[\n\r\t%]")
  message(FATAL_ERROR "the install prefix '${CMAKE_INSTALL_PREFIX}' holds a line break, a tab "
                      "or a '%', which the desktop entry and the D-Bus service cannot carry")
endif()

file(MAKE_DIRECTORY "${VELVINOR_LAUNCHERS_STAGING}")
velvinor_write_launchers("${_program}" "${VELVINOR_LAUNCHERS_STAGING}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${VELVINOR_LAUNCHERS_STAGING}/${VELVINOR_APP_ID}.desktop")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/dbus-1/services" TYPE FILE
     FILES "${VELVINOR_LAUNCHERS_STAGING}/${VELVINOR_APP_ID}.service")
