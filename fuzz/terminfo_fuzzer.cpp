// terminfo_fuzzer.cpp -- any bytes as the terminal's compiled terminfo entry
//
// Byte 0 picks which of the variables that decide the colour depth are set; the entry's bytes
// follow. The entry is parsed from memory, and also written where $TERMINFO sends the reader, a
// folder of this process's own, and found and read there as at start-up.
//
// What must hold: a damaged entry reads as no entry at all; a colours number is never negative;
// the entry read from the file is the entry parsed from the bytes, up to the largest size an
// entry may have, and no entry past it; a terminal that cannot move its cursor is refused with
// one line, and one that can is not.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "platform/terminal/colour_depth.h"

using namespace textzine;
using namespace textzine::fuzzing;
using namespace textzine::terminal;
namespace fs = std::filesystem;

namespace {

constexpr const char* TERM_NAME = "textzine-fuzz";
constexpr std::size_t LARGEST_ENTRY = 65536;
std::string* entry_path = nullptr;

bool same(const TerminfoEntry& a, const TerminfoEntry& b) {
    return a.found == b.found && a.colours == b.colours && a.direct_colour == b.direct_colour &&
           a.moves_cursor == b.moves_cursor;
}

void write_entry(std::span<const std::uint8_t> bytes) {
    const int fd = ::open(entry_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    require(fd >= 0, "cannot write the entry");
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        require(n > 0, "cannot write the entry");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "textzine-terminfo-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder for the entry");
    static const fs::path folder = pattern;
    fs::create_directory(folder / std::string(1, TERM_NAME[0]));
    entry_path = new std::string((folder / std::string(1, TERM_NAME[0]) / TERM_NAME).string());
    ::setenv("TERMINFO", folder.c_str(), 1);
    ::unsetenv("TERMINFO_DIRS");
    ::unsetenv("HOME");
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t set = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    const TerminfoEntry entry = parse_terminfo(bytes);
    require(entry.found || same(entry, TerminfoEntry{}), "a damaged entry that says something");
    require(entry.colours >= 0, "a negative number of colours");
    write_entry(bytes);
    const TerminfoEntry read = read_terminfo(TERM_NAME);
    require(bytes.size() > LARGEST_ENTRY ? same(read, TerminfoEntry{}) : same(read, entry),
            "the entry read from its file is not the entry its bytes give");

    ColourEnvironment environment{};
    if ((set & 2) == 0) {
        environment.term.emplace((set & 1) != 0 ? TERM_NAME : "dumb");
    }
    if ((set & 4) != 0) {
        environment.no_color.emplace("1");
    }
    if ((set & 8) != 0) {
        environment.colorterm.emplace("truecolor");
    }
    environment.terminfo = entry;
    const std::string shortcoming = terminal_shortcoming(environment);
    const bool blind =
        environment.term == "dumb" || (environment.term && entry.found && !entry.moves_cursor);
    require(shortcoming.empty() != blind, "a terminal refused that can move its cursor, or the "
                                          "reverse");
    require(shortcoming.find('\n') == std::string::npos, "the refusal is more than one line");

    return 0;
}
