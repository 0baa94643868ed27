# pelorin_library(NAME SOURCES file... [PUBLIC target...] [PRIVATE target...])
# One static library of ours: its sources, the project root as include path
# (headers are included as "platform/image/..."), our warnings, its links.
function(pelorin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${PELORIN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
