// press_test_support.h -- copies of the fixture issue to break, text as the parsers take files, and
// the press's messages as text
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "press/bytes.h"
#include "press/messages.h"
#include "support/temp_folder.h"

namespace textzine::press::test {

using testing::TempFolder;

// A copy of the fixture issue, named "issue" inside a temporary folder, to be broken on purpose.
class FixtureCopy {
  public:
    FixtureCopy();

    std::filesystem::path path(const std::string& relative = "") const;
    void write(const std::string& relative, const std::string& bytes) const;
    void write(const std::string& relative, const Bytes& bytes) const;
    std::string read(const std::string& relative) const;
    void remove(const std::string& relative) const;
    // Replaces line `line` (from 1) of a text file.
    void replace_line(const std::string& relative, std::size_t line, const std::string& text) const;

    // The breaches that checking the copy gives, each formatted, in the order printed; file
    // names start with "issue/".
    std::vector<std::string> check() const;

  private:
    TempFolder temp_{"textzine-press-test"};
};

// The text's bytes, as the parsers take a file's.
inline ByteView as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Messages formatted as the press prints them, in the order given.
std::vector<std::string> formatted(const Report& report);

// The fixture's own screen, as cells.
Bytes fixture_screen_cells(const std::string& name, std::size_t rows);

// A .bin screen file: the cells, then optionally a SAUCE record.
struct SauceFields {
    std::uint32_t file_size = 0;
    std::uint8_t data_type = 5;
    std::uint8_t file_type = 40;
    std::uint16_t tinfo1 = 0;
    std::uint16_t tinfo2 = 0;
    std::uint8_t comments = 0;
    std::uint8_t flags = 0;
};
Bytes sauce_record(const SauceFields& fields);

} // namespace textzine::press::test
