// integrity_test.cpp -- a copy of the reader with one byte of one built-in asset changed ends
// with exit code 1 and the one line that names the asset, with the terminal given back
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "content/issue.h"
#include "platform/terminal/terminal_sequences.h"
#include "process_support.h"

namespace textzine::issues {
// The same folder as the fixture reader's own issue, so the same bytes.
extern const IssueAssets fixture;
} // namespace textzine::issues

namespace textzine::reliability {
namespace {

const std::string READER = TEXTZINE_FIXTURE_READER;

const AssetChecksum* asset_named(const std::string& name) {
    const IssueAssets& issue = issues::fixture;
    for (std::size_t i = 0; i < issue.checksum_count; ++i) {
        if (name == issue.checksums[i].name) {
            return &issue.checksums[i];
        }
    }
    return nullptr;
}

// Runs a copy of the reader in the terminal, past the intro, until it ends or the timeout.
Outcome run_copy(const fs::path& copy, std::string& terminal_output) {
    Process reader({{copy.string(), "skip"},
                    clean_env({"TERM=xterm-256color", "TEXTZINE_DISPLAY=terminal"}),
                    copy.parent_path(),
                    Stream::terminal,
                    Stream::terminal,
                    Stream::pipe});
    // An intact copy reaches the menu; Esc ends it.
    if (reader.wait_for_output([](const std::string& out) { return out.find("ONE") != out.npos; },
                               10s)) {
        reader.type("\x1b");
    }
    Outcome outcome = reader.wait();
    terminal_output = reader.output();
    return outcome;
}

TEST(ReaderIntegrity, OneChangedByteInAnyAssetEndsTheReaderWithItsLine) {
    const std::string binary = read_file(READER);
    ASSERT_FALSE(binary.empty());
    const TempFolder dir;
    const fs::path copy = dir.path() / "textzine-copy";

    write_file(copy, binary);
    fs::permissions(copy, fs::perms::owner_all);
    std::string shown;
    const Outcome intact = run_copy(copy, shown);
    ASSERT_TRUE(intact.ended);
    ASSERT_EQ(intact.exit_code, 0) << "an unchanged copy must run: " << intact.err;

    // Not the footer: its bytes are also the main screen's bottom rows.
    for (const char* name : {"screens/main", "screens/box-3", "screens/hidden", "articles/1-1",
                             "articles/4-7", "pictures/1", "pictures/2"}) {
        SCOPED_TRACE(name);
        const AssetChecksum* asset = asset_named(name);
        ASSERT_NE(asset, nullptr);
        const std::string bytes(reinterpret_cast<const char*>(asset->bytes), asset->size);
        // Every copy of the bytes: a build with debugging information keeps a second one there,
        // and only one of them is the asset that the reader checks.
        std::string damaged = binary;
        std::size_t copies = 0;
        for (std::size_t at = binary.find(bytes); at != std::string::npos;
             at = binary.find(bytes, at + 1)) {
            damaged[at + asset->size / 2] ^= 0x01;
            ++copies;
        }
        ASSERT_GT(copies, 0u) << "the asset's bytes are not in the reader";
        write_file(copy, damaged);
        fs::permissions(copy, fs::perms::owner_all);
        const Outcome outcome = run_copy(copy, shown);
        ASSERT_TRUE(outcome.ended) << "the damaged copy did not end";
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_EQ(outcome.err, std::string("textzine: the built-in asset ") + name +
                                   " is damaged; this copy of the reader cannot be trusted\n");
        EXPECT_TRUE(shown.ends_with(terminal::RESTORE_SEQUENCE));
        EXPECT_EQ(shown.find("ONE"), std::string::npos) << "the menu was shown";
    }
}

} // namespace
} // namespace textzine::reliability
