# textzine_issue_folder_path(<variable> <name> <issue folder>)
#
# Sets the variable to the path by which a build rule should name the issue folder: the folder's
# absolute path where CMake and the generators can carry it into a rule and a depfile, else a
# link to it in the build tree, <name>.issue. A ';' splits a CMake list, a ':' or a '#' ends a name
# in a makefile, nothing escapes a line end, and ninja takes the depfile's escapes of others for
# new names; so only letters, digits, blanks and / . _ + , = @ ~ - go into a rule as they are. The
# tools' messages then name the link, which leads to the same files.
function(textzine_issue_folder_path variable name folder)
  cmake_path(ABSOLUTE_PATH folder NORMALIZE)
  if(NOT folder MATCHES "^[A-Za-z0-9/._+,=@~ -]*$")
    set(link "${CMAKE_CURRENT_BINARY_DIR}/${name}.issue")
    file(REMOVE "${link}")
    file(CREATE_LINK "${folder}" "${link}" SYMBOLIC)
    set(folder "${link}")
  endif()
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

# textzine_depfile_reset(<variable> <target>)
#
# Sets the variable to what a custom command with a DEPFILE, whose rule belongs to the target,
# runs after its tool. The Makefile generators of CMake 3.25 add each new depfile's list to the
# one they kept from the run before, instead of replacing it, so that a file the tool no longer
# reads (an article given in its other form, a file removed) would run the tool again at every
# build. The command removes what the generator kept for the target, which then reads every
# depfile of the target afresh. Other generators need nothing.
function(textzine_depfile_reset variable target)
  set(reset)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(reset COMMAND "${CMAKE_COMMAND}" -E rm -f
        "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
  endif()
  set(${variable} ${reset} PARENT_SCOPE)
endfunction()

# textzine_issue_library(<target> <issue folder> <symbol>)
#
# Runs the press on an issue folder and builds the generated tables into a static library that
# defines textzine::issues::<symbol>. A folder that breaks any rule fails the build with the press's
# file:line:column messages.
#
# The press lists what it read in a depfile: every file, and the subfolders whose listing picks
# each asset's form, so that a changed file or a new name there runs it again. Nothing else in the
# folder is named anywhere in the build, so no other name in it can break the build or run the
# press again.
function(textzine_issue_library target folder symbol)
  textzine_issue_folder_path(folder ${target} "${folder}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${target}.d")
  textzine_depfile_reset(reset ${target})
  add_custom_command(
    OUTPUT "${out}"
    COMMAND textzine-press build "${folder}" --output "${out}" --symbol ${symbol}
            --depfile "${depfile}"
    ${reset}
    DEPENDS textzine-press
    DEPFILE "${depfile}"
    COMMENT "Pressing the issue ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC textzine_content)
endfunction()
