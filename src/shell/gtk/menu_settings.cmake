# Sources of the menu facility, the menu bar and the settings store, for the
# backend's targets to add: the GIO-level ones go into the executable, the
# GTK one into the module.
set(VELVINOR_GTK_GIO_SOURCES_MENU
  ${CMAKE_CURRENT_LIST_DIR}/menu_facility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_file_settings.cpp)
set(VELVINOR_GTK_UI_SOURCES_MENU
  ${CMAKE_CURRENT_LIST_DIR}/menubar.cpp)
