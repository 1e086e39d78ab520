# Every fuzz target: its name, its sources in fuzz/, what it links and how it is compiled. Read by
# fuzz/CMakeLists.txt, which builds each as a libFuzzer program, and by tests/reliability, which
# replays each target's corpus and findings as an ordinary test in every build.
set(TEXTZINE_FUZZ_TARGETS reader screen_text screen_bin screen_ansi screen_xbin article picture
    issue_ini)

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

# The terminal back end's key decoder.
list(APPEND TEXTZINE_FUZZ_TARGETS key_decoder)
set(TEXTZINE_FUZZ_key_decoder_SOURCES key_decoder_fuzzer.cpp)
set(TEXTZINE_FUZZ_key_decoder_LIBRARIES textzine_terminal)
