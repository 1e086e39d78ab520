// folder_test.cpp -- which files make an issue, and the press reading only inside its folder
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "press/folder.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

namespace fs = std::filesystem;

// Damages copies of the fixture issue, or builds small trees of links, and checks what the press
// reads, what it refuses and the words it uses. The tests go from the whole check of an issue,
// through IssueFolder::read on a single path, down to open_beneath, whose two lookups must agree.
// One test keeps swapping a file for a link while it is being read. The last part loads the issue
// to see how the settings and the screen file together decide the iCE flag. Expected lists are
// compared in full and in order, so an extra message fails as surely as a lost one.
TEST(IssueFolderTest, TheFixtureKeepsEveryRule) {
    const FixtureCopy issue;
    EXPECT_EQ(issue.check(), std::vector<std::string>{});
}

TEST(IssueFolderTest, FilesThePressDoesNotKnowAreLeftAlone) {
    const FixtureCopy issue;
    issue.write("words/extra.txt", "textzine\n");
    // A tab and a control byte would be poor text in an article, but the file is no part of the
    // issue, so its content must not be judged.
    issue.write("notes.md", "\t\x01 anything\n");
    // The name begins like a known screen, but its last extension is not one of the forms, so it
    // does not count as a second main screen.
    issue.write("screens/main.screen.orig", "anything");
    EXPECT_EQ(issue.check(), std::vector<std::string>{});
}

TEST(IssueFolderTest, EachScreenInExactlyOneForm) {
    const FixtureCopy issue;
    // 1120 bytes are the 7 rows of 160 bytes that a boxes screen needs, so the second form itself
    // is the one thing to complain of. The capitals show that names are matched without regard to
    // case, and the message gives them as they stand in the folder.
    issue.write("screens/BOXES.BIN", Bytes(1120, 0x20));
    issue.remove("screens/hidden.screen");
    EXPECT_EQ(issue.check(),
              (std::vector<std::string>{
                  "issue/screens/BOXES.BIN:1:1: the boxes screen is given in more than one form "
                  "(BOXES.BIN, boxes.screen); keep one",
                  "issue/screens/hidden:1:1: missing: the hidden screen (.screen, .bin, .ans, "
                  ".xb)"}));
}

TEST(IssueFolderTest, MissingSettingsAndPictures) {
    const FixtureCopy issue;
    // Both gaps must be reported in one run: a missing settings file does not end the check before
    // the pictures are looked at.
    issue.remove("issue.ini");
    issue.remove("pictures/2.png");
    EXPECT_EQ(issue.check(),
              (std::vector<std::string>{"issue/issue.ini:1:1: missing: the settings (issue.ini)",
                                        "issue/pictures/2:1:1: missing: picture 2 (.png)"}));
}

TEST(IssueFolderTest, ASymbolicLinkOutOfTheFolderIsRefused) {
    const FixtureCopy issue;
    const TempFolder outside;
    const fs::path secret = outside.path() / "2-4.txt";
    std::ofstream(secret) << "outside\n";
    // The article has to go first, as create_symlink fails on a name that exists.
    issue.remove("articles/2-4.txt");
    fs::create_symlink(secret, issue.path("articles/2-4.txt"));
    // A link that stays inside the folder is fine.
    issue.remove("articles/2-5.txt");
    // A relative target is resolved from the folder that holds the link, so this leads to
    // articles/2-6.txt.
    fs::create_symlink("2-6.txt", issue.path("articles/2-5.txt"));
    const std::vector<std::string> messages = issue.check();
    // One message for two links: the one that stays inside was followed without complaint. The
    // text is compared by its beginning because it ends in the path of a temporary folder.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("issue/articles/2-4.txt:1:1: refused: a symbolic link "
                                        "leads out of the issue folder, to "))
        << messages[0];
}

TEST(IssueFolderTest, ALinkedSubfolderOutsideIsRefusedToo) {
    const FixtureCopy issue;
    const TempFolder outside;
    // Without the recursive option, fs::copy takes the files directly in the folder, which is
    // where the pictures lie.
    fs::copy(issue.path("pictures"), outside.path() / "pictures");
    fs::remove_all(issue.path("pictures"));
    fs::create_directory_symlink(outside.path() / "pictures", issue.path("pictures"));
    const std::vector<std::string> messages = issue.check();
    // The folder is refused once, under its own name, rather than once for each picture in it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "issue/pictures:1:1: refused: a symbolic link leads out of the issue "
                           "folder, to " +
                               fs::canonical(outside.path() / "pictures").string());
}

// Reads until read() gives 0 at the end of the file, or a negative value on an error, which ends
// the loop in the same way with the text gathered so far. The descriptor stays open, and the
// caller closes it.
std::string read_descriptor(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Links are followed while they stay beneath the folder, by the kernel's lookup and by the
// press's own alike; nothing leads out.
TEST(IssueFolderTest, OpeningBeneathTheFolderFollowsOnlyLinksThatStayInside) {
    const TempFolder temp;
    const fs::path root = temp.path() / "root";
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directories(temp.path() / "outside");
    std::ofstream(root / "a/file") << "a";
    std::ofstream(root / "b/file") << "b";
    std::ofstream(temp.path() / "outside/secret") << "outside";
    // Climbs from a to root and down into b. The ".." is allowed because the walk does not pass
    // above root.
    fs::create_symlink("../b/file", root / "a/up");
    fs::create_symlink("a", root / "folder-link");
    fs::create_symlink("chain2", root / "chain1");
    // chain1 leads to chain2, then to a/up, then to ../b/file, so opening chain1 must give "b"
    // after three links.
    fs::create_symlink("a/up", root / "chain2");
    // Refused although its target lies inside: an absolute link starts again from the root of the
    // file system and so leaves the folder at its first step.
    fs::create_symlink(root / "a/file", root / "absolute-inside");
    fs::create_symlink("../outside/secret", root / "out");
    // The first ".." returns from a to root and the second climbs above it. A check that looked
    // just at the start of the target would let this through.
    fs::create_symlink("a/../../outside/secret", root / "out-through-a");
    fs::create_symlink("../outside", root / "folder-out");
    // A link to itself never arrives, so the lookup has to give up with ELOOP instead of going
    // round for good.
    fs::create_symlink("loop", root / "loop");
    struct Case {
        const char* path;
        const char* content; // nullptr: the open fails with the error below
        int error;
    };
    const Case cases[] = {
        {"a/file", "a", 0},
        {"a/up", "b", 0},
        {"folder-link/up", "b", 0},
        {"chain1", "b", 0},
        {"a/../b/file", "b", 0},
        {"absolute-inside", nullptr, EXDEV},
        {"out", nullptr, EXDEV},
        {"out-through-a", nullptr, EXDEV},
        {"folder-out/secret", nullptr, EXDEV},
        {"../root/a/file", nullptr, EXDEV},
        {"loop", nullptr, ELOOP},
        {"a/file/more", nullptr, ENOTDIR},
        {"a/none", nullptr, ENOENT},
    };
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_fd, 0);
    // Both lookups run through the same table, errors included, so a caller can treat them alike
    // whichever one the system offers.
    for (const Lookup lookup : {Lookup::kernel, Lookup::by_component}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) +
                         (lookup == Lookup::kernel ? " (kernel)" : " (by component)"));
            const int fd = open_beneath(root_fd, c.path, O_RDONLY, lookup);
            if (c.content) {
                ASSERT_GE(fd, 0) << std::strerror(errno);
                EXPECT_EQ(read_descriptor(fd), c.content);
                ::close(fd);
            } else {
                // Kept before the checks, as the code that runs in them may change errno.
                const int error = errno;
                EXPECT_LT(fd, 0);
                EXPECT_EQ(error, c.error) << std::strerror(error);
            }
        }
    }
    ::close(root_fd);
}

// A refused link is named for where it leads, as the walk that refused it found it.
TEST(IssueFolderTest, ARefusedLinkSaysWhereItLeads) {
    const TempFolder temp;
    const fs::path root = temp.path() / "root";
    fs::create_directories(root / "a");
    fs::create_directories(temp.path() / "outside");
    std::ofstream(root / "a/file") << "a";
    std::ofstream(temp.path() / "outside/secret") << "outside";
    fs::create_symlink(temp.path() / "outside/secret", root / "absolute-out");
    // The link lies one folder down, so it takes two steps up to get out: from a to root, and from
    // root to the temporary folder.
    fs::create_symlink("../../outside/secret", root / "a/relative-out");
    fs::create_symlink("../outside", root / "folder-out");
    fs::create_symlink(root / "a/file", root / "absolute-inside");
    // The target is a file inside the folder, but the path to it passes above root. It is refused
    // for that route, with words of its own, since "leads out" would be untrue of where it ends.
    fs::create_symlink("../root/a/file", root / "out-and-back");
    // Nothing exists at the target, so there is no real path to name, and the message must end
    // without ", to".
    fs::create_symlink("/nowhere/at/all", root / "dangling");
    const std::string out = "refused: a symbolic link leads out of the issue folder";
    // The press names the target by its real path, and the temporary folder may itself be reached
    // through a link, so the expected path is made canonical as well.
    const std::string secret = fs::canonical(temp.path() / "outside/secret").string();
    const struct {
        const char* path;
        std::string message;
    } cases[] = {
        {"absolute-out", out + ", to " + secret},
        {"a/relative-out", out + ", to " + secret},
        {"folder-out/secret", out + ", to " + secret},
        {"absolute-inside",
         "refused: an absolute symbolic link; a link inside the issue folder must be relative"},
        {"out-and-back", "refused: a symbolic link climbs out of the issue folder and back in; a "
                         "link inside the issue folder must stay inside it"},
        {"dangling", out},
    };
    std::string reason;
    const auto folder = IssueFolder::open(root.string(), reason);
    ASSERT_TRUE(folder) << reason;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Report report;
        FileReport file_report(report, c.path);
        EXPECT_FALSE(folder->read(c.path, MAX_TEXT_FILE_BYTES, file_report));
        const std::vector<Message> messages = report.sorted();
        ASSERT_EQ(messages.size(), 1u);
        // The text of a message does not include its place, so the expected strings have no
        // "path:1:1:" before them.
        EXPECT_EQ(messages[0].text, c.message);
    }
}

// Another process swaps an article between a file and a link to a file outside the folder, as
// fast as it can, while the press reads it again and again. The press must get the file, or
// refuse the link and say where it leads; never the outside file's bytes, and never a reason
// taken from the file swapped back in meanwhile.
TEST(IssueFolderTest, ALinkSwappedInWhileReadingIsNeverFollowedOut) {
    const FixtureCopy issue;
    const TempFolder outside;
    const std::string secret = "outside the issue folder\n";
    std::ofstream(outside.path() / "secret") << secret;
    const std::string own = issue.read("articles/1-1.txt");
    // A lasting copy of the article under a name that the press does not know. The swapper makes
    // hard links to it, so putting the file back needs no writing, and a reader cannot catch it
    // half written.
    issue.write("articles/1-1.keep", own);
    const fs::path article = issue.path("articles/1-1.txt");
    const fs::path file = issue.path("articles/swap-file");
    const fs::path link = issue.path("articles/swap-link");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            // The new entry is made under a spare name and then renamed over the article. A rename
            // replaces the old entry in one step, so the article's name exists throughout, and "no
            // such file" would be a wrong reason for a failed read.
            if (::link(issue.path("articles/1-1.keep").c_str(), file.c_str()) == 0) {
                ::rename(file.c_str(), article.c_str());
            }
            // rename() acts on the link itself, not on its target. This half also keeps the other
            // one working: renaming one hard link onto another of the same file does nothing and
            // leaves the spare name behind, so the article must be something else in between.
            if (::symlink((outside.path() / "secret").c_str(), link.c_str()) == 0) {
                ::rename(link.c_str(), article.c_str());
            }
        }
    });
    std::string reason;
    const auto folder = IssueFolder::open(issue.path().string(), reason);
    ASSERT_TRUE(folder) << reason;
    std::size_t read = 0;
    std::size_t refused = 0;
    std::size_t outside_read = 0;
    const std::string refusal = "refused: a symbolic link leads out of the issue folder, to " +
                                fs::canonical(outside.path() / "secret").string();
    std::map<std::string, std::size_t> wrong_reasons;
    // A single read meets one state or the other by chance; many are needed to hit the moments
    // between looking up the name and opening it.
    for (int i = 0; i < 20000; ++i) {
        Report report;
        FileReport file_report(report, "1-1.txt");
        const auto bytes = folder->read("articles/1-1.txt", MAX_TEXT_FILE_BYTES, file_report);
        if (!bytes) {
            ++refused;
            const std::vector<Message> messages = report.sorted();
            if (messages.size() != 1 || messages[0].text != refusal) {
                // Counted by text, so a failure at the end lists each wrong reason with how often
                // it came. An empty key means that the read failed without a message.
                ++wrong_reasons[messages.empty() ? "" : messages[0].text];
            }
        } else if (std::string(bytes->begin(), bytes->end()) == own) {
            ++read;
        } else {
            ++outside_read;
        }
    }
    // The press's own lookup, for kernels without openat2, holds as well.
    const int root_fd = ::open(issue.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_fd, 0);
    for (int i = 0; i < 20000; ++i) {
        const int fd = open_beneath(root_fd, "articles/1-1.txt", O_RDONLY, Lookup::by_component);
        if (fd < 0) {
            ++refused;
            // No report exists at this level, so the reason is errno. EXDEV stands for a way out
            // of the folder; any other value would mean that the lookup was confused by the swap.
            if (errno != EXDEV) {
                ++wrong_reasons[std::strerror(errno)];
            }
            continue;
        }
        const std::string bytes = read_descriptor(fd);
        ::close(fd);
        // Adds to one of the two counters: what was opened is either the article's own text or
        // something that must not be seen.
        ++(bytes == own ? read : outside_read);
    }
    ::close(root_fd);
    // The thread uses the test's variables by reference and works in its folder, so it has to end
    // before they go out of scope.
    stop = true;
    swapper.join();
    EXPECT_EQ(outside_read, 0u);
    // Comparing with an empty map, rather than checking a count, makes gtest print the reasons
    // when this fails.
    EXPECT_EQ(wrong_reasons, (std::map<std::string, std::size_t>{}));
    // Both states were met, so the race was run.
    EXPECT_GT(read, 0u);
    EXPECT_GT(refused, 0u);
    RecordProperty("reads", std::to_string(read) + " of the file, " + std::to_string(refused) +
                                " refused, " + std::to_string(outside_read) + " outside");
}

TEST(IssueFolderTest, PathsWithParentPartsAreRefused) {
    const FixtureCopy issue;
    std::string reason;
    const auto folder = IssueFolder::open(issue.path().string(), reason);
    ASSERT_TRUE(folder);
    // The second path would end inside the folder, yet it is refused. read() is stricter here than
    // open_beneath, which accepts "a/../b/file" in the test above. Paths given to read() must
    // therefore have no ".." at all, while links may still contain them.
    for (const std::string path : {"../issue/issue.ini", "articles/../issue.ini", "/etc/passwd"}) {
        Report report;
        FileReport file(report, path);
        EXPECT_FALSE(folder->read(path, 1000, file));
        EXPECT_EQ(formatted(report),
                  std::vector<std::string>{path + ":1:1: refused: the path leads out of the issue "
                                                  "folder"});
    }
}

TEST(IssueFolderTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    const FixtureCopy issue;
    issue.remove("articles/1-5.txt");
    // An ordinary open of a FIFO for reading waits until a writer comes, and none does here. The
    // press must find out what the file is without that wait, or the test would hang.
    ASSERT_EQ(::mkfifo(issue.path("articles/1-5.txt").c_str(), 0644), 0);
    // One byte over the limit: 1,048,576 + 1 = 1,048,577, the size that the message must give.
    issue.write("articles/1-6.txt", std::string(MAX_TEXT_FILE_BYTES + 1, 'x'));
    fs::remove(issue.path("articles/1-7.txt"));
    // A folder with an article's name can be opened for reading, so a successful open is no proof
    // of a file.
    fs::create_directory(issue.path("articles/1-7.txt"));
    EXPECT_EQ(issue.check(),
              (std::vector<std::string>{
                  "issue/articles/1-5.txt:1:1: not a regular file",
                  "issue/articles/1-6.txt:1:1: the file is 1048577 bytes; the limit for this kind "
                  "of file is 1 MiB",
                  "issue/articles/1-7.txt:1:1: not a regular file"}));
}

TEST(IssueFolderTest, TheFolderMustExist) {
    const TempFolder temp;
    std::string reason;
    EXPECT_FALSE(IssueFolder::open((temp.path() / "none").string(), reason));
    // Just the end is compared, as the path before it is that of a temporary folder. The two
    // failures differ: here the system's own error is passed on, while an existing file gets the
    // words "not a folder".
    EXPECT_TRUE(reason.ends_with("none: No such file or directory")) << reason;
    std::ofstream(temp.path() / "file") << "x";
    EXPECT_FALSE(IssueFolder::open((temp.path() / "file").string(), reason));
    EXPECT_TRUE(reason.ends_with("file: not a folder")) << reason;
}

} // namespace
} // namespace textzine::press::test

namespace textzine::press::test {
namespace {

// The fixture's issue.ini without its last line, which says that the hidden screen blinks.
std::string settings_with(const FixtureCopy& issue, const std::string& last_line) {
    std::string ini = issue.read("issue.ini");
    // Cuts from the last mention of the key to the end of the file, so the key must stand on the
    // last line of the fixture's settings. If it were missing, rfind would give npos and erase
    // would throw. An empty last_line leaves the setting unsaid.
    ini.erase(ini.rfind("hidden_screen_ice"));
    return ini + last_line;
}

// check() gives just the messages; this gives the loaded issue as well, so that the flag itself
// can be compared.
LoadResult load(const FixtureCopy& issue) {
    std::string reason;
    const auto folder = IssueFolder::open(issue.path().string(), reason);
    EXPECT_TRUE(folder) << reason;
    return load_issue(*folder);
}

TEST(HiddenScreenIce, TheFlagComesFromTheFileOrTheSettings) {
    // The fixture's hidden screen sets bit 7 in 896 cells.
    const std::string note =
        "issue/screens/hidden.screen:57:49: note: 896 cells set bit 7 without iCE colours, so "
        "they blink, as on the PC; for a bright background instead, mark the screen as iCE "
        "('ice' after the size on its first line) or set hidden_screen_ice = true in issue.ini; "
        "hidden_screen_ice = false says the blink is meant (row 1, column 48)";
    struct Case {
        const char* name;
        // Empty leaves the setting out, which differs from false: unsaid brings the note about
        // blinking, while false says that the blink is meant and silences it.
        std::string ini_line;
        bool ice_in_file;
        std::vector<std::string> expected;
        bool ice;
    };
    const std::vector<Case> cases = {
        {"said to blink", "hidden_screen_ice = false\n", false, {}, false},
        {"not said: a note, once, and it blinks", "", false, {note}, false},
        {"said to be iCE", "hidden_screen_ice = true\n", false, {}, true},
        {"iCE in the file's own header", "", true, {}, true},
        {"iCE in the file, blink in the settings",
         "hidden_screen_ice = false\n",
         true,
         {"issue/screens/hidden.screen:1:1: the file says iCE colours, but issue.ini sets "
          "hidden_screen_ice = false: keep one of the two"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixtureCopy issue;
        issue.write("issue.ini", settings_with(issue, c.ini_line));
        if (c.ice_in_file) {
            issue.replace_line("screens/hidden.screen", 1, "textzine-screen 80x25 ice");
        }
        EXPECT_EQ(issue.check(), c.expected);
        const LoadResult loaded = load(issue);
        // An issue is handed over exactly when the report has no breaches. Where none was loaded,
        // the expected flag of the case is not compared.
        ASSERT_EQ(loaded.issue.has_value(), !loaded.report.has_breaches());
        if (loaded.issue) {
            EXPECT_EQ(loaded.issue->hidden_screen_ice, c.ice);
        }
    }
}

} // namespace
} // namespace textzine::press::test
