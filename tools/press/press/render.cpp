// render.cpp -- the reader's start-up, menu, viewer and intro on the scripted back end
#include "press/render.h"

#include <charconv>

#include "content/screen_layout.h"
#include "intro/intro.h"
#include "menu/startup.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/terminal/frame_writer.h"
#include "platform/terminal/terminal_frame.h"
#include "press/stored_issue.h"

namespace textzine::press {

namespace {

// A page of the viewer: the text area's rows.
constexpr std::size_t PAGE_LINES = TEXT_AREA_ROWS;

// The whole text must be decimal digits: a sign, a space, a trailing letter as in 12a, an empty
// text or a value too large for size_t gives nothing.
std::optional<std::size_t> number(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A missing number counts as out of range, so callers may dereference the value once this has
// returned true.
bool in_range(std::optional<std::size_t> value, std::size_t low, std::size_t high) {
    return value && *value >= low && *value <= high;
}

// The keys that take the menu from its start to section s, entry e.
std::vector<ScanCode> menu_keys(std::size_t section, std::size_t entry) {
    // Both arguments count from 1; a 0 would wrap around in the unsigned subtraction. Section 2,
    // entry 3 gives one RIGHT and two DOWNs.
    std::vector<ScanCode> keys(section - 1, scan::RIGHT);
    keys.insert(keys.end(), entry - 1, scan::DOWN);
    return keys;
}

// The article's lines: its record holds 80 bytes a line.
std::size_t article_lines(const Issue& issue, std::size_t section, std::size_t entry) {
    // Articles lie section by section in one array, with ENTRIES to a section: with 7 entries,
    // article 2-5 is at (2 - 1) * 7 + 5 - 1 = 11.
    return issue.articles[(section - 1) * ENTRIES + entry - 1].size() / ARTICLE_LINE_BYTES;
}

} // namespace

// Each branch matches both the view's name and its number of arguments, so a known view with too
// many or too few words ends in the last branch, which lists the forms. Numbers are range-checked
// here because render_state subtracts 1 from them and indexes with them unchecked.
std::optional<RenderRequest> parse_render_request(const std::vector<std::string>& words,
                                                  std::string& error) {
    RenderRequest request;
    const std::string_view view = words.empty() ? std::string_view() : words[0];
    const std::size_t arguments = words.empty() ? 0 : words.size() - 1;
    if (view == "menu" && arguments == 2) {
        const auto section = number(words[1]);
        const auto entry = number(words[2]);
        if (!in_range(section, 1, SECTIONS) || !in_range(entry, 1, ENTRIES)) {
            error = "menu takes a section from 1 to 5 and an entry from 1 to 7, e.g. 'menu 2 3'";
            return std::nullopt;
        }
        request.view = RenderView::menu;
        request.section = *section;
        request.entry = *entry;
    } else if (view == "article" && (arguments == 1 || arguments == 2)) {
        const std::string& name = words[1];
        // Without a dash, the section is read from the whole word and the entry stays empty, which
        // fails the range check. In 2-5-1 the entry text is 5-1, which is not a number, so that
        // fails too.
        const std::size_t dash = name.find('-');
        const auto section = number(std::string_view(name).substr(0, dash));
        const auto entry = dash == std::string::npos
                               ? std::nullopt
                               : number(std::string_view(name).substr(dash + 1));
        if (!in_range(section, 1, ARTICLE_SECTIONS) || !in_range(entry, 1, ENTRIES)) {
            error = "article takes S-E, section 1-4 and entry 1-7, e.g. 'article 2-5'";
            return std::nullopt;
        }
        request.view = RenderView::article;
        request.section = *section;
        request.entry = *entry;
        if (arguments == 2) {
            const auto line = number(words[2]);
            // This bound is the same for all articles; render_state checks the line against the
            // length of the article itself, which is not known here.
            if (!in_range(line, 1, ARTICLE_MAX_LINES)) {
                error = "the article's line counts from 1, e.g. 'article 2-5 22'";
                return std::nullopt;
            }
            request.line = *line;
        }
    } else if (view == "hidden" && arguments == 0) {
        request.view = RenderView::hidden;
    } else if (view == "intro" && arguments == 1) {
        const auto blocks = number(words[1]);
        // 0 is allowed and means the screen before the first block.
        if (!in_range(blocks, 0, INTRO_BLOCKS)) {
            error = "intro takes the blocks revealed so far, 0 to " + std::to_string(INTRO_BLOCKS) +
                    ", e.g. 'intro 40'";
            return std::nullopt;
        }
        request.view = RenderView::intro;
        request.blocks = *blocks;
    } else if (view == "cover" && arguments == 0) {
        request.view = RenderView::cover;
    } else {
        error = "render draws one of: menu S E, article S-E [LINE], hidden, intro N, cover";
        return std::nullopt;
    }
    return request;
}

// Turns the request into a list of keys typed ahead, runs the reader's start-up with them, and
// takes the video memory at the point where the keys run out. The request must hold values in the
// ranges that parse_render_request allows.
std::optional<VideoMemory> render_state(const Issue& issue, const RenderRequest& request,
                                        std::string& error) {
    std::vector<ScanCode> keys;
    std::size_t command_tail = 1; // an argument skips the intro
    switch (request.view) {
    case RenderView::menu:
        keys = menu_keys(request.section, request.entry);
        break;
    case RenderView::article: {
        const std::size_t lines = article_lines(issue, request.section, request.entry);
        // The viewer moves its top line until the article's last line is on the page.
        const std::size_t last_top = lines > PAGE_LINES ? lines - PAGE_LINES + 1 : 1;
        if (request.line > last_top) {
            error = "article " + std::to_string(request.section) + "-" +
                    std::to_string(request.entry) + " has " + std::to_string(lines) +
                    (lines == 1 ? " line" : " lines") + "; its last page starts at line " +
                    std::to_string(last_top);
            return std::nullopt;
        }
        keys = menu_keys(request.section, request.entry);
        keys.push_back(scan::ENTER);
        keys.insert(keys.end(), request.line - 1, scan::DOWN);
        break;
    }
    case RenderView::hidden:
        keys.assign(issue.settings.hidden_sequence.begin(), issue.settings.hidden_sequence.end());
        break;
    case RenderView::intro:
        // No keys are queued, so the reader plays the intro and then stops at its first wait for a
        // key; the state asked for comes from the snapshots below.
        command_tail = 0;
        break;
    case RenderView::cover:
        command_tail = 0;
        keys = {scan::SPACE}; // the key after the reveal shows the cover
        break;
    }

    const IssueInMemory assets(issue);
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead(keys), command_tail);
    // Must be switched on before start_up, since the snapshots are taken while the intro runs.
    platform.record_graphics_snapshots(request.view == RenderView::intro);
    try {
        start_up(platform, assets.assets());
    } catch (const KeysExhausted&) {
        // The reader waits for the next key: the state asked for is on the screen.
    } catch (const ProcessEnded&) {
        // Here the reader has ended instead of waiting for a key, so the video memory would not
        // show the state asked for.
        error = "the reader ended before it reached the screen asked for";
        return std::nullopt;
    }
    VideoMemory video = platform.video();
    if (request.view == RenderView::intro) {
        // One retrace wait before the first block, then one after each block.
        const auto& snapshot = platform.snapshots().at(request.blocks);
        // Snapshot 0 is the screen before any block and snapshot 40 the one after forty. These
        // three fields replace the final state's; the rest of the video memory stays as the run
        // left it.
        video.pixels = snapshot.pixels;
        video.palette = snapshot.palette;
        video.display_on = snapshot.display_on;
    }
    return video;
}

Frame render_raw_frame(const VideoMemory& video) {
    Frame frame;
    render_frame(video, true, frame);
    return frame;
}

// Text mode is laid out from the character cells, while the graphics mode has to be scaled to the
// terminal's size. Both fill the same kind of frame, so the writing below is shared.
std::string render_terminal(const VideoMemory& video, std::size_t columns, std::size_t rows,
                            terminal::ColourDepth depth) {
    const terminal::TerminalSize size{columns, rows};
    terminal::TerminalFrame frame;
    if (video.mode == VideoMode::text) {
        terminal::build_text_frame(video.text, size, frame, video.blink_enabled);
    } else {
        terminal::PictureScaler scaler;
        // The third argument tells the scaler that the terminal has no colour, which it must know
        // while it builds the frame, not just when the frame is written.
        scaler.build(video, size, depth == terminal::ColourDepth::none, frame);
    }
    std::string out;
    // There is no earlier frame to compare with, hence the null pointer, and the whole frame is
    // written.
    terminal::write_frame(frame, nullptr, depth, out);
    // Below the frame, in the terminal's own colours, for whatever the shell prints next.
    out += "\x1b[0m\x1b[" + std::to_string(frame.top + frame.height) + ";1H\r\n";
    return out;
}

} // namespace textzine::press
