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

# Written in place rather than staged in the build folder, so that installs
# of one build to two prefixes at once do not share a file.
set(_destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_written "${_destination}/share/velvinor-launchers.tmp")
file(MAKE_DIRECTORY "${_written}")
velvinor_write_launchers("${_program}" "${_written}")
foreach(_file IN ITEMS "applications/${VELVINOR_APP_ID}.desktop"
                       "dbus-1/services/${VELVINOR_APP_ID}.service")
  get_filename_component(_name "${_file}" NAME)
  get_filename_component(_folder "${_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${_destination}/share/${_folder}")
  file(RENAME "${_written}/${_name}" "${_destination}/share/${_file}")
  message(STATUS "Installing: ${_destination}/share/${_file}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/share/${_file}")
endforeach()
file(REMOVE_RECURSE "${_written}")
