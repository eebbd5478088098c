# The core is a stack of modules, each a static library of its own folder:
#
#   util  <-  url  <-  shell  <-  build_settings  <-  links, view, commands  <-  app
#                       shell  <-  host  (linked by the backends and the test shell)
#
# A module sees the headers of the modules it links and nothing else, so an
# include that runs the wrong way (shell including app, say) does not build.
# Every folder sits under src/ and is included as "<folder>/<file>.hpp", so
# each module gets an include root of its own in the build tree holding one
# link: <folder> -> src/<folder>. Linking a module adds its root to the
# includer's search path, transitively through PUBLIC links, exactly as far
# as the link graph goes.

# velvinor_module(<target> <folder> SOURCES <file>... [DEPENDS <target>...]
#                 [PRIVATE_DEPENDS <target>...])
function(velvinor_module target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS")
  if(arg_SOURCES)
    add_library(${target} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  set(root "${CMAKE_BINARY_DIR}/modules/${target}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${root}/${folder}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
  target_link_libraries(${target} ${scope} ${arg_DEPENDS})
  if(arg_PRIVATE_DEPENDS)
    target_link_libraries(${target} PRIVATE ${arg_PRIVATE_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VELVINOR_MODULES ${target})
endfunction()

# The generated header of the build settings, for the few modules that read
# them (the web application address, the application context). Backends get
# what they need through the shell's configuration instead.
function(velvinor_reads_build_settings target)
  target_include_directories(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated")
endfunction()
