// main.cpp -- textzine-press: check an issue folder, list it, or build its generated tables
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/issue.h"
#include "intro/intro.h"
#include "pc/graphics_mode.h"
#include "platform/process.h"
#include "platform/raster/raster.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/window/frame_png.h"
#include "press/convert.h"
#include "press/folder.h"
#include "press/generate.h"
#include "press/page_breaks.h"
#include "press/picture_convert.h"
#include "press/render.h"
#include "press/spelling.h"
#include "press/starter.h"
#include "text/printable.h"

namespace {

using namespace textzine::press;
namespace terminal = textzine::terminal;

// Exit codes, as the manual gives them.
constexpr int EXIT_VALID = 0;
constexpr int EXIT_BREACHES = 1;
// Failures past the command line return this too: a folder that cannot be opened or read, an
// output that cannot be written, a terminal under 80x25 or a spelling check that cannot run.
constexpr int EXIT_USAGE = 2;

// Each command: its usage, what it does, its options and its exit codes. The whole help lists
// every command; "<command> --help" gives one. Lines of `what` are at most 68 columns, so that
// they fit the whole help's indented column too.
struct CommandHelp {
    // Compared with the first argument as a whole. An abbreviation finds no entry.
    std::string_view verb;
    // usage() indents the further lines by seven columns, so spaces written here after a '\n' come
    // on top of that, as in render's "what:" line.
    std::string_view arguments; // after the command; further lines start with '\n'
    // Starts in lower case and has no final full stop: whole_help() prints it as it stands, while
    // help_of() raises the first letter and adds the stop.
    std::string_view what;
    // May be empty, as for summary. Otherwise the last line must end in '\n', because help_of()
    // puts the --help line straight after it, and two or more spaces must part the option from its
    // description, because that gap is how the column is found.
    std::string_view options;    // "  --option  what it does" lines, the second column aligned
    // No '\n' after the last line: help_of() adds it, and indents the lines that follow the first.
    std::string_view exit_codes; // "N what it means" lines
};

// Shared by build and summary, which both return 1 when loading gives no issue. check has its own
// text, since a misspelt word counts as a breach there as well.
constexpr std::string_view FOLDER_EXIT_CODES =
    "0 the folder keeps every rule\n"
    "1 it breaks one\n"
    "2 a usage error, a folder that cannot be read or an output that cannot be written";
// Shared by picture and new, which have no exit code 1: whatever stops them is reported with 2.
constexpr std::string_view WRITE_EXIT_CODES =
    "0 written\n"
    "2 a usage error or a file that cannot be read or written";

// The order here is the order in the help. An entry gives a command its usage and its --help, but
// nothing runs from this table: main() compares the verbs itself, so a new command needs a branch
// there as well.
constexpr CommandHelp COMMANDS[] = {
    {"build", "<folder> --output <file.cpp> --symbol <name> [--depfile <file.d>]",
     "write the generated C++ source for the issue to <file.cpp>, defining\n"
     "textzine::issues::<name>; nothing is written when the folder has a\n"
     "breach, and the breaches go to standard error",
     "  --output <file.cpp>  where the source is written (required)\n"
     "  --symbol <name>      the C++ name of the issue's object (required)\n"
     "  --depfile <file.d>   also list the files read, for make or ninja\n",
     FOLDER_EXIT_CODES},
    {"check", "<folder> [--spelling] [--layout]",
     "print every breach of the folder's rules, and every note, as\n"
     "file:line:column: what; nothing printed means nothing to remark",
     "  --spelling  also check the articles' words with hunspell and words/*.txt\n"
     "  --layout    also note headings and drawings that a page break cuts\n",
     "0 the folder keeps every rule\n"
     "1 it breaks one (a misspelt word too)\n"
     "2 a usage error, a folder that cannot be read or a spelling check that cannot run"},
    {"summary",
     "<folder>",
     "list what the folder holds, whether or not it keeps every rule: its\n"
     "settings, screens, articles and pictures; then its breaches",
     {},
     FOLDER_EXIT_CODES},
    {"convert", "<in> <out> [--as main|footer|boxes|hidden|any]",
     "write one screen in another form: .screen, .bin, .ans, .xb, or .png\n"
     "for the frame the reader shows; checked as check does, by the rules\n"
     "of the screen that --as or the file's name (main, footer, boxes,\n"
     "hidden) gives; nothing is written unless the screen keeps them",
     "  --as <screen>  check by the rules of main, footer, boxes or hidden, or\n"
     "                 by none but the form's (any), whatever the files' names\n",
     "0 written\n"
     "1 the screen breaks a rule, or the output form cannot carry it\n"
     "2 a usage error, an input that cannot be read or an output that cannot be written"},
    {"render",
     "<folder> <what> <out.png> | --terminal\n"
     "    what: menu S E | article S-E [LINE] | hidden | intro N | cover",
     "draw what the reader shows, from the folder and the reader's own\n"
     "code, as the raw frame the window saves with Ctrl+F5 (720x400;\n"
     "320x200 for the pictures): 'menu S E' the menu with section S and\n"
     "its entry E selected; 'article S-E [LINE]' the viewer's page from\n"
     "that line (from 1); 'hidden' the hidden screen; 'intro N' picture 1\n"
     "after N of its 160 blocks; 'cover' picture 2",
     "  --terminal  draw in this terminal instead of writing a PNG (80x25 cells\n"
     "              at least for text; TEXTZINE_COLORS and NO_COLOR are honoured)\n",
     "0 drawn\n"
     "1 the folder breaks a rule, and nothing is drawn\n"
     "2 a usage error, a folder that cannot be read, an output that cannot be\n"
     "  written or one that is the folder's own, or a terminal under 80x25"},
    {"picture", "<in.png> <out.png> [--index0 RRGGBB]",
     "turn a 320x200 PNG (truecolour, greyscale or indexed) into the\n"
     "indexed form the intro needs: at most 256 colours of the VGA's 6-bit\n"
     "palette, index 0 black, since the intro fills the screen with index\n"
     "0 before the reveal and in the wipe",
     "  --index0 RRGGBB  the colour of palette index 0, in hex (black without it)\n",
     WRITE_EXIT_CODES},
    {"new", "<folder> [--title T]",
     "write a starter issue that keeps every rule into a new or empty\n"
     "folder: framed screens with the five labels, 28 stub articles, two\n"
     "pictures and an issue.ini with a fresh hidden sequence; its package\n"
     "name is made from the folder's name",
     "  --title T   the issue's title (without it, the package name)\n", WRITE_EXIT_CODES},
};
// The help is text fixed at compile time, so it writes the reader's figures out; each is tied to
// its constant here, and a change there stops the build until the help follows.
static_assert(textzine::TEXT_FRAME_WIDTH == 720 && textzine::TEXT_FRAME_HEIGHT == 400,
              "render's help gives the text frame as 720x400");
static_assert(textzine::GRAPHICS_WIDTH == 320 && textzine::GRAPHICS_HEIGHT == 200,
              "render's and picture's help give the pictures as 320x200");
static_assert(textzine::INTRO_BLOCKS == 160, "render's help gives picture 1 as 160 blocks");
static_assert(textzine::TEXT_COLUMNS == 80 && textzine::TEXT_ROWS == 25,
              "render's help gives the terminal it needs as 80x25");
// 63 is the highest level that 6 bits hold, 2^6 - 1.
static_assert(textzine::PALETTE_ENTRIES == 256 && textzine::DAC_MAX_LEVEL == 63,
              "picture's help gives the palette as 256 colours of 6 bits");
static_assert(textzine::SECTIONS == 5 && textzine::ARTICLES == 28 && textzine::PICTURES == 2,
              "new's help gives five labels, 28 articles and two pictures");

// Returns a pointer into COMMANDS, not a copy, because usage() picks the command out by its
// address. Null means that no command has this name.
const CommandHelp* command_help(std::string_view verb) {
    for (const CommandHelp& command : COMMANDS) {
        if (command.verb == verb) {
            return &command;
        }
    }
    return nullptr;
}

// The text with each line after the first indented.
std::string indented(std::string_view text, std::string_view indent) {
    std::string out;
    for (const char c : text) {
        out += c;
        // The indent goes in after each line break, so a text that ended in '\n' would leave a
        // stray indent behind it. The callers pass texts without one.
        if (c == '\n') {
            out += indent;
        }
    }
    return out;
}

// "usage: " and the command's usage lines, or every command's.
std::string usage(const CommandHelp* only = nullptr) {
    std::string out;
    for (const CommandHelp& command : COMMANDS) {
        // Compares addresses, so `only` has to point at an element of COMMANDS. A copy of an entry
        // would match nothing and give an empty usage.
        if (only == nullptr || only == &command) {
            // Both strings are seven columns wide, so the command names line up under the first
            // one. The prefix depends on whether anything has been written yet, not on the table's
            // first entry, so a single command's usage starts with "usage: " too.
            out += out.empty() ? "usage: " : "       ";
            out += "textzine-press " + std::string(command.verb) + " " +
                   indented(command.arguments, "       ") + "\n";
        }
    }
    if (only == nullptr) {
        out += "       textzine-press --help | --version\n"
               "       textzine-press <command> --help\n";
    }
    return out;
}

std::string whole_help() {
    std::string out = usage() + "\nChecks a textzine issue folder and turns it into the tables "
                                "the reader carries.\n\n";
    for (const CommandHelp& command : COMMANDS) {
        std::string verb = "  " + std::string(command.verb);
        // Pads the verb to the 11 columns by which the further lines are indented: "  convert" is
        // 9 long and gains 2 spaces. With the 68 columns allowed for `what`, a line ends at column
        // 79. resize also cuts, so a verb over 9 letters would lose the gap or its own end.
        verb.resize(11, ' ');
        out += verb + indented(command.what, "           ") + "\n";
    }
    return out + "\nEach command's options: textzine-press <command> --help.\n"
                 "Exit codes: 0 the folder is valid, 1 it breaks a rule, 2 usage error, unreadable "
                 "folder\nor an output that cannot be written.\n"
                 "(convert: 0 written, 1 the screen breaks a rule, 2 usage error, unreadable input "
                 "or an\noutput that cannot be written;\n"
                 "picture and new: 0 written, 2 usage error or a file that cannot be read or "
                 "written.)\n"
                 "The folder's format is described in docs/issue-format.md and "
                 "textzine-press(1).\n";
}

std::string help_of(const CommandHelp& command) {
    std::string what(command.what);
    // toupper is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char first.
    what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
    // --help takes the column of the command's own options, or its own width.
    std::string help = "  -h, --help  ";
    const std::size_t gap = command.options.find("  ", 2);
    if (gap != std::string_view::npos) {
        help.resize(command.options.find_first_not_of(' ', gap), ' ');
    }
    return usage(&command) + "\n" + what + ".\n\noptions:\n" + std::string(command.options) + help +
           "print this help\n\nexit codes:\n  " + indented(command.exit_codes, "  ") + "\n";
}

// One line on standard error; what it quotes from the command line, the folder or the file system
// is kept printable.
int fail(int exit_code, const std::string& line) {
    // Cleaned here, in one place, so callers can join file names and arguments into the line as
    // they are.
    std::cerr << "textzine-press: " << textzine::printable(line) << "\n";
    // Handed back so that a caller can report and leave in one statement, return fail(...).
    return exit_code;
}

// For mistakes in the command line itself: the reason comes first, then the usage of every
// command. Failures met while working call fail() alone, so that their one line is not buried
// under the usage.
int usage_error(const std::string& what) {
    fail(EXIT_USAGE, what);
    std::cerr << usage();
    return EXIT_USAGE;
}

// The parsed command line of build, check and summary. convert, render, picture and new read their
// own arguments.
struct Command {
    std::string verb;
    std::string folder;
    // The three values are optional so that "not given" differs from "given as an empty string".
    // The tests for a repeated option and for options that belong to build rest on this.
    std::optional<std::string> output;
    std::optional<std::string> symbol;
    std::optional<std::string> depfile;
    bool spelling = false; // check: the articles' words too
    bool layout = false;   // check: notes on the page breaks too
};

// Parses the arguments, or says what is wrong with them.
std::optional<Command> parse_arguments(const std::vector<std::string_view>& args,
                                       std::string& error) {
    Command command;
    // Needs at least one argument. main() has already turned away an empty command line and any
    // verb but build, check and summary.
    command.verb = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--output" || arg == "--symbol" || arg == "--depfile") {
            // The next argument is taken as the value whatever it looks like, so in "--output
            // --symbol" the value of --output is "--symbol". The one case refused here is having
            // no next argument at all.
            if (i + 1 == args.size()) {
                error = std::string(arg) + " needs a value";
                return std::nullopt;
            }
            // All three branches are members of the same type, so the conditional gives a
            // reference to the member itself, and the assignment below lands in `command`.
            auto& slot = arg == "--output"   ? command.output
                         : arg == "--symbol" ? command.symbol
                                             : command.depfile;
            if (slot) {
                error = std::string(arg) + " is given twice";
                return std::nullopt;
            }
            // Steps past the value as well, so the loop does not read it again as a folder or an
            // option.
            slot = std::string(args[++i]);
        } else if (arg == "--spelling" || arg == "--layout") {
            if (command.verb != "check") {
                error = "--spelling and --layout belong to check";
                return std::nullopt;
            }
            (arg == "--spelling" ? command.spelling : command.layout) = true;
        } else if (arg.starts_with("-") && arg.size() > 1) {
            // A lone "-" does not come here, because of the size test: it counts as a folder name.
            error = "unknown option " + std::string(arg);
            return std::nullopt;
        } else if (command.folder.empty()) {
            // An empty argument leaves the folder empty, so it counts as no folder: a later word
            // can still fill the place, and if none does, the test after the loop reports it.
            command.folder = arg;
        } else {
            error = "one folder only";
            return std::nullopt;
        }
    }
    if (command.folder.empty()) {
        error = command.verb + " needs a folder";
        return std::nullopt;
    }
    const bool build = command.verb == "build";
    // Checked after the loop, so the options may stand before or after the folder. --depfile is
    // not asked for, as build works without it.
    if (build && (!command.output || !command.symbol)) {
        error = "build needs --output and --symbol";
        return std::nullopt;
    }
    if (!build && (command.output || command.symbol || command.depfile)) {
        error = "--output, --symbol and --depfile belong to build";
        return std::nullopt;
    }
    // The name goes into the generated C++ as the object's identifier, so anything else is refused
    // before the folder is even opened.
    if (command.symbol && !is_symbol_name(*command.symbol)) {
        error = "--symbol must be a C++ identifier";
        return std::nullopt;
    }
    return command;
}

// The caller picks the stream: standard output for check, whose result the messages are, and
// standard error for the others. The text is passed as an argument to "%s", so a '%' in a message
// is not read as a format.
void print(std::FILE* stream, const Report& report) {
    for (const Message& message : report.sorted()) {
        std::fprintf(stream, "%s\n", message.format().c_str());
    }
}

// textzine-press convert <in> <out> [--as <screen>]: the forms from the extensions, the rules
// from --as or the files' names.
int convert(const std::vector<std::string_view>& args) {
    std::vector<std::string> files;
    std::optional<ConvertRules> rules;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--as") {
            // Both faults share one test, and the message depends on whether --as was seen before:
            // "--as main --as" is reported as given twice, not as lacking a screen.
            if (i + 1 == args.size() || rules) {
                return usage_error(rules ? "--as is given twice" : "--as needs a screen");
            }
            // "any" is a value like the others, so it fills `rules` and thereby keeps the file
            // names from being consulted further down.
            rules = convert_rules_named(args[++i]);
            if (!rules) {
                return usage_error("--as takes main, footer, boxes, hidden or any");
            }
        } else if (args[i].starts_with("-") && args[i].size() > 1) {
            return usage_error("unknown option " + std::string(args[i]));
        } else {
            files.emplace_back(args[i]);
        }
    }
    if (files.size() != 2) {
        return usage_error("convert needs the file to read and the file to write");
    }
    const auto input_form = screen_form_of(files[0]);
    if (!input_form) {
        return usage_error(files[0] + ": the form comes from the extension: .screen, .bin, .ans "
                                      "or .xb");
    }
    ConvertTarget target;
    // PNG is tested apart from the screen forms because it can be written but not read: an input
    // has to have one of the forms in the message above.
    target.png = files[1].size() >= 4 && (files[1].ends_with(".png") || files[1].ends_with(".PNG"));
    if (const auto form = screen_form_of(files[1]); form && !target.png) {
        target.form = *form;
    } else if (!target.png) {
        return usage_error(files[1] + ": the form comes from the extension: .screen, .bin, "
                                      ".ans, .xb or .png");
    }
    if (!rules) {
        // Without --as, either file's name may give the screen. If both do, they must agree:
        // main.screen to footer.bin is refused, since the two screens have different rules and
        // neither name has precedence.
        const auto from_input = convert_rules_of_file(files[0]);
        const auto from_output = convert_rules_of_file(files[1]);
        if (from_input && from_output && from_input->shape->name != from_output->shape->name) {
            return usage_error(files[0] + " and " + files[1] +
                               " name different screens: say which with --as");
        }
        // By now two names that both give a screen give the same one, so taking the input's first
        // changes nothing. If neither names a screen, default rules are used.
        rules = from_input ? from_input : from_output ? from_output : ConvertRules{};
    }
    const ConvertOutcome outcome = convert_file(files[0], *input_form, target, *rules);
    // Printed before the result is looked at, so the messages are shown on success and on either
    // kind of failure.
    print(stderr, outcome.report);
    if (outcome.failed) {
        return fail(EXIT_USAGE, outcome.failure);
    }
    // No bytes without `failed` means that the screen broke a rule or that the output form cannot
    // carry it: the messages above say which, and the code is 1 rather than 2. The output file has
    // not been touched.
    if (!outcome.bytes) {
        return EXIT_BREACHES;
    }
    // The bytes are passed as a view of characters, not copied here, so `outcome` has to live
    // until the call returns. An empty string back means success.
    const std::string error = write_atomically(
        files[1], {reinterpret_cast<const char*>(outcome.bytes->data()), outcome.bytes->size()});
    return error.empty() ? EXIT_VALID : fail(EXIT_USAGE, error);
}

// The terminal's size, where standard output is one; 80x25 otherwise.
terminal::TerminalSize output_terminal_size() {
    winsize size{};
    // A terminal may answer the request with 0 columns or rows when it does not know its size, so
    // zeros count as no answer and fall through to 80x25.
    if (::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0 && size.ws_row > 0) {
        return {size.ws_col, size.ws_row};
    }
    return {textzine::TEXT_COLUMNS, textzine::TEXT_ROWS};
}

// The file the folder's issue was read from that `path` names, by its resolved path or, where
// it exists, as the same file under another name; nothing when it names none of them.
std::optional<std::string> input_named(const IssueFolder& folder, const LoadResult& loaded,
                                       const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code code;
    // weakly_canonical also accepts a path whose last parts do not exist yet, which is usual for
    // an output file: it resolves what exists and tidies the rest.
    const fs::path resolved = fs::weakly_canonical(path, code);
    // Kept apart because `code` is used again in the loop, where each call overwrites it.
    const bool resolves = !code;
    struct stat named {};
    const bool exists = ::stat(path.c_str(), &named) == 0;
    for (const std::string& relative : loaded.inputs) {
        const std::string input = folder.path(relative);
        struct stat read {};
        // The same device and inode mean the same file, so a hard link or a symbolic link to an
        // input is caught even though its path differs.
        if (exists && ::stat(input.c_str(), &read) == 0 && read.st_dev == named.st_dev &&
            read.st_ino == named.st_ino) {
            return relative;
        }
        // Covers the case where stat gives no answer for one of the two. `code` is read last: &&
        // runs left to right, so it holds the result of this call and not of an earlier one.
        if (resolves && fs::weakly_canonical(input, code) == resolved && !code) {
            return relative;
        }
    }
    return std::nullopt;
}

// textzine-press render <folder> <what...> <out.png> | --terminal
int render(const std::vector<std::string_view>& args) {
    bool in_terminal = false;
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--terminal") {
            in_terminal = true;
        } else if (args[i].starts_with("-") && args[i].size() > 1) {
            return usage_error("unknown option " + std::string(args[i]));
        } else {
            words.emplace_back(args[i]);
        }
    }
    std::string output;
    // The output is the last word, and what is left is the folder and the request: "issue article
    // 2-3 10 out.png" gives out.png, the folder issue and the request "article 2-3 10". With
    // --terminal nothing is taken off, since each word then belongs to the folder or the request.
    if (!in_terminal && !words.empty()) {
        output = words.back();
        words.pop_back();
        const std::string_view extension =
            output.size() >= 4 ? std::string_view(output).substr(output.size() - 4) : "";
        if (extension != ".png" && extension != ".PNG") {
            return usage_error("render writes a PNG: the last word names it (out.png), or "
                               "--terminal draws in the terminal");
        }
    }
    if (words.empty()) {
        return usage_error("render needs a folder");
    }
    const std::string folder_name = words.front();
    words.erase(words.begin());
    std::string error;
    // The request is parsed before the folder is opened, so a mistyped one is reported with the
    // usage and without reading the issue.
    const auto request = parse_render_request(words, error);
    if (!request) {
        return usage_error(error);
    }
    const auto folder = IssueFolder::open(folder_name, error);
    if (!folder) {
        return fail(EXIT_USAGE, error);
    }
    const LoadResult loaded = load_issue(*folder);
    // A folder that could not be read is told apart from one that breaks a rule: this ends with 2
    // and the reason, while the missing issue below ends with 1 and the messages.
    if (!loaded.unreadable.empty()) {
        return fail(EXIT_USAGE, loaded.unreadable);
    }
    print(stderr, loaded.report);
    if (!loaded.issue) {
        return EXIT_BREACHES;
    }
    // Has to come after loading, which lists the files read, and before writing, which would
    // replace one of them. The lookup also runs with --terminal, where the output is empty, and
    // the condition then disregards what it found.
    if (const auto input = input_named(*folder, loaded, output); !output.empty() && input) {
        return fail(EXIT_USAGE, output + " is the folder's own " + *input +
                                    ", which render reads: write the frame to a file of its own");
    }
    const auto video = render_state(*loaded.issue, *request, error);
    if (!video) {
        return fail(EXIT_USAGE, error);
    }
    if (in_terminal) {
        // When standard output is a pipe or a file, this gives 80x25, so the drawing passes the
        // size test below and can be captured. That test is for text screens; the pictures are
        // drawn at whatever size the terminal has.
        const terminal::TerminalSize size = output_terminal_size();
        // The reader shows a notice in such a terminal until it grows; a drawing made once would
        // be that notice alone.
        if (video->mode == textzine::VideoMode::text &&
            (size.columns < textzine::TEXT_COLUMNS || size.rows < textzine::TEXT_ROWS)) {
            const auto cells = [](std::size_t columns, std::size_t rows) {
                return std::to_string(columns) + "\u00D7" + std::to_string(rows);
            };
            return fail(EXIT_USAGE, "--terminal: the screen needs " +
                                        cells(textzine::TEXT_COLUMNS, textzine::TEXT_ROWS) +
                                        " cells and this terminal has " +
                                        cells(size.columns, size.rows) +
                                        ": make it larger, or write a PNG");
        }
        const terminal::ColourChoice colours =
            terminal::choose_colour_depth(terminal::process_colour_environment());
        // Settled before the first byte is drawn, so a colour setting that cannot be used gives an
        // error line and not half a screen.
        if (!colours.error.empty()) {
            return fail(EXIT_USAGE, colours.error);
        }
        std::cout << render_terminal(*video, size.columns, size.rows, colours.depth) << std::flush;
        return EXIT_VALID;
    }
    const auto png = textzine::encode_png(render_raw_frame(*video));
    if (!png) {
        return fail(EXIT_USAGE, "cannot make the PNG: libpng could not be loaded or failed");
    }
    error = write_atomically(output, {reinterpret_cast<const char*>(png->data()), png->size()});
    return error.empty() ? EXIT_VALID : fail(EXIT_USAGE, error);
}

// textzine-press picture <in.png> <out.png> [--index0 RRGGBB]
int picture(const std::vector<std::string_view>& args) {
    std::vector<std::string> files;
    std::optional<textzine::Rgb> index0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--index0") {
            // As with --as in convert, an option already seen is reported as repeated even when
            // its value is missing too.
            if (i + 1 == args.size() || index0) {
                return usage_error(index0 ? "--index0 is given twice"
                                          : "--index0 needs a colour, RRGGBB in hex");
            }
            index0 = parse_rgb_hex(args[++i]);
            if (!index0) {
                return usage_error("--index0 takes a colour as RRGGBB in hex, e.g. 000000 or "
                                   "10182C");
            }
        } else if (args[i].starts_with("-") && args[i].size() > 1) {
            return usage_error("unknown option " + std::string(args[i]));
        } else {
            files.emplace_back(args[i]);
        }
    }
    if (files.size() != 2) {
        return usage_error("picture needs the PNG to read and the PNG to write");
    }
    // Writing over the input would lose it: the conversion cannot be undone.
    struct stat in {};
    struct stat out {};
    // Both calls have to succeed: an output that does not exist yet cannot be the input. Comparing
    // device and inode catches the input under another name or through a link, which comparing the
    // two paths would miss.
    if (::stat(files[0].c_str(), &in) == 0 && ::stat(files[1].c_str(), &out) == 0 &&
        in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        return usage_error(files[1] + " is the picture read: write the indexed picture to a "
                                      "file of its own");
    }
    Report reading;
    FileReport read_report(reading, files[0]);
    const auto bytes = read_regular_file(files[0], MAX_PICTURE_FILE_BYTES, read_report);
    if (!bytes) {
        // Relies on a failed read having left at least one message in `reading`: front() on an
        // empty list is undefined.
        return fail(EXIT_USAGE, read_report.file() + ": " + reading.messages().front().text);
    }
    // Without --index0 a default Rgb is passed, the black that the help promises.
    const PictureConversion converted = convert_picture(*bytes, index0.value_or(textzine::Rgb{}));
    if (!converted.png) {
        return fail(EXIT_USAGE, files[0] + ": " + converted.failure);
    }
    const std::string error = write_atomically(
        files[1], {reinterpret_cast<const char*>(converted.png->data()), converted.png->size()});
    if (!error.empty()) {
        return fail(EXIT_USAGE, error);
    }
    // Reached once the file is in place, so the notes never describe a picture that was not
    // written.
    for (const std::string& note : converted.notes) {
        std::cout << textzine::printable(files[1]) << ": " << note << "\n";
    }
    return EXIT_VALID;
}

// The text as one word of a shell command line: as it is where that is safe, quoted otherwise.
std::string shell_word(const std::string& text) {
    // A list of the characters allowed, so one that nobody thought of is quoted rather than let
    // through. The empty text is not plain either: unquoted it would vanish from the command line,
    // so it becomes ''.
    const bool plain =
        !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789/._+-,:@%") == std::string::npos;
    if (plain) {
        return text;
    }
    std::string quoted(1, '\'');
    for (const char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes in a shell, so the quoted part is
            // closed, an escaped quote added and a new part opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

// textzine-press new <folder> [--title T]
int new_issue(const std::vector<std::string_view>& args) {
    std::optional<std::string> folder;
    std::optional<std::string> title;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--title") {
            if (i + 1 == args.size() || title) {
                return usage_error(title ? "--title is given twice" : "--title needs the title");
            }
            title = std::string(args[++i]);
        } else if (args[i].starts_with("-") && args[i].size() > 1) {
            return usage_error("unknown option " + std::string(args[i]));
        } else if (!folder) {
            folder = std::string(args[i]);
        } else {
            return usage_error("one folder only");
        }
    }
    if (!folder) {
        return usage_error("new needs the folder to write");
    }
    if (title) {
        // Checked before write_new_issue is called, so a title that will not do leaves no folder
        // behind.
        if (const auto fault = title_fault(*title)) {
            return fail(EXIT_USAGE, "--title: " + *fault);
        }
    }
    // Filled in by write_new_issue. Its name and hidden sequence are read below, after the error
    // has been ruled out.
    NewIssue written;
    const std::string error = write_new_issue(*folder, title, written);
    if (!error.empty()) {
        return fail(EXIT_USAGE, error);
    }
    // make runs in textzine's source tree, not where the maker stands: the folder by its whole
    // path there.
    std::error_code code;
    const std::filesystem::path whole = std::filesystem::weakly_canonical(*folder, code);
    // Quoted first and made printable afterwards, for display. The check and render lines use the
    // folder as it was typed, since they are run from the same directory; the make line needs the
    // whole path.
    const std::string shown = textzine::printable(shell_word(*folder));
    std::cout << "textzine-press: a starter issue is in " << textzine::printable(*folder)
              << "; its package name is " << written.name << ", its hidden sequence "
              << written.hidden_sequence << "\n"
              << "  textzine-press check " << shown << "      check it after each edit\n"
              << "  textzine-press render " << shown << " menu 1 1 menu.png      see a screen\n"
              << "  make run ISSUE="
              << textzine::printable(shell_word(code ? *folder : whole.string()))
              << "      in textzine's source: build and open its reader\n";
    return EXIT_VALID;
}

} // namespace

int main(int argc, char** argv) {
    // Every output goes through a temporary file: a write past the file size limit must fail, so
    // that the file is removed and the reason said, rather than end the press and leave it.
    textzine::let_file_size_limit_fail_writes();
    // The program's name is left out, so args[0] is the command. The views point into argv, which
    // lasts as long as the program, so passing them on is sound.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << whole_help();
        return EXIT_VALID;
    }
    // A command's own help, wherever --help stands after it.
    if (const CommandHelp* command = args.empty() ? nullptr : command_help(args[0])) {
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--help" || args[i] == "-h") {
                std::cout << help_of(*command);
                return EXIT_VALID;
            }
        }
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "textzine-press " << TEXTZINE_VERSION << "\n";
        return EXIT_VALID;
    }
    if (args.empty()) {
        return usage_error("no command given");
    }
    // These four have arguments of their own shape, so they branch off before parse_arguments,
    // which knows one folder and the options of build and check.
    if (args[0] == "convert") {
        return convert(args);
    }
    if (args[0] == "render") {
        return render(args);
    }
    if (args[0] == "picture") {
        return picture(args);
    }
    if (args[0] == "new") {
        return new_issue(args);
    }
    // parse_arguments does not check the verb, and the code at the end of main() treats whatever
    // is neither summary nor check as build, so an unknown command has to be stopped here.
    if (args[0] != "build" && args[0] != "check" && args[0] != "summary") {
        return usage_error("unknown command " + std::string(args[0]));
    }
    std::string error;
    const auto command = parse_arguments(args, error);
    if (!command) {
        return usage_error(error);
    }
    const auto folder = IssueFolder::open(command->folder, error);
    if (!folder) {
        return fail(EXIT_USAGE, error);
    }
    // Not const, unlike in render: check adds its layout notes and spelling breaches to this same
    // report.
    LoadResult loaded = load_issue(*folder);
    if (!loaded.unreadable.empty()) {
        return fail(EXIT_USAGE, loaded.unreadable);
    }
    if (command->verb == "summary") {
        // What is there, then what is wrong with it.
        std::cout << summary(loaded.parts, loaded.found) << std::flush;
        // The summary was flushed first because print() writes through C's stdio to another
        // stream. Where both go to one terminal, the listing still comes before its breaches.
        print(stderr, loaded.report);
        return loaded.issue ? EXIT_VALID : EXIT_BREACHES;
    }
    if (command->verb == "check") {
        // check exists to list the breaches and notes, so they are its output.
        if (command->layout) {
            // found.articles and parts.articles are parallel lists: entry n of one is the file,
            // and entry n of the other what was read from it. An article that is not ok is
            // skipped, so page breaks are noted just for those that loaded.
            for (std::size_t n = 0; n < loaded.found.articles.size(); ++n) {
                const FoundFile& file = loaded.found.articles[n];
                if (file.ok) {
                    FileReport file_report(loaded.report, folder->label(file.relative));
                    note_page_breaks(loaded.parts.articles[n], file_report);
                }
            }
        }
        if (command->spelling) {
            // Adds to the report before it is printed, so misspelt words come out sorted among the
            // other messages. An error here means that the check could not run, which is 2 and not
            // a breach.
            error = check_spelling(*folder, loaded, loaded.report);
            if (!error.empty()) {
                return fail(EXIT_USAGE, error);
            }
        }
        print(stdout, loaded.report);
        // The issue alone is not enough: it was made while loading, before the spelling check, so
        // a folder with a misspelt word has an issue and still a breach. Notes do not change the
        // exit code.
        return loaded.issue && !loaded.report.has_breaches() ? EXIT_VALID : EXIT_BREACHES;
    }
    // build fails with the breaches, and passes the notes on.
    print(stderr, loaded.report);
    if (!loaded.issue) {
        return EXIT_BREACHES;
    }
    {
        const std::string source =
            generate_source(*loaded.issue, *command->symbol, folder->base_name());
        // The depfile is written with the source, and before it: a source never stands newer
        // than a depfile that does not list what it was made from.
        std::vector<FileToWrite> files;
        // Declared outside the block below so that the text is still alive when write_atomically
        // runs.
        std::optional<std::string> depfile;
        if (command->depfile) {
            std::vector<std::string> inputs;
            for (const std::string& relative : loaded.inputs) {
                // The loader lists its inputs relative to the folder. They are joined to it here
                // so that the build tool can find them from outside.
                inputs.push_back(folder->path(relative));
            }
            depfile = depfile_text(*command->output, inputs, error);
            // Nothing has been written yet, so a depfile that cannot be made leaves the old source
            // and depfile as they were.
            if (!depfile) {
                return fail(EXIT_USAGE, error);
            }
            files.push_back({*command->depfile, *depfile});
        }
        files.push_back({*command->output, source});
        // Both files go in a single call, in the order of the list, so there is one error to look
        // at for the pair.
        error = write_atomically(files);
        if (!error.empty()) {
            return fail(EXIT_USAGE, error);
        }
    }
    return EXIT_VALID;
}
