// window_faults_test.cpp -- the reader's window in a real X server that takes the window away,
// or dies, and a window reader whose standard streams are closed
#include <gtest/gtest.h>

#include <string>

#include "process_support.h"

namespace textzine::reliability {
namespace {

const std::string READER = TEXTZINE_FIXTURE_READER;

class WindowFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!find_tool("Xvfb") || !find_tool("xdotool")) {
            GTEST_SKIP() << "needs Xvfb and xdotool";
        }
        ASSERT_TRUE(server_.started()) << "Xvfb did not start";
    }

    // The fixture reader in the X server, past the intro, and its window.
    std::string start(Stream out, Stream err) {
        reader_.emplace(Launch{{READER, "skip"},
                               clean_env({"DISPLAY=" + server_.display()}),
                               dir_.path(),
                               Stream::dev_null,
                               out,
                               err});
        return server_.wait_for_window({"--pid", std::to_string(reader_->pid())});
    }

    XvfbServer server_;
    TempFolder dir_;
    std::optional<Process> reader_;
};

// Taken away by another client or by the server's end, the window ends the reader: Xlib reports
// the broken connection in its own words and the process exits with 1. It never hangs and
// never dies of a signal.
TEST_F(WindowFaults, AWindowTakenAwayEndsTheReader) {
    struct Case {
        const char* what;
        std::vector<std::string> xdotool; // empty: the X server is killed
    };
    const Case cases[] = {
        {"the window destroyed by another client", {"windowclose"}},
        {"the reader's connection killed", {"windowkill"}},
        {"the X server gone", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string window = start(Stream::pipe, Stream::pipe);
        ASSERT_FALSE(window.empty()) << "no window";
        if (c.xdotool.empty()) {
            server_.kill();
        } else {
            std::vector<std::string> arguments = c.xdotool;
            arguments.push_back(window);
            server_.xdotool(arguments);
        }
        const Outcome outcome = reader_->wait();
        ASSERT_TRUE(outcome.ended) << "the reader went on without its window";
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_TRUE(outcome.exit_code == 0 || outcome.exit_code == 1) << outcome.exit_code;
        RecordProperty(c.what, "exit " + std::to_string(outcome.exit_code) + ": " + outcome.err);
        if (c.xdotool.empty()) {
            break; // the last case: the server is gone
        }
    }
}

// With stdout and stderr closed, the first files the reader opens take their numbers: the X
// connection, the export's file. Nothing the reader or its libraries print may land in them.
TEST_F(WindowFaults, WithStdoutAndStderrClosedTheWindowRunsAndTheExportHoldsOnlyTheArticle) {
    const std::string window = start(Stream::closed, Stream::closed);
    ASSERT_FALSE(window.empty()) << "no window";
    server_.send_keys(
        window, {"Return", "p", "Next", "p", "Escape", "Right", "Return", "p", "Escape"}, 20ms);
    server_.send_keys(window, {"Escape"}, 20ms);
    const Outcome outcome = reader_->wait();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(folder_entries(dir_.path()),
              (std::vector<std::string>{"article.1_1", "article.2_1"}));
    EXPECT_EQ(read_file(dir_.path() / "article.1_1"), fixture_export(1, 1));
    EXPECT_EQ(read_file(dir_.path() / "article.2_1"), fixture_export(2, 1));
}

} // namespace
} // namespace textzine::reliability
