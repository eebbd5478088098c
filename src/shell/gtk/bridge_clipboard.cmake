# Sources of the command bridge and the clipboard, for the backend's targets
# to add: the module gets the toolkit side (the bridge reads calls out of
# WebKit, the clipboard is GDK's), the executable the dispatch, which asks
# the access table and so needs the core.
#
# The relay script is kept as a .js file for review and turned into a C++
# definition at build time.
set(_velvinor_relay_js ${CMAKE_CURRENT_LIST_DIR}/command_bridge_relay.js)
set(_velvinor_relay_cpp ${CMAKE_CURRENT_BINARY_DIR}/command_bridge_relay.cpp)
add_custom_command(
  OUTPUT ${_velvinor_relay_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_velvinor_relay_js} -DOUTPUT=${_velvinor_relay_cpp}
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_relay_script.cmake
  DEPENDS ${_velvinor_relay_js} ${CMAKE_CURRENT_LIST_DIR}/embed_relay_script.cmake
  COMMENT "Embedding the command bridge relay script"
  VERBATIM)

set(VELVINOR_GTK_UI_SOURCES_BRIDGE
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_bridge.cpp
  ${_velvinor_relay_cpp})
set(VELVINOR_GTK_GIO_SOURCES_BRIDGE
  ${CMAKE_CURRENT_LIST_DIR}/page_call_dispatch.cpp)
