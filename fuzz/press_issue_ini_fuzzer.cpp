// press_issue_ini_fuzzer.cpp -- any bytes as issue.ini: settings or clear messages
//
// Settings name four different letter keys, and a package name and version that Debian takes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "press/issue_ini.h"
#include "press_checks.h"

using namespace textzine;
using namespace textzine::fuzzing;

// Messages are checked for every input, the settings' own rules only when the parser returns
// settings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    press::Report report;
    press::FileReport file(report, FUZZ_FILE);
    const auto settings = press::parse_issue_ini(press::ByteView(data, size), "fuzzed-issue", file);
    check_messages(report, file);
    check_outcome(settings.has_value(), file);
    // Refused input is a normal end, already judged by the two checks above; everything below
    // dereferences the settings.
    if (!settings) {
        return 0;
    }
    const auto& keys = settings->hidden_sequence;
    // Must come before the loop, which indexes the letters by key position and would overrun a
    // shorter string.
    require(settings->hidden_sequence_letters.size() == keys.size(),
            "the hidden sequence's letters do not match its keys");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        require(press::letter_scan_code(settings->hidden_sequence_letters[i]) == keys[i],
                "a hidden sequence key is not its letter's key");
        // The count includes the key itself, so 1 means unique: codes 30, 31, 30 would count 2 at
        // the first.
        require(std::count(keys.begin(), keys.end(), keys[i]) == 1,
                "the hidden sequence repeats a key");
    }
    require(press::is_package_name(settings->name), "the name is not a package name");
    require(press::is_package_version(settings->version), "the version is not a package version");
    return 0;
}
