// hostile_folder_test.cpp -- the press, as a whole process, on issue folders made to hurt it:
// huge files, SAUCE records that lie, PNG bombs, paths out of the folder, files that never end
//
// Each must give a clear message that names the file and exit code 1, in bounded memory; a
// hang would meet the process timeout. The press's own tests cover each rule on small inputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>

#include "process_support.h"

namespace textzine::reliability {
namespace {

// What the press may use at its peak on any folder; it reads at most 16 MiB of one file.
constexpr long PRESS_MEMORY_BOUND_KIB = 128 * 1024;

std::string big_endian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    return big_endian(static_cast<std::uint32_t>(data.size())) + typed + big_endian(crc);
}

// count zero bytes, deflated: about a thousandth of their size.
std::string deflate_zeros(std::size_t count) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    std::string buffer(1 << 16, '\0');
    for (std::size_t left = count;;) {
        const std::size_t now = std::min(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(now);
        left -= now;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            result = deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        if (flush == Z_FINISH) {
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// 256 MiB of zeros deflated, about 255 KiB: made once, it takes a second.
const std::string& bomb() {
    static const std::string deflated = deflate_zeros(256u << 20);
    return deflated;
}

// An indexed 8-bit PNG of the declared size with the given compressed image data.
std::string png(std::uint32_t width, std::uint32_t height, const std::string& image_data,
                const std::string& extra_chunks = {}) {
    const std::string header =
        big_endian(width) + big_endian(height) + std::string("\x08\x03\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("PLTE", std::string("\0\0\0\xff\xff\xff", 6)) + extra_chunks +
           chunk("IDAT", image_data) + chunk("IEND", "");
}

std::string sauce(std::uint8_t data_type, std::uint8_t file_type, std::uint8_t comments) {
    std::string record = "SAUCE00";
    record.resize(90, ' ');
    record += std::string(4, '\0');         // FileSize
    record += static_cast<char>(data_type); // DataType
    record += static_cast<char>(file_type); // FileType
    record += std::string(8, '\0');         // TInfo1-4
    record += static_cast<char>(comments);  // Comments
    record += std::string(1, '\0');         // TFlags
    record.resize(128, '\0');
    return record;
}

struct Case {
    const char* what;
    std::function<void(const fs::path& issue, const fs::path& outside)> make;
    std::string message; // the start of the breach's message, after the file's name
    int exit_code = 1;   // 0 where the folder still builds, the hostile part harmless
};

TEST(HostileIssueFolder, EachGetsItsMessageInBoundedMemory) {
    const Case cases[] = {
        {"an article of 4 GiB (sparse)",
         [](const fs::path& issue, const fs::path&) {
             fs::resize_file(issue / "articles/1-1.txt", 4ull << 30);
         },
         "articles/1-1.txt:1:1: the file is 4294967296 bytes; the limit for this kind of file "
         "is 1 MiB"},
        {"a picture of 1 GiB (sparse)",
         [](const fs::path& issue, const fs::path&) {
             fs::resize_file(issue / "pictures/1.png", 1ull << 30);
         },
         "pictures/1.png:1:1: the file is 1073741824 bytes"},
        {"a SAUCE record that names 255 comment lines in a 4,128-byte screen",
         [](const fs::path& issue, const fs::path&) {
             fs::remove(issue / "screens/main.screen");
             write_file(issue / "screens/main.bin", std::string(4000, ' ') + sauce(5, 40, 255));
         },
         "screens/main.bin:1:1: the SAUCE record names 255 comment lines"},
        {"a SAUCE record alone, naming 255 comment lines",
         [](const fs::path& issue, const fs::path&) {
             fs::remove(issue / "screens/footer.screen");
             write_file(issue / "screens/footer.ans", sauce(1, 1, 255));
         },
         "screens/footer.ans:1:1: the SAUCE record names 255 comment lines"},
        {"a PNG that declares 100000x100000 pixels",
         [](const fs::path& issue, const fs::path&) {
             write_file(issue / "pictures/1.png", png(100000, 100000, deflate_zeros(1000)));
         },
         "pictures/1.png:1:1: "},
        {"a PNG whose image data is two streams of 256 MiB each",
         [](const fs::path& issue, const fs::path&) {
             write_file(issue / "pictures/2.png", png(320, 200, bomb() + bomb()));
         },
         "pictures/2.png:1:1: "},
        // Less compressed data than the press's limit: libpng inflates only the 64,200 bytes of
        // the rows and leaves the rest.
        {"a PNG whose image data inflates to 256 MiB",
         [](const fs::path& issue, const fs::path&) {
             write_file(issue / "pictures/2.png", png(320, 200, bomb()));
         },
         "", 0},
        // A text chunk is inflated only up to libpng's limit for a chunk, then dropped.
        {"a PNG with a text chunk that inflates to 256 MiB",
         [](const fs::path& issue, const fs::path&) {
             const std::string text = chunk("zTXt", std::string("bomb\0\0", 6) + bomb());
             write_file(issue / "pictures/2.png", png(320, 200, deflate_zeros(64200), text));
         },
         "", 0},
        {"an article that is a link to a file outside",
         [](const fs::path& issue, const fs::path& outside) {
             write_file(outside / "secret", "outside\n");
             fs::remove(issue / "articles/2-4.txt");
             fs::create_symlink(outside / "secret", issue / "articles/2-4.txt");
         },
         "articles/2-4.txt:1:1: refused: a symbolic link leads out of the issue folder"},
        {"an article that is a relative link with .. out of the folder",
         [](const fs::path& issue, const fs::path& outside) {
             write_file(outside / "secret", "outside\n");
             fs::remove(issue / "articles/2-5.txt");
             fs::create_symlink(fs::relative(outside / "secret", issue / "articles"),
                                issue / "articles/2-5.txt");
         },
         "articles/2-5.txt:1:1: refused: a symbolic link leads out of the issue folder"},
        {"the screens folder a link to a folder outside",
         [](const fs::path& issue, const fs::path& outside) {
             fs::copy(issue / "screens", outside / "screens");
             fs::remove_all(issue / "screens");
             fs::create_directory_symlink(outside / "screens", issue / "screens");
         },
         "screens:1:1: refused: a symbolic link leads out of the issue folder"},
        {"an article that is a link to a file that never ends",
         [](const fs::path& issue, const fs::path&) {
             fs::remove(issue / "articles/3-1.txt");
             fs::create_symlink("/dev/zero", issue / "articles/3-1.txt");
         },
         "articles/3-1.txt:1:1: refused: a symbolic link leads out of the issue folder"},
        {"an article that is a named pipe nobody writes to",
         [](const fs::path& issue, const fs::path&) {
             fs::remove(issue / "articles/3-2.txt");
             mkfifo((issue / "articles/3-2.txt").c_str(), 0644);
         },
         "articles/3-2.txt:1:1: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder temp;
        const fs::path issue = temp.path() / "issue";
        const fs::path outside = temp.path() / "outside";
        fs::copy(TEXTZINE_FIXTURE_FOLDER, issue, fs::copy_options::recursive);
        fs::create_directory(outside);
        c.make(issue, outside);
        const Outcome outcome =
            run({{TEXTZINE_PRESS, "check", issue.string()}, clean_env(), temp.path()});
        ASSERT_TRUE(outcome.ended) << "the press hung";
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        const std::string all = outcome.out + outcome.err;
        if (!c.message.empty()) {
            EXPECT_NE(all.find(issue.string() + "/" + c.message), std::string::npos) << all;
        }
        EXPECT_LT(outcome.peak_rss_kib, PRESS_MEMORY_BOUND_KIB);
        const std::string first = all.substr(0, all.find('\n'));
        RecordProperty(c.what, std::to_string(outcome.peak_rss_kib) + " KiB at the peak; " +
                                   first.substr(std::min(first.size(), issue.string().size())));
    }
}

// While the press runs again and again, another process swaps articles/1-1.txt between a file
// and a link to a file outside the folder. Each run reads the file or refuses the link, saying
// where the link leads; the outside file's lines never reach a summary, nor its bytes a generated
// source.
TEST(HostileIssueFolder, ALinkSwappedInDuringTheRunsIsNeverFollowedOut) {
    const TempFolder temp;
    const fs::path issue = temp.path() / "issue";
    fs::copy(TEXTZINE_FIXTURE_FOLDER, issue, fs::copy_options::recursive);
    // 7 lines of a letter the fixture's articles never hold 24 times over.
    std::string secret;
    for (int line = 0; line < 7; ++line) {
        secret += std::string(78, 'Z') + "\n";
    }
    write_file(temp.path() / "secret", secret);
    fs::copy_file(issue / "articles/1-1.txt", temp.path() / "own");
    const fs::path article = issue / "articles/1-1.txt";
    const fs::path file = issue / "articles/swap-file";
    const fs::path link = issue / "articles/swap-link";
    // Another process, so that the press's runs fork from a process with one thread.
    const std::string own = (temp.path() / "own").string();
    const std::string secret_path = (temp.path() / "secret").string();
    Launch swapping;
    swapping.body = [&] {
        while (true) {
            if (::link(own.c_str(), file.c_str()) == 0) {
                ::rename(file.c_str(), article.c_str());
            }
            if (::symlink(secret_path.c_str(), link.c_str()) == 0) {
                ::rename(link.c_str(), article.c_str());
            }
        }
    };
    const Process swapper(swapping); // killed however the test ends
    const std::string own_row = "\n1-1        100     8000  articles/1-1.txt\n";
    const std::string secret_row = "\n1-1          7      560  articles/1-1.txt\n";
    const std::string refusal = issue.string() +
                                "/articles/1-1.txt:1:1: refused: a symbolic link leads out of the "
                                "issue folder, to " +
                                fs::canonical(temp.path() / "secret").string() + "\n";
    int summaries = 0;
    int builds = 0;
    int refused = 0;
    int outside = 0;
    std::vector<std::string> wrong_reasons;
    const auto refused_for = [&](const Outcome& outcome) {
        ++refused;
        if (outcome.err != refusal) {
            wrong_reasons.push_back(outcome.err);
        }
    };
    for (int run_number = 0; run_number < 400; ++run_number) {
        const Outcome summary =
            run({{TEXTZINE_PRESS, "summary", issue.string()}, clean_env(), temp.path()});
        ASSERT_TRUE(summary.ended);
        if (summary.exit_code == 0) {
            ++summaries;
            EXPECT_NE(summary.out.find(own_row), std::string::npos) << summary.out;
        } else {
            refused_for(summary);
        }
        outside += summary.out.find(secret_row) != std::string::npos;
        const fs::path source = temp.path() / "issue.cpp";
        fs::remove(source);
        const Outcome build = run({{TEXTZINE_PRESS, "build", issue.string(), "--output",
                                    source.string(), "--symbol", "raced"},
                                   clean_env(),
                                   temp.path()});
        ASSERT_TRUE(build.ended);
        if (build.exit_code == 0) {
            ++builds;
            outside += read_file(source).find(std::string(24, 'Z')) != std::string::npos;
        } else {
            refused_for(build);
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrong_reasons.size(), 0u)
        << (wrong_reasons.empty() ? "" : "the first: " + wrong_reasons.front());
    EXPECT_GT(summaries + builds, 0);
    EXPECT_GT(refused, 0);
    RecordProperty("runs", std::to_string(summaries) + " summaries and " + std::to_string(builds) +
                               " builds of the file, " + std::to_string(refused) + " refused, " +
                               std::to_string(outside) + " outside");
}

// A folder the press cannot read at all is one line that names it and says why, and exit code
// 2, whichever command runs; not a list of the files it holds, reported missing. Modes do not
// bind root, so those cases run the press as an unprivileged user: as nobody, from a copy of the
// press that anyone may run, where the test runs as root.
TEST(HostileIssueFolder, AnUnreadableFolderIsOneLineAndExitCodeTwo) {
    const bool root = ::geteuid() == 0;
    if (root && !find_tool("setpriv")) {
        GTEST_SKIP() << "needs setpriv, to run the press as an unprivileged user";
    }
    struct UnreadableCase {
        const char* what;
        std::function<void(const fs::path& issue)> make;
        std::string folder; // inside the issue folder; empty for the issue folder itself
        std::string reason;
    };
    const UnreadableCase cases[] = {
        {"screens with mode 000",
         [](const fs::path& issue) { fs::permissions(issue / "screens", fs::perms::none); },
         "screens", "Permission denied"},
        {"articles that can be listed but not entered",
         [](const fs::path& issue) {
             fs::permissions(issue / "articles", fs::perms::owner_read | fs::perms::group_read |
                                                     fs::perms::others_read);
         },
         "articles", "Permission denied"},
        {"screens a link to itself",
         [](const fs::path& issue) {
             fs::remove_all(issue / "screens");
             fs::create_symlink("screens", issue / "screens");
         },
         "screens", "Too many levels of symbolic links"},
        {"pictures a plain file",
         [](const fs::path& issue) {
             fs::remove_all(issue / "pictures");
             write_file(issue / "pictures", "not a folder");
         },
         "pictures", "Not a directory"},
        {"the issue folder with mode 000",
         [](const fs::path& issue) { fs::permissions(issue, fs::perms::none); }, "",
         "Permission denied"},
        {"the issue folder that can be listed but not entered",
         [](const fs::path& issue) {
             fs::permissions(issue, fs::perms::owner_read | fs::perms::group_read |
                                        fs::perms::others_read);
         },
         "", "Permission denied"},
    };
    const fs::perms anyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    for (const UnreadableCase& c : cases) {
        for (const char* command : {"check", "summary", "build"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            const TempFolder temp;
            fs::permissions(temp.path(), anyone);
            const fs::path press = temp.path() / "textzine-press";
            fs::copy_file(TEXTZINE_PRESS, press);
            fs::permissions(press, anyone);
            const fs::path issue = temp.path() / "issue";
            fs::copy(TEXTZINE_FIXTURE_FOLDER, issue, fs::copy_options::recursive);
            // The output goes where the unprivileged user may write.
            const fs::path out = temp.path() / "out";
            fs::create_directory(out);
            fs::permissions(out, fs::perms::all);
            c.make(issue);
            std::vector<std::string> argv;
            if (root) {
                argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            }
            argv.insert(argv.end(), {press.string(), command, "issue"});
            if (std::string(command) == "build") {
                argv.insert(argv.end(), {"--output", "out/issue.cpp", "--symbol", "x"});
            }
            const Outcome outcome = run({argv, clean_env(), temp.path()});
            // Put back what the unprivileged user could not reach, so that it can be removed.
            for (const char* folder : {"", "screens", "articles"}) {
                if (fs::is_directory(fs::symlink_status(issue / folder))) {
                    fs::permissions(issue / folder, anyone);
                }
            }
            ASSERT_TRUE(outcome.ended);
            EXPECT_EQ(outcome.exit_code, 2);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, "textzine-press: issue" +
                                       (c.folder.empty() ? "" : "/" + c.folder) +
                                       ": cannot read the folder: " + c.reason + "\n");
            EXPECT_TRUE(folder_entries(out).empty());
        }
    }
}

} // namespace
} // namespace textzine::reliability
