// cli_test.cpp -- textzine-press run as a real process: its output and exit codes
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "press_test_support.h"
#include "support/process.h"

namespace textzine::press::test {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

using PressRun = testing::Outcome;

// Runs the press with the arguments in the folder.
PressRun press(const std::vector<std::string>& args, const fs::path& directory) {
    // The path of the press goes in as the first argument and the caller's arguments follow in
    // order, one element each, so a name holding spaces or a line end needs no quoting.
    testing::Launch launch;
    launch.argv = {TEXTZINE_PRESS};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    // Relative names in the arguments resolve against this folder, and the expected messages
    // repeat them as they were given, such as "issue/articles/1-2.txt".
    launch.dir = directory;
    return testing::run(launch);
}

// Three runs on one copy, each after one more edit: a valid folder gives no output and exit 0, a
// breach gives exit 1, a note alone gives exit 0. Findings are expected on standard output, and
// standard error stays empty throughout.
TEST(PressCommand, CheckPrintsOnlyTheBreachesAndNotes) {
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    const PressRun valid = press({"check", "issue"}, parent);
    EXPECT_EQ(valid.exit_code, 0);
    EXPECT_EQ(valid.out, "");
    EXPECT_EQ(valid.err, "");

    // The tab is the first character of the second line, which is where the 2:1 in the expected
    // message comes from.
    issue.write("articles/1-2.txt", "fine\n\tnot fine\n");
    // The slash at the end of the folder's name must not be doubled: the message still begins with
    // "issue/articles".
    const PressRun broken = press({"check", "issue/"}, parent);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.out, "issue/articles/1-2.txt:2:1: tab character: expand tabs to spaces\n");
    EXPECT_EQ(broken.err, "");

    // A note breaks no rule: it is printed, and the folder stays valid.
    issue.write("articles/1-2.txt", "fine\n");
    std::string ini = issue.read("issue.ini");
    // Erases from the last mention of the key to the end of the text, so any setting after it
    // would go too. The key has to be in the fixture's issue.ini, since erase throws when rfind
    // finds nothing.
    issue.write("issue.ini", ini.erase(ini.rfind("hidden_screen_ice")));
    const PressRun noted = press({"check", "issue"}, parent);
    EXPECT_EQ(noted.exit_code, 0);
    // Only the start of the note is pinned, so advice can follow it without changing this test.
    EXPECT_TRUE(noted.out.starts_with("issue/screens/hidden.screen:57:49: note: 896 cells set bit "
                                      "7 without iCE colours"))
        << noted.out;
    EXPECT_EQ(noted.err, "");
}

TEST(PressCommand, BuildWritesTheSourceOnlyFromAValidFolder) {
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    const PressRun built =
        press({"build", "issue", "--output", "out.cpp", "--symbol", "fixture"}, parent);
    EXPECT_EQ(built.exit_code, 0) << built.err;
    // Kept whole, because the failed build further down must leave exactly these bytes in place.
    const std::string source = testing::read_file(parent / "out.cpp");
    EXPECT_NE(source.find("const IssueAssets fixture = {"), std::string::npos);

    // A broken folder fails the build with its breaches and leaves the old output alone.
    issue.write("issue.ini", "hidden_sequence = Q,W,E\nhidden_screen_xor = 1\n");
    // The options now come in the other order than in the first build, so the parser has to accept
    // both.
    const PressRun failed =
        press({"build", "issue", "--symbol", "fixture", "--output", "out.cpp"}, parent);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "issue/issue.ini:1:19: hidden_sequence needs four keys, e.g. Q,W,E,R; "
                          "it has 3\n");
    EXPECT_EQ(testing::read_file(parent / "out.cpp"), source);
    // The same broken folder with an output that does not exist yet: the failure must not create
    // it.
    const PressRun fresh =
        press({"build", "issue", "--output", "new.cpp", "--symbol", "x"}, parent);
    EXPECT_EQ(fresh.exit_code, 1);
    EXPECT_FALSE(fs::exists(parent / "new.cpp"));
    // Looks for names that merely start with new.cpp, so a leftover temporary file named after the
    // output is caught as well as the output itself.
    for (const auto& entry : fs::directory_iterator(parent)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("new.cpp")) << entry.path();
    }
}

// An output name that holds something other than a regular file is refused with one line, and
// stays exactly as it was: no temporary file beside it, nothing written into it.
void expect_output_refused(const fs::path& output, const std::string& kind) {
    const FixtureCopy issue;
    const fs::path parent = output.parent_path();
    struct stat before {};
    // lstat reads the entry itself without opening it or following a link, so it works on a pipe,
    // a socket or a device alike.
    ASSERT_EQ(::lstat(output.c_str(), &before), 0);
    const std::vector<std::string> listed = testing::folder_entries(parent);
    const PressRun run = press(
        {"build", issue.path().string(), "--output", output.filename().string(), "--symbol", "x"},
        parent);
    // 2 tells an output that cannot be written from an issue that breaks a rule, which gives 1.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "textzine-press: " + output.filename().string() + ": is " + kind +
                           ", not a regular file; the press replaces only a regular file\n");
    struct stat after {};
    ASSERT_EQ(::lstat(output.c_str(), &after), 0);
    // The mode holds the file type as well as the permissions. The inode number shows a different
    // file put under the same name, and st_rdev a device node that came to stand for another
    // device.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    // A temporary file left beside the output would show up as an extra entry here.
    EXPECT_EQ(testing::folder_entries(parent), listed);
}

TEST(PressCommand, BuildRefusesAnOutputThatIsNotARegularFile) {
    const TempFolder temp;
    // Nothing reads from this pipe, so a plain open for writing would block. The build has to find
    // out the type without such an open, or the test would hang.
    ASSERT_EQ(::mkfifo((temp.path() / "pipe.cpp").c_str(), 0644), 0);
    {
        // The braces end the trace before the next kind is tried, so a failure inside the shared
        // helper names just the kind at hand.
        SCOPED_TRACE("a named pipe");
        expect_output_refused(temp.path() / "pipe.cpp", "a named pipe");
    }
    fs::create_directory(temp.path() / "folder.cpp");
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the press runs.
    std::ofstream(temp.path() / "folder.cpp" / "inside") << "kept";
    {
        SCOPED_TRACE("a folder");
        expect_output_refused(temp.path() / "folder.cpp", "a folder");
        // The helper compares the folder's own entry and its parent's listing; this looks one
        // level deeper, at the content.
        EXPECT_EQ(testing::read_file(temp.path() / "folder.cpp" / "inside"), "kept");
    }
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (temp.path() / "socket.cpp").string();
    // The size must be strictly less, because the terminating zero is copied too: with the 108
    // bytes that Linux gives sun_path, a path may have 107 characters at most. A deep temporary
    // folder fails here instead of writing past the array.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // Binding is what creates the socket's entry in the folder; it needs neither listen nor a
    // peer.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    {
        SCOPED_TRACE("a socket");
        expect_output_refused(temp.path() / "socket.cpp", "a socket");
    }
    ::close(sock);
}

// build writes its source and its depfile together or not at all: where either cannot be
// written, the other stays as it was too, a missing one stays missing, and no temporary file is
// left beside either.
TEST(PressCommand, BuildWritesTheSourceAndTheDepfileOrNeither) {
    // A pristine original: each case copies it into a new folder and spoils only the copy, so no
    // case sees what another one did.
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    const std::string old_source = "the previous source\n";
    const std::string old_depfile = "the previous depfile\n";
    // One arrangement that makes the build fail, with the names to pass and the message to expect.
    // The names are relative to the case's folder, which is also the working folder of the run.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make; // in a folder of its own, holding the issue
        const char* folder;                        // the issue's name there
        const char* output;
        const char* depfile;
        const char* message; // after "textzine-press: "
    };
    // The cases come from both sides: a depfile that cannot be written must hold back the source,
    // and a source that cannot be written must hold back the depfile. In the first case there is
    // no source beforehand, so it must still be missing afterwards; the others start with older
    // content that has to survive.
    const Case cases[] = {
        {"the depfile is a named pipe, no source yet",
         [](const fs::path& at) { ASSERT_EQ(::mkfifo((at / "d.d").c_str(), 0644), 0); }, "issue",
         "out.cpp", "d.d",
         "d.d: is a named pipe, not a regular file; the press replaces only a "
         "regular file"},
        {"the depfile is a named pipe, an older source",
         [&](const fs::path& at) {
             // The source itself could be replaced without trouble here; only the depfile stands
             // in the way. A build that put the source in place before looking at the depfile
             // would lose this text.
             write_file(at / "out.cpp", old_source);
             ASSERT_EQ(::mkfifo((at / "d.d").c_str(), 0644), 0);
         },
         "issue", "out.cpp", "d.d",
         "d.d: is a named pipe, not a regular file; the press replaces only a "
         "regular file"},
        {"the depfile is a folder, an older source",
         [&](const fs::path& at) {
             write_file(at / "out.cpp", old_source);
             fs::create_directory(at / "d.d");
         },
         "issue", "out.cpp", "d.d",
         "d.d: is a folder, not a regular file; the press replaces only a "
         "regular file"},
        {"the depfile's folder is missing",
         [&](const fs::path& at) { write_file(at / "out.cpp", old_source); }, "issue", "out.cpp",
         "none/d.d",
         "none/d.d: cannot create a temporary file beside it: No such file or directory"},
        {"the source is a named pipe, an older depfile",
         [&](const fs::path& at) {
             // The mirror image of the cases above: now the depfile is the one that could be
             // written.
             write_file(at / "d.d", old_depfile);
             ASSERT_EQ(::mkfifo((at / "out.cpp").c_str(), 0644), 0);
         },
         "issue", "out.cpp", "d.d",
         "out.cpp: is a named pipe, not a regular file; the press replaces only "
         "a regular file"},
        {"the source's folder is missing, an older depfile",
         [&](const fs::path& at) { write_file(at / "d.d", old_depfile); }, "issue", "none/out.cpp",
         "d.d",
         "none/out.cpp: cannot create a temporary file beside it: No such file or directory"},
        {"the depfile would name a path with a line end, an older source",
         [&](const fs::path& at) { write_file(at / "out.cpp", old_source); }, "is\nsue", "out.cpp",
         "d.d", "is\\nsue/screens: a depfile cannot name a path with a line end in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder temp;
        // The copy gets the name that the case asks for. That matters in the last case, where the
        // folder's name holds a real line end, while the expected message shows it as a backslash
        // and an n.
        fs::copy(issue.path(), temp.path() / c.folder, fs::copy_options::recursive);
        // An ASSERT that fails inside make returns from the lambda alone; the loop still goes on
        // to run the build.
        c.make(temp.path());
        // Taken after make, so the pipe or folder that the case puts there belongs to the expected
        // listing.
        const std::vector<std::string> listed = testing::folder_entries(temp.path());
        // Gives the content of a regular file and an empty string for anything else. The type is
        // checked first because reading a pipe that has no writer would block. A missing file and
        // an empty one look the same here; the comparison of the listings tells them apart.
        const auto kept = [&](const char* name) {
            const fs::path path = temp.path() / name;
            return fs::is_regular_file(fs::symlink_status(path)) ? testing::read_file(path)
                                                                 : std::string();
        };
        const std::string source_before = kept(c.output);
        const std::string depfile_before = kept(c.depfile);
        const PressRun run = press(
            {"build", c.folder, "--output", c.output, "--symbol", "x", "--depfile", c.depfile},
            temp.path());
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, "textzine-press: " + std::string(c.message) + "\n");
        EXPECT_EQ(testing::folder_entries(temp.path()), listed);
        // Compared inside EXPECT_TRUE, so a failure prints the short sentence and not two whole
        // files.
        EXPECT_TRUE(kept(c.output) == source_before) << "the source was written";
        EXPECT_TRUE(kept(c.depfile) == depfile_before) << "the depfile was written";
    }
}

// The device node that /dev/null is, made in a temporary folder; making one needs root.
TEST(PressCommand, BuildRefusesAnOutputThatIsADeviceNode) {
    const TempFolder temp;
    const fs::path node = temp.path() / "null";
    // Without the privilege mknod fails and the test is skipped, not failed. Where it succeeds,
    // writing to the node would also succeed and simply lose the source, so the refusal has to
    // come from the file's type and not from a write error.
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno)
                     << "); that needs root";
    }
    expect_output_refused(node, "a character device");
}

// A symbolic link at the output's name is replaced by the new file; what it points to is never
// opened, let alone written.
TEST(PressCommand, BuildReplacesALinkAtTheOutputNotWhatItPointsTo) {
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    std::ofstream(parent / "target.cpp") << "kept";
    ASSERT_EQ(::mkfifo((parent / "pipe").c_str(), 0644), 0);
    // The targets are relative, so they resolve in the folder that holds the links. The three
    // links cover a regular file, a pipe that would block a writer, and a name that does not
    // exist.
    fs::create_symlink("target.cpp", parent / "to-file.cpp");
    fs::create_symlink("pipe", parent / "to-pipe.cpp");
    fs::create_symlink("nowhere", parent / "dangling.cpp");
    for (const char* name : {"to-file.cpp", "to-pipe.cpp", "dangling.cpp"}) {
        SCOPED_TRACE(name);
        const PressRun run = press({"build", "issue", "--output", name, "--symbol", "x"}, parent);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // symlink_status looks at the name itself. Following the link would report to-file.cpp as
        // a regular file even if the link were still there.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(parent / name)));
        EXPECT_NE(testing::read_file(parent / name).find("const IssueAssets x = {"),
                  std::string::npos);
    }
    EXPECT_EQ(testing::read_file(parent / "target.cpp"), "kept");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(parent / "pipe")));
    // Opening the dangling link for writing would have created this file.
    EXPECT_FALSE(fs::exists(parent / "nowhere"));
}

// Names and bytes from outside reach the terminal only as escapes: the folder's name, an option,
// the output's name, where a link leads, the title in the summary.
TEST(PressCommand, MessagesQuoteHostileNamesPrintably) {
    // An escape sequence that clears a terminal, a line end, and the three UTF-8 bytes of U+202E,
    // which turns the direction of the text after it.
    const std::string hostile = "\x1b[2J\n\xE2\x80\xAE";
    const std::string shown = "\\x1b[2J\\n\\u202e";
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    // From here on issue.path() names a folder that is gone, so the later edits go through the new
    // path and not through the fixture's own methods.
    fs::rename(issue.path(), parent / ("is" + hostile + "sue"));
    const fs::path folder = parent / ("is" + hostile + "sue");
    write_file(folder / "articles/1-2.txt", "fine\n\tnot fine\n");
    const PressRun check = press({"check", "is" + hostile + "sue"}, parent);
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.out,
              "is" + shown + "sue/articles/1-2.txt:2:1: tab character: expand tabs to spaces\n");

    const PressRun option = press({"check", "--" + hostile, "issue"}, parent);
    EXPECT_EQ(option.exit_code, 2);
    // The line end after the escaped option is part of the check: the raw one inside the option
    // must not have split the message.
    EXPECT_TRUE(option.err.starts_with("textzine-press: unknown option --" + shown + "\n"))
        << option.err;

    // Takes the tab away again, so that the build can fail only over its output: exit 2, where a
    // breach would give 1.
    write_file(folder / "articles/1-2.txt", "fine\n");
    ASSERT_EQ(::mkfifo((parent / ("pipe" + hostile)).c_str(), 0644), 0);
    const PressRun output = press(
        {"build", "is" + hostile + "sue", "--output", "pipe" + hostile, "--symbol", "x"}, parent);
    EXPECT_EQ(output.exit_code, 2);
    EXPECT_EQ(output.err, "textzine-press: pipe" + shown +
                              ": is a named pipe, not a regular file; the press replaces only a "
                              "regular file\n");

    const TempFolder outside;
    write_file(outside.path() / ("secret" + hostile), "outside\n");
    // The name has to be free first, as creating a symbolic link fails where something already
    // exists.
    fs::remove(folder / "articles/3-3.txt");
    fs::create_symlink(outside.path() / ("secret" + hostile), folder / "articles/3-3.txt");
    const PressRun link = press({"check", "is" + hostile + "sue"}, parent);
    // The expected target is built with canonical because the message gives the resolved place,
    // which differs from the path used above if the temporary folder is itself reached through a
    // link.
    EXPECT_EQ(link.out, "is" + shown +
                            "sue/articles/3-3.txt:1:1: refused: a symbolic link leads out of the "
                            "issue folder, to " +
                            fs::canonical(outside.path()).string() + "/secret" + shown + "\n");

    // Removes the link and not its target, so the next write makes a regular file inside the
    // issue.
    fs::remove(folder / "articles/3-3.txt");
    write_file(folder / "articles/3-3.txt", "fine\n");
    // The title begins with U+202E. The hex escape of its last byte ends by itself before "txt",
    // as t is not a hex digit.
    write_file(folder / "issue.ini", "hidden_sequence = Q,W,E,R\nhidden_screen_xor = 1\n"
                                     "title = \xE2\x80\xAEtxt.exe\n");
    const PressRun summary = press({"summary", "is" + hostile + "sue"}, parent);
    EXPECT_EQ(summary.exit_code, 0) << summary.err;
    EXPECT_NE(summary.out.find("title:   \\u202etxt.exe\n"), std::string::npos) << summary.out;
}

TEST(PressCommand, SummaryListsTheIssue) {
    const PressRun run = press({"summary", FIXTURE_FOLDER}, fs::current_path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Each text may stand anywhere in the output, but a leading line end ties it to the start of a
    // line, and a heading joined to its first row pins their order. In the article rows the bytes
    // are 80 times the lines: 100 lines give 8000, 3 lines give 240.
    for (const char* expected :
         {"name:    textzine-fixture\n", "title:   Fixture\n", "version: 0.1\n",
          "hidden sequence: Q,W,E,R\n", "\nscreen  file\nmain    screens/main.screen\n",
          "\narticle  lines    bytes  file\n1-1        100     8000  articles/1-1.txt\n",
          "\n4-7          3      240  articles/4-7.txt\n",
          "\npicture  palette entries  entries in use  file\n"
          "1                    256             160  pictures/1.png\n"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    EXPECT_EQ(run.err, "");
}

// An incomplete folder is listed too: what is there, what is missing, what breaks a rule; then
// the breaches, on standard error, and the folder fails.
TEST(PressCommand, SummaryListsAnIncompleteFolderThenItsBreaches) {
    const FixtureCopy issue;
    // One gap of each kind: the settings, a screen, an article and a picture are missing, and
    // another article is there but breaks a rule.
    issue.remove("issue.ini");
    issue.remove("screens/boxes.screen");
    issue.remove("articles/2-2.txt");
    // The tab is the second character, hence 1:2 in the breach. The table shows dashes for this
    // article instead of counts.
    issue.write("articles/3-3.txt", "a\tb\n");
    issue.remove("pictures/2.png");
    const PressRun run = press({"summary", "issue"}, issue.path().parent_path());
    EXPECT_EQ(run.exit_code, 1);
    for (const char* expected :
         {"settings: issue.ini is missing or cannot be read\n",
          "\nscreen  file\nmain    screens/main.screen\nfooter  screens/footer.screen\n"
          "boxes   missing\nhidden  screens/hidden.screen\n",
          "\n2-1          1       80  articles/2-1.txt\n2-2          -        -  missing\n",
          "\n3-3          -        -  articles/3-3.txt (breaks a rule)\n",
          "\n1                    256             160  pictures/1.png\n"
          "2                      -               -  missing\n"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    // Without an issue.ini no name is listed at all, not even the folder's name, which does stand
    // in when the file is there but gives no name.
    EXPECT_EQ(run.out.find("name:"), std::string::npos) << run.out;
    // Compared whole, so the order counts too: the breaches are sorted by path, from articles to
    // screens. A missing file is reported at 1:1 under its name without an extension.
    EXPECT_EQ(run.err, "issue/articles/2-2:1:1: missing: the article of section 2, entry 2 (.txt, "
                       ".asc, .nfo)\n"
                       "issue/articles/3-3.txt:1:2: tab character: expand tabs to spaces\n"
                       "issue/issue.ini:1:1: missing: the settings (issue.ini)\n"
                       "issue/pictures/2:1:1: missing: picture 2 (.png)\n"
                       "issue/screens/boxes:1:1: missing: the boxes screen (.screen, .bin, .ans, "
                       ".xb)\n");
}

// An issue.ini that breaks a rule still lists every setting that it gives, then names the keys
// at fault; the breaches follow on standard error.
TEST(PressCommand, SummaryListsTheSettingsThatAreReadFromABrokenIssueIni) {
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    struct Case {
        std::string ini;
        std::string listed;
    };
    // The first breaks one key and still lists all the others. The second breaks two and leaves
    // out hidden_screen_xor; the keys at fault come in alphabetical order, the absent one among
    // them. The third has an unknown key, size: no key is named as at fault, and the name and
    // version that it does not give appear as "issue" and 1.0.
    const std::vector<Case> cases = {
        {"hidden_sequence = Q,W,E,R\nhidden_screen_xor = 0\nname = night-owl\ntitle = Night Owl\n"
         "version = 2.1\n",
         "name:    night-owl\ntitle:   Night Owl\nversion: 2.1\n\nhidden sequence: Q,W,E,R\n"
         "settings: issue.ini breaks a rule (hidden_screen_xor)\n"},
        {"hidden_sequence = Q,Q,E,R\nname = Night Owl\ntitle = Night Owl\nversion = 2.1\n",
         "name:    breaks a rule\ntitle:   Night Owl\nversion: 2.1\n\nhidden sequence: breaks a "
         "rule\nsettings: issue.ini breaks a rule (hidden_screen_xor, hidden_sequence, name)\n"},
        {"hidden_sequence = Q,W,E,R\nhidden_screen_xor = 1\ntitle = Night Owl\nsize = 3\n",
         "name:    issue\ntitle:   Night Owl\nversion: 1.0\n\nhidden sequence: Q,W,E,R\n"
         "settings: issue.ini breaks a rule\n"},
    };
    for (const Case& c : cases) {
        // Each write replaces the whole file, so one copy of the fixture serves all the cases.
        issue.write("issue.ini", c.ini);
        const PressRun run = press({"summary", "issue"}, parent);
        EXPECT_EQ(run.exit_code, 1);
        // Starting with the settings and running on into the screens table shows that nothing is
        // printed before, between or in addition.
        EXPECT_TRUE(run.out.starts_with(c.listed + "\nscreen  file\n")) << run.out;
        EXPECT_TRUE(run.err.starts_with("issue/issue.ini:")) << run.err;
    }
}

// --layout adds its notes to check's output; they fail nothing.
TEST(PressCommand, CheckLayoutNotesThePageBreaks) {
    const FixtureCopy issue;
    std::string text;
    for (int n = 1; n <= 30; ++n) {
        text += n == 21 ? "NEWS\n" : n == 22 ? "====\n" : "line\n";
    }
    issue.write("articles/2-5.txt", text);
    const fs::path parent = issue.path().parent_path();
    // Without the option the same folder prints nothing, not even the notes.
    const PressRun plain = press({"check", "issue"}, parent);
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "");
    // The option stands on both sides of the folder: its place does not matter, and giving it
    // twice does not print the notes twice.
    const PressRun layout = press({"check", "--layout", "issue", "--layout"}, parent);
    EXPECT_EQ(layout.exit_code, 0) << layout.err;
    // The fixture's 1-7 has 22 lines, on purpose: the viewer's tests page through it.
    EXPECT_EQ(layout.out,
              "issue/articles/1-7.txt:22:1: note: the article has 22 lines, one more than a page: "
              "its last line is off the first page, and PgDn moves on by that one line; cut a "
              "line, or make the article longer\n"
              "issue/articles/2-5.txt:21:1: note: this heading is the last line of the page of "
              "lines 1-21, which shows it without its rule; move the heading down, e.g. with a "
              "blank line before it\n");
    // Only --spelling is given, but the message names both options that belong to check.
    for (const char* verb : {"build", "summary"}) {
        const PressRun wrong = press({verb, "issue", "--spelling"}, parent);
        EXPECT_EQ(wrong.exit_code, 2);
        EXPECT_TRUE(wrong.err.starts_with("textzine-press: --spelling and --layout belong to "
                                          "check\n"))
            << wrong.err;
    }
}

// A write past the file size limit fails as on a full disk: one line, exit 2, and nothing left
// behind, neither the output nor its temporary file.
TEST(PressCommand, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
    const auto prlimit = testing::find_tool("prlimit");
    if (!prlimit) {
        GTEST_SKIP() << "no prlimit here";
    }
    const FixtureCopy issue;
    const fs::path parent = issue.path().parent_path();
    // Written by the test itself, which runs without the limit; only the press is started under
    // it.
    write_file(parent / "big.bin", std::string(4000, 'x'));
    const std::vector<std::string> before = testing::folder_entries(parent);
    const std::string limit_reached = "the file would be larger than the file size limit allows\n";
    struct Case {
        std::vector<std::string> args;
        std::string err; // its start; the limit's line ends it
    };
    // Three commands that write files: a converted screen, a generated source and a new issue
    // folder. For new only the program's name is pinned at the start, so the test does not depend
    // on which of its files meets the limit.
    const std::vector<Case> cases = {
        {{"convert", "big.bin", "lim.xb", "--as", "hidden"},
         "textzine-press: lim.xb: cannot write: "},
        {{"build", "issue", "--output", "out.cpp", "--symbol", "x"},
         "textzine-press: out.cpp: cannot write: "},
        {{"new", "fresh"}, "textzine-press: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        testing::Launch launch;
        // The limit is in bytes, and "--" ends prlimit's own options so that the rest is the
        // command to run. Passing the limit raises SIGXFSZ, which by default kills the process;
        // exit code 2 therefore also needs the press to survive that signal and report the failed
        // write.
        launch.argv = {prlimit->string(), "--fsize=1024", "--", TEXTZINE_PRESS};
        launch.argv.insert(launch.argv.end(), c.args.begin(), c.args.end());
        launch.dir = parent;
        const PressRun run = testing::run(launch);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_EQ(run.out, "");
        // A fixed start, a fixed end and exactly one line end together mean a single line, with
        // room for a detail in the middle.
        EXPECT_TRUE(run.err.starts_with(c.err) && run.err.ends_with(limit_reached) &&
                    std::count(run.err.begin(), run.err.end(), '\n') == 1)
            << run.err;
        // The listing from before the first case serves for all three, so a leftover of any
        // command shows up. For new this includes the folder "fresh" itself.
        EXPECT_EQ(testing::folder_entries(parent), before);
    }
}

TEST(PressCommand, HelpAndVersion) {
    const PressRun help = press({"--help"}, fs::current_path());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: textzine-press build")) << help.out;
    // Each command has its own, wherever --help stands after it; nothing else is done.
    const TempFolder directory;
    for (const std::string verb :
         {"build", "check", "summary", "convert", "render", "picture", "new"}) {
        // The last form puts --help after a name and before an unknown option: help must win over
        // the error that --bad would otherwise be.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {verb, "--help"}, {verb, "-h"}, {verb, "zine", "--help", "--bad"}}) {
            const PressRun own = press(args, directory.path());
            EXPECT_EQ(own.exit_code, 0) << ::testing::PrintToString(args);
            EXPECT_TRUE(own.out.starts_with("usage: textzine-press " + verb + " ")) << own.out;
            EXPECT_NE(own.out.find("\noptions:\n"), std::string::npos) << own.out;
            EXPECT_NE(own.out.find("  -h, --help  "), std::string::npos) << own.out;
            EXPECT_NE(own.out.find("\nexit codes:\n  0 "), std::string::npos) << own.out;
            // The seven spaces are as wide as "usage: ", the place where a usage line for a second
            // command would begin.
            EXPECT_EQ(own.out.find("\n       textzine-press "), std::string::npos)
                << "one command's usage only: " << own.out;
            EXPECT_EQ(own.err, "");
        }
    }
    // One folder served all the runs, so this also shows that "new zine --help" made no zine.
    EXPECT_EQ(testing::folder_entries(directory.path()), std::vector<std::string>{});
    const PressRun version = press({"--version"}, fs::current_path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "textzine-press " TEXTZINE_VERSION "\n");
}

TEST(PressCommand, ConvertWritesOneScreenInAnotherFormOnlyWhenItKeepsTheRules) {
    const TempFolder directory;
    const fs::path& dir = directory.path();
    const std::string main_screen = std::string(FIXTURE_FOLDER) + "/screens/main.screen";
    // Out to ANSI art and back, as a maker edits in an art editor: the same screen again.
    ASSERT_EQ(press({"convert", main_screen, "main.ans"}, dir).exit_code, 0);
    // The press does not create the missing folder; the same command succeeds once the folder is
    // there.
    const PressRun back = press({"convert", "main.ans", "screens/main.screen"}, dir);
    EXPECT_EQ(back.exit_code, 2) << "no screens/ folder to write into: " << back.err;
    fs::create_directory(dir / "screens");
    ASSERT_EQ(press({"convert", "main.ans", "screens/main.screen"}, dir).exit_code, 0);
    // "again" names no screen, so --as supplies the rules. Equal bytes in the two ANSI files mean
    // that the way through the .screen form lost nothing.
    ASSERT_EQ(press({"convert", "screens/main.screen", "again.ans", "--as", "main"}, dir).exit_code,
              0);
    EXPECT_EQ(testing::read_file(dir / "again.ans"), testing::read_file(dir / "main.ans"));

    // The file's name says which rules apply: the main screen's background must be black.
    std::string art = testing::read_file(dir / "main.ans");
    // Inserts "blue background" right after the first reset sequence, which is four bytes long:
    // escape, [, 0 and m. Placed before the reset it would be undone at once. The art has to
    // contain a reset for this position to make sense.
    art.replace(art.find("\x1B[0m") + 4, 0, "\x1B[44m");
    write_file(dir / "blue.ans", art);
    // A second file beside main.ans, which takes a file system that tells upper case from lower.
    // The message must repeat the name as it was typed.
    fs::copy_file(dir / "blue.ans", dir / "MAIN.ANS");
    write_file(dir / "main.bin", "old");
    const PressRun broken = press({"convert", "MAIN.ANS", "main.bin"}, dir);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_TRUE(broken.err.starts_with("MAIN.ANS:1:1: background colour 1: the background must "
                                       "be black (row 0, column"))
        << broken.err;
    EXPECT_EQ(testing::read_file(dir / "main.bin"), "old") << "nothing written over the old output";
    EXPECT_EQ(press({"convert", "blue.ans", "any.bin"}, dir).exit_code, 0) << "no rules but ANSI's";
    // The same art as in the line above, with only --as added, so the refusal comes from the main
    // screen's rules.
    EXPECT_EQ(press({"convert", "blue.ans", "x.bin", "--as", "main"}, dir).exit_code, 1);

    // A blinking hidden screen is written, with the note.
    const PressRun hidden = press(
        {"convert", std::string(FIXTURE_FOLDER) + "/screens/hidden.screen", "hidden.png"}, dir);
    // A note does not change the exit code here either, but convert prints it on standard error,
    // where check uses standard output.
    EXPECT_EQ(hidden.exit_code, 0);
    EXPECT_NE(hidden.err.find(": note: 896 cells set bit 7 without iCE colours"), std::string::npos)
        << hidden.err;
    // A PNG file starts with a byte that is not a letter, followed by these three.
    EXPECT_EQ(testing::read_file(dir / "hidden.png").substr(1, 3), "PNG");
}

TEST(PressCommand, UsageErrorsExitWithTwo) {
    // Wrong commands, operands, options, option values and file types, and paths that do not
    // exist. In the pair main.ans and footer.bin each name is fine alone, but they stand for two
    // different screens.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"print", FIXTURE_FOLDER},
        {"check"},
        {"check", FIXTURE_FOLDER, FIXTURE_FOLDER},
        {"check", FIXTURE_FOLDER, "--output", "x.cpp"},
        {"check", "--verbose", FIXTURE_FOLDER},
        {"build", FIXTURE_FOLDER, "--output", "x.cpp"},
        {"build", FIXTURE_FOLDER, "--output", "x.cpp", "--symbol", "not-an-identifier"},
        {"build", FIXTURE_FOLDER, "--output"},
        {"check", "/nonexistent/textzine-issue"},
        {"convert", "a.ans"},
        {"convert", "a.ans", "x.txt"},
        {"convert", "a.txt", "x.ans"},
        {"convert", "a.ans", "x.bin", "--as", "menu"},
        {"convert", "a.ans", "x.bin", "--as"},
        {"convert", "main.ans", "footer.bin"},
        {"convert", "/nonexistent/a.ans", "x.bin"},
    };
    // Shared by all the cases, so an x.cpp written by one of them would fail the ones after it as
    // well.
    const TempFolder directory;
    for (const auto& args : cases) {
        const PressRun run = press(args, directory.path());
        std::string joined;
        for (const std::string& arg : args) {
            joined += arg + " ";
        }
        // The joined arguments tell which case failed, since the loop sets no trace.
        EXPECT_EQ(run.exit_code, 2) << joined;
        EXPECT_EQ(run.out, "") << joined;
        EXPECT_TRUE(run.err.starts_with("textzine-press: ")) << joined << run.err;
        // The build cases name a valid issue, so a source written before the arguments are fully
        // checked would appear here.
        EXPECT_FALSE(fs::exists(directory.path() / "x.cpp")) << joined;
    }
}

} // namespace
} // namespace textzine::press::test
