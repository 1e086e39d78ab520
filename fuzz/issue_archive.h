// issue_archive.h -- a whole issue folder as one input: the issue fuzzer's format, and its packer's
//
// An archive is the folder's own name, then its entries. Each entry starts with the separator,
// a letter for its kind, one byte that is not read (a space, when packed), and the entry's path
// inside the folder up to a line feed; its bytes run from there to the next separator or the
// end. So the bytes of a file can grow or shrink under mutation without shifting any entry after
// it, which a length field would.
//
//   <folder name>\x1etz:f screens/main.screen\n<its bytes>\x1etz:l articles/1-1.txt\n<target>...
//
// Kinds: f a regular file with the bytes, l a symbolic link to the bytes, d a folder, p a named
// pipe; any other letter is a regular file too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"

namespace textzine::fuzzing {

inline constexpr std::string_view ARCHIVE_SEPARATOR = "\x1etz:";

struct ArchiveEntry {
    char kind = 'f';
    std::string path;
    std::string bytes;
};

struct Archive {
    std::string folder_name;
    std::vector<ArchiveEntry> entries;
};

TEXTZINE_NO_COVERAGE inline Archive parse_archive(std::string_view input) {
    Archive archive;
    std::size_t at = input.find(ARCHIVE_SEPARATOR);
    archive.folder_name = std::string(input.substr(0, at));
    while (at != std::string_view::npos) {
        const std::size_t header = at + ARCHIVE_SEPARATOR.size();
        const std::size_t next = input.find(ARCHIVE_SEPARATOR, header);
        const std::string_view entry = input.substr(header, next - header);
        const std::size_t line_end = std::min(entry.find('\n'), entry.size());
        const std::string_view head = entry.substr(0, line_end);
        ArchiveEntry parsed;
        parsed.kind = head.empty() ? 'f' : head[0];
        parsed.path = head.size() > 2 ? std::string(head.substr(2)) : std::string();
        parsed.bytes = line_end < entry.size() ? std::string(entry.substr(line_end + 1)) : "";
        archive.entries.push_back(std::move(parsed));
        at = next;
    }
    return archive;
}

inline std::string pack_archive(const Archive& archive) {
    std::string out = archive.folder_name;
    for (const ArchiveEntry& entry : archive.entries) {
        out += ARCHIVE_SEPARATOR;
        out += entry.kind;
        out += ' ';
        out += entry.path;
        out += '\n';
        out += entry.bytes;
    }
    return out;
}

} // namespace textzine::fuzzing
