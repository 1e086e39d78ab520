// generate.h -- the generated source file that carries an issue inside the reader
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "press/folder.h"

namespace textzine::press {

// Whether the name can stand as a C++ identifier for the generated IssueAssets object.
bool is_symbol_name(std::string_view name);

// One .cpp defining textzine::issues::<symbol>, an IssueAssets with every asset as raw bytes.
// The hidden screen is written scrambled; the article block is writable storage.
std::string generate_source(const Issue& issue, std::string_view symbol, std::string_view origin);

// Writes the whole text to a temporary file beside path, then renames it over path, so that a
// reader of path never sees half a file. An existing path must be a regular file or a symbolic
// link (the link is replaced, never followed): a device node, a named pipe, a folder or a socket
// is refused and left alone. Returns an error text, or empty on success.
std::string write_atomically(const std::string& path, std::string_view text);

struct FileToWrite {
    std::string path;
    std::string_view text;
};
// Several files in the same way, all or none: every file is written beside its name before any
// is renamed into place, so that a name refused or a disk full leaves every one as it was. They
// are renamed in their order; only a rename itself failing, after the ones before it, would
// leave those in place, so the file that a build takes as the sign of the whole (the target of
// a depfile) goes last.
std::string write_atomically(const std::vector<FileToWrite>& files);

// Why a write failed, from its errno, as the press's messages say it.
std::string write_failure(int error);

// A depfile, as make and ninja read it: the target, then what it was made from. Blanks, '#' and
// '$' in the paths are escaped; a path with a line end cannot be written, and gives nothing, with
// the reason in error.
std::optional<std::string> depfile_text(const std::string& target,
                                        const std::vector<std::string>& inputs, std::string& error);

// The issue in short, as `textzine-press summary` prints it: what the folder holds, part by part,
// whether or not it keeps every rule.
std::string summary(const Issue& parts, const Found& found);

} // namespace textzine::press
