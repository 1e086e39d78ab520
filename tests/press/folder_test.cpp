// folder_test.cpp -- which files make an issue, and the press reading only inside its folder
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "press/folder.h"
#include "press_test_support.h"

namespace textzine::press::test {
namespace {

namespace fs = std::filesystem;

TEST(IssueFolderTest, TheFixtureKeepsEveryRule) {
    const FixtureCopy issue;
    EXPECT_EQ(issue.check(), std::vector<std::string>{});
}

TEST(IssueFolderTest, FilesThePressDoesNotKnowAreLeftAlone) {
    const FixtureCopy issue;
    issue.write("words/extra.txt", "textzine\n");
    issue.write("notes.md", "\t\x01 anything\n");
    issue.write("screens/main.screen.orig", "anything");
    EXPECT_EQ(issue.check(), std::vector<std::string>{});
}

TEST(IssueFolderTest, EachScreenInExactlyOneForm) {
    const FixtureCopy issue;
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
    issue.remove("issue.ini");
    issue.remove("pictures/2.png");
    EXPECT_EQ(issue.check(), (std::vector<std::string>{
                                 "issue/issue.ini:1:1: cannot read: No such file or directory",
                                 "issue/pictures/2:1:1: missing: picture 2 (.png)"}));
}

TEST(IssueFolderTest, ASymbolicLinkOutOfTheFolderIsRefused) {
    const FixtureCopy issue;
    const TempFolder outside;
    const fs::path secret = outside.path() / "2-4.txt";
    std::ofstream(secret) << "outside\n";
    issue.remove("articles/2-4.txt");
    fs::create_symlink(secret, issue.path("articles/2-4.txt"));
    // A link that stays inside the folder is fine.
    issue.remove("articles/2-5.txt");
    fs::create_symlink("2-6.txt", issue.path("articles/2-5.txt"));
    const std::vector<std::string> messages = issue.check();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("issue/articles/2-4.txt:1:1: refused: a symbolic link "
                                        "leads out of the issue folder, to "))
        << messages[0];
}

TEST(IssueFolderTest, ALinkedSubfolderOutsideIsRefusedToo) {
    const FixtureCopy issue;
    const TempFolder outside;
    fs::copy(issue.path("pictures"), outside.path() / "pictures");
    fs::remove_all(issue.path("pictures"));
    fs::create_directory_symlink(outside.path() / "pictures", issue.path("pictures"));
    const std::vector<std::string> messages = issue.check();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].starts_with("issue/pictures/1.png:1:1: refused: a symbolic link"));
}

TEST(IssueFolderTest, PathsWithParentPartsAreRefused) {
    const FixtureCopy issue;
    std::string reason;
    const auto folder = IssueFolder::open(issue.path().string(), reason);
    ASSERT_TRUE(folder);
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
    ASSERT_EQ(::mkfifo(issue.path("articles/1-5.txt").c_str(), 0644), 0);
    issue.write("articles/1-6.txt", std::string(MAX_TEXT_FILE_BYTES + 1, 'x'));
    fs::remove(issue.path("articles/1-7.txt"));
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
    EXPECT_TRUE(reason.ends_with("none: No such file or directory")) << reason;
    std::ofstream(temp.path() / "file") << "x";
    EXPECT_FALSE(IssueFolder::open((temp.path() / "file").string(), reason));
    EXPECT_TRUE(reason.ends_with("file: not a folder")) << reason;
}

} // namespace
} // namespace textzine::press::test
