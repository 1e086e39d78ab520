// press_screen_fuzzer.cpp -- any bytes as a screen file in one form: cells or clear messages
//
// Built once per form, with TEXTZINE_FUZZ_SCREEN_FORM naming it. Byte 0 picks the screen's
// height among the four screens of an issue, or leaves it to the file; the rest is the file. A
// screen that is read is then written in every form and must read back the same.
#include <cstddef>
#include <cstdint>

#include "press/convert.h"
#include "press/screen.h"
#include "press_checks.h"

using namespace textzine;
using namespace textzine::fuzzing;

namespace {

void require_round_trips(const press::ParsedScreen& screen) {
    for (const press::ScreenFormName& name : press::SCREEN_FORMS) {
        press::Report report;
        press::FileReport file(report, FUZZ_FILE);
        const auto bytes = press::write_screen(name.form, screen, file);
        require(bytes.has_value() == report.empty(), "a form refused a screen without saying why");
        if (!bytes) {
            continue;
        }
        press::Report back_report;
        press::FileReport back_file(back_report, FUZZ_FILE);
        const press::ParsedScreen back =
            press::parse_screen(name.form, *bytes, press::ROWS_FROM_FILE, back_file);
        require(back_report.empty(), "a written screen does not read back");
        require(back.rows == screen.rows && back.cells == screen.cells &&
                    back.ice_colours == screen.ice_colours,
                "a written screen reads back as another");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr std::size_t SHAPES = std::size(press::SCREEN_SHAPES);
    const std::size_t pick = data[0] % (SHAPES + 1);
    const std::size_t rows =
        pick < SHAPES ? press::SCREEN_SHAPES[pick].rows : press::ROWS_FROM_FILE;
    press::Report report;
    press::FileReport file(report, FUZZ_FILE);
    const press::ParsedScreen screen =
        press::parse_screen(press::ScreenForm::TEXTZINE_FUZZ_SCREEN_FORM,
                            press::ByteView(data + 1, size - 1), rows, file);
    check_messages(report, file);
    check_outcome(screen.rows != 0, file);
    if (screen.rows != 0) {
        require(rows == press::ROWS_FROM_FILE ? screen.rows <= press::MAX_FREE_ROWS
                                              : screen.rows == rows,
                "a screen of another height than asked for");
        require(screen.cells.size() == screen.rows * TEXT_ROW_BYTES, "cells do not fill the rows");
        require_round_trips(screen);
    }
    return 0;
}
