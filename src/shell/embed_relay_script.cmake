# Run with cmake -P: writes the relay script INPUT as the C++ definition of
# velvinor::shell::command_bridge_relay_script into OUTPUT.
file(READ "${INPUT}" script)
set(delimiter "velvinor_relay")
string(FIND "${script}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; edit that file instead.\n"
  "namespace velvinor::shell {\n"
  "extern const char command_bridge_relay_script[];\n"
  "const char command_bridge_relay_script[] = R\"${delimiter}(${script})${delimiter}\";\n"
  "}  // namespace velvinor::shell\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
