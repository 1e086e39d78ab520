// export_test.cpp -- P in the viewer: the file's bytes, and what a failed export leaves behind
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content/screen_layout.h"
#include "logic_support.h"
#include "menu/menu.h"
#include "platform/process.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "viewer/export.h"
#include "viewer/viewer.h"

namespace textzine::testing {
namespace {

using namespace scan;
namespace fs = std::filesystem;
const IssueAssets& ISSUE = issues::fixture;

// The file an export of these lines must give: CR in column 79, LF in column 0 but the first.
std::string expected_export(const std::vector<std::uint8_t>& record, std::size_t lines) {
    std::string out(record.begin() + 2, record.begin() + 2 + static_cast<long>(lines * 80));
    for (std::size_t i = 0; i < lines; ++i) {
        out[i * 80 + 79] = '\r';
        if (i > 0) {
            out[i * 80] = '\n';
        }
    }
    return out;
}

// Opens the record as section 2, entry 5, runs the keys in the viewer; returns the top lines
// shown after each key.
std::vector<int> run_viewer(std::vector<std::uint8_t>& record, const std::vector<ScanCode>& keys) {
    std::vector<ScanCode> all = keys;
    all.push_back(ESC);
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead(all), 1);
    Magazine magazine{platform, ISSUE};
    magazine.menu.current_section = 2;
    magazine.menu.selected_item[1] = 5;
    redraw_menu(magazine);
    std::vector<int> tops;
    platform.before_each_key = [&](const ScriptedPlatform& p) {
        tops.push_back(std::stoi(screen_row(p.video().text, 1, 6, 3)));
    };
    view_article(magazine, ArticleRecord{record.data(), record.size()});
    return tops;
}

TEST(Export, FileNameCarriesSectionAndEntry) {
    EXPECT_STREQ(export_file_name(2, 5).data(), "article.2_5");
    EXPECT_STREQ(export_file_name(1, 1).data(), "article.1_1");
    EXPECT_STREQ(export_file_name(4, 7).data(), "article.4_7");
}

TEST(Export, BytesAreTheTextWithLineEndsInTheBlankColumns) {
    for (const std::size_t lines : {1u, 2u, 22u, 100u}) {
        const TempFolder dir;
        const WorkingFolder inside(dir.path());
        std::vector<std::uint8_t> record = make_record(lines);
        const std::vector<std::uint8_t> original = record;
        run_viewer(record, {P});
        const std::string file = read_file("article.2_5");
        ASSERT_EQ(file.size(), lines * 80);
        EXPECT_EQ(file, expected_export(original, lines));
        EXPECT_EQ(file.front(), ' ');
        EXPECT_EQ(file.back(), '\r');
        EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), static_cast<long>(lines));
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), static_cast<long>(lines - 1));
        // Only the two border columns of the record changed, and nothing after the text.
        for (std::size_t i = 0; i < record.size(); ++i) {
            const std::size_t col = (i - 2) % 80;
            if (i < 2 || i >= 2 + lines * 80 || (col != 0 && col != 79)) {
                ASSERT_EQ(record[i], original[i]) << "byte " << i;
            }
        }
    }
}

TEST(Export, TwiceGivesTheSameFileAndThePagesNeverShowTheLineEnds) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    std::vector<std::uint8_t> record = make_record(30);
    run_viewer(record, {P});
    const std::string first = read_file("article.2_5");
    write_file("article.2_5", std::string(5000, 'x')); // a longer file is replaced whole
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({P, PGDN, P, UP, HOME, END, ESC}), 1);
    Magazine magazine{platform, ISSUE};
    magazine.menu.current_section = 2;
    magazine.menu.selected_item[1] = 5;
    redraw_menu(magazine);
    platform.before_each_key = [&](const ScriptedPlatform& p) {
        for (std::size_t i = 0; i < TEXT_SCREEN_BYTES; i += 2) {
            ASSERT_NE(p.video().text[i], '\r');
            ASSERT_NE(p.video().text[i], '\n');
        }
    };
    view_article(magazine, ArticleRecord{record.data(), record.size()});
    EXPECT_EQ(read_file("article.2_5"), first);
}

TEST(Export, PDrawsNothing) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    std::vector<std::uint8_t> record = make_record(30);
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({PGDN, P, P}), 1);
    Magazine magazine{platform, ISSUE};
    redraw_menu(magazine);
    std::vector<TextScreen> seen;
    platform.before_each_key = [&](const ScriptedPlatform& p) { seen.push_back(p.video().text); };
    EXPECT_THROW(view_article(magazine, ArticleRecord{record.data(), record.size()}),
                 KeysExhausted);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], seen[2]);
    EXPECT_EQ(seen[2], seen[3]);
    EXPECT_EQ(platform.count(ScriptedOp::create_file), 2u);
}

// Runs a function in a child process, as an unprivileged user when the tests run as root, so
// that permission bits bind as they do for readers. Yields the child's exit status.
int in_child(int (*f)(), bool unprivileged, rlim_t file_size_limit = RLIM_INFINITY) {
    Launch launch;
    launch.in_child = [unprivileged, file_size_limit] {
        if (unprivileged && geteuid() == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(90);
            }
        }
        if (file_size_limit != RLIM_INFINITY) {
            const rlimit limit{file_size_limit, file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        set_up_process(); // as the reader's main does
    };
    launch.body = [f] { _exit(f()); };
    return run(launch).status();
}

// P, then PgDn must still move, then P again: the reader keeps answering keys. Exit 0 when it did.
int export_and_keep_going() {
    std::vector<std::uint8_t> record = make_record(30);
    const std::vector<int> tops = run_viewer(record, {P, PGDN, P});
    return tops == std::vector<int>{0, 0, 9, 9} ? 0 : 1;
}

TEST(ExportFaults, AReadOnlyFileIsLeftAsItWas) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    write_file("article.2_5", "keep me");
    fs::permissions("article.2_5", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(export_and_keep_going(), 0); // as whoever runs the tests, root included
    EXPECT_EQ(read_file("article.2_5"), "keep me");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"article.2_5"});
}

TEST(ExportFaults, ADirectoryOfThatNameIsLeftAlone) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    fs::create_directory("article.2_5");
    write_file("article.2_5/inside", "x");
    EXPECT_EQ(export_and_keep_going(), 0);
    EXPECT_TRUE(fs::is_directory("article.2_5"));
    EXPECT_EQ(folder_entries("article.2_5"), std::vector<std::string>{"inside"});
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"article.2_5"});
}

TEST(ExportFaults, ASymlinkIsNeverWrittenThrough) {
    const TempFolder outside;
    write_file(outside.path() / "target", "outside file");
    const fs::path target = outside.path() / "target";
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    fs::create_symlink(target, "article.2_5");
    EXPECT_EQ(export_and_keep_going(), 0);
    EXPECT_EQ(read_file(target), "outside file");
    EXPECT_TRUE(fs::is_symlink("article.2_5"));
    EXPECT_EQ(fs::read_symlink("article.2_5"), target);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"article.2_5"});
}

TEST(ExportFaults, AnUnwritableDirectoryGetsNothing) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(in_child(export_and_keep_going, true), 0);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(ExportFaults, AFullDiskLeavesThePreviousFileWhole) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    write_file("article.2_5", "the previous export");
    // 30 lines are 2,400 bytes; the process may write only 1,000.
    EXPECT_EQ(in_child(export_and_keep_going, false, 1000), 0);
    EXPECT_EQ(read_file("article.2_5"), "the previous export");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"article.2_5"});
}

TEST(ExportFaults, ARacingWriterNeverLeavesAMixedFile) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    std::vector<std::uint8_t> record = make_record(30);
    const std::string ours = expected_export(record, 30);
    const std::string theirs(3000, 'z');
    Launch racing;
    racing.body = [&theirs] {
        // Another program that replaces the same name, the same careful way, again and again.
        for (int i = 0; i < 400; ++i) {
            const std::string temporary = "racer.tmp";
            write_file(temporary, theirs);
            std::rename(temporary.c_str(), "article.2_5");
        }
    };
    Process racer(racing);
    for (int i = 0; i < 100; ++i) {
        std::vector<std::uint8_t> copy = record;
        run_viewer(copy, {P});
        const std::string now = read_file("article.2_5");
        ASSERT_TRUE(now == ours || now == theirs) << "a mixed file of " << now.size() << " bytes";
    }
    racer.wait();
    const std::string last = read_file("article.2_5");
    EXPECT_TRUE(last == ours || last == theirs);
    for (const std::string& name : folder_entries(dir.path())) {
        EXPECT_TRUE(name == "article.2_5" || name == "racer.tmp") << name;
    }
}

} // namespace
} // namespace textzine::testing
