// display_library_test.cpp -- the real reader loads SDL2 only for a window: a terminal maps no
// display library, and a reader whose SDL cannot be loaded still reads in a terminal and says in
// one line why it opens no window
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace textzine::reliability {
namespace {

const std::string READER = TEXTZINE_FIXTURE_READER;

// The files of the shared libraries mapped into the process.
std::vector<std::string> mapped_libraries(pid_t pid) {
    std::istringstream maps(read_file("/proc/" + std::to_string(pid) + "/maps"));
    std::vector<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            const std::string path = line.substr(slash);
            if (libraries.empty() || libraries.back() != path) {
                libraries.push_back(path);
            }
        }
    }
    return libraries;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

bool shows_menu(const std::string& screen) {
    return screen.find("ONE") != std::string::npos;
}

// The reader in a tmux pane, with exactly these settings besides clean_env's.
std::vector<std::string> reader_command(const std::vector<std::string>& settings) {
    std::vector<std::string> command = {"/usr/bin/env", "-i"};
    for (const std::string& setting : clean_env(settings)) {
        command.push_back(setting);
    }
    command.push_back(READER);
    command.push_back("skip");
    return command;
}

// Leaves the menu with Esc; the reader's exit status.
std::optional<int> leave(const TmuxPane& pane) {
    pane.keys({"Escape"});
    return pane.exit_status();
}

TEST(DisplayLibrary, TheTerminalReaderMapsNoLibraryOfTheWindow) {
    TempFolder dir;
    TmuxPane pane(reader_command({"TERM=screen", "TEXTZINE_DISPLAY=terminal"}), dir.path());
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_text(shows_menu)) << pane.text();
    const std::vector<std::string> libraries = mapped_libraries(pane.command_pid());
    ASSERT_FALSE(libraries.empty()) << "no libraries read from /proc/<pid>/maps";
    std::vector<std::string> window_only;
    for (const std::string& library : libraries) {
        const std::string name = library.substr(library.rfind('/') + 1);
        for (const char* prefix : {"libSDL2", "libX", "libxcb", "libwayland", "libpng"}) {
            if (name.starts_with(prefix)) {
                window_only.push_back(library);
            }
        }
    }
    EXPECT_TRUE(window_only.empty()) << "mapped in a terminal:\n"
                                     << listed(window_only) << "of all those mapped:\n"
                                     << listed(libraries);
    EXPECT_EQ(leave(pane), 0);
}

// A libSDL2-2.0.so.0 that cannot serve, put first on the loader's path.
struct UnloadableSdl {
    const char* what;
    std::string file;   // the library's bytes, or empty for a copy of TEXTZINE_NOT_SDL_LIBRARY
    std::string reason; // how the one line ends
};

TEST(DisplayLibrary, WithoutALoadableSdlTheWindowSaysWhyAndTheTerminalStillReads) {
    const UnloadableSdl cases[] = {
        {"a file that is no library", "not a library\n", "cannot be loaded ("},
        {"a library without SDL's functions", "", "has no SDL_Init"},
    };
    for (const UnloadableSdl& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const fs::path folder = dir.path() / "lib";
        fs::create_directory(folder);
        const fs::path library = folder / "libSDL2-2.0.so.0";
        if (c.file.empty()) {
            fs::copy_file(TEXTZINE_NOT_SDL_LIBRARY, library);
        } else {
            write_file(library, c.file);
        }
        const std::string path = "LD_LIBRARY_PATH=" + folder.string();

        // Asked for a window: one line on stderr that names the library and why, and status 1.
        const Outcome window =
            run(Launch{{READER, "skip"},
                       clean_env({path, "DISPLAY=:0", "TEXTZINE_DISPLAY=window"}),
                       dir.path()});
        ASSERT_TRUE(window.ended);
        EXPECT_EQ(window.exit_code, 1);
        const std::string start = "textzine: no window: libSDL2-2.0.so.0 ";
        EXPECT_TRUE(window.err.starts_with(start + c.reason)) << window.err;
        EXPECT_EQ(window.err.find('\n'), window.err.size() - 1) << window.err;

        // Left to choose, with a display named, the reader reads in the terminal instead.
        TmuxPane pane(reader_command({path, "TERM=screen", "DISPLAY=:0"}), dir.path());
        ASSERT_TRUE(pane.started());
        EXPECT_TRUE(pane.wait_for_text(shows_menu)) << pane.text();
        EXPECT_EQ(leave(pane), 0);
    }
}

} // namespace
} // namespace textzine::reliability
