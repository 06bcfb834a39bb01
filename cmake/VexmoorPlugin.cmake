# vexmoor_plugin(<name> SOURCES ... [USES ...] [HEADERS_OF ...])
#   A shared object loaded with --plugin=<name>, made in VEXMOOR_PLUGIN_OUTPUT_DIRECTORY. USES
#   links (Vexmoor::vexmoor for a real plugin, which the source tree installs); HEADERS_OF only
#   borrows include folders, for test plugins that resolve the framework against the program
#   that loads them. The source tree and the installed package share this function.
function(vexmoor_plugin name)
  cmake_parse_arguments(arg "" "" "SOURCES;USES;HEADERS_OF" ${ARGN})
  add_library(${name} MODULE ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY ${VEXMOOR_PLUGIN_OUTPUT_DIRECTORY})
  target_compile_options(${name} PRIVATE ${VEXMOOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${arg_USES})
  foreach(t IN LISTS arg_HEADERS_OF)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${t},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  if(arg_USES)
    set_property(GLOBAL APPEND PROPERTY VEXMOOR_PLUGINS ${name})
  endif()
endfunction()
