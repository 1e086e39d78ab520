// issue_files.cpp -- the package's text files: fields, menu entry, manual, copyright, changelog
#include "issue_files.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "icon.h"
#include "pc/graphics_mode.h"
#include "pc/text_mode.h"

namespace textzine::packaging {

namespace {

// Builds the text files of one issue's package as strings, and compresses text with gzip; nothing
// here writes to disk. Settings pass through the quoting of the format they land in: cmake_bracket
// for CMake, desktop_escape for the menu entry, roff_escape and roff_name for the manual. Prose
// goes through wrap, which measures in UTF-8 characters, as the synopsis limit does. The
// maintainer, the time and the textzine version come in as arguments, so the changelog does not
// depend on the clock.
constexpr std::size_t SYNOPSIS_LIMIT = 80; // characters, as Debian's policy asks
constexpr std::size_t DESCRIPTION_WIDTH = 72;
constexpr std::string_view KIND = "a text-mode electronic magazine";

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// The longest start of the text that holds at most `limit` characters.
std::string_view first_characters(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The count goes up only at a byte that starts a character, and the cut falls just before
        // the first character over the limit, so no multi-byte character is split. With limit 2,
        // "aéb" is cut at byte 3 and keeps "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

// The views point into the given text, which must outlive them. Empty lines are kept, but a final
// newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

std::string trim_end(std::string_view text) {
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(end == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, end + 1));
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 characters pass
        // through untouched.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

} // namespace

std::string icon_file(unsigned size) {
    return "icon-" + std::to_string(size) + ".png";
}

// Takes the fullest form that fits. The suffix is 33 characters, so a title of up to 47 keeps it,
// one of 48 to 80 stands alone, and a longer one is cut to 77 characters and "...".
std::string package_synopsis(std::string_view title) {
    std::string synopsis = std::string(title) + ", " + std::string(KIND);
    if (characters(synopsis) <= SYNOPSIS_LIMIT) {
        return synopsis;
    }
    if (characters(title) <= SYNOPSIS_LIMIT) {
        return std::string(title);
    }
    return std::string(first_characters(title, SYNOPSIS_LIMIT - 3)) + "...";
}

std::string package_description(const IssueSettings& settings) {
    const std::string about =
        settings.description.empty()
            ? settings.title + ": one issue of " + std::string(KIND) + ", in a reader of its own."
            : settings.description;
    const std::string reader =
        "The reader shows the issue's " + std::to_string(TEXT_COLUMNS) + "x" +
        std::to_string(TEXT_ROWS) +
        " colour text menu of five sections, its articles in a viewer with a position bar, an "
        "intro of two " +
        std::to_string(PALETTE_ENTRIES) +
        "-colour pictures and a hidden screen, and writes any article to a text file. It opens a "
        "window when a graphical display is at hand, and runs in the terminal otherwise.";
    // The paragraphs are wrapped separately because wrap breaks at spaces only and would take the
    // blank line between them as part of a word.
    return wrap(about, DESCRIPTION_WIDTH) + "\n\n" + wrap(reader, DESCRIPTION_WIDTH);
}

std::string package_maintainer(const IssueSettings& settings, std::string_view default_maintainer) {
    return settings.maintainer.empty() ? std::string(default_maintainer) : settings.maintainer;
}

std::string fields_file(const IssueSettings& settings, std::string_view maintainer) {
    // Both lists are built in one pass, so the nth size belongs to the nth file. Each item brings
    // its own leading space, which also parts the first one from the variable's name.
    std::string icon_sizes;
    std::string icon_files;
    for (const unsigned size : ICON_SIZES) {
        icon_sizes += ' ';
        icon_sizes += std::to_string(size);
        icon_files += ' ';
        icon_files += icon_file(size);
    }
    // Free text goes in as bracket arguments, where CMake expands no variables and reads no
    // escapes. The file names and the icon lists go in bare: the lists need their spaces to
    // separate the items.
    return "# The issue's package fields, and the files made beside this one.\n"
           "set(TEXTZINE_ISSUE_NAME " +
           cmake_bracket(settings.name) + ")\nset(TEXTZINE_ISSUE_TITLE " +
           cmake_bracket(settings.title) + ")\nset(TEXTZINE_ISSUE_VERSION " +
           cmake_bracket(settings.version) + ")\nset(TEXTZINE_ISSUE_SYNOPSIS " +
           cmake_bracket(package_synopsis(settings.title)) + ")\nset(TEXTZINE_ISSUE_DESCRIPTION " +
           cmake_bracket(package_description(settings)) + ")\nset(TEXTZINE_ISSUE_MAINTAINER " +
           cmake_bracket(maintainer) + ")\n" + "set(TEXTZINE_ISSUE_MANUAL " + MANUAL_FILE + ")\n" +
           "set(TEXTZINE_ISSUE_DESKTOP_ENTRY " + DESKTOP_FILE + ")\n" +
           "set(TEXTZINE_ISSUE_COPYRIGHT " + COPYRIGHT_FILE + ")\n" +
           "set(TEXTZINE_ISSUE_CHANGELOG " + CHANGELOG_FILE + ")\n" +
           "set(TEXTZINE_ISSUE_ICON_SIZES" + icon_sizes + ")\n" + "set(TEXTZINE_ISSUE_ICONS" +
           icon_files + ")\n";
}

// The title is escaped, but the name goes in as it is, so it must be a plain word that Exec can
// take as a command. StartupWMClass lets the desktop match the reader's window to this entry, so
// the window's class has to be the same name.
std::string desktop_entry(const IssueSettings& settings) {
    // Exec names the reader alone: a desktop session always has a graphical display, and with
    // one the reader opens its window by itself.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           desktop_escape(settings.title) +
           "\n"
           "GenericName=Text-mode magazine\n"
           "Comment=Read " +
           desktop_escape(settings.title) + ", " + std::string(KIND) +
           "\n"
           "Exec=" +
           settings.name +
           "\n"
           "Icon=" +
           settings.name +
           "\n"
           "Terminal=false\n"
           "StartupWMClass=" +
           settings.name +
           "\n"
           "Categories=Education;Literature;\n"
           "Keywords=magazine;zine;text;\n";
}

// Copies the generic page line by line and swaps in the issue's name and title. The counts are
// checked only after the whole page is read, and on failure the partial copy is dropped and error
// says why.
std::optional<std::string> issue_manual(std::string_view generic_page,
                                        const IssueSettings& settings, std::string& error) {
    // The lines the copy rewrites, by how they start; each must be there exactly once.
    enum Rewrite { header, command, issue, name_line, REWRITES };
    // In the order of Rewrite, because one index picks the prefix, its counter and the case below.
    constexpr std::array<std::string_view, REWRITES> STARTS = {".TH ", ".ds Nm ", ".ds It ",
                                                               ".SH NAME"};
    std::array<int, REWRITES> seen{};
    std::string out;
    bool after_name_heading = false;
    for (const std::string_view line : split_lines(generic_page)) {
        // The line after the NAME heading is replaced whatever it holds. It skips the matching
        // below, so it never counts towards the lines that must be there once.
        if (after_name_heading) {
            out += roff_name(settings.name) + " \\- " + roff_escape(settings.title) + ", " +
                   std::string(KIND) + "\n";
            after_name_heading = false;
            continue;
        }
        std::size_t kind = 0;
        // A line that matches no prefix leaves kind at REWRITES, which falls to the default case
        // and is copied unchanged.
        while (kind < REWRITES && !line.starts_with(STARTS[kind])) {
            ++kind;
        }
        if (kind < REWRITES) {
            ++seen[kind];
        }
        switch (kind) {
        case header: {
            // ".TH TITLE SECTION rest": the title becomes the issue's name.
            const std::size_t title_end = line.find(' ', STARTS[header].size());
            const std::string_view rest =
                title_end == std::string_view::npos ? std::string_view{} : line.substr(title_end);
            // The rest still starts with its space, so for an issue named my-zine ".TH READER 1"
            // becomes ".TH MY\-ZINE 1".
            out += ".TH " + roff_name(upper_case(settings.name)) + std::string(rest) + "\n";
            break;
        }
        case command:
            out += ".ds Nm " + roff_name(settings.name) + "\n";
            break;
        case issue:
            // The zero-width \& protects the start of the title: .ds would otherwise drop a
            // leading quote mark or leading spaces.
            out += ".ds It \\&" + roff_escape(settings.title) + "\n";
            break;
        case name_line:
            out += std::string(line) + "\n";
            after_name_heading = true;
            break;
        default:
            out += std::string(line) + "\n";
        }
    }
    for (std::size_t kind = 0; kind < REWRITES; ++kind) {
        // Catches a missing line (0) as well as a repeated one (2 or more).
        if (seen[kind] != 1) {
            error = "the generic manual page must have exactly one line starting \"" +
                    std::string(STARTS[kind]) + "\"";
            return std::nullopt;
        }
    }
    // A heading on the last line passes the count above, yet leaves no line to replace, so the
    // page would have no name line.
    if (after_name_heading) {
        error = "the generic manual page ends at its NAME heading";
        return std::nullopt;
    }
    return out;
}

std::string copyright_file(const IssueSettings& settings, std::string_view textzine_version,
                           const Licences& licences) {
    std::string_view attribution = licences.font_notes;
    // Keeps the font notes only up to their first second-level heading. The pattern needs a
    // newline before it and a space after the two signs, so "###" headings do not end the part.
    if (const std::size_t subsection = attribution.find("\n## ");
        subsection != std::string_view::npos) {
        attribution = attribution.substr(0, subsection);
    }
    const std::string about =
        settings.name + " " + settings.version + " is " + settings.title +
        ", one issue of a text-mode electronic magazine, in the reader that textzine " +
        std::string(textzine_version) +
        " makes. The issue's texts and pictures belong to their makers. The reader program is "
        "textzine's, under the MIT licence. Its window draws text with the glyphs of a VGA "
        "font, under CC BY-SA 4.0. Both licences follow.";
    // Only the introduction is wrapped; the licence texts keep their own line breaks. Trimming
    // their ends makes the gaps between the parts the same however many newlines each text ends
    // with.
    return wrap(about, DESCRIPTION_WIDTH) + "\n\n\ntextzine\n========\n\n" +
           trim_end(licences.program) + "\n\n\nThe VGA font\n============\n\n" +
           trim_end(attribution) + "\n\n" + trim_end(licences.font) + "\n";
}

std::string changelog_file(const IssueSettings& settings, std::string_view textzine_version,
                           std::string_view maintainer, std::int64_t seconds_since_1970) {
    const std::string entry =
        settings.title + ", pressed with textzine " + std::string(textzine_version) + ".";
    // The spacing is part of Debian's changelog format: two spaces before the entry, one before
    // the dashes, and two between the maintainer and the date.
    return settings.name + " (" + settings.version + ") stable; urgency=medium\n\n" +
           wrap(entry, DESCRIPTION_WIDTH, "  * ", "    ") + "\n\n -- " + std::string(maintainer) +
           "  " + changelog_date(seconds_since_1970) + "\n";
}

std::string changelog_date(std::int64_t seconds_since_1970) {
    // Spelled out here because strftime's day and month names follow the locale, while the
    // changelog needs the English ones. The order matches tm_wday, where Sunday is 0, and tm_mon,
    // where January is 0.
    constexpr std::array<const char*, 7> DAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t time = static_cast<std::time_t>(seconds_since_1970);
    std::tm utc{};
    // UTC whatever the machine's time zone, which is what makes the fixed "+0000" true. Zero gives
    // "Thu, 01 Jan 1970 00:00:00 +0000", 31 characters.
    gmtime_r(&time, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", DAYS[utc.tm_wday],
                  utc.tm_mday, MONTHS[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

std::string gzip(std::string_view text) {
    z_stream stream{};
    // 15 window bits, plus 16 for a gzip wrapper; zlib's header then has no name and time 0,
    // and marks the best compression as gzip -9 does.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the settings made by deflateInit2, so it comes after it. With room
    // for the worst case, one deflate call with Z_FINISH can take all the input.
    std::string out(deflateBound(&stream, text.size()), '\0');
    // zlib declares its input pointer without const, but deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the worst-case buffer down to the bytes written; total_out is read before deflateEnd
    // releases the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Adds one "=" at a time while the text holds the closing bracket of that length. "a]]b" contains
// "]]" but not "]=]", so it becomes "[=[a]]b]=]".
std::string cmake_bracket(std::string_view text) {
    std::string equals;
    while (text.find("]" + equals + "]") != std::string_view::npos) {
        equals += '=';
    }
    return "[" + equals + "[" + std::string(text) + "]" + equals + "]";
}

// A backslash starts an escape in a menu entry's values, so a title with "\n" typed as two
// characters would otherwise show a line break.
std::string desktop_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return out;
}

// roff would read a backslash in the title as the start of an escape; \e prints one instead.
std::string roff_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\\' ? std::string("\\e") : std::string(1, c);
    }
    return out;
}

// roff may set a plain "-" as a typographic hyphen. "\-" gives the minus sign, the form for names
// that readers type or copy as commands.
std::string roff_name(std::string_view package_name) {
    std::string out;
    for (const char c : package_name) {
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

// Fills each line with as many words as fit, the indent counted in the width. At width 5, "aa bb
// cc" gives "aa bb" and "cc". Runs of spaces shrink to one, while a newline in the text counts as
// an ordinary character of its word. The result has no final newline, and empty text gives the
// first indent alone.
std::string wrap(std::string_view text, std::size_t width, std::string_view first_indent,
                 std::string_view next_indent) {
    std::string out;
    std::string line(first_indent);
    bool line_has_word = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            break;
        }
        // For the last word find returns npos, the largest value, so the minimum is the end of the
        // text.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        // A line breaks only once it holds a word, so a word wider than the width stays whole on
        // its own line and no line is left with just an indent.
        if (line_has_word && characters(line) + 1 + characters(word) > width) {
            out += line + "\n";
            line = std::string(next_indent);
            line_has_word = false;
        }
        if (line_has_word) {
            line += ' ';
        }
        line += word;
        line_has_word = true;
        at = end;
    }
    return out + line;
}

} // namespace textzine::packaging
