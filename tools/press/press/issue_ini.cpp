// issue_ini.cpp -- key = value lines, comments, and the checks of every setting
#include "press/issue_ini.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "press/text_lines.h"
#include "text/printable.h"

namespace textzine::press {

namespace {

// parse_sequence uses this bound to index an array whose size is written out as 4, so the two must
// change together.
constexpr std::size_t SEQUENCE_KEYS = 4;
// This limit and the next count bytes of UTF-8, not characters: a letter of two bytes uses up two
// of them.
constexpr std::size_t MAX_MAINTAINER_BYTES = 200;
constexpr std::size_t MAX_DESCRIPTION_BYTES = 2000;
constexpr std::string_view DEFAULT_DICTIONARY = "en_US";

// A new key needs a row in KEYS, or it is reported as unknown, and a check() call in
// read_issue_ini, or its value is accepted and then dropped.
enum class Key {
    hidden_sequence,
    hidden_screen_xor,
    hidden_screen_ice,
    bright_index0,
    name,
    title,
    version,
    maintainer,
    description,
    dictionary
};
struct KeyName {
    Key key;
    std::string_view name;
    bool required;
};
// The order here is the order in which missing keys are reported and in which the unknown-key
// message lists the names. The names are views of string literals, so they stay valid in
// ini.missing and ini.broken after the parser returns.
constexpr KeyName KEYS[] = {
    {Key::hidden_sequence, "hidden_sequence", true},
    {Key::hidden_screen_xor, "hidden_screen_xor", true},
    {Key::hidden_screen_ice, "hidden_screen_ice", false},
    {Key::bright_index0, "bright_index0", false},
    {Key::name, "name", false},
    {Key::title, "title", false},
    {Key::version, "version", false},
    {Key::maintainer, "maintainer", false},
    {Key::description, "description", false},
    {Key::dictionary, "dictionary", false},
};

// 'text', built by appending: GCC 12 warns wrongly about "'" + std::string.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

// Only space and tab count as blanks; any other control character stays in the text, where the
// check of the value meets it.
bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// The part of text between [first, last) without blanks at either end; first moves with it.
std::string_view trim(std::string_view text, std::size_t& first) {
    // first is a byte offset that goes in and comes out: "  a " with first at 5 gives "a" and 7.
    // Text of blanks alone gives an empty view, with first moved past all of it.
    std::size_t begin = 0;
    while (begin < text.size() && is_space(text[begin])) {
        ++begin;
    }
    std::size_t end = text.size();
    // Stopping at begin keeps end from running below zero when the text is empty or all blanks.
    while (end > begin && is_space(text[end - 1])) {
        --end;
    }
    first += begin;
    return text.substr(begin, end - begin);
}

// text is a view and owns nothing, so a setting that keeps it copies it into a std::string.
struct Value {
    std::string_view text;
    std::size_t line;
    std::size_t column; // of the value's first character
};

// Columns count characters; the ini file is UTF-8, so a byte offset may differ.
std::size_t column_of(std::string_view line, std::size_t byte_offset) {
    std::size_t column = 1;
    // For the byte offset of x in "é=x", which is 3, the steps are 2 bytes and 1 byte, and the
    // column is 3. An offset at the end of the line gives the column just after the last
    // character. Each step must have a length of at least 1, or the loop would not end.
    for (std::size_t pos = 0; pos < byte_offset && pos < line.size(); ++column) {
        pos += decode_utf8(line, pos).length;
    }
    return column;
}

// Takes the items between commas one by one and goes on after a bad one, so that one run reports
// each bad key among the first four. letters may be partly filled on failure; it is meaningful
// only when codes are returned.
std::optional<std::array<std::uint8_t, 4>> parse_sequence(const Value& value, FileReport& report,
                                                          std::string& letters) {
    std::array<std::uint8_t, 4> codes{};
    std::size_t count = 0;
    bool ok = true;
    std::size_t start = 0;
    std::string_view rest = value.text;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::size_t item_at = start;
        // For the last item comma is npos, and substr then takes all that is left. In "Q, W" at
        // column 19 the second item starts at offset 2, trim moves item_at to 3, and the column is
        // 22.
        const std::string_view item = trim(rest.substr(0, comma), item_at);
        const std::size_t column = value.column + item_at;
        // This must come before codes[count] is written, or a fifth item would land past the end
        // of the array. A trailing comma counts as one more item, so "Q,W,E,R," is refused here.
        if (count == SEQUENCE_KEYS) {
            report.error(value.line, column, "hidden_sequence has more than four keys");
            return std::nullopt;
        }
        // The size test also keeps item[0] from being read on an empty item, as in "Q,,E,R".
        const auto code = item.size() == 1 ? letter_scan_code(item[0]) : std::nullopt;
        if (!code) {
            report.error(value.line, column, quoted(item) + " is not a letter key A-Z");
            // Keys are compared by scan code, and only with the slots filled so far.
            ok = false;
        } else if (std::find(codes.begin(), codes.begin() + static_cast<long>(count), *code) !=
                   codes.begin() + static_cast<long>(count)) {
            report.error(value.line, column,
                         quoted(item) + " is already in hidden_sequence; the four "
                                        "keys must differ");
            ok = false;
        } else {
            // Clearing bit 0x20 turns an ASCII lower-case letter into its capital: 'q' is 0x71 and
            // becomes 0x51, 'Q'.
            letters.push_back(static_cast<char>(item[0] & ~0x20));
        }
        // A bad item still takes a slot, as 0, so "Q,1,E,R" gets one error about '1' and not a
        // second one about having three keys.
        codes[count++] = code.value_or(0);
        if (comma == std::string_view::npos) {
            break;
        }
        // start and rest move together, so that start stays the offset of rest within the value.
        start += comma + 1;
        rest.remove_prefix(comma + 1);
    }
    if (count < SEQUENCE_KEYS) {
        report.error(value.line, value.column,
                     "hidden_sequence needs four keys, e.g. Q,W,E,R; it has " +
                         std::to_string(count));
        return std::nullopt;
    }
    return ok ? std::optional(codes) : std::nullopt;
}

std::optional<std::uint8_t> parse_xor(const Value& value, FileReport& report) {
    std::string_view digits = value.text;
    int base = 10;
    // Only the prefix selects base 16; a leading zero does not change the base, so "010" is ten.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    unsigned number = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    // from_chars stops at the first character that is no digit, so end must be the end of the
    // text: "12x" is refused. It takes no sign for an unsigned number, and "0x" alone leaves no
    // digits. A number too large for unsigned sets error and leaves number at 0, so error has to
    // be tested as well as the range.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        number > 255) {
        report.error(value.line, value.column,
                     "hidden_screen_xor must be one byte, 1-255 or 0x01-0xFF");
        return std::nullopt;
    }
    if (number == 0) {
        report.error(value.line, value.column,
                     "hidden_screen_xor 0 would store the hidden screen unscrambled; choose "
                     "1-255");
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(number);
}

// Text of at most limit bytes of UTF-8 without control characters, as the title, the maintainer
// and the description are.
bool check_text(std::string_view key, const Value& value, std::size_t limit, FileReport& report) {
    // Checking stops at the first fault, so a value gets at most one error from here.
    if (value.text.size() > limit) {
        report.error(value.line, value.column,
                     std::string(key) + " is longer than " + std::to_string(limit) + " bytes");
        return false;
    }
    for (std::size_t pos = 0; pos < value.text.size();) {
        const Utf8Step step = decode_utf8(value.text, pos);
        if (!step.ok || is_control_character(step.code_point)) {
            // Both columns start at 1, hence the minus 1: a bad third character in a value at
            // column 9 is at column 11.
            report.error(value.line, value.column + column_of(value.text, pos) - 1,
                         (step.ok ? "control character in " : "invalid UTF-8 in ") +
                             std::string(key));
            return false;
        }
        pos += step.length;
    }
    return true;
}

} // namespace

std::optional<std::uint8_t> letter_scan_code(char letter) {
    return letter_key(letter);
}

// The size test comes first, so name[0] exists when it is read. "a+" passes; "a", "-ab" and "Ab"
// do not.
bool is_package_name(std::string_view name) {
    const auto lower_or_digit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    return name.size() >= 2 && lower_or_digit(name[0]) &&
           std::all_of(name.begin(), name.end(), [&](char c) {
               return lower_or_digit(c) || c == '+' || c == '-' || c == '.';
           });
}

// "1.0~rc1-2" passes; "v1.0" fails for its first character and "1:2.0" for the colon.
bool is_package_version(std::string_view version) {
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return !version.empty() && version[0] >= '0' && version[0] <= '9' &&
           std::all_of(version.begin(), version.end(), [&](char c) {
               return alnum(c) || c == '.' || c == '+' || c == '~' || c == '-';
           });
}

bool is_maintainer(std::string_view maintainer) {
    // "Name <address>": the name holds no angle bracket, nor a comma, which would part two
    // maintainers in a control file; the address is one word with an '@' inside it.
    const std::size_t open = maintainer.find('<');
    // open must be at least 2 to leave room for one character of name and the space before the
    // bracket. This also makes reading open - 1 valid.
    if (open == std::string_view::npos || open < 2 || maintainer[open - 1] != ' ' ||
        !maintainer.ends_with('>')) {
        return false;
    }
    const std::string_view name = maintainer.substr(0, open - 1);
    const std::string_view address = maintainer.substr(open + 1, maintainer.size() - open - 2);
    const std::size_t at = address.find('@');
    // A name of blanks alone fails, and the address needs exactly one '@' with something on both
    // sides of it.
    return name.find_first_not_of(' ') != std::string_view::npos &&
           name.find_first_of("<>,") == std::string_view::npos && at != std::string_view::npos &&
           at > 0 && at + 1 < address.size() &&
           address.find('@', at + 1) == std::string_view::npos &&
           address.find_first_of(" <>,") == std::string_view::npos;
}

// "en_GB" passes; "_en" fails for its first character, and a dot or a slash fails anywhere.
bool is_dictionary_name(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !name.empty() && letter(name[0]) && std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Makes a package name by lowering capitals and turning each run of other characters into one '-':
// "My Zine #3" becomes "my-zine-3". A '-' in the folder name is treated the same way, so "a--b"
// becomes "a-b".
std::string package_name_from_folder(std::string_view folder_name) {
    std::string name;
    for (char c : folder_name) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        const bool fits = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') ||
                          lower == '+' || lower == '.';
        if (fits) {
            name.push_back(lower);
        } else if (!name.empty() && name.back() != '-') {
            name.push_back('-');
        }
    }
    // The loop above lets '+' and '.' come first, and a '-' may follow them, so this drops
    // characters until a letter or digit leads: "..-ab" becomes "ab".
    while (!name.empty() &&
           !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) {
        name.erase(0, 1);
    }
    while (!name.empty() && name.back() == '-') {
        name.pop_back();
    }
    // A name left with fewer than two characters, such as "7", gives way to the fixed name, so the
    // result passes is_package_name in every case.
    return is_package_name(name) ? name : "textzine-issue";
}

// Works in two passes: the first gathers key and value pairs by line, the second checks each value
// by its rule. That way the outcome does not depend on the order of the lines, and a fault in one
// line does not hide those in others. default_name is used as given, without a check.
IssueIni read_issue_ini(ByteView bytes, const std::string& default_name, FileReport& report) {
    // The report may already hold errors, so the verdict at the end compares counts instead of
    // testing for zero.
    const std::size_t errors_before = report.errors();
    IssueIni ini;
    IssueSettings& settings = ini.settings;
    // The defaults go in before the first check, so a file refused as a whole still comes back
    // with them.
    settings.name = default_name;
    settings.title = default_name;
    settings.version = "1.0";
    settings.dictionary = DEFAULT_DICTIONARY;
    std::map<Key, Value> values;
    const std::string_view file = skip_bom(as_text(bytes));
    if (!check_text_file(file, true, report)) {
        return ini;
    }
    for (const TextLine& line : split_lines(file)) {
        std::size_t first = 0;
        const std::string_view text = trim(line.text, first);
        // A comment takes a whole line: in "title = A # B" the value is "A # B".
        if (text.empty() || text.starts_with(';') || text.starts_with('#')) {
            continue;
        }
        // The first '=' splits the line and later ones belong to the value: "title = a = b" gives
        // "a = b".
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            report.error(line.number, first + 1, "expected 'key = value'");
            continue;
        }
        std::size_t key_at = first;
        const std::string_view key_name = trim(text.substr(0, equals), key_at);
        // In "  name = x" first is 2 and equals is 5, so value_at starts at 8 and trim moves it to
        // 9, the offset of x in the line.
        std::size_t value_at = first + equals + 1;
        const std::string_view value_text = trim(text.substr(equals + 1), value_at);
        const KeyName* key = nullptr;
        for (const KeyName& k : KEYS) {
            if (k.name == key_name) {
                key = &k;
            }
        }
        const std::size_t key_column = column_of(line.text, key_at);
        if (!key) {
            std::string names;
            for (const KeyName& k : KEYS) {
                names += (names.empty() ? "" : ", ") + std::string(k.name);
            }
            report.error(line.number, key_column,
                         "unknown key " + quoted(key_name) + "; the keys are " + names);
            continue;
        }
        // The first line that sets a key wins; a later one is reported and its value is not looked
        // at.
        if (const auto seen = values.find(key->key); seen != values.end()) {
            report.error(line.number, key_column,
                         quoted(key_name) + " is already set on line " +
                             std::to_string(seen->second.line));
            continue;
        }
        const Value value{value_text, line.number, column_of(line.text, value_at)};
        // An empty value is not stored, so check() never meets it; its key has to be recorded as
        // broken here.
        if (value_text.empty()) {
            report.error(line.number, value.column, quoted(key_name) + " has no value");
            ini.broken.push_back(key->name);
            continue;
        }
        values.emplace(key->key, value);
    }
    for (const KeyName& k : KEYS) {
        if (k.required && !values.contains(k.key)) {
            report.whole_file(quoted(k.name) + " is missing");
            ini.missing.push_back(k.name);
        }
    }

    // Each value is checked by its own rule; one that breaks it leaves the default in place.
    const auto check = [&](Key key, const auto& keeps_rule) {
        const auto it = values.find(key);
        // An absent key is no fault at this point: a required one was reported above, and an
        // optional one keeps its default.
        if (it == values.end()) {
            return;
        }
        // keeps_rule reports the error itself; what is added here is only the key's name.
        if (!keeps_rule(it->second)) {
            for (const KeyName& k : KEYS) {
                if (k.key == key) {
                    ini.broken.push_back(k.name);
                }
            }
        }
    };
    const auto true_or_false = [&](std::string_view name, const Value& value, auto& flag) {
        // The match is exact, so "True", "yes" and "1" are refused, and flag is written only when
        // the value is valid.
        if (value.text != "true" && value.text != "false") {
            report.error(value.line, value.column,
                         std::string(name) + " is true or false, not " + quoted(value.text));
            return false;
        }
        flag = value.text == "true";
        return true;
    };
    check(Key::hidden_sequence, [&](const Value& value) {
        std::string letters;
        const auto codes = parse_sequence(value, report, letters);
        // The codes and their letters are set together or not at all.
        if (codes) {
            settings.hidden_sequence = *codes;
            settings.hidden_sequence_letters = letters;
        }
        return codes.has_value();
    });
    check(Key::hidden_screen_xor, [&](const Value& value) {
        const auto key = parse_xor(value, report);
        // A broken value stores 0, which parse_xor never returns as a key.
        settings.hidden_screen_xor = key.value_or(0);
        return key.has_value();
    });
    check(Key::hidden_screen_ice, [&](const Value& value) {
        bool ice = false;
        if (!true_or_false("hidden_screen_ice", value, ice)) {
            return false;
        }
        settings.hidden_screen_ice = ice;
        return true;
    });
    check(Key::bright_index0, [&](const Value& value) {
        return true_or_false("bright_index0", value, settings.bright_index0);
    });
    check(Key::name, [&](const Value& value) {
        if (!is_package_name(value.text)) {
            report.error(value.line, value.column,
                         "name must be a package name: at least two of a-z 0-9 + - ., starting "
                         "with a letter or digit");
            return false;
        }
        settings.name = std::string(value.text);
        return true;
    });
    // Must stand between the checks of name and title: an issue that sets only its name gets that
    // name as its title, and a title of its own then replaces it.
    settings.title = settings.name;
    check(Key::title, [&](const Value& value) {
        if (!check_text("title", value, MAX_TITLE_BYTES, report)) {
            return false;
        }
        settings.title = std::string(value.text);
        return true;
    });
    check(Key::version, [&](const Value& value) {
        if (!is_package_version(value.text)) {
            report.error(value.line, value.column,
                         "version must start with a digit and hold only letters, digits and "
                         ". + ~ -");
            return false;
        }
        settings.version = std::string(value.text);
        return true;
    });
    check(Key::maintainer, [&](const Value& value) {
        // Runs before is_maintainer, so a value with bad bytes gets that one error and not a
        // second about its form.
        if (!check_text("maintainer", value, MAX_MAINTAINER_BYTES, report)) {
            return false;
        }
        if (!is_maintainer(value.text)) {
            report.error(value.line, value.column,
                         "maintainer is a name and an address, e.g. Ada Lovelace "
                         "<ada@example.org>, with no comma in the name");
            return false;
        }
        settings.maintainer = std::string(value.text);
        return true;
    });
    check(Key::description, [&](const Value& value) {
        if (!check_text("description", value, MAX_DESCRIPTION_BYTES, report)) {
            return false;
        }
        settings.description = std::string(value.text);
        return true;
    });
    check(Key::dictionary, [&](const Value& value) {
        if (!is_dictionary_name(value.text)) {
            report.error(value.line, value.column,
                         "dictionary is the name of a hunspell dictionary, e.g. en_GB: a letter "
                         "first, then letters, digits, _ and -");
            return false;
        }
        settings.dictionary = std::string(value.text);
        return true;
    });
    // An unknown key or a repeated one makes this false too, though neither is listed in missing
    // or broken.
    ini.keeps_rules = report.errors() == errors_before;
    return ini;
}

// All or nothing: one error anywhere in the file and no settings come back, while read_issue_ini
// also hands over the settings that keep their rules.
std::optional<IssueSettings> parse_issue_ini(ByteView bytes, const std::string& default_name,
                                             FileReport& report) {
    IssueIni ini = read_issue_ini(bytes, default_name, report);
    if (!ini.keeps_rules) {
        return std::nullopt;
    }
    // settings is a member of a local, which a plain return would copy; the move avoids that.
    return std::move(ini.settings);
}

} // namespace textzine::press
