// issue_files.h -- the files an issue's package carries beside its reader, made from its settings
//
// Each issue installs under its package name, so that two issues never share a path: the reader
// as bin/<name>, its manual page as <name>(1), its menu entry as <name>.desktop, its icon as
// <name>.png and its licences in doc/<name>/. The files here are made under fixed names in the
// build tree; fields_file tells the install rules what to call them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "press/issue_ini.h"

namespace textzine::packaging {

using press::IssueSettings;

// The names of the made files, in the output folder.
inline constexpr const char* FIELDS_FILE = "issue.cmake";
inline constexpr const char* MANUAL_FILE = "reader.1.gz";
inline constexpr const char* DESKTOP_FILE = "reader.desktop";
inline constexpr const char* COPYRIGHT_FILE = "copyright";
inline constexpr const char* CHANGELOG_FILE = "changelog.gz";
std::string icon_file(unsigned size); // "icon-<size>.png"

// The Description field of the package: its one-line synopsis, at most 80 characters ...
std::string package_synopsis(std::string_view title);
// ... and the paragraphs below it, wrapped, separated by empty lines, not yet indented: the
// issue's own description (issue.ini's), or one made from its title, then what the reader does.
std::string package_description(const IssueSettings& settings);

// Who maintains the package: issue.ini's maintainer, or else the build's default.
std::string package_maintainer(const IssueSettings& settings, std::string_view default_maintainer);

// The issue's fields, its package's maintainer and the made files' names, as CMake set()
// commands.
std::string fields_file(const IssueSettings& settings, std::string_view maintainer);

// The menu entry, which starts the reader with no argument (so the intro plays) in its window.
std::string desktop_entry(const IssueSettings& settings);

// The issue's copy of the reader's manual page: the generic page with the issue's name in its
// header, NAME line and command, and its title in the description. Nothing, with a reason, when
// the page lacks a line that the copy rewrites.
std::optional<std::string> issue_manual(std::string_view generic_page,
                                        const IssueSettings& settings, std::string& error);

// What the package's doc/<name>/copyright says: who made what, the program's licence, and the
// font's attribution and licence. `font_notes` is the font's README, of which the part before
// its first subsection (the attribution, where it comes from, its copyright) is kept.
struct Licences {
    std::string_view program;
    std::string_view font_notes;
    std::string_view font;
};
std::string copyright_file(const IssueSettings& settings, std::string_view textzine_version,
                           const Licences& licences);

// A Debian changelog of one entry, for the issue's version.
std::string changelog_file(const IssueSettings& settings, std::string_view textzine_version,
                           std::string_view maintainer, std::int64_t seconds_since_1970);

// A time as the changelog writes it, e.g. "Thu, 01 Jan 1970 00:00:00 +0000".
std::string changelog_date(std::int64_t seconds_since_1970);

// The text compressed as gzip -9n does: best compression, no file name, no time stamp, so the
// bytes depend on the text alone.
std::string gzip(std::string_view text);

// Text laid out for the formats that carry the title.
std::string cmake_bracket(std::string_view text); // a CMake bracket argument holding the text
std::string desktop_escape(std::string_view text);
std::string roff_escape(std::string_view text);       // running text
std::string roff_name(std::string_view package_name); // a command name: '-' as a minus sign
// Greedy word wrap to lines of at most `width` characters, indents included (a longer word
// stands alone on its line).
std::string wrap(std::string_view text, std::size_t width, std::string_view first_indent = {},
                 std::string_view next_indent = {});

} // namespace textzine::packaging
