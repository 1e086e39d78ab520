// press_test_support.cpp -- fixture copies and messages for the press's tests
#include "press_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "press/folder.h"
#include "press/screen.h"
#include "press/text_lines.h"

namespace textzine::press::test {

namespace fs = std::filesystem;

FixtureCopy::FixtureCopy() {
    // The copy takes in subfolders such as pictures and screens, and the tests change only the
    // copy, so the fixture stays whole for the others.
    fs::copy(FIXTURE_FOLDER, temp_.path() / "issue", fs::copy_options::recursive);
}

fs::path FixtureCopy::path(const std::string& relative) const {
    // Appending an empty path would leave a separator at the end, so the folder itself is returned
    // without one.
    return relative.empty() ? temp_.path() / "issue" : temp_.path() / "issue" / relative;
}

void FixtureCopy::write(const std::string& relative, const std::string& bytes) const {
    // A test may write a file into a folder that the fixture does not have; folders that exist are
    // left as they are.
    fs::create_directories(path(relative).parent_path());
    testing::write_file(path(relative), bytes);
}

void FixtureCopy::write(const std::string& relative, const Bytes& bytes) const {
    // The string is built from a range, so zero bytes in a picture or screen do not end it early.
    write(relative, std::string(bytes.begin(), bytes.end()));
}

std::string FixtureCopy::read(const std::string& relative) const {
    return testing::read_file(path(relative));
}

void FixtureCopy::remove(const std::string& relative) const {
    fs::remove(path(relative));
}

// Rewrites the whole file, ending every line with a newline even if the last had none. A line
// number past the end replaces nothing, and a newline inside `text` adds lines.
void FixtureCopy::replace_line(const std::string& relative, std::size_t line,
                               const std::string& text) const {
    std::istringstream in(read(relative));
    std::string out;
    std::string current;
    for (std::size_t n = 1; std::getline(in, current); ++n) {
        out += (n == line ? text : current) + "\n";
    }
    write(relative, out);
}

std::vector<std::string> FixtureCopy::check() const {
    // Named as a user in the temporary folder would name it, so messages start with "issue/".
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the folder
    // is opened, before any check or early return.
    fs::current_path(temp_.path());
    std::string reason;
    const auto folder = IssueFolder::open("issue", reason);
    fs::current_path(previous);
    EXPECT_TRUE(folder) << reason;
    // With no folder there is nothing to load, so the reason stands in as the only message.
    if (!folder) {
        return {reason};
    }
    // The folder keeps its resolved path, so the working directory may change back first.
    const LoadResult result = load_issue(*folder);
    std::vector<std::string> out;
    for (const Message& m : result.report.sorted()) {
        out.push_back(m.format());
    }
    return out;
}

// Keeps the order in which messages were reported, unlike check(), which takes the sorted list.
std::vector<std::string> formatted(const Report& report) {
    std::vector<std::string> out;
    for (const Message& m : report.messages()) {
        out.push_back(m.format());
    }
    return out;
}

Bytes fixture_screen_cells(const std::string& name, std::size_t rows) {
    std::ifstream in(fs::path(FIXTURE_FOLDER) / "screens" / (name + ".screen"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Report report;
    FileReport file(report, name);
    const ParsedScreen screen = parse_screen_text(as_bytes(text), rows, file);
    // The fixture's screens must parse without even a note, or tests built on their cells would
    // start from a faulty screen.
    EXPECT_TRUE(report.empty());
    return screen.cells;
}

Bytes sauce_record(const SauceFields& fields) {
    // Fields that are not set below, such as the title and author, stay zero.
    Bytes record(128, 0);
    const std::string id = "SAUCE00";
    std::copy(id.begin(), id.end(), record.begin());
    // Numbers are stored with the low byte first: a file size of 4000, 0xFA0, becomes A0 0F 00 00.
    for (std::size_t i = 0; i < 4; ++i) {
        record[90 + i] = static_cast<std::uint8_t>(fields.file_size >> (8 * i));
    }
    record[94] = fields.data_type;
    record[95] = fields.file_type;
    record[96] = static_cast<std::uint8_t>(fields.tinfo1 & 0xFF);
    record[97] = static_cast<std::uint8_t>(fields.tinfo1 >> 8);
    record[98] = static_cast<std::uint8_t>(fields.tinfo2 & 0xFF);
    record[99] = static_cast<std::uint8_t>(fields.tinfo2 >> 8);
    record[104] = fields.comments;
    record[105] = fields.flags;
    return record;
}

} // namespace textzine::press::test
