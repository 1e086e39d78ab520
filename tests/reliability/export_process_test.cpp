// export_process_test.cpp -- P in the real reader, in a real terminal (tmux), where the export
// cannot be written: nothing is lost, and the reader goes on answering keys
//
// The scenario tests of the logic cover each fault on the scripted back end; these run the whole
// program, with its own file service, terminal and process, and a second process racing it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "process_support.h"

namespace textzine::reliability {
namespace {

const std::string READER = TEXTZINE_FIXTURE_READER;
const std::string OLD = "the previous export\n";

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// The reader in a tmux pane, in the folder, run through the wrapper (as another user, with a
// limit) when there is one.
std::vector<std::string> reader_command(const std::vector<std::string>& wrapper,
                                        const std::string& reader) {
    std::vector<std::string> command = wrapper;
    command.push_back("/usr/bin/env");
    command.push_back("-i");
    for (const std::string& setting : clean_env({"TERM=screen", "TEXTZINE_DISPLAY=terminal"})) {
        command.push_back(setting);
    }
    command.push_back(reader);
    command.push_back("skip");
    return command;
}

// Opens article 1-1 (100 lines), presses P, then PgDn, which must still move the page, then P
// `exports` times more, then Esc twice. Returns the exit status, or -1 when the reader stopped
// answering or never ended.
int export_and_go_on(const fs::path& dir, const std::vector<std::string>& wrapper, int exports = 1,
                     const std::string& reader = READER) {
    TmuxPane pane(reader_command(wrapper, reader), dir);
    if (!pane.started()) {
        ADD_FAILURE() << "tmux did not start";
        return -1;
    }
    if (!pane.wait_for_text("ONE")) {
        ADD_FAILURE() << "no menu:\n" << pane.text();
        return -1;
    }
    pane.keys({"Enter"});
    if (!pane.wait_for_text("1-1 line 001")) {
        ADD_FAILURE() << "no article:\n" << pane.text();
        return -1;
    }
    pane.keys({"p", "PageDown"});
    if (!pane.wait_for_text("1-1 line 022")) {
        ADD_FAILURE() << "the reader stopped answering after the export:\n" << pane.text();
        return -1;
    }
    for (int i = 0; i < exports; ++i) {
        pane.keys({"p"});
    }
    pane.keys({"Escape"});
    if (!pane.wait_for_text([](const std::string& s) { return !shows(s, "1-1 line"); })) {
        ADD_FAILURE() << "Esc did not leave the viewer:\n" << pane.text();
        return -1;
    }
    pane.keys({"Escape"});
    const std::optional<int> status = pane.exit_status();
    if (!status) {
        ADD_FAILURE() << "the reader did not end:\n" << pane.text();
    }
    return status.value_or(-1);
}

class ExportInTheTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!find_tool("tmux")) {
            GTEST_SKIP() << "needs tmux";
        }
    }
    TempFolder dir_;
};

TEST_F(ExportInTheTerminal, AReadOnlyFileADirectoryOrALinkOutsideAreLeftAsTheyWere) {
    const TempFolder outside;
    const fs::path target = outside.path() / "target";
    write_file(target, "outside file");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::function<void(const fs::path&)> check;
    };
    const Case cases[] = {
        {"a read-only file",
         [](const fs::path& at) {
             write_file(at, OLD);
             fs::permissions(at, fs::perms::owner_read | fs::perms::group_read);
         },
         [](const fs::path& at) { EXPECT_EQ(read_file(at), OLD); }},
        {"a directory",
         [](const fs::path& at) {
             fs::create_directory(at);
             write_file(at / "inside", OLD);
         },
         [](const fs::path& at) {
             EXPECT_TRUE(fs::is_directory(at));
             EXPECT_EQ(folder_entries(at), std::vector<std::string>{"inside"});
         }},
        {"a symbolic link to a file outside",
         [&target](const fs::path& at) { fs::create_symlink(target, at); },
         [&target](const fs::path& at) {
             EXPECT_EQ(fs::read_symlink(at), target);
             EXPECT_EQ(read_file(target), "outside file");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder dir;
        const fs::path name = dir.path() / "article.1_1";
        c.prepare(name);
        EXPECT_EQ(export_and_go_on(dir.path(), {}), 0);
        c.check(name);
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"article.1_1"});
    }
}

TEST_F(ExportInTheTerminal, AnUnwritableFolderGetsNothing) {
    if (geteuid() != 0 || !find_tool("setpriv")) {
        GTEST_SKIP() << "needs root, to run the reader as an unprivileged user, and setpriv";
    }
    const fs::perms read_and_enter = fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;
    // The build tree may lie where the unprivileged user cannot reach; a copy of the reader
    // stands in a folder of its own that anyone may enter.
    const TempFolder bin;
    const fs::path reader = bin.path() / "textzine-fixture";
    fs::copy_file(READER, reader);
    fs::permissions(reader, read_and_enter);
    fs::permissions(bin.path(), read_and_enter);
    fs::permissions(dir_.path(), read_and_enter);
    EXPECT_EQ(
        export_and_go_on(dir_.path(),
                         {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                         1, reader.string()),
        0);
    EXPECT_TRUE(folder_entries(dir_.path()).empty());
}

// A full file system where one can be made (a tiny tmpfs, as root); elsewhere a file size limit
// stands in for it, which the kernel enforces the same way: the write fails part way.
TEST_F(ExportInTheTerminal, AFullDiskKeepsThePreviousExportWhole) {
    const fs::path disk = dir_.path() / "disk";
    fs::create_directory(disk);
    const bool mounted = ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") == 0;
    std::vector<std::string> wrapper;
    write_file(disk / "article.1_1", OLD);
    if (mounted) {
        // Fill the rest: the article's 8,000 bytes can no longer be written.
        const int fill = ::open((disk / "fill").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        ::close(fill);
    } else if (find_tool("prlimit")) {
        wrapper = {"/usr/bin/prlimit", "--fsize=1000:1000", "--"};
    } else {
        GTEST_SKIP() << "no way to make a full disk here";
    }
    RecordProperty("full disk",
                   mounted ? "a full 16 KiB tmpfs" : "a file size limit of 1000 bytes");
    EXPECT_EQ(export_and_go_on(disk, wrapper), 0);
    EXPECT_EQ(read_file(disk / "article.1_1"), OLD);
    std::vector<std::string> expected = {"article.1_1"};
    if (mounted) {
        expected.push_back("fill");
    }
    EXPECT_EQ(folder_entries(disk), expected);
    if (mounted) {
        ::umount(disk.c_str());
    }
}

// Another program writes the same name again and again, in place, while the reader exports it
// 40 times. Each of them leaves a whole file: the reader's complete export or the other's
// complete bytes, never a mixture, and no temporary file.
TEST_F(ExportInTheTerminal, ARacingWriterNeverMixesItsBytesWithTheExport) {
    const fs::path name = dir_.path() / "article.1_1";
    const std::string theirs(3000, 'z');
    Launch racing;
    racing.body = [&name, &theirs] {
        for (;;) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                for (std::size_t at = 0; at < theirs.size(); at += 500) {
                    if (::write(fd, theirs.data() + at, 500) < 0) {
                        break;
                    }
                }
                ::close(fd);
            }
        }
    };
    Process racer(racing);
    const int status = export_and_go_on(dir_.path(), {}, 40);
    racer.kill();
    EXPECT_EQ(status, 0);
    // The racer was killed somewhere in its loop: it alone may have left its own file short.
    const std::string last = read_file(name);
    EXPECT_TRUE(last == fixture_export(1, 1) || last.find_first_not_of('z') == std::string::npos)
        << "a file of " << last.size() << " bytes that is neither";
    EXPECT_EQ(folder_entries(dir_.path()), std::vector<std::string>{"article.1_1"});
}

} // namespace
} // namespace textzine::reliability
