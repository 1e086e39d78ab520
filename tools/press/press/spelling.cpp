// spelling.cpp -- the articles' words through hunspell's pipe mode, each misspelt one named
#include "press/spelling.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "content/issue.h"
#include "pc/cp437.h"
#include "press/layout.h"
#include "press/text_lines.h"

// Checks the spelling of the articles by running hunspell once over all of them. The issue's word
// lists go first in the input, then one line of UTF-8 for each article line, with a parallel list
// of where each of those came from. The child reads and writes files in memory, and its answers
// are read after it has ended. An empty answer line moves on to the next origin, so the two
// sequences must stay in step for a misspelt word to be reported at the right article and line.
extern char** environ;

namespace textzine::press {

namespace {

constexpr const char* HUNSPELL = "hunspell";
constexpr std::string_view DEFAULT_DICTIONARY = "en_US";
constexpr std::string_view WORD_LISTS = "words";
constexpr std::size_t MAX_SUGGESTIONS = 5;
// As long as a word that hunspell takes may be; a longer line of a word list is no word, and
// would not reach hunspell as one line.
constexpr std::size_t MAX_WORD_BYTES = 100;

// Ignores the case of ASCII letters, so "NOTES.TXT" passes. It picks the word lists as well as the
// articles to check.
bool ends_with_txt(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string ending(name.substr(name.size() - 4));
    for (char& c : ending) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return ending == ".txt";
}

// Sets first to the number of bytes cut from the front, from which the caller works out columns.
// For text of blanks alone the result is empty and first is the text's whole length.
std::string_view trim(std::string_view text, std::size_t& first) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    while (begin < text.size() && blank(text[begin])) {
        ++begin;
    }
    std::size_t end = text.size();
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    first = begin;
    return text.substr(begin, end - begin);
}

// The words of words/*.txt, one a line; blank lines are skipped, and a line that is not clean
// UTF-8 text is reported.
std::vector<std::string> read_word_lists(const IssueFolder& folder, Report& report) {
    std::vector<std::string> words;
    int error = 0;
    std::string refusal;
    const auto names = folder.list(std::string(WORD_LISTS), error, refusal);
    if (!names) {
        // A missing folder is no fault: an issue need not have word lists. Other errors are
        // reported, and the check goes on without the lists.
        if (error != ENOENT) {
            FileReport list_report(report, folder.label(std::string(WORD_LISTS)));
            list_report.whole_file(error == EXDEV ? refusal
                                                  : std::string("cannot read the word lists: ") +
                                                        std::strerror(error));
        }
        return words;
    }
    for (const std::string& name : *names) {
        if (!ends_with_txt(name)) {
            continue;
        }
        const std::string relative = std::string(WORD_LISTS) + "/" + name;
        FileReport file_report(report, folder.label(relative));
        const auto bytes = folder.read(relative, MAX_TEXT_FILE_BYTES, file_report);
        // A list that cannot be read is left out, and the lists after it are still used.
        if (!bytes) {
            continue;
        }
        const std::string_view text = skip_bom(as_text(*bytes));
        if (!check_text_file(text, true, file_report)) {
            continue;
        }
        for (const TextLine& line : split_lines(text)) {
            std::size_t first = 0;
            const std::string_view word = trim(line.text, first);
            bool clean = true;
            // Counts characters, while pos counts bytes, so a fault after an accented letter gets
            // the column that an editor shows. The blanks cut off are one byte each: after two of
            // them the word starts at column 3.
            std::size_t column = first + 1;
            for (std::size_t pos = 0; pos < word.size() && clean; ++column) {
                const Utf8Step step = decode_utf8(word, pos);
                if (!step.ok) {
                    file_report.error(line.number, column,
                                      "invalid UTF-8 (byte " +
                                          hex_byte(static_cast<std::uint8_t>(word[pos])) + ")");
                    clean = false;
                } else if (step.code_point < 0x20 || step.code_point == 0x7F) {
                    file_report.error(line.number, column,
                                      "control character " + describe_code_point(step.code_point));
                    clean = false;
                }
                pos += step.length;
            }
            // Measured in bytes of UTF-8, so a word with accented letters reaches the limit with
            // fewer characters.
            if (clean && word.size() > MAX_WORD_BYTES) {
                file_report.error(line.number, first + 1,
                                  "the word is " + std::to_string(word.size()) +
                                      " bytes long; a word list holds words of at most " +
                                      std::to_string(MAX_WORD_BYTES) + " bytes, one a line");
            } else if (clean && !word.empty()) {
                words.emplace_back(word);
            }
        }
    }
    return words;
}

// A file in memory, for a child's standard input or output: no pipe can fill up and stall it.
struct MemoryFile {
    // Closed on exec, so the child keeps none of these descriptors but the copies made as its
    // standard streams, on which the flag is not set.
    int fd = ::memfd_create("textzine-press", MFD_CLOEXEC);
    MemoryFile() = default;
    // The destructor closes the descriptor, so a copy would close it a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    bool write_all(std::string_view text) const {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno != EINTR) {
                return false;
            }
            // A write may take part of the text, so the loop goes on from there; an interrupted
            // one adds 0 and is tried again.
            done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
        }
        // The child's copy of the descriptor shares this file position. Without going back to the
        // start, it would begin at the end and read nothing.
        return ::lseek(fd, 0, SEEK_SET) == 0;
    }
    std::string read_all() const {
        std::string text;
        // The child's writing has moved the shared position to the end of its output, so reading
        // has to start with a rewind.
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            return text;
        }
        char buffer[1 << 14];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
};

struct Run {
    bool missing = false; // the program is not on PATH
    std::string failure;  // why it could not run or failed; empty when it succeeded
    std::string out;
};

// Runs the program found on PATH with the arguments, as a process of its own with no shell
// between, the input on its standard input.
Run run_program(const std::vector<std::string>& args, std::string_view input) {
    Run run;
    const MemoryFile in;
    const MemoryFile out;
    const MemoryFile err;
    if (in.fd < 0 || out.fd < 0 || err.fd < 0 || !in.write_all(input)) {
        run.failure = std::string("cannot make its input: ") + std::strerror(errno);
        return run;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        // The pointers lead into the strings of args, which must stay unchanged until the child is
        // started. The cast is there for the parameter type; the strings are not written to.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // The argument list has no length of its own; the null pointer ends it.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd, STDERR_FILENO);
    pid_t pid = 0;
    // Returns the error number itself and does not set errno, so the messages below are made from
    // spawned.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.missing = spawned == ENOENT;
        run.failure = std::string("cannot start: ") + std::strerror(spawned);
        return run;
    }
    int status = 0;
    // Waits again if a signal interrupts it. The output is read after this, when it is complete.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.out = out.read_all();
    // An end by a signal has no exit status, so the two cases are told apart before either number
    // is taken.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string said = err.read_all();
        // Keeps the first line of what the program wrote to standard error, or all of it if there
        // is no newline, so that the failure stays a one-line message.
        said = said.substr(0, said.find('\n'));
        run.failure = WIFEXITED(status)
                          ? "failed with exit status " + std::to_string(WEXITSTATUS(status))
                          : "was ended by signal " + std::to_string(WTERMSIG(status));
        if (!said.empty()) {
            run.failure += ": " + said;
        }
    }
    return run;
}

// The Debian package that holds a hunspell dictionary: en_US is in hunspell-en-us.
std::string dictionary_package(std::string_view dictionary) {
    // Turns underscores into hyphens and capitals into small letters: de_DE becomes
    // hunspell-de-de.
    std::string package = "hunspell-";
    for (const char c : dictionary) {
        package += c == '_' ? '-' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return package;
}

// Where a line of hunspell's input came from.
struct Origin {
    // Index into the loaded articles, from 0, unlike the line.
    std::size_t article;
    std::size_t line; // from 1
};

// "& word count offset: one, two" (suggestions) or "# word offset" (none), from hunspell's pipe
// mode; the offset counts characters of the input line, whose first is the '^' we put there.
struct Miss {
    std::string word;
    // The '^' takes position 0, so the first character of the article line has offset 1, which is
    // its column as reported.
    std::size_t offset = 0;
    std::vector<std::string> suggestions;
};
// Takes a line of hunspell's answer apart. "& teh 2 5: the, ten" gives the word "teh", offset 5
// and two suggestions; "# xyzzy 9" gives offset 9 and none. Lines for words that were found give
// nothing, and so do lines without the expected fields or a number for the offset.
std::optional<Miss> parse_miss(std::string_view line) {
    if (line.size() < 2 || (line[0] != '&' && line[0] != '?' && line[0] != '#') || line[1] != ' ') {
        return std::nullopt;
    }
    const bool suggested = line[0] != '#';
    const std::size_t colon = suggested ? line.find(": ") : line.size();
    std::vector<std::string_view> fields;
    // The colon's position counts from the start of the line and head from its third character,
    // hence the 2 taken off. For '#' the colon is set to the line's length, so head is all the
    // rest.
    std::string_view head = line.substr(2, colon == std::string_view::npos ? line.npos : colon - 2);
    while (!head.empty()) {
        const std::size_t space = head.find(' ');
        fields.push_back(head.substr(0, space));
        head = space == std::string_view::npos ? std::string_view{} : head.substr(space + 1);
    }
    if (fields.size() != (suggested ? 3u : 2u)) {
        return std::nullopt;
    }
    Miss miss;
    miss.word = std::string(fields[0]);
    // The offset is the last field in both forms; the count of suggestions before it is not used.
    const std::string_view offset = fields.back();
    if (std::from_chars(offset.data(), offset.data() + offset.size(), miss.offset).ec !=
        std::errc{}) {
        return std::nullopt;
    }
    if (suggested && colon != std::string_view::npos) {
        std::string_view rest = line.substr(colon + 2);
        while (!rest.empty() && miss.suggestions.size() < MAX_SUGGESTIONS) {
            const std::size_t comma = rest.find(", ");
            miss.suggestions.emplace_back(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
        }
    }
    return miss;
}

} // namespace

// Returns why the check could not be made, or an empty string if it ran or there was nothing to
// check. Misspelt words are not part of that result: they go to the report as errors of their
// articles.
std::string check_spelling(const IssueFolder& folder, const LoadResult& loaded, Report& report) {
    const std::string dictionary =
        loaded.found.settings ? loaded.parts.settings.dictionary : std::string(DEFAULT_DICTIONARY);
    std::string input;
    // "@word" accepts the word for this run alone; "^" makes the rest of the line text, whatever
    // it starts with.
    for (const std::string& word : read_word_lists(folder, report)) {
        // No origin is added for these lines, as the counting of answers below relies on their
        // having none.
        input += '@' + word + '\n';
    }
    std::vector<Origin> origins;
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        const FoundFile& file = loaded.found.articles[n];
        if (!file.ok || !ends_with_txt(file.relative)) {
            continue;
        }
        const Bytes& text = loaded.parts.articles[n];
        for (std::size_t line = 0; line * ARTICLE_LINE_BYTES < text.size(); ++line) {
            std::string utf8 = "^";
            // Columns 1-78 hold the line's characters: the n-th character sent is column n.
            for (std::size_t c = 1; c + 1 < ARTICLE_LINE_BYTES; ++c) {
                append_utf8(utf8, cp437_display_char(text[line * ARTICLE_LINE_BYTES + c]));
            }
            // The '^' stops this, so a blank article line is still sent as "^". It also gets an
            // origin, which keeps the answers and the origins in step.
            while (utf8.ends_with(' ')) {
                utf8.pop_back();
            }
            input += utf8 + '\n';
            origins.push_back({n, line + 1});
        }
    }
    // With no article text to check, hunspell is not started, so its absence is no complaint then.
    if (origins.empty()) {
        return {};
    }
    // The personal dictionary is set to /dev/null, so words that a user has saved do not change
    // the result. The encoding named here has to be the one the lines were built in, or words and
    // offsets would be misread.
    const Run run =
        run_program({HUNSPELL, "-a", "-d", dictionary, "-i", "utf-8", "-p", "/dev/null"}, input);
    // Tested before the failure text, which is also set when the program is not found, so that
    // this case gets the advice to install it.
    if (run.missing) {
        return "cannot check the spelling: hunspell is not installed (on Debian: apt install "
               "hunspell " +
               dictionary_package(dictionary) + ")";
    }
    if (!run.failure.empty()) {
        return "cannot check the spelling with the " + dictionary + " dictionary: hunspell " +
               run.failure + " (on Debian, the dictionary is in " + dictionary_package(dictionary) +
               ")";
    }
    std::vector<std::unique_ptr<FileReport>> reports(ARTICLES);
    std::string_view out = run.out;
    // The first line names hunspell's version; then each input line is answered by a line a word
    // and an empty line.
    out.remove_prefix(std::min(out.size(), out.find('\n') + 1));
    std::size_t k = 0;
    while (!out.empty() && k < origins.size()) {
        const std::size_t end = out.find('\n');
        const std::string_view line = out.substr(0, end);
        out.remove_prefix(end == std::string_view::npos ? out.size() : end + 1);
        if (line.empty()) {
            // An empty line ends the answer to one input line. A miss that comes after two of them
            // belongs to the third line sent, origins[2].
            ++k;
            continue;
        }
        const auto miss = parse_miss(line);
        if (!miss) {
            continue;
        }
        const Origin& origin = origins[k];
        auto& file_report = reports[origin.article];
        // Made at an article's first miss and used again for its later ones; an article without a
        // miss gets none.
        if (!file_report) {
            file_report = std::make_unique<FileReport>(
                report, folder.label(loaded.found.articles[origin.article].relative));
        }
        std::string text = "'";
        text += miss->word;
        text += "' is not in the dictionary or the issue's word lists";
        for (std::size_t s = 0; s < miss->suggestions.size(); ++s) {
            text += (s == 0 ? "; hunspell suggests " : ", ") + miss->suggestions[s];
        }
        // Columns count from 1, so an offset of 0 is raised to 1.
        file_report->error(origin.line, std::max<std::size_t>(miss->offset, 1), text);
    }
    return {};
}

} // namespace textzine::press
