// reader_fuzzer.cpp -- random keys and command tails through the whole magazine on the fixture
// issue, with what a reader must see checked before every key
//
// Input: byte 0 picks the command tail length (bits 0-1; 0 plays the intro) and who holds the
// menu state (bit 2 clear: start_up's own; set: one that this target holds, so that it can read
// every field, the hidden sequence's progress included). Every further byte is one key typed
// ahead: with bit 7 clear one of the 16 keys the magazine acts on, with bit 7 set the raw scan
// code in bits 0-6.
//
// Before every key the screen must be exactly one of: the intro (graphics mode), the hidden
// screen, the menu of some section 1-5 and entry 1-7, or a page of the article opened from the
// menu at a top position T, a multiple of 80, with T + n <= L, framed by the main screen's 204
// frame cells and a position bar that is full exactly when the last line shows. The article
// block may change only in the columns that the export turns into line ends, and every export
// file holds its article's converted text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "content/articles.h"
#include "content/issue.h"
#include "content/screen_layout.h"
#include "fuzz_check.h"
#include "intro/intro.h"
#include "magazine/magazine.h"
#include "menu/menu.h"
#include "menu/startup.h"
#include "platform/scripted/scripted_platform.h"
#include "support/temp_folder.h"
#include "support/text_screen.h"
#include "viewer/export.h"

namespace textzine::issues {
extern const IssueAssets fixture;
}

namespace textzine::fuzzing {
namespace {

namespace fs = std::filesystem;

const IssueAssets& issue = issues::fixture;

constexpr ScanCode SPACE = scan::SPACE;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::size_t TAIL_BITS = 0x03;
constexpr std::uint8_t HOLD_STATE_BIT = 0x04;
constexpr std::uint8_t RAW_KEY_BIT = 0x80;

ScanCode key_for(std::uint8_t byte) {
    if ((byte & RAW_KEY_BIT) != 0) {
        return static_cast<ScanCode>(byte & ~RAW_KEY_BIT);
    }
    const std::array<ScanCode, 16> keys = {scan::ESC,
                                           scan::ENTER,
                                           scan::UP,
                                           scan::DOWN,
                                           scan::LEFT,
                                           scan::RIGHT,
                                           scan::HOME,
                                           scan::END,
                                           scan::PGUP,
                                           scan::PGDN,
                                           scan::P,
                                           issue.hidden_sequence[0],
                                           SPACE,
                                           issue.hidden_sequence[1],
                                           issue.hidden_sequence[2],
                                           issue.hidden_sequence[3]};
    return keys[byte % keys.size()];
}

struct MenuView {
    std::uint8_t section = 1;
    std::uint8_t entry = 1;
};

// The menu a reader must see with this section and entry selected.
TextScreen expected_menu(MenuView view) {
    TextScreen screen{};
    std::memcpy(screen.data(), issue.main_screen, SCREEN_IMAGE_BYTES);
    std::memcpy(screen.data() + FOOTER_OFFSET, issue.footer_strip, FOOTER_STRIP_BYTES);
    for (std::size_t c = 0; c < LABEL_SPAN_CELLS; ++c) {
        screen[label_span_offset(view.section) + 2 * c + 1] = LABEL_HIGHLIGHT_ATTR;
    }
    const std::uint8_t* box = issue.item_boxes[view.section - 1];
    for (std::size_t k = 0; k < ITEM_BOX_ROWS; ++k) {
        std::memcpy(screen.data() + box_area_offset(view.section) + k * TEXT_ROW_BYTES,
                    box + k * ITEM_BOX_ROW_STRIDE, ITEM_BOX_COLUMNS * 2);
    }
    for (std::size_t c = 0; c < ITEM_BOX_COLUMNS; ++c) {
        screen[entry_row_offset(view.section, view.entry) + 2 * c + 1] =
            item_highlight_attr(view.section);
    }
    return screen;
}

// Everything worked out once: the 35 menus, the hidden screen, the article block as built.
struct Expected {
    std::array<std::array<TextScreen, ENTRIES>, SECTIONS> menus{};
    TextScreen hidden{};
    std::vector<std::uint8_t> block;
};
Expected* expected = nullptr;

using testing::attr_at;
using testing::char_at;
using testing::is_viewer_frame_cell;

constexpr std::size_t PAGE_LINES = TEXT_AREA_ROWS;
constexpr std::size_t PAGE = TEXT_AREA_CELLS;

// Whether rows 1-21, columns 1-78, show the text from top position t, blank after its end.
TEXTZINE_NO_COVERAGE bool shows_page_at(const TextScreen& s, const ArticleRecord& record,
                                        std::size_t length, std::size_t t) {
    for (std::size_t r = 0; r < PAGE_LINES; ++r) {
        const std::size_t line = t + r * ARTICLE_LINE_BYTES;
        for (std::size_t c = 1; c + 1 < TEXT_COLUMNS; ++c) {
            const std::uint8_t want = line < length ? record.text()[line + c] : BLANK_CHAR;
            if (char_at(s, TEXT_AREA_FIRST_ROW + r, c) != want) {
                return false;
            }
        }
    }
    return true;
}

TEXTZINE_NO_COVERAGE void check_viewer(const TextScreen& s, const ArticleRecord& record) {
    const std::size_t length = record.text_length();
    for (std::size_t row = 0; row < TEXT_ROWS; ++row) {
        for (std::size_t column = 0; column < TEXT_COLUMNS; ++column) {
            const std::size_t at = cell_offset(row, column);
            if (row == 0 || is_viewer_frame_cell(row, column)) {
                require(s[at] == issue.main_screen[at] && s[at + 1] == issue.main_screen[at + 1],
                        "a frame cell or a cell of row 0 differs from the main screen");
            } else if (row <= TEXT_AREA_LAST_ROW) {
                require(attr_at(s, row, column) == TEXT_CELL_ATTR,
                        "a text cell lost the text attribute");
            }
        }
    }
    // The top position: the multiple of 80 whose page the text area shows.
    std::optional<std::size_t> top;
    for (std::size_t t = 0; t == 0 || t < length; t += ARTICLE_LINE_BYTES) {
        if (shows_page_at(s, record, length, t)) {
            top = t;
            break;
        }
    }
    require(top.has_value(), "the text area shows no page of the open article");
    // 0 <= T, T + n <= L with n = min(1680, L - T); from an article of a page or more a full
    // page always shows.
    require(length < PAGE ? *top == 0 : *top + PAGE <= length,
            "the page runs past the end of the article or stops short of a full page");

    std::size_t filled = 0;
    while (filled < POSITION_BAR_CELLS && s[POSITION_BAR_OFFSET + 2 * filled] == BAR_FILLED_CHAR &&
           s[POSITION_BAR_OFFSET + 2 * filled + 1] == BAR_FILLED_ATTR) {
        ++filled;
    }
    for (std::size_t c = filled; c < POSITION_BAR_CELLS; ++c) {
        require(s[POSITION_BAR_OFFSET + 2 * c] == BAR_EMPTY_CHAR &&
                    s[POSITION_BAR_OFFSET + 2 * c + 1] == BAR_EMPTY_ATTR,
                "the position bar is not filled cells followed by empty cells");
    }
    const bool last_line_shown = *top + PAGE >= length;
    require((filled == POSITION_BAR_CELLS) == last_line_shown,
            "the position bar is full when the last line is hidden, or not full when it shows");
}

// The article block as built, but for the line ends that an export may have put in.
TEXTZINE_NO_COVERAGE void check_article_block() {
    const std::uint8_t* now = issue.article_block;
    const std::vector<std::uint8_t>& built = expected->block;
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        const std::size_t begin = issue.article_offsets[n];
        const std::size_t end =
            n + 1 < ARTICLES ? issue.article_offsets[n + 1] : issue.article_block_size;
        const ArticleRecord record{issue.article_block + begin, end - begin};
        const std::size_t length = record.text_length();
        for (std::size_t at = begin; at < end; ++at) {
            if (now[at] == built[at]) {
                continue;
            }
            const std::size_t k = at - begin;
            const bool in_text = k >= 2 && k - 2 < length;
            const std::size_t column = (k - 2) % ARTICLE_LINE_BYTES;
            const bool line_end = in_text && ((column == ARTICLE_LINE_BYTES - 1 && now[at] == CR) ||
                                              (column == 0 && k > 2 && now[at] == LF));
            require(line_end, "the article block changed outside the columns of the line ends");
        }
    }
}

// The article's text as built, with CR in column 79 of every line and LF in column 0 of every
// line but the first.
TEXTZINE_NO_COVERAGE std::vector<std::uint8_t> exported_text(std::uint8_t section,
                                                             std::uint8_t entry) {
    const ArticleRecord now = find_article(issue, section, entry);
    const std::uint8_t* built = expected->block.data() + (now.bytes - issue.article_block) + 2;
    std::vector<std::uint8_t> text(built, built + now.text_length());
    for (std::size_t line = 0; line < text.size(); line += ARTICLE_LINE_BYTES) {
        text[line + ARTICLE_LINE_BYTES - 1] = CR;
        if (line > 0) {
            text[line] = LF;
        }
    }
    return text;
}

// Every export file, from this run or an earlier one, holds its article's text with CR LF line
// ends, and no temporary file is left behind.
TEXTZINE_NO_COVERAGE void check_export_files() {
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path())) {
        ++files;
        const std::string name = entry.path().filename().string();
        require(name.size() == 11 && name.starts_with("article."),
                "the export left a file that is not an export file");
        const std::uint8_t section = static_cast<std::uint8_t>(name[8] - '0');
        const std::uint8_t entry_number = static_cast<std::uint8_t>(name[10] - '0');
        require(section >= 1 && section <= ARTICLE_SECTIONS && entry_number >= 1 &&
                    entry_number <= ENTRIES &&
                    name == export_file_name(section, entry_number).data(),
                "an export file has a name outside article.1_1 to article.4_7");
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        require(bytes == exported_text(section, entry_number),
                "an export file differs from its article's text with CR LF line ends");
    }
    require(files <= ARTICLES, "more export files than articles");
}

// Checks the screen before every key, remembering what the menu last showed.
class Watcher {
  public:
    explicit Watcher(const MenuState* held) : held_(held) {}
    void set_held(const MenuState* held) { held_ = held; }

    TEXTZINE_NO_COVERAGE void before_key(const ScriptedPlatform& platform) {
        const VideoMemory& video = platform.video();
        if (video.mode == VideoMode::graphics) {
            require(!seen_text_, "graphics mode after the menu was shown");
            return;
        }
        if (!seen_text_) {
            seen_text_ = true;
            pixels_ = video.pixels;
        }
        require(!video.cursor_visible, "the cursor shows while a key is awaited");
        const TextScreen& s = video.text;
        if (held_ != nullptr) {
            check_held_state();
        }
        if (s == expected->hidden) {
            return;
        }
        if (const std::optional<MenuView> view = find_menu(s)) {
            last_menu_ = *view;
            if (held_ != nullptr) {
                require(view->section == held_->current_section &&
                            view->entry == held_->selected_item[view->section - 1],
                        "the menu shows another section or entry than the menu state holds");
            }
            return;
        }
        require(last_menu_.section <= ARTICLE_SECTIONS,
                "the screen is none of the menu, the hidden screen or a viewer page");
        check_viewer(s, find_article(issue, last_menu_.section, last_menu_.entry));
    }

    TEXTZINE_NO_COVERAGE void at_end(const ScriptedPlatform& platform) const {
        if (seen_text_) {
            require(platform.video().pixels == pixels_, "text mode wrote into the pixels");
        }
        check_article_block();
        if (platform.count(ScriptedOp::create_file) > 0) {
            check_export_files();
        }
    }

  private:
    TEXTZINE_NO_COVERAGE void check_held_state() const {
        const MenuState& m = *held_;
        require(m.current_section >= 1 && m.current_section <= SECTIONS, "section out of 1-5");
        for (const std::uint8_t entry : m.selected_item) {
            require(entry >= 1 && entry <= ENTRIES, "entry out of 1-7");
        }
        require(m.sequence_state <= 3, "hidden sequence progress out of 0-3");
    }

    TEXTZINE_NO_COVERAGE std::optional<MenuView> find_menu(const TextScreen& s) const {
        if (s == expected->menus[last_menu_.section - 1][last_menu_.entry - 1]) {
            return last_menu_;
        }
        for (std::uint8_t section = 1; section <= SECTIONS; ++section) {
            for (std::uint8_t entry = 1; entry <= ENTRIES; ++entry) {
                if (s == expected->menus[section - 1][entry - 1]) {
                    return MenuView{section, entry};
                }
            }
        }
        return std::nullopt;
    }

    const MenuState* held_;
    MenuView last_menu_{};
    bool seen_text_ = false;
    GraphicsPixels pixels_{};
};

// start_up's steps with a menu state that the watcher can read; the integrity check, which the
// fixture always passes, is left to the other mode.
[[noreturn]] void run_with_held_state(ScriptedPlatform& platform, Watcher& watcher) {
    Magazine magazine{platform, issue};
    watcher.set_held(&magazine.menu);
    if (platform.command_tail_length() == 0) {
        run_intro(platform, issue);
    }
    platform.set_text_mode();
    platform.hide_cursor();
    redraw_menu(magazine);
    run_menu_loop(magazine);
}

} // namespace
} // namespace textzine::fuzzing

using namespace textzine;
using namespace textzine::fuzzing;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    expected = new Expected;
    for (std::uint8_t section = 1; section <= SECTIONS; ++section) {
        for (std::uint8_t entry = 1; entry <= ENTRIES; ++entry) {
            expected->menus[section - 1][entry - 1] = expected_menu({section, entry});
        }
    }
    for (std::size_t i = 0; i < SCREEN_IMAGE_BYTES; ++i) {
        expected->hidden[i] = issue.hidden_screen[i] ^ issue.hidden_screen_xor;
    }
    expected->block.assign(issue.article_block, issue.article_block + issue.article_block_size);
    // Exports land in a fresh folder of their own, in memory where the system has one; it goes
    // with the process.
    static const textzine::testing::TempFolder folder(
        "textzine-fuzz", fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    fs::current_path(folder.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Each run is a new process: the article block is as the press built it, without the line
    // ends of earlier exports, which the integrity check would take for damage.
    std::copy(expected->block.begin(), expected->block.end(), issue.article_block);
    const std::size_t tail = data[0] & TAIL_BITS;
    const bool hold_state = (data[0] & HOLD_STATE_BIT) != 0;
    std::vector<ScanCode> codes;
    codes.reserve(size - 1);
    for (std::size_t i = 1; i < size; ++i) {
        codes.push_back(key_for(data[i]));
    }
    ScriptedPlatform platform(ScriptedPlatform::typed_ahead(codes), tail);
    Watcher watcher(nullptr);
    platform.before_each_key = [&watcher](const ScriptedPlatform& p) { watcher.before_key(p); };
    try {
        if (hold_state) {
            run_with_held_state(platform, watcher);
        } else {
            start_up(platform, issue);
        }
    } catch (const ProcessEnded& ended) {
        require(ended.exit_code == 0, "the reader ended with an exit code other than 0");
        const VideoMemory& video = platform.video();
        require(video.mode == VideoMode::text, "the reader ended outside text mode");
        for (std::size_t i = 0; i < TEXT_SCREEN_BYTES; i += 2) {
            require(video.text[i] == BLANK_CHAR && video.text[i + 1] == BLANK_ATTR,
                    "the reader ended without clearing the screen");
        }
    } catch (const KeysExhausted&) {
    }
    watcher.set_held(nullptr);
    watcher.at_end(platform);
    return 0;
}
