# Writes the desktop entry and the D-Bus activation service for a given
# program path. Included by CMakeLists.txt at configure time (the build
# folder's program) and by the install step (the installed program, whose
# path is known only once the install prefix is), so both quote alike.
#
# Needs VELVINOR_APP_ID, VELVINOR_WINDOW_CLASS and VELVINOR_PACKAGING_SOURCE
# (this folder) to be set by the includer.

# A build folder such as "~/My Projects/build" is common, and both file
# formats split Exec at blanks, so a path outside this set is quoted.
set(_velvinor_plain_path "^[A-Za-z0-9/._+,=:@-]+$")

# Desktop entry Exec: the argument is double-quoted with \ " ` $ escaped,
# then the whole value gets the string escaping of the format (\ as \\).
function(_velvinor_desktop_exec path out_var)
  set(q "${path}")
  if(NOT q MATCHES "${_velvinor_plain_path}")
    string(REPLACE "\\" "\\\\" q "${q}")
    string(REPLACE "\"" "\\\"" q "${q}")
    string(REPLACE "`" "\\`" q "${q}")
    string(REPLACE "$" "\\$" q "${q}")
    set(q "\"${q}\"")
    string(REPLACE "\\" "\\\\" q "${q}")
  endif()
  set(${out_var} "${q}" PARENT_SCOPE)
endfunction()

# D-Bus service Exec: dbus-daemon (1.14) first undoes backslash escapes
# (\\ is one backslash) and silently drops the whole file on one it does
# not know, such as \', then splits the result like a shell. So the path is
# single-quoted (' written as '\'') and then every backslash is doubled.
function(_velvinor_dbus_exec path out_var)
  set(q "${path}")
  if(NOT q MATCHES "${_velvinor_plain_path}")
    string(REPLACE "'" "'\\''" q "${q}")
    set(q "'${q}'")
    string(REPLACE "\\" "\\\\" q "${q}")
  endif()
  set(${out_var} "${q}" PARENT_SCOPE)
endfunction()

# The templates spell the program @VELVINOR_EXECUTABLE@; inside this
# function that name holds the form quoted for the file being written.
function(_velvinor_configure template output exec)
  set(VELVINOR_EXECUTABLE "${exec}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()

# Writes OUT_DIR/<app id>.desktop and OUT_DIR/<app id>.service, both starting
# EXECUTABLE; D-Bus activation finds the desktop entry by the app id, so the
# files are named after it.
function(velvinor_write_launchers executable out_dir)
  _velvinor_desktop_exec("${executable}" desktop_exec)
  _velvinor_dbus_exec("${executable}" dbus_exec)
  _velvinor_configure("${VELVINOR_PACKAGING_SOURCE}/velvinor.desktop.in"
                      "${out_dir}/${VELVINOR_APP_ID}.desktop" "${desktop_exec}")
  _velvinor_configure("${VELVINOR_PACKAGING_SOURCE}/dbus-service.service.in"
                      "${out_dir}/${VELVINOR_APP_ID}.service" "${dbus_exec}")
endfunction()
