# Every fuzz target: its name, its sources in fuzz/, what it links and how it is compiled. Read by
# fuzz/CMakeLists.txt, which builds each as a libFuzzer program, and by tests/reliability, which
# replays each target's corpus and findings as an ordinary test in every build.
set(TEXTZINE_FUZZ_TARGETS reader screen_text screen_bin screen_ansi screen_xbin article picture
    issue_ini issue)

set(TEXTZINE_FUZZ_reader_SOURCES reader_fuzzer.cpp)
set(TEXTZINE_FUZZ_reader_LIBRARIES textzine_logic textzine_scripted textzine_fixture_issue
    textzine_test_support)

foreach(form text bin ansi xbin)
  set(TEXTZINE_FUZZ_screen_${form}_SOURCES press_screen_fuzzer.cpp)
  set(TEXTZINE_FUZZ_screen_${form}_LIBRARIES textzine_press_lib)
  set(TEXTZINE_FUZZ_screen_${form}_DEFINITIONS TEXTZINE_FUZZ_SCREEN_FORM=${form})
endforeach()

foreach(parser article picture issue_ini)
  set(TEXTZINE_FUZZ_${parser}_SOURCES press_${parser}_fuzzer.cpp)
  set(TEXTZINE_FUZZ_${parser}_LIBRARIES textzine_press_lib)
endforeach()

# A whole issue folder from an archive of its files, seeded with the fixture issue and the built-in
# issue as the packer makes them (textzine_fuzz_packed_seeds). Both are the repository's own
# folders: the issue that a reader is built with (TEXTZINE_ISSUE) may hold any name at all.
set(TEXTZINE_FUZZ_issue_SOURCES press_issue_fuzzer.cpp)
set(TEXTZINE_FUZZ_issue_LIBRARIES textzine_press_lib)
set(TEXTZINE_FUZZ_issue_PACKED "${PROJECT_SOURCE_DIR}/tests/support/fixture"
    "${PROJECT_SOURCE_DIR}/issue")

# The terminal back end: its key decoder, its drawing (the frame writer with the text frames and
# the picture scaler) and its terminfo reader.
list(APPEND TEXTZINE_FUZZ_TARGETS key_decoder terminal_frame terminfo)
foreach(part key_decoder terminal_frame terminfo)
  set(TEXTZINE_FUZZ_${part}_SOURCES ${part}_fuzzer.cpp)
  set(TEXTZINE_FUZZ_${part}_LIBRARIES textzine_terminal)
endforeach()

# The window back end's key mapping, which needs SDL's headers but neither SDL nor a display.
list(APPEND TEXTZINE_FUZZ_TARGETS window_keys)
set(TEXTZINE_FUZZ_window_keys_SOURCES window_keys_fuzzer.cpp)
set(TEXTZINE_FUZZ_window_keys_LIBRARIES textzine_window)
set(TEXTZINE_FUZZ_window_keys_INCLUDES ${SDL2_INCLUDE_DIRS})

# Packs each folder of TEXTZINE_FUZZ_<name>_PACKED into <output>/<folder's name>, as seeds that
# follow the folders as they change, built before <target>. The packer lists what it read in a
# depfile beside <output> (not in it: everything in <output> is a seed), as the press does.
function(textzine_fuzz_packed_seeds name output target)
  if(NOT TARGET textzine_pack_issue)
    add_executable(textzine_pack_issue "${PROJECT_SOURCE_DIR}/fuzz/pack_issue.cpp")
    target_link_libraries(textzine_pack_issue PRIVATE textzine_press_lib textzine_warnings)
  endif()
  set(seeds)
  foreach(folder IN LISTS TEXTZINE_FUZZ_${name}_PACKED)
    get_filename_component(seed "${folder}" NAME)
    set(depfile "${output}-${seed}.d")
    textzine_depfile_reset(reset ${target}_seeds)
    add_custom_command(OUTPUT "${output}/${seed}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${output}"
      COMMAND textzine_pack_issue "${output}/${seed}" "${folder}" --depfile "${depfile}"
      ${reset}
      DEPENDS textzine_pack_issue
      DEPFILE "${depfile}"
      COMMENT "Packing ${seed} as a seed of the ${name} fuzzer" VERBATIM)
    list(APPEND seeds "${output}/${seed}")
  endforeach()
  add_custom_target(${target}_seeds DEPENDS ${seeds})
  add_dependencies(${target} ${target}_seeds)
endfunction()
