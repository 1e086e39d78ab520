// press_issue_fuzzer.cpp -- a whole issue folder, built from any bytes, through the press
//
// The input is an archive (issue_archive.h) unpacked into a fresh folder of its own, in memory
// where the system has /dev/shm: files of every kind the press reads, in any form and under any
// name, and links, folders and named pipes where files belong. The press reads the folder as
// `textzine-press build` does: every file, the rules between the menu's screens, then the
// generated source.
//
// What must hold:
// - a folder that cannot be read is one line naming it, with no other message; otherwise the
//   issue comes exactly when no breach does (notes may come with it), and every message names a
//   file beneath the folder at a line and column from 1 and prints as one line of printable
//   UTF-8;
// - an issue keeps the rules the reader draws by: the footer's characters are the main screen's
//   rows 22-24, no cell of either is in the viewer's text attribute, the box area is blank but
//   for the frame, and no cell of the menu's screens has a background or blinks;
// - the generated source, read back as a compiler reads its string literals, holds exactly the
//   issue: every screen, box, article record and picture, the hidden screen under its key, the
//   settings; its checksums pass the reader's own start-up check, and the reader's article
//   table finds every article's text where the press put it. Its first line is one comment
//   line whatever the folder is called.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "content/articles.h"
#include "content/integrity.h"
#include "content/screen_layout.h"
#include "issue_archive.h"
#include "pc/keyboard.h"
#include "press/folder.h"
#include "press/generate.h"
#include "press/layout.h"
#include "press_checks.h"
#include "text/printable.h"

using namespace textzine;
using namespace textzine::fuzzing;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_NAME_BYTES = 255; // NAME_MAX
constexpr std::size_t MAX_PATH_PARTS = 8;
constexpr const char* SYMBOL = "fuzzed_issue";

fs::path* scratch = nullptr; // this process's own folder, made once

// ---- Unpacking ------------------------------------------------------------------------------

// The parts of an entry's path; nothing for a path that would climb out or has no name.
TEXTZINE_NO_COVERAGE std::optional<std::vector<std::string>> path_parts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string part(path.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == ".." || part.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        part.resize(std::min(part.size(), MAX_NAME_BYTES));
        parts.push_back(std::move(part));
    }
    if (parts.empty() || parts.size() > MAX_PATH_PARTS) {
        return std::nullopt;
    }
    return parts;
}

// Makes one entry beneath the folder open as `root`. Every folder on the way is opened without
// following links, so that no entry can write through a link that an earlier one made; links
// are made last for the same reason. An entry whose place is taken is left out: false.
TEXTZINE_NO_COVERAGE bool make_entry(int root, const ArchiveEntry& entry) {
    const auto parts = path_parts(entry.path);
    if (!parts) {
        return false;
    }
    int folder = ::dup(root);
    for (std::size_t i = 0; i + 1 < parts->size() && folder >= 0; ++i) {
        const char* name = (*parts)[i].c_str();
        int next = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && ::mkdirat(folder, name, 0755) == 0) {
            next = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        ::close(folder);
        folder = next;
    }
    if (folder < 0) {
        return false;
    }
    const char* name = parts->back().c_str();
    int made = 0;
    switch (entry.kind) {
    case 'l':
        made = ::symlinkat(entry.bytes.c_str(), folder, name);
        break;
    case 'd':
        made = ::mkdirat(folder, name, 0755);
        break;
    case 'p':
        made = ::mkfifoat(folder, name, 0644);
        break;
    default:
        made = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (made >= 0) {
            for (std::size_t done = 0; done < entry.bytes.size();) {
                const ssize_t n =
                    ::write(made, entry.bytes.data() + done, entry.bytes.size() - done);
                require(n > 0, "cannot write a file of the unpacked folder");
                done += static_cast<std::size_t>(n);
            }
            ::close(made);
        }
        break;
    }
    ::close(folder);
    return made >= 0;
}

// The folder's own name, as the archive gives it where it can be one.
TEXTZINE_NO_COVERAGE std::string folder_name(const std::string& given) {
    if (given.empty() || given == "." || given == ".." ||
        given.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        return "issue";
    }
    return given.substr(0, MAX_NAME_BYTES);
}

// ---- Reading the generated source back ------------------------------------------------------

// Reads C++ source text: string literals as the compiler does, numbers, names and lists.
class SourceReader {
  public:
    explicit SourceReader(std::string_view text) : text_(text) {}

    TEXTZINE_NO_COVERAGE bool at_end() const { return at_ >= text_.size(); }
    TEXTZINE_NO_COVERAGE void skip_space() {
        while (!at_end() && (text_[at_] == ' ' || text_[at_] == '\n')) {
            ++at_;
        }
    }
    TEXTZINE_NO_COVERAGE void skip_line() {
        while (!at_end() && text_[at_] != '\n') {
            ++at_;
        }
    }
    TEXTZINE_NO_COVERAGE bool take(std::string_view expected) {
        skip_space();
        if (text_.substr(at_).starts_with(expected)) {
            at_ += expected.size();
            return true;
        }
        return false;
    }
    TEXTZINE_NO_COVERAGE void expect(std::string_view expected) {
        if (!take(expected)) {
            fail(("expected " + std::string(expected)).c_str());
        }
    }
    TEXTZINE_NO_COVERAGE std::string name() {
        skip_space();
        const std::size_t start = at_;
        while (!at_end() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '_')) {
            ++at_;
        }
        if (at_ == start) {
            fail("expected a name");
        }
        return std::string(text_.substr(start, at_ - start));
    }
    TEXTZINE_NO_COVERAGE std::uint64_t number() {
        skip_space();
        const bool hex = text_.substr(at_).starts_with("0x");
        at_ += hex ? 2 : 0;
        const std::size_t start = at_;
        std::uint64_t value = 0;
        while (!at_end() && std::isxdigit(static_cast<unsigned char>(text_[at_])) != 0 &&
               (hex || std::isdigit(static_cast<unsigned char>(text_[at_])) != 0)) {
            value = value * (hex ? 16 : 10) + digit(text_[at_]);
            require(value <= 0xFFFFFFFFFFFFull / 16, "a number in the generated source is huge");
            ++at_;
        }
        if (at_ == start) {
            fail("expected a number");
        }
        take("u");
        return value;
    }
    // Adjacent string literals, joined, with every escape a compiler knows.
    TEXTZINE_NO_COVERAGE std::string literals() {
        std::string out;
        skip_space();
        if (at_end() || text_[at_] != '"') {
            fail("expected a string literal");
        }
        while (take("\"")) {
            while (true) {
                if (at_end() || text_[at_] == '\n') {
                    fail("a string literal runs to the end of its line");
                }
                const char c = text_[at_++];
                if (c == '"') {
                    break;
                }
                if (c != '\\') {
                    require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                            "a raw control byte in a string literal");
                    out += c;
                    continue;
                }
                out += static_cast<char>(escape());
            }
        }
        return out;
    }

    [[noreturn]] void fail(const char* what) const {
        std::fprintf(stderr, "at byte %zu of the generated source: %.80s\n", at_,
                     std::string(text_.substr(at_, 80)).c_str());
        require(false, what);
        std::abort();
    }

  private:
    static unsigned digit(char c) {
        return c <= '9' ? static_cast<unsigned>(c - '0')
                        : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    }
    static bool is_octal(char c) { return c >= '0' && c <= '7'; }

    TEXTZINE_NO_COVERAGE unsigned escape() {
        if (at_end()) {
            fail("a string literal ends in a backslash");
        }
        const char c = text_[at_++];
        if (is_octal(c)) {
            unsigned value = digit(c);
            for (int more = 0; more < 2 && !at_end() && is_octal(text_[at_]); ++more) {
                value = value * 8 + digit(text_[at_++]);
            }
            require(value <= 0xFF, "an octal escape beyond a byte");
            return value;
        }
        if (c == 'x') {
            unsigned value = 0;
            const std::size_t start = at_;
            while (!at_end() && std::isxdigit(static_cast<unsigned char>(text_[at_])) != 0) {
                value = value * 16 + digit(text_[at_++]);
                require(value <= 0xFF, "a hex escape beyond a byte");
            }
            require(at_ > start, "a hex escape without digits");
            return value;
        }
        static constexpr std::string_view SIMPLE = "n\nt\tr\rv\va\ab\bf\f\\\\\"\"''??";
        for (std::size_t i = 0; i < SIMPLE.size(); i += 2) {
            if (SIMPLE[i] == c) {
                return static_cast<unsigned char>(SIMPLE[i + 1]);
            }
        }
        fail("an escape a compiler does not know");
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

struct Checksum {
    std::string name;
    std::string array;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::uint32_t crc = 0;
};

struct Generated {
    std::map<std::string, press::Bytes> arrays; // each without the literal's terminating NUL
    std::vector<Checksum> checksums;
    std::array<std::string, 3> texts; // name, title, version
    IssueAssets assets{};             // pointing into the above
    std::vector<AssetChecksum> asset_checksums;
};

TEXTZINE_NO_COVERAGE press::Bytes& array_named(Generated& generated, const std::string& name) {
    const auto it = generated.arrays.find(name);
    require(it != generated.arrays.end(), "the generated source names an array it lacks");
    return it->second;
}

// The declarations of the generated source, in the order the reader's build needs them.
TEXTZINE_NO_COVERAGE void read_generated(std::string_view source, Generated& generated) {
    const std::size_t first_line_end = source.find('\n');
    require(first_line_end != std::string_view::npos, "the generated source has no line");
    const std::string_view first = source.substr(0, first_line_end);
    require(first.starts_with("// Generated by textzine-press") && first.ends_with("Do not edit."),
            "the generated source's first line is not its comment");
    require(first.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos,
            "the generated source's comment holds a line end or a NUL");

    SourceReader reader(source.substr(first_line_end + 1));
    reader.expect("#include \"content/issue.h\"");
    reader.expect("namespace textzine::issues {");
    reader.expect("namespace {");
    while (true) {
        while (reader.take("//")) {
            reader.skip_line();
        }
        if (reader.take("const AssetChecksum checksums[] = {")) {
            break;
        }
        reader.take("alignas(16)") || reader.take("const");
        reader.expect("std::uint8_t");
        const std::string name = reader.name();
        reader.expect("[");
        const std::uint64_t declared = reader.number();
        reader.expect("]");
        reader.expect("=");
        const std::string bytes = reader.literals();
        reader.expect(";");
        require(declared == bytes.size() + 1, "an array's size is not its literal's");
        require(generated.arrays.count(name) == 0, "an array declared twice");
        generated.arrays[name].assign(bytes.begin(), bytes.end());
    }
    while (!reader.take("};")) {
        Checksum sum;
        reader.expect("{");
        sum.name = reader.literals();
        reader.expect(",");
        sum.array = reader.name();
        if (reader.take("+")) {
            sum.offset = reader.number();
        }
        reader.expect(",");
        sum.size = reader.number();
        reader.expect(",");
        sum.crc = static_cast<std::uint32_t>(reader.number());
        reader.expect("},");
        const press::Bytes& bytes = array_named(generated, sum.array);
        require(sum.offset <= bytes.size() && sum.size <= bytes.size() - sum.offset,
                "a checksum covers bytes past its array");
        generated.checksums.push_back(sum);
    }
    reader.expect("} // namespace");
    reader.expect("extern const IssueAssets");
    require(reader.name() == SYMBOL, "the declaration names another symbol");
    reader.expect(";");
    reader.expect("const IssueAssets");
    require(reader.name() == SYMBOL, "the definition names another symbol");
    reader.expect("=");
    reader.expect("{");

    IssueAssets& a = generated.assets;
    const auto pointer = [&] { return array_named(generated, reader.name()).data(); };
    a.main_screen = pointer();
    reader.expect(",");
    a.footer_strip = pointer();
    reader.expect(",");
    reader.expect("{{");
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        a.item_boxes[s] = pointer();
        reader.take(",");
    }
    reader.expect("}},");
    a.hidden_screen = pointer();
    reader.expect(",");
    a.hidden_screen_xor = static_cast<std::uint8_t>(reader.number());
    reader.expect(",");
    a.hidden_screen_ice = reader.take("true");
    if (!a.hidden_screen_ice) {
        reader.expect("false");
    }
    reader.expect(",");
    reader.expect("{{");
    for (std::uint8_t& code : a.hidden_sequence) {
        code = static_cast<std::uint8_t>(reader.number());
        reader.take(",");
    }
    reader.expect("}},");
    a.article_block = pointer();
    reader.expect(",");
    a.article_block_size = reader.number();
    reader.expect(",");
    reader.expect("{{");
    for (std::uint32_t& offset : a.article_offsets) {
        offset = static_cast<std::uint32_t>(reader.number());
        reader.take(",");
    }
    reader.expect("}},");
    reader.expect("{{");
    for (const std::uint8_t*& picture : a.pictures) {
        picture = pointer();
        reader.take(",");
    }
    reader.expect("}},");
    require(reader.name() == "checksums", "the assets do not name the checksums");
    reader.expect(",");
    const std::uint64_t count = reader.number();
    require(count == generated.checksums.size(), "the checksum count is not the list's");
    reader.expect(",");
    for (std::string& text : generated.texts) {
        text = reader.literals();
        reader.expect(",");
    }
    reader.expect("};");
    reader.expect("} // namespace textzine::issues");
    reader.skip_space();
    require(reader.at_end(), "the generated source goes on after its namespace");

    for (const Checksum& sum : generated.checksums) {
        generated.asset_checksums.push_back({sum.name.c_str(),
                                             array_named(generated, sum.array).data() + sum.offset,
                                             sum.size, sum.crc});
    }
    a.checksums = generated.asset_checksums.data();
    a.checksum_count = generated.asset_checksums.size();
    a.name = generated.texts[0].c_str();
    a.title = generated.texts[1].c_str();
    a.version = generated.texts[2].c_str();
}

// ---- The checks -----------------------------------------------------------------------------

TEXTZINE_NO_COVERAGE bool same(const std::uint8_t* at, const press::Bytes& expected) {
    return std::equal(expected.begin(), expected.end(), at);
}

TEXTZINE_NO_COVERAGE void check_menu_rules(const press::Issue& issue) {
    require(issue.main_screen.size() == SCREEN_IMAGE_BYTES, "a main screen of the wrong size");
    require(issue.footer_strip.size() == FOOTER_STRIP_BYTES, "a footer of the wrong size");
    require(issue.boxes_screen.size() == ITEM_BOX_ROWS * TEXT_ROW_BYTES,
            "a boxes screen of the wrong size");
    require(issue.hidden_screen.size() == SCREEN_IMAGE_BYTES, "a hidden screen of the wrong size");
    for (std::size_t i = 0; i < FOOTER_STRIP_BYTES; i += CELL_BYTES) {
        require(issue.footer_strip[i] == issue.main_screen[FOOTER_OFFSET + i],
                "the footer's characters are not the main screen's");
    }
    const auto plain = [](const press::Bytes& cells) {
        for (std::size_t i = 1; i < cells.size(); i += CELL_BYTES) {
            require((cells[i] & (BACKGROUND_BITS | BLINK_BIT)) == 0,
                    "a menu cell with a background or blinking");
        }
    };
    plain(issue.main_screen);
    plain(issue.footer_strip);
    plain(issue.boxes_screen);
    for (const press::Bytes* cells : {&issue.main_screen, &issue.footer_strip}) {
        for (std::size_t i = 1; i < cells->size(); i += CELL_BYTES) {
            require((*cells)[i] != TEXT_CELL_ATTR, "a menu cell in the viewer's text attribute");
        }
    }
    for (std::size_t at = BOX_AREA_BEGIN; at < BOX_AREA_END; at += CELL_BYTES) {
        const std::size_t column = (at / CELL_BYTES) % TEXT_COLUMNS;
        const std::uint8_t c = issue.main_screen[at];
        require(column == FRAME_LEFT_COLUMN || column == FRAME_RIGHT_COLUMN || c == 0x20 ||
                    c == 0x00 || c == 0xFF,
                "the main screen's box area is not blank");
    }
}

TEXTZINE_NO_COVERAGE void check_settings(const press::IssueSettings& settings) {
    require(press::is_package_name(settings.name), "the issue's name is no package name");
    require(press::is_package_version(settings.version), "the issue's version is no version");
    for (std::size_t k = 0; k < settings.hidden_sequence.size(); ++k) {
        const std::uint8_t code = settings.hidden_sequence[k];
        require(code == letter_key(settings.hidden_sequence_letters.at(k)),
                "a hidden sequence code is not its letter's key");
        require(
            std::count(settings.hidden_sequence.begin(), settings.hidden_sequence.end(), code) == 1,
            "a key twice in the hidden sequence");
    }
}

TEXTZINE_NO_COVERAGE void check_generated(const press::Issue& issue, const std::string& source) {
    Generated generated;
    read_generated(source, generated);
    const IssueAssets& a = generated.assets;
    require(same(a.main_screen, issue.main_screen) &&
                array_named(generated, "main_screen").size() == SCREEN_IMAGE_BYTES,
            "the generated main screen differs");
    require(same(a.footer_strip, issue.footer_strip) &&
                array_named(generated, "footer_strip").size() == FOOTER_STRIP_BYTES,
            "the generated footer differs");
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        const press::Bytes& box = array_named(generated, "item_box_" + std::to_string(s + 1));
        require(box.size() == ITEM_BOX_BYTES, "an item box of the wrong size");
        for (std::size_t at = 0; at < ITEM_BOX_BYTES; at += CELL_BYTES) {
            const std::size_t row = at / ITEM_BOX_ROW_STRIDE;
            const std::size_t column = (at % ITEM_BOX_ROW_STRIDE) / CELL_BYTES;
            const bool inside = column < ITEM_BOX_COLUMNS;
            const std::size_t from = cell_offset(row, section_first_column(s + 1) + column);
            require(inside ? a.item_boxes[s][at] == issue.boxes_screen[from] &&
                                 a.item_boxes[s][at + 1] == issue.boxes_screen[from + 1]
                           : a.item_boxes[s][at] == BLANK_CHAR &&
                                 a.item_boxes[s][at + 1] == BLANK_ATTR,
                    "an item box is not its columns of the boxes screen");
        }
    }
    require(a.hidden_screen_xor == issue.settings.hidden_screen_xor, "the hidden key differs");
    require(a.hidden_screen_ice == issue.hidden_screen_ice, "the hidden screen's iCE flag differs");
    require(array_named(generated, "hidden_screen").size() == SCREEN_IMAGE_BYTES,
            "a hidden screen of the wrong size");
    for (std::size_t i = 0; i < SCREEN_IMAGE_BYTES; ++i) {
        require((a.hidden_screen[i] ^ a.hidden_screen_xor) == issue.hidden_screen[i],
                "the hidden screen does not come back under its key");
    }
    require(a.hidden_sequence == issue.settings.hidden_sequence, "the hidden sequence differs");
    require(a.name == issue.settings.name && a.title == issue.settings.title &&
                a.version == issue.settings.version,
            "the issue's name, title or version differs");
    for (std::size_t p = 0; p < PICTURES; ++p) {
        const press::Bytes& record = array_named(generated, "picture_" + std::to_string(p + 1));
        require(record == issue.pictures[p].record && record.size() == PICTURE_RECORD_BYTES,
                "a generated picture differs");
    }

    require(array_named(generated, "article_block").size() == a.article_block_size,
            "the article block's size is not its array's");
    std::size_t end = 0;
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        const std::size_t offset = a.article_offsets[n];
        require(offset % ARTICLE_ALIGNMENT == 0 && offset >= end,
                "an article record out of place or unaligned");
        end = offset + ARTICLE_LENGTH_BYTES + issue.articles[n].size();
        require(end <= a.article_block_size, "an article record past the block");
        const ArticleRecord record =
            find_article(a, press::article_section(n), press::article_entry(n));
        require(record.stored_length() == issue.articles[n].size() &&
                    record.text_length() == issue.articles[n].size() &&
                    same(record.text(), issue.articles[n]),
                "the reader does not find an article's text where the press put it");
    }

    // Every asset is summed once, and the sums are what the reader checks at start-up.
    require(generated.checksums.size() == 2 + SECTIONS + 1 + ARTICLES + PICTURES,
            "not every asset has a checksum");
    for (const Checksum& sum : generated.checksums) {
        const press::Bytes& bytes = array_named(generated, sum.array);
        const auto crc = static_cast<std::uint32_t>(
            crc32(crc32(0L, Z_NULL, 0), bytes.data() + sum.offset, static_cast<uInt>(sum.size)));
        require(crc == sum.crc, "a checksum is not its bytes' crc32");
    }
    require(find_damaged_asset(a) == nullptr, "the reader finds a generated asset damaged");
}

TEXTZINE_NO_COVERAGE void check_report(const press::LoadResult& loaded, const std::string& given) {
    const std::string prefix = printable(given) + "/";
    if (!loaded.unreadable.empty()) {
        require(loaded.report.empty() && !loaded.issue, "an unreadable folder with messages");
        const std::string line = printable(loaded.unreadable);
        require(line.starts_with(prefix), "the unreadable line names no folder beneath the issue");
        require(line_fault(line) == nullptr, "the unreadable line does not print as one line");
        return;
    }
    require(loaded.issue.has_value() == !loaded.report.has_breaches(),
            loaded.issue ? "an issue came with breaches" : "no issue, yet no breach either");
    for (const press::Message& m : loaded.report.messages()) {
        const auto check = [&m](bool holds, const char* what) {
            if (!holds) {
                std::fprintf(stderr, "in the message: %s\n", printable(m.format()).c_str());
            }
            require(holds, what);
        };
        check(m.file.starts_with(prefix), "a message names no file beneath the issue folder");
        if (m.kind != press::MessageKind::cut_short) {
            check(m.line >= 1 && m.column >= 1, "a message has line or column 0");
        }
        check(!m.text.empty(), "a message says nothing");
        const char* fault = line_fault(m.format());
        check(fault == nullptr, fault);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "textzine-issue-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder for the issues");
    scratch = new fs::path(pattern);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(*scratch, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Archive archive =
        parse_archive(std::string_view(reinterpret_cast<const char*>(data), size));
    const fs::path folder = *scratch / folder_name(archive.folder_name);
    require(::mkdir(folder.c_str(), 0755) == 0, "cannot make the issue folder");
    {
        const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        require(root >= 0, "cannot open the issue folder");
        for (const bool links : {false, true}) {
            for (const ArchiveEntry& entry : archive.entries) {
                if ((entry.kind == 'l') == links) {
                    make_entry(root, entry);
                }
            }
        }
        ::close(root);
    }

    const std::string given = folder.string();
    std::string reason;
    const auto issue_folder = press::IssueFolder::open(given, reason);
    require(issue_folder.has_value(), "the press cannot open a folder it may read");
    const press::LoadResult loaded = press::load_issue(*issue_folder);
    check_report(loaded, given);
    if (loaded.issue) {
        check_menu_rules(*loaded.issue);
        check_settings(loaded.issue->settings);
        check_generated(*loaded.issue,
                        press::generate_source(*loaded.issue, SYMBOL, issue_folder->base_name()));
    }

    std::error_code error;
    fs::remove_all(folder, error);
    require(!error, "cannot remove the issue folder");
    return 0;
}
