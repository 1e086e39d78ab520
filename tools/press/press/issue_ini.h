// issue_ini.h -- the issue's settings: the hidden sequence, the hidden screen's key, its names
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

// The longest title that issue.ini takes, in bytes of UTF-8.
inline constexpr std::size_t MAX_TITLE_BYTES = 200;

struct IssueSettings {
    std::array<std::uint8_t, 4> hidden_sequence{}; // scan codes
    std::string hidden_sequence_letters;           // "QWER", as the summary shows them
    std::uint8_t hidden_screen_xor = 0;
    // Bit 7 of the hidden screen: a bright background (true) or blink (false); when not set,
    // as the screen's file says.
    std::optional<bool> hidden_screen_ice;
    // The pictures' palette index 0 may be bright on purpose: the intro's screen before the
    // reveal and after the wipe is that colour, and check makes no note of it.
    bool bright_index0 = false;
    std::string name; // a Debian package name
    std::string title;
    std::string version;     // a Debian version
    std::string maintainer;  // "Name <address>", for the package; empty when not given
    std::string description; // a paragraph about the issue, for the package; empty when not given
    std::string dictionary;  // hunspell's dictionary for the spelling check
};

// The PC scan code of a letter key, by its position on a US keyboard; either case.
std::optional<std::uint8_t> letter_scan_code(char letter);

// A name fit for a Debian package: lower case letters, digits, '+', '-', '.', at least two
// characters, starting with a letter or digit.
bool is_package_name(std::string_view name);
// A version fit for a Debian package: starts with a digit; letters, digits, '.', '+', '~', '-'.
bool is_package_version(std::string_view version);
// A maintainer as Debian's control files take one: a name, then an address in angle brackets.
bool is_maintainer(std::string_view maintainer);
// A dictionary name as hunspell's -d takes one: a letter first, then letters, digits, '_', '-'.
bool is_dictionary_name(std::string_view name);
// A package name made from a folder's name: lower case, other characters become '-'.
std::string package_name_from_folder(std::string_view folder_name);

// issue.ini as read, whether or not it keeps every rule: each setting that keeps its own rule,
// and the default of each that is not given or breaks its rule; and the keys that do so.
struct IssueIni {
    IssueSettings settings;
    std::vector<std::string_view> missing; // required keys not given
    std::vector<std::string_view> broken;  // keys given with a value that breaks a rule
    bool keeps_rules = false;              // nothing in the file breaks a rule
};

// Reads issue.ini, reporting every breach. default_name stands in when the file gives no name.
IssueIni read_issue_ini(ByteView bytes, const std::string& default_name, FileReport& report);

// The settings of an issue.ini that keeps every rule; nothing otherwise.
std::optional<IssueSettings> parse_issue_ini(ByteView bytes, const std::string& default_name,
                                             FileReport& report);

} // namespace textzine::press
