// article.cpp -- one source line becomes one 80-byte line of the record; nothing is re-wrapped
#include "press/article.h"

#include <algorithm>

#include "content/issue.h"
#include "pc/cp437.h"
#include "press/sauce.h"
#include "press/text_lines.h"

namespace textzine::press {

namespace {

// Turns the bytes of one article source into the fixed-width record text. UTF-8 input loses its
// byte order mark, and code page 437 input its trailer, before both forms share the file checks
// and the split into lines. Each line is then decoded into codes, measured, and copied into a
// record that starts out all blank. Faults go to the shared report while the work goes on, so one
// run can show many of them. Only at the end does the error count decide whether the record is
// given back.
constexpr std::uint8_t TAB = 0x09;
constexpr char32_t NO_BREAK_SPACE = 0x00A0;
constexpr char32_t SOFT_HYPHEN = 0x00AD;

// Characters of UTF-8 text that map onto code page 437 but rarely mean what they become there;
// each kind is noted once a file, where it first stands.
struct Lookalike {
    char32_t code_point;
    const char* note;
};
constexpr Lookalike LOOKALIKES[] = {
    {NO_BREAK_SPACE, "a no-break space (U+00A0) is code 0xFF, a blank that is not a space, and "
                     "an article written out with P keeps that byte; write a plain space, "
                     "unless code 0xFF is meant"},
    {SOFT_HYPHEN, "a soft hyphen (U+00AD), which most editors do not show, is drawn as '-'; "
                  "delete it, or write '-'"},
};

// Decodes the whole text once per kind, so each kind gets its own count and its own first place.
// Bytes that do not decode are stepped over without a message here.
void note_lookalikes(const std::vector<TextLine>& lines, FileReport& report) {
    for (const Lookalike& lookalike : LOOKALIKES) {
        std::size_t count = 0;
        TextLine first{};
        std::size_t first_column = 0;
        for (const TextLine& line : lines) {
            // Counts decoded characters, not bytes: in "é" followed by a no-break space, the space
            // starts at byte offset 2 but is reported at column 2.
            std::size_t column = 1;
            for (std::size_t pos = 0; pos < line.text.size(); ++column) {
                const Utf8Step step = decode_utf8(line.text, pos);
                pos += step.length;
                // The increment must stay last: it runs only on a match, and only the first match
                // finds 0 and sets the place.
                if (step.ok && step.code_point == lookalike.code_point && count++ == 0) {
                    first = line;
                    first_column = column;
                }
            }
        }
        if (count > 0) {
            report.note(first.number, first_column,
                        std::string(lookalike.note) +
                            (count > 1 ? " (" + std::to_string(count) + " in this file)" : ""));
        }
    }
}

// Raw code page 437: every byte is its own character, but control bytes may not stand in text.
bool decode_cp437_bytes(const TextLine& line, FileReport& report, Bytes& out) {
    bool clean = true;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(line.text[i]);
        // Tested before the range below, which includes 0x09, so that a tab gets its own advice.
        if (byte == TAB) {
            report.error(line.number, i + 1, "tab character: expand tabs to spaces");
            clean = false;
        } else if (byte < 0x20) {
            report.error(line.number, i + 1, "control byte " + hex_byte(byte));
            clean = false;
        }
        // Faulty bytes are kept too, so the later length check measures the line as it stands in
        // the source.
        out.push_back(byte);
    }
    return clean;
}

// The raw form may end in a SAUCE record and an end-of-file mark; neither is text.
ByteView strip_cp437_trailer(ByteView bytes, FileReport& report, bool& ok) {
    // Must see the whole file: cutting at the end-of-file mark first would also cut off the SAUCE
    // record behind it.
    const SauceSplit split = split_sauce(bytes, report);
    ok = split.ok;
    ByteView data = split.data;
    // The first mark wins: of the bytes 'A', 'B', 0x1A, 'C' only the first two remain.
    if (const auto end = std::find(data.begin(), data.end(), END_OF_FILE); end != data.end()) {
        data = data.first(static_cast<std::size_t>(end - data.begin()));
    }
    return data;
}

} // namespace

std::optional<Bytes> parse_article(ArticleForm form, ByteView bytes, FileReport& report) {
    // The report may already hold errors, so success is judged by whether this count grows, not by
    // its being zero.
    const std::size_t errors_before = report.errors();
    bool ok = true;
    std::string_view text = as_text(bytes);
    if (form == ArticleForm::utf8) {
        text = skip_bom(text);
    } else {
        text = as_text(strip_cp437_trailer(bytes, report, ok));
    }
    if (!ok || !check_text_file(text, form == ArticleForm::utf8, report)) {
        return std::nullopt;
    }
    const std::vector<TextLine> lines = split_lines(text);
    if (lines.empty()) {
        report.whole_file("the article has no lines; it needs at least one");
        return std::nullopt;
    }
    // Reported at the first line that does not fit, and no return follows, so the faults in all
    // lines still come out.
    if (lines.size() > ARTICLE_MAX_LINES) {
        report.error(lines[ARTICLE_MAX_LINES].number, 1,
                     "the article has " + std::to_string(lines.size()) + " lines; at most " +
                         std::to_string(ARTICLE_MAX_LINES) + " fit in one record");
    }
    if (form == ArticleForm::utf8) {
        note_lookalikes(lines, report);
    }
    Bytes record(std::min(lines.size(), ARTICLE_MAX_LINES) * ARTICLE_LINE_BYTES, BLANK_CHAR);
    Bytes codes;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        codes.clear();
        if (form == ArticleForm::utf8) {
            decode_cp437_line(lines[n], report, codes);
            // The symbols of codes 0x01-0x1F have a glyph, but no record may hold a control byte.
            for (std::size_t c = 0; c < codes.size(); ++c) {
                if (codes[c] < 0x20) {
                    // Turned back into its symbol because the author typed that character and
                    // never saw the code.
                    const char32_t symbol = cp437_to_unicode(codes[c]);
                    const std::string advice = plain_text_advice(symbol);
                    report.error(lines[n].number, c + 1,
                                 "the symbol " + describe_code_point(symbol) +
                                     " is code page 437 code " + hex_byte(codes[c]) +
                                     ", a control byte, which article text may not hold" +
                                     (advice.empty() ? "" : "; " + advice));
                }
            }
        } else {
            decode_cp437_bytes(lines[n], report, codes);
        }
        // A line of 80 codes is reported at column 79, the first that does not fit.
        if (codes.size() > ARTICLE_TEXT_COLUMNS) {
            report.error(lines[n].number, ARTICLE_TEXT_COLUMNS + 1,
                         "the line is " + std::to_string(codes.size()) +
                             " characters long; at most " + std::to_string(ARTICLE_TEXT_COLUMNS) +
                             " fit");
        }
        // Lines past the maximum were checked above but have no room in the record.
        if (n < ARTICLE_MAX_LINES) {
            const std::size_t length = std::min(codes.size(), ARTICLE_TEXT_COLUMNS);
            // The 1 skips the blank left column: for n = 1 the text fills at most bytes 81 to 158,
            // and 80 and 159 stay blank.
            std::copy_n(codes.begin(), length,
                        record.begin() + static_cast<long>(n * ARTICLE_LINE_BYTES + 1));
        }
    }
    if (report.errors() != errors_before) {
        return std::nullopt;
    }
    return record;
}

} // namespace textzine::press
