# Run with cmake -P: writes the script INPUT as the C++ definition of the
# character array NAMESPACE::NAME into OUTPUT (by default the command
# bridge's relay, velvinor::shell::command_bridge_relay_script).
if(NOT DEFINED NAME)
  set(NAME command_bridge_relay_script)
endif()
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE velvinor::shell)
endif()
file(READ "${INPUT}" script)
set(delimiter "velvinor_relay")
string(FIND "${script}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; edit that file instead.\n"
  "namespace ${NAMESPACE} {\n"
  "extern const char ${NAME}[];\n"
  "const char ${NAME}[] = R\"${delimiter}(${script})${delimiter}\";\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
