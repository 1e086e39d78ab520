# textzine_issue_library(<target> <issue folder> <symbol>)
#
# Runs the press on an issue folder and builds the generated tables into a static library that
# defines textzine::issues::<symbol>. A folder that breaks any rule fails the build with the press's
# file:line:column messages.
function(textzine_issue_library target folder symbol)
  get_filename_component(folder "${folder}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  # New or removed files change which form of an asset the press picks: re-run CMake then.
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${folder}/*")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND textzine-press build "${folder}" --output "${out}" --symbol ${symbol}
    DEPENDS textzine-press ${inputs}
    COMMENT "Pressing the issue in ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC textzine_content)
endfunction()
