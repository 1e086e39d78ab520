// starter.cpp -- the starter issue's screens, articles, pictures and settings, and its safe write
#include "press/starter.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "content/issue.h"
#include "content/screen_layout.h"
#include "pc/cp437.h"
#include "picturegen/canvas.h"
#include "picturegen/lettering.h"
#include "picturegen/png_writer.h"
#include "picturegen/quantize.h"
#include "press/article.h"
#include "press/convert.h"
#include "press/folder.h"
#include "press/generate.h"
#include "press/issue_ini.h"
#include "press/screen.h"
#include "press/text_lines.h"
#include "text/printable.h"

namespace textzine::press {

namespace {

namespace fs = std::filesystem;
using picturegen::Canvas;
using picturegen::Colour;

// Builds a complete starter issue in memory and puts it on disk under the target's name only once
// it has passed the press's own check. starter_issue gathers relative paths and file bytes:
// screens drawn cell by cell into a ParsedScreen and turned into text, stub articles, two pictures
// painted on a Canvas, the settings and a word list. write_new_issue first refuses a bad target or
// title, then writes those files into a temporary folder beside the target, loads them back, and
// moves them into place by rename. The drawing code relies on title_fault having accepted the
// title beforehand. Failures travel back as one text, an empty one meaning success.
constexpr const char* LABELS[SECTIONS] = {"NEWS", "FEATURES", "REVIEWS", "FICTION", "INFO"};

// The house colours: the frame in blue and bright blue, labels in cyan, text in grey.
constexpr std::uint8_t FRAME_DARK = text_attribute(TextColour::blue);
constexpr std::uint8_t FRAME_BRIGHT = text_attribute(TextColour::light_blue);
constexpr std::uint8_t LABEL = text_attribute(TextColour::cyan);
constexpr std::uint8_t SEPARATOR = text_attribute(TextColour::dark_grey);
constexpr std::uint8_t TEXT = text_attribute(TextColour::light_grey);
constexpr std::uint8_t TITLE = text_attribute(TextColour::white);
constexpr std::uint8_t HEADING = text_attribute(TextColour::light_cyan);

// Text as code page 437, at most `limit` codes: each character by its code or by the plain text
// the press names for it. title_fault has refused a title that has neither.
std::string cp437_text(std::string_view utf8, std::size_t limit) {
    // A text with a character that cannot be converted becomes an empty string, and `lacking` is
    // dropped here; title_fault is where that character gets reported. The cut comes after the
    // conversion, when one byte is one character, so it cannot split a UTF-8 sequence.
    char32_t lacking = 0;
    std::string out = to_cp437_text(utf8, lacking).value_or(std::string());
    out.resize(std::min(out.size(), limit));
    return out;
}

// Writes code page 437 text into a screen's cells from (row, column) in one attribute.
void put(ParsedScreen& screen, std::size_t row, std::size_t column, std::string_view cp437,
         std::uint8_t attribute) {
    // Text running past the right edge is cut there instead of wrapping into the next row. The row
    // itself is not checked, so callers must pass one that the screen has.
    for (std::size_t i = 0; i < cp437.size() && column + i < TEXT_COLUMNS; ++i) {
        // A cell is two bytes, the character and then its attribute, which is why the attribute
        // goes to at + 1.
        const std::size_t at = cell_offset(row, column + i);
        screen.cells[at] = static_cast<std::uint8_t>(cp437[i]);
        screen.cells[at + 1] = attribute;
    }
}

// The same from UTF-8 source text, for the box-drawing characters and arrows.
void put_utf8(ParsedScreen& screen, std::size_t row, std::size_t column, std::string_view utf8,
              std::uint8_t attribute) {
    put(screen, row, column, cp437_text(utf8, TEXT_COLUMNS), attribute);
}

// Centres by the byte count, which equals the cell count only for code page 437 or plain ASCII
// text; UTF-8 would land too far left. The text must not be longer than TEXT_COLUMNS, since the
// subtraction is unsigned and would wrap. In 80 columns, the 17 characters of "THE HIDDEN SCREEN"
// start at column (80 - 17) / 2 = 31.
void put_centred(ParsedScreen& screen, std::size_t row, std::string_view cp437,
                 std::uint8_t attribute) {
    put(screen, row, (TEXT_COLUMNS - cp437.size()) / 2, cp437, attribute);
}

// `times` counts copies of the piece, not bytes: "═" is three bytes in UTF-8, so 78 copies make
// 234 bytes that put_utf8 later turns into 78 cells.
std::string repeated(std::string_view utf8, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += utf8;
    }
    return out;
}

// A row of the frame: corners (or joints) at the two edges, the line between; the left half of
// the frame is dark blue, the right edge bright, as the light falls.
void frame_row(ParsedScreen& screen, std::size_t row, std::string_view left, std::string_view line,
               std::string_view right) {
    // The left piece and the line must be one character each: together they fill the columns up to
    // the last, which the bright right piece then takes. The whole row is overwritten, blanks
    // included, so a frame row has to be drawn before any text that stands in it.
    put_utf8(screen, row, 0, std::string(left) + repeated(line, TEXT_COLUMNS - 2), FRAME_DARK);
    put_utf8(screen, row, TEXT_COLUMNS - 1, right, FRAME_BRIGHT);
}

// Rows 22-24 of the main screen, which the footer repeats: the labels on row 23, each centred
// in its section's 14 cells, with shade between them.
void footer_rows(ParsedScreen& screen, std::size_t first_row) {
    frame_row(screen, first_row, "╠", "═", "╣");
    frame_row(screen, first_row + 1, "║", " ", "║");
    frame_row(screen, first_row + 2, "╚", "═", "╝");
    // Sections count from 1 while LABELS counts from 0, hence s - 1. The spans fill the row
    // between the edges exactly: five labels of 14 cells and four separators of 2 make 78, the
    // width of an 80-column row without its frame.
    for (std::size_t s = 1; s <= SECTIONS; ++s) {
        const std::string label = LABELS[s - 1];
        const std::size_t span = section_first_column(s) + 1;
        // With a span of 14 cells, "NEWS" starts (14 - 4) / 2 = 5 cells in and "FEATURES" 3 cells
        // in. An odd remainder leaves the extra blank on the right.
        put(screen, first_row + 1, span + (LABEL_SPAN_CELLS - label.size()) / 2, label, LABEL);
        // The last section has the frame's right edge after it, so it gets no separator.
        if (s < SECTIONS) {
            put_utf8(screen, first_row + 1, span + LABEL_SPAN_CELLS, "░░", SEPARATOR);
        }
    }
}

// Draws from the back to the front: the frame rows overwrite their full width, so the title, the
// hints and the footer labels must come after the rows they stand on.
ParsedScreen main_screen(const std::string& title) {
    ParsedScreen screen = blank_screen(TEXT_ROWS);
    frame_row(screen, 0, "╔", "═", "╗");
    // The cut at 60 leaves room for the tab in the top line. At that length the tab with its two
    // blanks is 62 cells and starts at column 9 of 80, so the joints beside it fall on columns 8
    // and 71, well inside the corners.
    const std::string name = cp437_text(title, 60);
    const std::string tab = " " + name + " ";
    const std::size_t at = (TEXT_COLUMNS - tab.size()) / 2;
    put_utf8(screen, 0, at - 1, "╡", FRAME_BRIGHT);
    put(screen, 0, at, tab, HEADING);
    put_utf8(screen, 0, at + tab.size(), "╞", FRAME_BRIGHT);
    for (std::size_t row = 1; row < FOOTER_FIRST_ROW; ++row) {
        frame_row(screen, row, "║", " ", "║");
    }
    put_centred(screen, 3, name, TITLE);
    // The underline is as long as the title as drawn, because name.size() counts code page 437
    // characters and not the bytes of the original UTF-8 title.
    put_centred(screen, 4, cp437_text(repeated("═", name.size()), name.size()), LABEL);
    put_centred(screen, 6, "a magazine in text mode", TEXT);
    put_centred(screen, 9, "This screen is screens/main.screen: draw your masthead here,", TEXT);
    // The row numbers come from the layout constants, so this hint stays true if the boxes move.
    // The text itself must stay above BOX_FIRST_ROW, as the rows it speaks of have to be blank.
    put_centred(screen, 10,
                "in rows 1 to " + std::to_string(BOX_FIRST_ROW - 1) + ". Rows " +
                    std::to_string(BOX_FIRST_ROW) + " to " + std::to_string(BOX_LAST_ROW) +
                    " stay blank: the boxes of the",
                TEXT);
    put_centred(screen, 11, "five sections are drawn there, under their labels below.", TEXT);
    footer_rows(screen, FOOTER_FIRST_ROW);
    return screen;
}

// Drawn by the same footer_rows as the main screen, only starting at row 0, so the two cannot
// drift apart when a label or a colour changes.
ParsedScreen footer_screen() {
    ParsedScreen screen = blank_screen(FOOTER_ROWS);
    footer_rows(screen, 0);
    return screen;
}

// The five boxes side by side. Box 1 carries the frame's left edge in its column 0 and box 5 the
// right edge in its column 79, since each stands in place of the frame there while it is shown.
ParsedScreen boxes_screen() {
    ParsedScreen screen = blank_screen(ITEM_BOX_ROWS);
    constexpr const char* INFO[ENTRIES] = {"←→ sections",  "↑↓ entries", "Enter: read", "PgUp PgDn",
                                           "P: save text", "Quit",       "Esc: leave"};
    // Ties the wording to the behaviour: if QUIT_ENTRY changes or the list is reordered, the build
    // stops here instead of shipping a box whose "Quit" line is not the entry that quits.
    static_assert(std::string_view(INFO[QUIT_ENTRY - 1]) == "Quit");
    // k runs over the box's rows and also indexes INFO, so a box may not have more rows than INFO
    // has entries.
    for (std::size_t k = 0; k < ITEM_BOX_ROWS; ++k) {
        put_utf8(screen, k, FRAME_LEFT_COLUMN, "║", FRAME_DARK);
        put_utf8(screen, k, FRAME_RIGHT_COLUMN, "║", FRAME_BRIGHT);
        // The section number is used directly as the colour number, so a new order of sections
        // also gives them other colours. Row k = 2 of section 2 reads "Article 2-3", matching the
        // stub articles/2-3.txt; the last section takes its line from INFO instead.
        for (std::size_t s = 1; s <= SECTIONS; ++s) {
            const auto colour = text_attribute(static_cast<TextColour>(s)); // the section's own
            const std::string name =
                s < SECTIONS ? "Article " + std::to_string(s) + "-" + std::to_string(k + 1)
                             : INFO[k];
            put_utf8(screen, k, section_first_column(s) + 2, name, colour);
        }
    }
    return screen;
}

ParsedScreen hidden_screen() {
    ParsedScreen screen = blank_screen(TEXT_ROWS);
    constexpr std::uint8_t EDGE = text_attribute(TextColour::magenta);
    constexpr std::uint8_t GLOW = text_attribute(TextColour::light_magenta);
    constexpr std::uint8_t WORDS = text_attribute(TextColour::yellow);
    put_utf8(screen, 0, 0, "╔" + repeated("═", TEXT_COLUMNS - 2) + "╗", EDGE);
    // Writes just the two edge cells of a row, leaving the inside as blank_screen made it, unlike
    // frame_row, which paints the full width. The condition row + 1 < TEXT_ROWS keeps off the
    // bottom line.
    for (std::size_t row = 1; row + 1 < TEXT_ROWS; ++row) {
        put_utf8(screen, row, 0, "║", EDGE);
        put_utf8(screen, row, TEXT_COLUMNS - 1, "║", EDGE);
    }
    put_utf8(screen, TEXT_ROWS - 1, 0, "╚" + repeated("═", TEXT_COLUMNS - 2) + "╝", EDGE);
    put_centred(screen, 8, "THE HIDDEN SCREEN", GLOW);
    put_centred(screen, 11, "The four letters of hidden_sequence in issue.ini, typed on the",
                WORDS);
    put_centred(screen, 12, "menu, bring this screen up; any key goes back to the menu.", WORDS);
    put_centred(screen, 14, "Draw your own in screens/hidden.screen (or .ans, .bin, .xb).", TEXT);
    return screen;
}

// "15-21", for the comments of the screen files.
std::string rows_text(std::size_t first, std::size_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

// Turns a drawn screen into the bytes of a .screen file with a remark in it. The remark must be a
// single line, because only its start gets the "# " mark.
Bytes screen_file(const ParsedScreen& screen, std::string_view comment) {
    Report report;
    FileReport file(report, "starter");
    const auto bytes = write_screen(ScreenForm::text, screen, file);
    std::string text(bytes->begin(), bytes->end());
    // Inserted after the first newline, so that the first line written by write_screen remains the
    // first line of the file.
    text.insert(text.find('\n') + 1, "# " + std::string(comment) + "\n");
    return {text.begin(), text.end()};
}

// Makes the stub for one entry, in UTF-8. Both numbers count from 1, and `section` must be one
// that LABELS has.
Bytes article(std::size_t section, std::size_t entry) {
    const std::string name = std::to_string(section) + "-" + std::to_string(entry);
    const std::string heading = std::string(LABELS[section - 1]) + " \u00B7 ARTICLE " + name;
    // The middle dot takes two bytes in UTF-8 but one column, so the underline needs one character
    // fewer than the heading has bytes. "NEWS · ARTICLE 1-1" is 19 bytes and 18 characters, and
    // gets 18 line characters.
    std::string text = "\n  " + heading + "\n  " + repeated("═", heading.size() - 1) + "\n\n";
    // The limits quoted in the text are taken from the layout constants, so the advice follows
    // them when they change. These lines must themselves keep the article rules, since
    // write_new_issue loads the result and gives up on any report.
    text += "  This is a stub: write the article in articles/" + name +
            ".txt.\n"
            "\n"
            "  Each line of the file is one line of the screen, shown as written: at most\n"
            "  " +
            std::to_string(ARTICLE_TEXT_COLUMNS) +
            " characters, from the column next to the frame. The two blanks that start\n"
            "  each line here are the margin; nothing is wrapped or indented for you.\n"
            "\n"
            "  A page holds " +
            std::to_string(TEXT_AREA_ROWS) +
            " lines. PgDn, PgUp and the arrows move through a longer\n"
            "  article, Home and End go to its first and last page, and P saves it as a\n"
            "  text file. Esc goes back to the menu.\n";
    return {text.begin(), text.end()};
}

// Paints the code page 437 text at twice the font's size, smoothed, centred on centre_x.
void draw_big_text(Canvas& canvas, int centre_x, int y, std::string_view text, Colour colour) {
    const picturegen::Mask mask = picturegen::smooth2x(picturegen::text_mask(text));
    const int left = centre_x - mask.width() / 2;
    for (int my = 0; my < mask.height(); ++my) {
        for (int mx = 0; mx < mask.width(); ++mx) {
            // Only the pixels of the letters are touched, so the picture behind shows between
            // them.
            if (mask.at(mx, my)) {
                canvas.set(left + mx, y + my, colour);
                canvas.mark_sharp(left + mx, y + my);
            }
        }
    }
}

// Draws the title at double size if that leaves 16 pixels of the width free, and otherwise at the
// font's own size, 8 pixels lower. A text up to WIDTH / 2 - 8 pixels wide at normal size is
// therefore doubled. The cut at 38 characters is tighter than the main screen's 60, so a long
// title can be shorter here than there.
void draw_title(Canvas& canvas, const std::string& title, int y, Colour colour) {
    constexpr int MARGIN = 16;
    const std::string text = cp437_text(title, 38);
    if (2 * picturegen::text_width(text) <= picturegen::WIDTH - MARGIN) {
        draw_big_text(canvas, picturegen::WIDTH / 2, y, text, colour);
    } else {
        picturegen::draw_centred_text(canvas, picturegen::WIDTH / 2, y + 8, text, colour);
    }
}

// Picture 1, which the intro reveals block by block over index 0: a night from black at the top
// down to deep blue, so that the blocks not drawn yet look like more of the sky.
Bytes reveal_picture(const std::string& title, std::uint32_t seed) {
    Canvas canvas;
    const picturegen::Ramp sky({picturegen::dac(0, 0, 0), picturegen::dac(1, 2, 10),
                                picturegen::dac(4, 6, 22), picturegen::dac(10, 10, 30)});
    constexpr float HORIZON = 160;
    for (int y = 0; y < picturegen::HEIGHT; ++y) {
        for (int x = 0; x < picturegen::WIDTH; ++x) {
            // The ramp reaches its last colour at row 160 and holds it below: row 80 gives 0.5,
            // and later rows are capped at 1.
            canvas.set(x, y, sky.at(std::min(1.0F, static_cast<float>(y) / HORIZON)));
        }
    }
    // Setting the lowest bit keeps the seed from being zero, and makes an even seed and the odd
    // one after it, such as 2 and 3, give the same stars.
    picturegen::Random random(seed | 1);
    // Three numbers are drawn for each star in a fixed order: x, y, then brightness. Changing the
    // order or the count of draws changes the sky that a seed gives. The stars are scaled to
    // HORIZON so that they stay in the sky.
    for (int n = 0; n < 140; ++n) {
        const auto x = static_cast<int>(random.unit() * picturegen::WIDTH);
        const auto y = static_cast<int>(random.unit() * HORIZON);
        canvas.add(x, y, Colour{0.5F, 0.5F, 0.6F} * (0.3F + random.unit()));
    }
    constexpr float MOON_X = 250;
    constexpr float MOON_Y = 112;
    constexpr float MOON_R = 14;
    for (int y = 0; y < picturegen::HEIGHT; ++y) {
        for (int x = 0; x < picturegen::WIDTH; ++x) {
            const float d = picturegen::circle_distance(
                static_cast<float>(x), static_cast<float>(y), MOON_X, MOON_Y, MOON_R);
            // The order within a pixel matters: the glow is added to the sky, the moon's disc is
            // blended over it, and the hill covers both. Outside the disc the glow fades with
            // distance, down to about 37 percent at 18 pixels from the edge.
            canvas.add(x, y, Colour{0.10F, 0.10F, 0.14F} * std::exp(-std::max(0.0F, d) / 18));
            canvas.blend(x, y, picturegen::dac(58, 56, 48), picturegen::coverage(d));
            // Two sine waves of 8 and 4 pixels around row 172 keep the ridge between rows 160 and
            // 184, so it does not rise above HORIZON into the stars. Below the ridge hill - y is
            // negative, which coverage takes as inside, as it does for the moon's distance.
            const float hill = 172 + 8 * std::sin(static_cast<float>(x) * 0.021F + 1.3F) +
                               4 * std::sin(static_cast<float>(x) * 0.067F);
            canvas.blend(x, y, picturegen::dac(1, 2, 4),
                         picturegen::coverage(hill - static_cast<float>(y)));
        }
    }
    draw_title(canvas, title, 44, picturegen::dac(52, 58, 63));
    return picturegen::indexed_png(picturegen::quantize(canvas, {{0, 0, 0}}));
}

// Picture 2, the cover, shown whole: a dusk over the sea with the title. Its index 0, black too,
// is the colour the intro's wipe leaves before the menu.
Bytes cover_picture(const std::string& title) {
    Canvas canvas;
    const picturegen::Ramp sky({picturegen::dac(6, 2, 16), picturegen::dac(22, 6, 26),
                                picturegen::dac(50, 18, 22), picturegen::dac(62, 44, 16)});
    constexpr int SEA = 140;
    for (int y = 0; y < picturegen::HEIGHT; ++y) {
        for (int x = 0; x < picturegen::WIDTH; ++x) {
            // Above the sea t runs from 0 at the top to nearly 1 at the waterline. Below it the
            // ramp runs backwards as a reflection, four times as steep or nearly so: row 160 gives
            // 0.5, row 180 gives 0, and the clamp holds it there further down.
            const float t =
                y < SEA ? static_cast<float>(y) / SEA : 1.0F - static_cast<float>(y - SEA) / 40.0F;
            Colour c = sky.at(std::clamp(t, 0.0F, 1.0F));
            if (y >= SEA) {
                c = c * 0.45F;
            }
            canvas.set(x, y, c);
        }
    }
    constexpr float SUN_X = picturegen::WIDTH / 2.0F;
    constexpr float SUN_Y = 132;
    constexpr float SUN_R = 26;
    // The loop stops at the waterline, which makes the sun set: its disc is centred on row 132
    // with radius 26 and would otherwise reach down to row 158, over the water.
    for (int y = 0; y < SEA; ++y) {
        for (int x = 0; x < picturegen::WIDTH; ++x) {
            const float d = picturegen::circle_distance(static_cast<float>(x),
                                                        static_cast<float>(y), SUN_X, SUN_Y, SUN_R);
            canvas.blend(x, y, picturegen::dac(63, 58, 36), picturegen::coverage(d));
        }
    }
    // The sun's path on the water: short bright strokes, narrower further out.
    for (int y = SEA + 2; y < picturegen::HEIGHT; y += 4) {
        // Whole-number division narrows the stroke by one pixel a side for every three rows: half
        // is 34 at row 142 and 24 at row 170.
        const int half = 34 - (y - SEA) / 3;
        for (int x = picturegen::WIDTH / 2 - half; x < picturegen::WIDTH / 2 + half; ++x) {
            canvas.blend(x, y, picturegen::dac(63, 50, 28), 0.6F);
        }
    }
    draw_title(canvas, title, 30, picturegen::dac(63, 63, 60));
    picturegen::draw_centred_text(canvas, picturegen::WIDTH / 2, 72, "made in text mode",
                                  picturegen::dac(63, 54, 44));
    return picturegen::indexed_png(picturegen::quantize(canvas, {{0, 0, 0}}));
}

// Writes the settings with the title and name unescaped, each on its own line. That depends on
// title_fault having refused control characters, as a line break in the title would start a new
// line of the file. The key must be at most 255, so that it prints as two hexadecimal digits: 10
// becomes 0x0A.
std::string issue_ini(const std::string& title, const std::string& name,
                      const std::string& sequence, unsigned key) {
    char xor_text[8];
    std::snprintf(xor_text, sizeof xor_text, "0x%02X", key);
    return "; The issue's settings (docs/issue-format.md describes every key).\n"
           "; Typed on the menu, the hidden sequence shows screens/hidden.screen.\n"
           "hidden_sequence = " +
           sequence + "\nhidden_screen_xor = " + xor_text + "\nname = " + name +
           "\ntitle = " + title + "\nversion = 1.0\n";
}

Bytes as_file(const std::string& text) {
    return {text.begin(), text.end()};
}

// Normalising first removes "." and "dir/.." steps. A path that ends in a slash has an empty file
// name, so the name is then taken from its parent path: both "issues/one" and "issues/one/" give
// "one".
std::string last_part(const std::string& path) {
    const fs::path p = fs::path(path).lexically_normal();
    return (p.has_filename() ? p.filename() : p.parent_path().filename()).string();
}

// Whether the folder holds anything; nothing when it cannot be read.
std::optional<bool> folder_is_empty(const std::string& folder, std::string& error) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        error = folder + ": cannot read the folder: " + std::strerror(errno);
        return std::nullopt;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // These two entries stand for the folder itself and its parent, so they do not count as
        // content. Other names do, dot files included.
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// Writes the files in list order and stops at the first failure, leaving the earlier ones behind;
// the caller removes the whole temporary folder then. Parent folders are made on the way, and one
// that already exists is no error.
std::string write_files(const fs::path& root, const StarterIssue& issue) {
    for (const auto& [relative, bytes] : issue.files) {
        const fs::path path = root / relative;
        std::error_code code;
        fs::create_directories(path.parent_path(), code);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, because buffered bytes may reach the disk only now: a full disk
        // could otherwise show up after the stream had been judged good.
        out.close();
        if (code || !out) {
            return path.string() + ": cannot write: " + write_failure(errno);
        }
    }
    return {};
}

// The top-level names of the starter issue, which a rename moves into an existing folder.
std::vector<std::string> top_level(const StarterIssue& issue) {
    std::vector<std::string> names;
    for (const auto& [relative, bytes] : issue.files) {
        // A path without a slash, such as issue.ini, is kept whole, since substr then takes
        // everything. Names already listed are skipped, because a folder like "screens" can be
        // moved just once.
        const std::string first = relative.substr(0, relative.find('/'));
        if (std::find(names.begin(), names.end(), first) == names.end()) {
            names.push_back(first);
        }
    }
    return names;
}

} // namespace

// Returns why a title cannot be used, or nothing when it can. The order of the tests counts:
// front() and back() need a title that is not empty, and the conversion to code page 437 comes
// after the text has been found to be valid UTF-8.
std::optional<std::string> title_fault(const std::string& title) {
    if (title.empty()) {
        return "the title is empty";
    }
    // The limit is in bytes, so a title with accented letters reaches it with fewer characters
    // than a plain one.
    if (title.size() > MAX_TITLE_BYTES) {
        return "the title is " + std::to_string(title.size()) + " bytes; at most " +
               std::to_string(MAX_TITLE_BYTES);
    }
    if (title.front() == ' ' || title.back() == ' ') {
        return "the title starts or ends with a blank";
    }
    for (std::size_t pos = 0; pos < title.size();) {
        const Utf8Step step = decode_utf8(title, pos);
        if (!step.ok) {
            return "the title is not UTF-8";
        }
        if (is_control_character(step.code_point)) {
            return "the title holds a control character";
        }
        pos += step.length;
    }
    if (char32_t lacking = 0; !to_cp437_text(title, lacking)) {
        return describe_code_point(lacking) +
               " has no code page 437 form, and the starter draws the title on its screens and "
               "pictures: write the title without it";
    }
    return std::nullopt;
}

// Makes the whole issue in memory without touching the disk. The title must have passed
// title_fault. The letters and the key come from `random`, in that order, so a generator in the
// same state gives the same choices.
StarterIssue starter_issue(const std::string& title, const std::string& name,
                           std::mt19937& random) {
    StarterIssue issue;
    // Four different letters; P is the viewer's export key, kept out so that no key does two
    // things. No letter is a key the menu handles itself.
    std::string letters = "ABCDEFGHIJKLMNOQRSTUVWXYZ";
    // Taking the first four letters of a shuffled alphabet guarantees that they differ, without
    // drawing again on a repeat. They are joined with commas, as in "K,A,T,M".
    std::shuffle(letters.begin(), letters.end(), random);
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            issue.hidden_sequence += ',';
        }
        issue.hidden_sequence += letters[k];
    }
    // Zero is left out because an XOR with zero changes nothing. The same number also seeds the
    // stars of picture 1, so the two vary together.
    const auto key = std::uniform_int_distribution<unsigned>(1, 255)(random);

    auto& files = issue.files;
    files.emplace_back("issue.ini", as_file(issue_ini(title, name, issue.hidden_sequence, key)));
    files.emplace_back("screens/main.screen",
                       screen_file(main_screen(title), "the menu's background and the viewer's "
                                                       "frame; rows " +
                                                           rows_text(BOX_FIRST_ROW, BOX_LAST_ROW) +
                                                           " stay blank"));
    files.emplace_back("screens/footer.screen",
                       screen_file(footer_screen(), "rows " +
                                                        rows_text(FOOTER_FIRST_ROW, TEXT_ROWS - 1) +
                                                        " of the main screen: the same "
                                                        "characters, and the colours the menu "
                                                        "shows for the labels that are not "
                                                        "selected"));
    files.emplace_back(
        "screens/boxes.screen",
        screen_file(boxes_screen(), "the five item boxes, " + std::to_string(ITEM_BOX_COLUMNS) +
                                        " columns each; in section " + std::to_string(SECTIONS) +
                                        ", entry " + std::to_string(QUIT_ENTRY) + " quits"));
    files.emplace_back("screens/hidden.screen",
                       screen_file(hidden_screen(), "shown after the hidden sequence"));
    for (std::size_t s = 1; s <= ARTICLE_SECTIONS; ++s) {
        for (std::size_t e = 1; e <= ENTRIES; ++e) {
            files.emplace_back("articles/" + std::to_string(s) + "-" + std::to_string(e) + ".txt",
                               article(s, e));
        }
    }
    files.emplace_back("pictures/1.png", reveal_picture(title, static_cast<std::uint32_t>(key)));
    files.emplace_back("pictures/2.png", cover_picture(title));
    // The words of the stubs that the spelling check's dictionary lacks.
    files.emplace_back("words/keys.txt", as_file("Esc\nPgDn\nPgUp\ntxt\n"));
    return issue;
}

// Makes the issue at `given` and returns an empty text, or returns the reason it could not. `made`
// is filled in on success alone, so after a failure it holds what the caller had in it.
std::string write_new_issue(const std::string& given, const std::optional<std::string>& title,
                            NewIssue& made) {
    std::string folder = given;
    // A trailing slash would make lstat follow a symbolic link to its folder, and the test for a
    // link below would miss it. The length test keeps "/" from becoming an empty path.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    struct stat existing {};
    const bool exists = ::lstat(folder.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        return folder + ": is a symbolic link; name the folder itself";
    }
    if (exists && !S_ISDIR(existing.st_mode)) {
        return folder + ": exists and is not a folder";
    }
    std::string error;
    if (exists) {
        const auto empty = folder_is_empty(folder, error);
        // Two different answers: no value means the folder could not be read and `error` says why,
        // while a value of false means that it holds something.
        if (!empty) {
            return error;
        }
        if (!*empty) {
            return folder + ": the folder is not empty; new writes a starter issue only into an "
                            "empty folder or a new one";
        }
    }
    // The folder's own name, resolved, so that "." and "dir/.." name a real folder.
    std::error_code code;
    const fs::path absolute = fs::weakly_canonical(fs::absolute(folder), code);
    const fs::path parent = absolute.parent_path();
    const std::string name = package_name_from_folder(last_part(absolute.string()));
    // Without a title the package name serves as one, and it goes through the same test. Nothing
    // has been written up to this point, so these refusals have nothing to clean up.
    const std::string issue_title = title.value_or(name);
    if (const auto fault = title_fault(issue_title)) {
        return *fault;
    }

    std::random_device device;
    std::mt19937 random(device());
    const StarterIssue issue = starter_issue(issue_title, name, random);

    // Everything is made in a folder beside the target, so that nothing half-written is ever
    // under the target's name.
    std::string temporary = (parent / ".textzine-new-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `temporary` holds the real path from here
    // on. The folder lies in the target's parent because a rename cannot cross file systems.
    if (::mkdtemp(temporary.data()) == nullptr) {
        return parent.string() + ": cannot make a folder there: " + std::strerror(errno);
    }
    // From here to the end each failure goes through this, which deletes the temporary folder. A
    // failure to delete is ignored, so that the caller hears the first cause.
    const auto abandon = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return why;
    };
    if (error = write_files(temporary, issue); !error.empty()) {
        return abandon(error);
    }
    // The starter must keep every rule, notes included; anything else is the press's own fault.
    const auto written = IssueFolder::open(temporary, error);
    if (!written) {
        return abandon(error);
    }
    const LoadResult loaded = load_issue(*written);
    if (!loaded.issue || !loaded.report.empty()) {
        // An empty report here means that the issue could not be loaded at all, and the reason is
        // then in `unreadable`; otherwise the first finding in sorted order is shown.
        const std::string first =
            loaded.report.empty() ? loaded.unreadable : loaded.report.sorted().front().format();
        return abandon("the starter issue does not pass check, which is a fault of the press: " +
                       first);
    }

    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process. mkdtemp makes a folder for its owner alone, so a new issue needs the
    // usual mode instead: a mask of 022 gives 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (!exists) {
        ::chmod(temporary.c_str(), 0777 & ~mask);
        // One rename brings the complete folder into being under its name. On failure the message
        // is put together before abandon runs, whose deletions could change errno.
        if (::rename(temporary.c_str(), folder.c_str()) != 0) {
            return abandon(folder + ": cannot create: " + std::strerror(errno));
        }
        made = {name, issue.hidden_sequence};
        return {};
    }
    // An existing empty folder is kept, being perhaps the shell's working folder: the parts move
    // into it, and back out again should one of them fail.
    const std::vector<std::string> parts = top_level(issue);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string from = temporary + "/" + parts[i];
        const std::string to = folder + "/" + parts[i];
        if (::rename(from.c_str(), to.c_str()) != 0) {
            // The reason is recorded before the loop below, as its renames may overwrite errno. If
            // the third part fails, the first two go back into the temporary folder and are
            // deleted with it; one that cannot be moved back is named in the message.
            error = folder + ": cannot write " + parts[i] + ": " + std::strerror(errno);
            for (std::size_t j = 0; j < i; ++j) {
                const std::string back = folder + "/" + parts[j];
                if (::rename(back.c_str(), (temporary + "/" + parts[j]).c_str()) != 0) {
                    error += "; " + back + " is left behind";
                }
            }
            return abandon(error);
        }
    }
    ::rmdir(temporary.c_str());
    // Reached only when the last part has moved, so `made` describes an issue that is completely
    // in place.
    made = {name, issue.hidden_sequence};
    return {};
}

} // namespace textzine::press
