// export_test.cpp -- P in the viewer: the file's bytes, which files it may write and how, and what
// a failed export leaves behind
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>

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
// Drives the article viewer with scripted keys on a scripted platform and checks the file that P
// writes into the current folder. Most tests work in a temporary folder of their own: they set a
// menu position that fixes the file name, run the viewer over a made record, then compare the
// file, the folder's entries and the page positions. Tests that need another user or a file size
// limit do the same in a child process and judge it by its exit status or printed lines. The last
// two tests need root, because they own files as two users and mount small file systems.
const IssueAssets& ISSUE = issues::fixture;

// The file an export of these lines must give: CR in column 79, LF in column 0 but the first.
std::string expected_export(const std::vector<std::uint8_t>& record, std::size_t lines) {
    // The text starts after the record's first 2 bytes and has 80 bytes a line. For 2 lines the
    // copy is 160 bytes, with CR at 79 and 159 and LF at 80; byte 0 keeps what the record has
    // there, so the file neither starts nor ends with LF.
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
    // The added ESC ends the viewer, so callers pass only the keys they care about.
    std::vector<ScanCode> all = keys;
    all.push_back(ESC);
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead(all), 1);
    Magazine magazine{platform, ISSUE};
    magazine.menu.current_section = 2;
    // Sections count from 1 but this array from 0, so index 1 is the selected entry of section 2.
    // Together they give the name article.2_5 that the tests read back.
    magazine.menu.selected_item[1] = 5;
    redraw_menu(magazine);
    std::vector<int> tops;
    // The hook runs before a key is taken, so the first value is the page as opened and there is
    // one more value than keys passed. {P, PGDN, P} on 30 lines yields 0, 0, 9, 9: opened, after
    // P, after PgDn, after the second P.
    platform.before_each_key = [&](const ScriptedPlatform& p) {
        tops.push_back(std::stoi(screen_row(p.video().text, 1, 6, 3)));
    };
    // The viewer works on the caller's own bytes, and an export changes the border columns in
    // them. A caller that needs the untouched record must copy it first.
    view_article(magazine, ArticleRecord{record.data(), record.size()});
    return tops;
}

// The section comes before the entry in the name, both counted from 1.
TEST(Export, FileNameCarriesSectionAndEntry) {
    EXPECT_STREQ(export_file_name(2, 5).data(), "article.2_5");
    EXPECT_STREQ(export_file_name(1, 1).data(), "article.1_1");
    EXPECT_STREQ(export_file_name(4, 7).data(), "article.4_7");
}

TEST(Export, BytesAreTheTextWithLineEndsInTheBlankColumns) {
    for (const std::size_t lines : {1u, 2u, 22u, 100u}) {
        const TempFolder dir;
        // Declared after the temporary folder and so undone before it: the working folder is
        // restored while the folder still exists. The export is found by its bare name, so it must
        // land in the current folder.
        const WorkingFolder inside(dir.path());
        std::vector<std::uint8_t> record = make_record(lines);
        // Kept because the export writes its line ends into the record itself, and the loop below
        // needs the bytes from before.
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
            // For i below 2 the unsigned subtraction wraps and the column means nothing, which
            // does no harm because the condition below tests i < 2 first.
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
    // This first run leaves CR and LF in the record's border columns. The second viewer below
    // opens that same changed record, so it shows both that exporting again changes nothing and
    // that a page drawn from such a record hides the line ends.
    run_viewer(record, {P});
    const std::string first = read_file("article.2_5");
    // 5,000 bytes against the export's 2,400: a write that only overwrote the start would leave a
    // tail of x behind and fail the final comparison.
    write_file("article.2_5", std::string(5000, 'x')); // a longer file is replaced whole
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({P, PGDN, P, UP, HOME, END, ESC}), 1);
    Magazine magazine{platform, ISSUE};
    magazine.menu.current_section = 2;
    magazine.menu.selected_item[1] = 5;
    redraw_menu(magazine);
    platform.before_each_key = [&](const ScriptedPlatform& p) {
        // Steps by two to look at the characters only. The byte between them is a colour
        // attribute, which may well have the value of CR or LF.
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
    // No ESC here: the script runs dry on the fourth wait for a key, and the exception ends the
    // viewer. That extra wait is what lets the hook see the screen after the last P.
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead({PGDN, P, P}), 1);
    Magazine magazine{platform, ISSUE};
    redraw_menu(magazine);
    std::vector<TextScreen> seen;
    platform.before_each_key = [&](const ScriptedPlatform& p) { seen.push_back(p.video().text); };
    EXPECT_THROW(view_article(magazine, ArticleRecord{record.data(), record.size()}),
                 KeysExhausted);
    // Screen 0 is the page as opened, 1 is after PgDn, 2 and 3 are after each P. The last three
    // must match in every byte, attributes included.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], seen[2]);
    EXPECT_EQ(seen[2], seen[3]);
    // Both presses must get as far as creating a file, or the equal screens would prove nothing.
    EXPECT_EQ(platform.count(ScriptedOp::create_file), 2u);
}

// Runs a function in a child process, as an unprivileged user when the tests run as root, so
// that permission bits bind as they do for readers. Yields the child's exit status.
int in_child(int (*f)(), bool unprivileged, rlim_t file_size_limit = RLIM_INFINITY) {
    // The limits and the change of user cannot be taken back by an unprivileged process, so they
    // are applied in a child and the test process keeps its own rights.
    Launch launch;
    launch.in_child = [unprivileged, file_size_limit] {
        if (unprivileged && geteuid() == 0) {
            // The group goes first: once the user ID is dropped, the process may no longer change
            // its group. Status 90 keeps a failed set-up apart from the 0 and 1 that the function
            // returns.
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(90);
            }
        }
        if (file_size_limit != RLIM_INFINITY) {
            // Both the soft and the hard limit. A write that would start past it fails with EFBIG,
            // and also raises SIGXFSZ, which ends a process that leaves the signal at its default.
            const rlimit limit{file_size_limit, file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        set_up_process(); // as the reader's main does
    };
    // Leaves with the function's own result as the status, without running the exit handlers the
    // child shares with the test program.
    launch.body = [f] { _exit(f()); };
    return run(launch).status();
}

// P, then PgDn must still move, then P again: the reader keeps answering keys. Exit 0 when it did.
int export_and_keep_going() {
    std::vector<std::uint8_t> record = make_record(30);
    const std::vector<int> tops = run_viewer(record, {P, PGDN, P});
    // PgDn stops at 9 because the record has only 30 lines; the 100-line record used further down
    // moves to 21 on the same key.
    return tops == std::vector<int>{0, 0, 9, 9} ? 0 : 1;
}

TEST(ExportFaults, AReadOnlyFileIsLeftAsItWas) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    write_file("article.2_5", "keep me");
    // Mode 0440 has no write bit at all. Root could open the file for writing anyway, so the
    // refusal must come from looking at the mode and not from a failed open.
    fs::permissions("article.2_5", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(export_and_keep_going(), 0); // as whoever runs the tests, root included
    EXPECT_EQ(read_file("article.2_5"), "keep me");
    // A sole entry also shows that no temporary file was left beside the old one.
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
    // Status 0 says only that the viewer went on. Writing through the link would change the
    // target, and renaming a new file over it would leave the target whole but lose the link, so
    // both are checked below.
    EXPECT_EQ(export_and_keep_going(), 0);
    EXPECT_EQ(read_file(target), "outside file");
    EXPECT_TRUE(fs::is_symlink("article.2_5"));
    EXPECT_EQ(fs::read_symlink("article.2_5"), target);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"article.2_5"});
}

TEST(ExportFaults, AnUnwritableDirectoryGetsNothing) {
    const TempFolder dir;
    const WorkingFolder inside(dir.path());
    // Mode 0555. The child must be unprivileged because directory write bits do not hold root
    // back; the read and search bits for others let it still work in the folder.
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
    // Differs from our export in length, 3,000 against 2,400 bytes, as well as in content, so a
    // blend of the two can equal neither.
    const std::string theirs(3000, 'z');
    Launch racing;
    racing.body = [&theirs] {
        // Another program that replaces the same name, the same careful way, again and again.
        for (int i = 0; i < 400; ++i) {
            const std::string temporary = "racer.tmp";
            write_file(temporary, theirs);
            // The rename swaps the name in one step: anyone opening it gets the whole old file or
            // the whole new one.
            std::rename(temporary.c_str(), "article.2_5");
        }
    };
    Process racer(racing);
    for (int i = 0; i < 100; ++i) {
        // A fresh copy each round, since the viewer writes line ends into the record it is given.
        std::vector<std::uint8_t> copy = record;
        run_viewer(copy, {P});
        const std::string now = read_file("article.2_5");
        ASSERT_TRUE(now == ours || now == theirs) << "a mixed file of " << now.size() << " bytes";
    }
    // Waiting first means the final checks look at a folder that nobody is changing any more.
    racer.wait();
    const std::string last = read_file("article.2_5");
    EXPECT_TRUE(last == ours || last == theirs);
    for (const std::string& name : folder_entries(dir.path())) {
        // racer.tmp belongs to the other writer. Any further name would be a temporary file that
        // an export left behind.
        EXPECT_TRUE(name == "article.2_5" || name == "racer.tmp") << name;
    }
}

// ---- Which files an export writes, and how: as root and as an unprivileged user ----

constexpr uid_t ROOT = 0;
// The second user of the rule tests. With root as the other, each file and folder can be the
// exporting user's own or somebody else's.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
const std::string OLD = "the previous export\n";

// The article the rule tests export: 8,000 bytes, more than a page of memory, so that on a full
// disk even a short old file has no room for it.
constexpr std::size_t RULE_LINES = 100;

// One export of that article as section 2, entry 5, in the folder, as the user, with a file
// size limit; yields the reason of every export that was not written, and whether the viewer
// went on (PgDn still moved the page).
struct ExportRun {
    // Stays false when the child prints nothing, so a crash is not taken for a viewer that went
    // on.
    bool went_on = false;
    std::vector<std::string> reasons;
};

// The viewer runs in a child, which reports on its standard output: first "went on" or "stopped",
// then one reason per line. "went on" followed by "the file is read-only" becomes went_on = true
// and one reason; a written export gives no further lines. The folder is set through the launch,
// so the test's own working folder does not move.
ExportRun export_as(uid_t user, const fs::path& dir, rlim_t file_size_limit = RLIM_INFINITY) {
    Launch launch;
    launch.dir = dir;
    launch.in_child = [user, file_size_limit] {
        // Fixes the mode of new files whatever the tester's umask is: 0666 under 022 gives the
        // 0644 that the cases for a created file expect.
        umask(022);
        // Groups before the user, as only root may change them. Clearing the supplementary groups
        // matters: a user still in root's group would break the case of a 664 file whose group the
        // user is not in.
        if (user != geteuid() &&
            (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(90);
        }
        if (file_size_limit != RLIM_INFINITY) {
            const rlimit limit{file_size_limit, file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        set_up_process(); // as the reader's main does
    };
    launch.body = [] {
        std::vector<std::uint8_t> record = make_record(RULE_LINES);
        ScriptedPlatform platform(ScriptedPlatform::typed_ahead({P, PGDN, ESC}), 1);
        Magazine magazine{platform, ISSUE};
        magazine.menu.current_section = 2;
        magazine.menu.selected_item[1] = 5;
        redraw_menu(magazine);
        std::vector<int> tops;
        platform.before_each_key = [&](const ScriptedPlatform& p) {
            tops.push_back(std::stoi(screen_row(p.video().text, 1, 6, 3)));
        };
        view_article(magazine, ArticleRecord{record.data(), record.size()});
        // Three waits for a key: as opened, after P, after PgDn. The last is 21 only if the viewer
        // still answered after the export.
        std::printf("%s\n", tops == std::vector<int>{0, 0, 21} ? "went on" : "stopped");
        for (const FailedExport& failure : platform.failed_exports()) {
            EXPECT_EQ(failure.name, "article.2_5");
            std::printf("%s\n", failure.reason.c_str());
        }
    };
    const Outcome outcome = run(launch);
    EXPECT_EQ(outcome.status(), 0) << outcome.err;
    ExportRun result;
    std::istringstream lines(outcome.out);
    std::string line;
    // With no output at all getline fails and the result is false. The loop below then takes each
    // remaining line as a reason.
    result.went_on = std::getline(lines, line) && line == "went on";
    while (std::getline(lines, line)) {
        result.reasons.push_back(line);
    }
    return result;
}

// What a name is: its bytes and everything stat says that an export could change.
struct FileState {
    // False with all other fields at their defaults stands for a name that does not exist.
    bool exists = false;
    std::string bytes;
    mode_t mode = 0; // type and permission bits
    uid_t owner = 0;
    gid_t group = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

FileState state_of(const fs::path& path) {
    struct stat st {};
    // lstat, so that a symbolic link is described itself and not the file it points to. Any
    // failure counts as a missing name.
    if (lstat(path.c_str(), &st) != 0) {
        return {};
    }
    // The values follow the order of the fields. Only regular files are read: opening a named pipe
    // with no writer would block the test for good.
    return {true,       S_ISREG(st.st_mode) ? read_file(path) : std::string(),
            st.st_mode, st.st_uid,
            st.st_gid,  st.st_ino,
            st.st_nlink};
}

void make_owned(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
    // A failed ASSERT leaves only this helper, and the calling test carries on with its next line.
    // The chmod follows symbolic links, so callers pass the real file or folder.
    ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; // after chown, which clears set-ID bits
}

bool root_can_test_users() {
    return geteuid() == 0;
}

// What stands under the export's name beforehand. hard_link is a plain file with a second name,
// "other", in the same folder.
enum class Before : std::uint8_t { none, file, hard_link, symlink, folder, fifo };
// What the export must do: make a first file, put a new file in the old one's place, write into
// the existing file so that its inode stays, or touch nothing and give a reason.
enum class Way : std::uint8_t { created, replaced, in_place, refused };

// One row of the rule table. The defaults at the end let a row for a written file leave out the
// reason.
struct RuleCase {
    const char* what;
    uid_t user;
    uid_t folder_owner;
    mode_t folder_mode;
    Before before;
    // Owner, group and mode of the old file, or of the link's target in the symlink case. A pipe
    // takes only the mode, and a folder none of the three.
    uid_t owner = ROOT;
    gid_t group = ROOT;
    mode_t mode = 0644;
    Way way = Way::refused;
    mode_t mode_after = 0; // permission bits of the written file
    const char* reason = "";
};

// The new file, replaced or written in place, holds the export and nothing of the old; a refused
// name is exactly as it was.
void check_rule(const RuleCase& c, const FileState& before, const FileState& after,
                const FileState& link_after, const ExportRun& run, const std::string& expected) {
    EXPECT_TRUE(run.went_on);
    if (c.way == Way::refused) {
        EXPECT_EQ(run.reasons, std::vector<std::string>{c.reason});
        EXPECT_EQ(after.exists, before.exists);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        // The same inode rules out a copy that merely looks like the old file.
        EXPECT_EQ(after.inode, before.inode);
        return;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(run.reasons.empty()) << run.reasons.front();
    EXPECT_EQ(after.bytes, expected);
    EXPECT_TRUE(S_ISREG(after.mode));
    // The mask keeps the set-ID and sticky bits in view: an old 06755 file must come out as 0755,
    // so bits that survived the write would show here.
    EXPECT_EQ(after.mode & 07777, c.mode_after) << std::oct << (after.mode & 07777);
    switch (c.way) {
    case Way::created:
        EXPECT_EQ(after.owner, c.user);
        EXPECT_EQ(after.links, 1u);
        break;
    case Way::replaced: // a new file, with the old one's owner, group and mode
        // The numbers can be relied on to differ because the new file exists before the old one
        // gives up its name, so the old inode cannot be reused for it.
        EXPECT_NE(after.inode, before.inode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.links, 1u);
        break;
    case Way::in_place: // the same file, every name of it
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.links, before.links);
        // The second name must show the new bytes too. A rename would have cut it off, leaving it
        // with the old text.
        if (c.before == Before::hard_link) {
            EXPECT_EQ(link_after.inode, after.inode);
            EXPECT_EQ(link_after.bytes, expected);
        }
        break;
    case Way::refused:
        break;
    }
}

TEST(ExportRules, EachNameIsWrittenOnlyAsItsUserCouldWriteItInPlace) {
    if (!root_can_test_users()) {
        GTEST_SKIP() << "needs root, to own files as two users";
    }
    // The rows fit one pattern. An old file is replaced when it is the user's own, has one name,
    // lies in a folder the user can write and has a group the user can give a new file. If one of
    // these fails but the file may be written, it is written in place: nobody's 664 file of root's
    // group is, while root's 664 file of another group is replaced. A file without the owner's
    // write bit is refused, for root too.
    const RuleCase cases[] = {
        // An unprivileged user, in folders of every kind.
        {"another's 644 file in a folder anyone may write (777, not sticky)", NOBODY, ROOT, 0777,
         Before::file, ROOT, ROOT, 0644, Way::refused, 0, "the file belongs to another user"},
        {"another's 666 file in a folder anyone may write", NOBODY, ROOT, 0777, Before::file, ROOT,
         ROOT, 0666, Way::in_place, 0666},
        {"another's 666 file in a folder the user cannot write", NOBODY, ROOT, 0755, Before::file,
         ROOT, ROOT, 0666, Way::in_place, 0666},
        {"own 644 file in a folder the user cannot write", NOBODY, ROOT, 0755, Before::file, NOBODY,
         NOGROUP, 0644, Way::in_place, 0644},
        {"no file, in a folder the user cannot write", NOBODY, ROOT, 0755, Before::none, ROOT, ROOT,
         0, Way::refused, 0, "the folder is read-only"},
        {"no file, in the user's folder", NOBODY, NOBODY, 0755, Before::none, ROOT, ROOT, 0,
         Way::created, 0644},
        {"own 644 file in the user's folder", NOBODY, NOBODY, 0755, Before::file, NOBODY, NOGROUP,
         0644, Way::replaced, 0644},
        {"own 444 file", NOBODY, NOBODY, 0755, Before::file, NOBODY, NOGROUP, 0444, Way::refused, 0,
         "the file is read-only"},
        {"own 6755 file in the user's folder", NOBODY, NOBODY, 0755, Before::file, NOBODY, NOGROUP,
         06755, Way::replaced, 0755},
        {"own 6755 file in a folder the user cannot write", NOBODY, ROOT, 0755, Before::file,
         NOBODY, NOGROUP, 06755, Way::in_place, 0755},
        {"another's 6777 file", NOBODY, NOBODY, 0755, Before::file, ROOT, ROOT, 06777, Way::refused,
         0, "the file is set-ID and belongs to another user"},
        {"own hard-linked 644 file", NOBODY, NOBODY, 0755, Before::hard_link, NOBODY, NOGROUP, 0644,
         Way::in_place, 0644},
        {"own 664 file of a group the user is not in", NOBODY, NOBODY, 0755, Before::file, NOBODY,
         ROOT, 0664, Way::in_place, 0664},
        // Root, who may write any file: the owner's write bit decides read-only.
        {"root: own 6755 file", ROOT, ROOT, 0755, Before::file, ROOT, ROOT, 06755, Way::replaced,
         0755},
        {"root: another's 6755 file", ROOT, ROOT, 0755, Before::file, NOBODY, NOGROUP, 06755,
         Way::in_place, 0755},
        {"root: another's 644 file", ROOT, ROOT, 0755, Before::file, NOBODY, NOGROUP, 0644,
         Way::in_place, 0644},
        {"root: own 444 file", ROOT, ROOT, 0755, Before::file, ROOT, ROOT, 0444, Way::refused, 0,
         "the file is read-only"},
        {"root: another's 444 file", ROOT, ROOT, 0755, Before::file, NOBODY, NOGROUP, 0444,
         Way::refused, 0, "the file is read-only"},
        {"root: own hard-linked file", ROOT, ROOT, 0755, Before::hard_link, ROOT, ROOT, 0644,
         Way::in_place, 0644},
        {"root: own 664 file of another group", ROOT, ROOT, 0755, Before::file, ROOT, NOGROUP, 0664,
         Way::replaced, 0664},
        {"root: no file, in another's 555 folder", ROOT, NOBODY, 0555, Before::none, ROOT, ROOT, 0,
         Way::created, 0644},
        // Names that are not plain files, for either user.
        {"a symbolic link to a file outside", NOBODY, NOBODY, 0755, Before::symlink, NOBODY,
         NOGROUP, 0666, Way::refused, 0, "a link of that name is in the way"},
        {"root: a symbolic link to a file outside", ROOT, ROOT, 0755, Before::symlink, ROOT, ROOT,
         0666, Way::refused, 0, "a link of that name is in the way"},
        {"root: a folder", ROOT, ROOT, 0755, Before::folder, ROOT, ROOT, 0755, Way::refused, 0,
         "a folder of that name is in the way"},
        {"a named pipe", NOBODY, NOBODY, 0755, Before::fifo, NOBODY, NOGROUP, 0666, Way::refused, 0,
         "a device, pipe or socket of that name is in the way"},
    };
    const std::string expected = expected_export(make_record(RULE_LINES), RULE_LINES);
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder top;
        // The unprivileged user has to pass through this folder to reach the one below it.
        fs::permissions(top.path(), fs::perms(0755));
        const fs::path dir = top / "folder";
        const fs::path name = dir / "article.2_5";
        // Present in every case, and compared afterwards. Only the symlink cases point to it.
        const fs::path outside = top / "outside";
        fs::create_directory(dir);
        write_file(outside, OLD);
        switch (c.before) {
        case Before::none:
            break;
        case Before::file:
        case Before::hard_link:
            write_file(name, OLD);
            make_owned(name, c.owner, c.group, c.mode);
            if (c.before == Before::hard_link) {
                // Raises the link count to 2, which is what asks for writing in place.
                fs::create_hard_link(name, dir / "other");
            }
            break;
        case Before::symlink:
            make_owned(outside, c.owner, c.group, c.mode);
            fs::create_symlink(outside, name);
            break;
        case Before::folder:
            fs::create_directory(name);
            break;
        case Before::fifo:
            ASSERT_EQ(mkfifo(name.c_str(), c.mode), 0);
            break;
        }
        // chmod sets the mode exactly, whereas one given at creation would lose the umask's bits
        // and 0777 could not be had.
        make_owned(dir, c.folder_owner, c.folder_owner == ROOT ? ROOT : NOGROUP, c.folder_mode);
        // Taken after all the setting up, so a later difference can come only from the export.
        const std::vector<std::string> entries = folder_entries(dir);
        const FileState before = state_of(name);
        const FileState outside_before = state_of(outside);

        const ExportRun run = export_as(c.user, dir);

        // Where there is no "other" its state is the empty default, which is read only in the
        // hard_link cases.
        check_rule(c, before, state_of(name), state_of(dir / "other"), run, expected);
        EXPECT_EQ(state_of(outside).bytes, outside_before.bytes);
        std::vector<std::string> entries_after = entries;
        if (c.way == Way::created) {
            // The folder was empty before, so the new file is its one entry.
            entries_after = {"article.2_5"};
        }
        EXPECT_EQ(folder_entries(dir), entries_after); // no temporary file left
    }
}

// A file system of a given kind mounted on a folder for the test, where the kernel lets us.
class Mount {
  public:
    // A refused mount, as in a container without the right to mount, is remembered and not thrown;
    // callers must ask mounted() before they rely on the file system.
    Mount(const fs::path& at, const char* type, const char* options)
        : at_(at), mounted_(::mount(type, at.c_str(), type, 0, options) == 0) {}
    // Unmounts only what this object mounted, so a failed mount does not take down something else
    // at that path.
    ~Mount() {
        if (mounted_) {
            ::umount(at_.c_str());
        }
    }
    // A copy would unmount the same folder a second time.
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_;
};

// size_limit uses the ordinary temporary folder under a 1,000-byte limit, and the next one puts
// the same limit on ramfs. Plain ramfs is the control: no limit, so the export must succeed.
enum class Disk : std::uint8_t { full_tmpfs, size_limit, size_limit_without_fallocate, ramfs };

// Fills the file system that holds the folder, to the last byte.
void fill(const fs::path& dir) {
    const int fd = ::open((dir / "fill").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    // Whole blocks until none fits, then single bytes for what remains. Use it only on a file
    // system with a fixed small size: ramfs has no limit, and this loop would eat the machine's
    // memory.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

TEST(ExportRules, AFullDiskLeavesTheFileExactlyAsItWasWhicheverWayItIsWritten) {
    if (!root_can_test_users()) {
        GTEST_SKIP() << "needs root, to mount small file systems and to own files as two users";
    }
    struct DiskCase {
        const char* what;
        Disk disk;
        const char* reason; // nullptr: the export fits and is written
    };
    const DiskCase disks[] = {
        {"a full 16 KiB tmpfs", Disk::full_tmpfs, "the disk is full"},
        {"a file size limit of 1000 bytes", Disk::size_limit,
         "the file would be larger than the file size limit allows"},
        {"a file size limit on ramfs, which has no fallocate", Disk::size_limit_without_fallocate,
         "the file would be larger than the file size limit allows"},
        {"ramfs with room", Disk::ramfs, nullptr},
    };
    const std::string expected = expected_export(make_record(RULE_LINES), RULE_LINES);
    for (const DiskCase& d : disks) {
        for (const uid_t user : {ROOT, NOBODY}) {
            // The same file written through a new file and a rename, and in place.
            for (const bool hard_linked : {false, true}) {
                SCOPED_TRACE(std::string(d.what) + (user == ROOT ? ", root" : ", nobody") +
                             (hard_linked ? ", in place" : ", through a new file"));
                const TempFolder top;
                fs::permissions(top.path(), fs::perms(0755));
                const fs::path dir = top / "disk";
                fs::create_directory(dir);
                // Empty for the case that needs no mount. It is declared after the temporary
                // folder, so the file system is unmounted before that folder is removed.
                std::optional<Mount> mount;
                if (d.disk == Disk::full_tmpfs) {
                    // With 4 KiB pages this is four pages. The 20-byte old file holds one and
                    // fill() takes the other three, so the 8,000-byte export, which needs two,
                    // lacks room even when written in place.
                    mount.emplace(dir, "tmpfs", "size=16k");
                } else if (d.disk != Disk::size_limit) {
                    mount.emplace(dir, "ramfs", "");
                }
                if (mount && !mount->mounted()) {
                    // A failure and not a skip, so a machine that cannot mount does not pass
                    // unnoticed; the remaining cases still run.
                    ADD_FAILURE() << "cannot mount the file system for " << d.what;
                    continue;
                }
                const fs::path name = dir / "article.2_5";
                write_file(name, OLD);
                // The file and its folder belong to the exporting user, so the link count alone
                // decides between a new file and writing in place.
                make_owned(name, user, user == ROOT ? ROOT : NOGROUP, 0644);
                if (hard_linked) {
                    fs::create_hard_link(name, dir / "other");
                }
                // Done after mounting, because the mounted file system's own top folder hides the
                // owner and mode of the one beneath.
                make_owned(dir, user, user == ROOT ? ROOT : NOGROUP, 0755);
                if (d.disk == Disk::full_tmpfs) {
                    // Comes after the old file is written, which would otherwise find no room
                    // itself.
                    fill(dir);
                }
                const std::vector<std::string> entries = folder_entries(dir);
                const FileState before = state_of(name);
                const bool limited =
                    d.disk == Disk::size_limit || d.disk == Disk::size_limit_without_fallocate;

                const ExportRun run = export_as(user, dir, limited ? 1000 : RLIM_INFINITY);

                const FileState after = state_of(name);
                EXPECT_TRUE(run.went_on);
                // The inode stays when the file is written in place and when the export fails. Of
                // the 16 runs only two expect a new one: ramfs with room and a single name, once
                // for each user.
                EXPECT_EQ(after.inode == before.inode, hard_linked || d.reason != nullptr);
                EXPECT_EQ(after.mode, before.mode);
                EXPECT_EQ(folder_entries(dir), entries);
                if (d.reason == nullptr) {
                    EXPECT_TRUE(run.reasons.empty());
                    EXPECT_EQ(after.bytes, expected);
                } else {
                    EXPECT_EQ(run.reasons, std::vector<std::string>{d.reason});
                    // For the hard-linked file this means that room must be secured before the old
                    // bytes are touched; truncating first would lose them.
                    EXPECT_EQ(after.bytes, OLD);
                }
            }
        }
    }
}

} // namespace
} // namespace textzine::testing
