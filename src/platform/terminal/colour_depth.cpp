// colour_depth.cpp -- the colour depth decision and a small reader of compiled terminfo entries
#include "platform/terminal/colour_depth.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace textzine::terminal {

namespace {

struct DepthName {
    std::string_view name;
    ColourDepth depth;
};
// Matching is exact and case-sensitive, so "TRUECOLOR" is an unknown value and leads to the error
// text in choose_colour_depth.
constexpr std::array<DepthName, 4> TEXTZINE_COLORS_VALUES = {{
    {"truecolor", ColourDepth::truecolour},
    {"24bit", ColourDepth::truecolour},
    {"256", ColourDepth::indexed256},
    {"16", ColourDepth::ansi16},
}};

bool names_truecolour(const std::optional<std::string>& colorterm) {
    return colorterm && (*colorterm == "truecolor" || *colorterm == "24bit");
}

// The layout of a compiled entry: a header of six little-endian 16-bit numbers, the names, the
// booleans, the numbers (16 or 32 bits wide), the string offsets and the string table; then,
// from ncurses, an extended section of the same shape whose string table ends with the names
// of the extended capabilities.
constexpr unsigned LEGACY_MAGIC = 0432;
// Octal for 542, stored as the bytes 1E 02. It widens the numbers to 4 bytes; the counts and
// string offsets stay at 2.
constexpr unsigned WIDE_NUMBER_MAGIC = 01036;
constexpr std::size_t HEADER_SHORTS = 6;
constexpr std::size_t COLORS_NUMBER_INDEX = 13; // cols, it, lines, lm, xmc, pb, vt, wsl, nlab,
                                                // lh, lw, ma, wnum, colors
constexpr std::size_t CUP_STRING_INDEX = 10;    // cbt, bel, cr, csr, tbc, clear, el, ed, hpa,
                                                // cmdch, cup

class EntryReader {
  public:
    // The reader borrows the bytes, so they must outlive it and every span it hands out. A read
    // that does not fit clears ok_, and nothing sets it again, so a run of reads can be checked
    // once at the end.
    explicit EntryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return at_; }
    bool at_end() const { return at_ >= bytes_.size(); }

    // Reads at an absolute offset without moving the position, which lets the parser look ahead.
    int short_at(std::size_t pos) {
        if (pos + 2 > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        // The cast restores the sign: FF FF becomes -1, the mark of an absent value, instead of
        // 65535.
        return static_cast<std::int16_t>(bytes_[pos] | (bytes_[pos + 1] << 8));
    }
    int read_short() {
        const int value = short_at(at_);
        // The position advances even when the read failed, so only ok() tells whether the value is
        // real.
        at_ += 2;
        return value;
    }
    int read_number(bool wide) {
        if (!wide) {
            return read_short();
        }
        if (at_ + 4 > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        // The top byte is widened to unsigned before its shift, since shifting an int by 24 could
        // run into the sign bit.
        const std::uint32_t value = bytes_[at_] | (bytes_[at_ + 1] << 8) | (bytes_[at_ + 2] << 16) |
                                    (static_cast<std::uint32_t>(bytes_[at_ + 3]) << 24);
        at_ += 4;
        return static_cast<std::int32_t>(value);
    }
    std::uint8_t byte_at(std::size_t pos) const { return pos < bytes_.size() ? bytes_[pos] : 0; }
    void skip(long count) {
        // A negative count is refused before the cast, which would turn -1 into a huge unsigned
        // number and let the sum wrap round. On failure the position stays where it was.
        if (count < 0 || at_ + static_cast<std::size_t>(count) > bytes_.size()) {
            ok_ = false;
            return;
        }
        at_ += static_cast<std::size_t>(count);
    }
    // Numbers start at an even offset, with a padding byte where needed: 12 header bytes, 20 of
    // names and 3 booleans end at 35, so the numbers begin at 36.
    void align_even() {
        if (at_ % 2 != 0) {
            skip(1);
        }
    }
    std::span<const std::uint8_t> take(long count) {
        const std::size_t start = at_;
        skip(count);
        // The span is a view, not a copy. It is also empty when an earlier read failed, because
        // ok_ stays false.
        return ok_ ? bytes_.subspan(start, static_cast<std::size_t>(count))
                   : std::span<const std::uint8_t>{};
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The extended capability names are the last NUL-terminated strings of the extended table.
std::vector<std::string_view> trailing_names(std::span<const std::uint8_t> table,
                                             std::size_t count) {
    std::vector<std::string_view> names(count);
    std::size_t end = table.size();
    // Walks backwards, filling the result from its end. With "x", "RGB" and "Tc" in the table and
    // a count of 2, it finds Tc, then RGB, and returns them in table order; "x" is a value and is
    // left alone.
    for (std::size_t n = count; n > 0; --n) {
        // Too few strings, or a table that does not end in NUL, gives no names at all rather than
        // names shifted against their flags.
        if (end == 0 || table[end - 1] != 0) {
            return {};
        }
        std::size_t start = end - 1;
        while (start > 0 && table[start - 1] != 0) {
            --start;
        }
        names[n - 1] =
            std::string_view(reinterpret_cast<const char*>(table.data()) + start, end - 1 - start);
        end = start;
    }
    return names;
}

// An unset variable gives nullopt and an empty one an empty string. The copy keeps the value valid
// if the environment changes later.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// The bytes of a compiled entry at `path`, when a regular file no larger than an entry can be
// stands there. The open never waits (a named pipe in an entry's place would block it until a
// writer came), and nothing but a regular file is read.
std::optional<std::vector<std::uint8_t>> read_entry_file(const std::string& path) {
    constexpr std::size_t LARGEST_ENTRY = 65536;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read. The size limit also bounds the allocation below.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::size_t>(status.st_size) > LARGEST_ENTRY) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t size = 0;
    // A read may deliver less than asked for, so it repeats until the buffer is full; an
    // interrupted call is retried, while end of file or another error stops it.
    while (size < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Keeps only the bytes that arrived; the parser's bounds checks deal with a short entry.
    bytes.resize(size);
    return bytes;
}

// TERM as a message may quote it: anything but printable ASCII as \xNN.
std::string quoted_term(std::string_view term) {
    std::string out = "\"";
    for (const char c : term) {
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped too, so the quoted text cannot seem to end early
        // or imitate an escape.
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            std::array<char, 5> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
            out += hex.data();
        }
    }
    return out + "\"";
}

} // namespace

std::string terminal_shortcoming(const ColourEnvironment& environment) {
    if (environment.term && *environment.term == "dumb") {
        return "TERM is \"dumb\", a terminal that cannot move its cursor";
    }
    // The test of found matters: moves_cursor is also false when no entry was read, and such
    // terminals are let through.
    if (environment.term && environment.terminfo.found && !environment.terminfo.moves_cursor) {
        return "the terminal " + quoted_term(*environment.term) +
               " cannot move its cursor: its terminfo entry has no cup";
    }
    return {};
}

ColourChoice choose_colour_depth(const ColourEnvironment& environment) {
    if (environment.textzine_colors && !environment.textzine_colors->empty()) {
        for (const DepthName& entry : TEXTZINE_COLORS_VALUES) {
            if (*environment.textzine_colors == entry.name) {
                return {entry.depth, {}};
            }
        }
        // An unknown value ends the decision here: the later variables are not consulted, and the
        // caller gets 16 colours along with the message.
        return {ColourDepth::ansi16, "TEXTZINE_COLORS is \"" + *environment.textzine_colors +
                                         "\"; it takes truecolor, 256 or 16"};
    }
    if (environment.no_color && !environment.no_color->empty()) {
        return {ColourDepth::none, {}};
    }
    if (names_truecolour(environment.colorterm) || environment.terminfo.direct_colour) {
        return {ColourDepth::truecolour, {}};
    }
    const bool term_says_256 =
        environment.term && environment.term->find("256color") != std::string::npos;
    // An entry outranks the name: if TERM is xterm-256color but its entry says 8 colours, the
    // result is ansi16.
    if (environment.terminfo.found ? environment.terminfo.colours >= 256 : term_says_256) {
        return {ColourDepth::indexed256, {}};
    }
    return {ColourDepth::ansi16, {}};
}

TerminfoEntry parse_terminfo(std::span<const std::uint8_t> bytes) {
    EntryReader reader(bytes);
    // The mask undoes the sign extension of read_short, so the comparison sees the plain 16-bit
    // value.
    const unsigned magic = static_cast<unsigned>(reader.read_short()) & 0xFFFF;
    if (magic != LEGACY_MAGIC && magic != WIDE_NUMBER_MAGIC) {
        return {};
    }
    const bool wide = magic == WIDE_NUMBER_MAGIC;
    const int name_size = reader.read_short();
    const int bool_count = reader.read_short();
    const int number_count = reader.read_short();
    const int string_count = reader.read_short();
    const int string_table_size = reader.read_short();
    if (!reader.ok() || reader.position() != HEADER_SHORTS * 2) {
        return {};
    }

    TerminfoEntry entry{};
    reader.skip(name_size);
    reader.skip(bool_count);
    reader.align_even();
    // The loop goes on past colors because the position must end at the string offsets, where cup
    // is looked up.
    for (int n = 0; n < number_count && reader.ok(); ++n) {
        const int value = reader.read_number(wide);
        if (static_cast<std::size_t>(n) == COLORS_NUMBER_INDEX && value > 0) {
            entry.colours = value;
        }
    }
    // A string's offset is -1 where the entry lacks it, -2 where it is cancelled.
    if (string_count > static_cast<int>(CUP_STRING_INDEX)) {
        // Looks 20 bytes past the start of the offsets, 2 for each of the 10 strings before cup,
        // without moving the position.
        entry.moves_cursor = reader.short_at(reader.position() + 2 * CUP_STRING_INDEX) >= 0;
    }
    reader.skip(2L * string_count);
    reader.skip(string_table_size);
    if (!reader.ok()) {
        // Damage in the standard part discards what was gathered. From here on, damage in the
        // extended section costs only the direct colour flag.
        return {};
    }
    entry.found = true;

    reader.align_even();
    // An entry of odd length with no extended section makes the alignment step fail, so a failed
    // read also counts as the end here.
    if (!reader.ok() || reader.at_end()) {
        return entry; // no extended section
    }
    const int ext_bools = reader.read_short();
    const int ext_numbers = reader.read_short();
    const int ext_strings = reader.read_short();
    reader.read_short(); // items in the extended string table: values and names together
    const int ext_table_size = reader.read_short();
    if (!reader.ok() || ext_bools < 0 || ext_numbers < 0 || ext_strings < 0) {
        return entry;
    }
    const std::span<const std::uint8_t> flags = reader.take(ext_bools);
    reader.align_even();
    reader.skip((wide ? 4L : 2L) * ext_numbers);
    reader.skip(2L * ext_strings);                             // value offsets
    reader.skip(2L * (ext_bools + ext_numbers + ext_strings)); // name offsets
    const std::span<const std::uint8_t> table = reader.take(ext_table_size);
    if (!reader.ok()) {
        return entry;
    }
    const std::size_t name_count = static_cast<std::size_t>(ext_bools) +
                                   static_cast<std::size_t>(ext_numbers) +
                                   static_cast<std::size_t>(ext_strings);
    const std::vector<std::string_view> names = trailing_names(table, name_count);
    // Names come in the order booleans, numbers, strings, and flags holds one byte per boolean.
    // Stopping at flags.size() therefore keeps a number or string named RGB from counting as a
    // flag.
    for (std::size_t n = 0; n < names.size() && n < flags.size(); ++n) {
        if ((names[n] == "RGB" || names[n] == "Tc") && flags[n] == 1) {
            entry.direct_colour = true;
        }
    }
    return entry;
}

TerminfoEntry read_terminfo(std::string_view term) {
    // The name becomes part of a path: a slash could lead out of the folder, and the leading dot
    // rules out "..". The empty test comes first because front() needs a character.
    if (term.empty() || term.find('/') != std::string_view::npos || term.front() == '.') {
        return {};
    }
    std::vector<std::string> folders;
    if (auto dir = environment_value("TERMINFO")) {
        folders.push_back(*dir);
    }
    if (auto home = environment_value("HOME")) {
        folders.push_back(*home + "/.terminfo");
    }
    const std::array<std::string, 3> system_folders = {"/etc/terminfo", "/lib/terminfo",
                                                       "/usr/share/terminfo"};
    if (auto dirs = environment_value("TERMINFO_DIRS")) {
        std::size_t start = 0;
        // The <= lets a trailing colon yield its empty item: "/a:" gives "/a", then an empty
        // string, which stands for the system folders.
        while (start <= dirs->size()) {
            std::size_t end = dirs->find(':', start);
            if (end == std::string::npos) {
                end = dirs->size();
            }
            std::string dir = dirs->substr(start, end - start);
            if (dir.empty()) {
                folders.insert(folders.end(), system_folders.begin(), system_folders.end());
            } else {
                folders.push_back(dir);
            }
            start = end + 1;
        }
    }
    folders.insert(folders.end(), system_folders.begin(), system_folders.end());

    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x", static_cast<unsigned char>(term.front()));
    for (const std::string& folder : folders) {
        // Entries are filed under the first letter or its hex code, so xterm is tried as x/xterm
        // and then 78/xterm.
        for (const std::string& sub : {std::string(1, term.front()), std::string(hex.data())}) {
            std::string path = folder;
            path.append("/").append(sub).append("/").append(term);
            if (auto bytes = read_entry_file(path)) {
                // The first file that can be read decides, even if it proves damaged; later
                // folders are not tried.
                return parse_terminfo(*bytes);
            }
        }
    }
    return {};
}

ColourEnvironment process_colour_environment() {
    ColourEnvironment environment{};
    environment.textzine_colors = environment_value("TEXTZINE_COLORS");
    environment.no_color = environment_value("NO_COLOR");
    environment.colorterm = environment_value("COLORTERM");
    environment.term = environment_value("TERM");
    // Without TERM, terminfo keeps its defaults, and found = false sends the later decisions to
    // their fallbacks.
    if (environment.term) {
        environment.terminfo = read_terminfo(*environment.term);
    }
    return environment;
}

} // namespace textzine::terminal
