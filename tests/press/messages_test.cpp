// messages_test.cpp -- messages that quote names and bytes from outside: what a terminal would act
// on is written out, every printable character stays
#include <gtest/gtest.h>

#include <string>

#include "press/messages.h"
#include "press_test_support.h"
#include "text/printable.h"

namespace textzine::press::test {
namespace {

using namespace std::string_literals;

TEST(Printable, WritesOutWhatATerminalWouldActOn) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain words, 1-1.txt", "plain words, 1-1.txt"},
        {"Blink Bit #1 — ünïcode ♥ 𝄞", "Blink Bit #1 — ünïcode ♥ 𝄞"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"nul \0 del \x7f"s, "nul \\x00 del \\x7f"},
        // C1 controls: U+009B is the one-byte CSI, U+0085 the next-line control.
        {"\xC2\x9B"
         "2J \xC2\x85",
         "\\u009b2J \\u0085"},
        // The bidirectional controls, which reorder what a terminal shows after them.
        {"txt.\xE2\x80\xAEgpj.exe", "txt.\\u202egpj.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", "\\u061c\\u200e\\u200f"},
        {"line\xE2\x80\xA8paragraph\xE2\x80\xA9", "line\\u2028paragraph\\u2029"},
        // Bytes that are not UTF-8, one escape each.
        {"ab\xC3(\xFF", "ab\\xc3(\\xff"},
        {"\xE2\x80", "\\xe2\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printable(c.text), c.shown);
        // Quoting what is already printable changes nothing.
        EXPECT_EQ(printable(c.shown), c.shown);
    }
}

TEST(FileReportTest, TheFileNameAndTheTextAreBothKeptPrintable) {
    Report report;
    FileReport file(report, "is\x1b[31msue\n/articles/1-1.txt");
    file.error(2, 3, "unknown key '\xE2\x80\xAEyek'");
    EXPECT_EQ(formatted(report),
              std::vector<std::string>{
                  "is\\x1b[31msue\\n/articles/1-1.txt:2:3: unknown key '\\u202eyek'"});
}

} // namespace
} // namespace textzine::press::test
