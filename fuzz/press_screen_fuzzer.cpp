// press_screen_fuzzer.cpp -- any bytes as a screen file in one form: cells or clear messages
//
// Built once per form, with TEXTZINE_FUZZ_SCREEN_FORM naming it. Byte 0 picks the screen's
// height among the four screens of an issue; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "press/screen.h"
#include "press_checks.h"

using namespace textzine;
using namespace textzine::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr std::size_t SHAPES = std::size(press::SCREEN_SHAPES);
    const std::size_t rows = press::SCREEN_SHAPES[data[0] % SHAPES].rows;
    press::Report report;
    press::FileReport file(report, FUZZ_FILE);
    const press::ParsedScreen screen =
        press::parse_screen(press::ScreenForm::TEXTZINE_FUZZ_SCREEN_FORM,
                            press::ByteView(data + 1, size - 1), rows, file);
    check_messages(report, file);
    check_outcome(screen.rows != 0, file);
    if (screen.rows != 0) {
        require(screen.rows == rows, "a screen of another height than asked for");
        require(screen.cells.size() == rows * TEXT_ROW_BYTES, "cells do not fill the rows");
    }
    return 0;
}
