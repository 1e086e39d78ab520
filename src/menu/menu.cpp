// menu.cpp -- the main menu: five sections of seven entries, moved through with the arrows
#include "menu/menu.h"

#include <cstdlib>
#include <cstring>

#include "content/articles.h"
#include "content/screen_layout.h"
#include "menu/hidden_screen.h"
#include "viewer/viewer.h"

namespace textzine {

namespace {

// Yields a reference into the menu state, so writing through it changes the remembered entry. Each
// section keeps its own, and coming back to a section finds the entry last selected there.
// Sections count from 1: section 1 uses selected_item[0].
std::uint8_t& selected_entry(MenuState& menu) {
    return menu.selected_item[menu.current_section - 1];
}

// offset is the byte position of the first cell, and the + 1 steps over its character byte. With
// offset 160 and 2 cells, only bytes 161 and 163 change.
void set_attributes(TextScreen& screen, std::size_t offset, std::size_t cells, std::uint8_t attr) {
    for (std::size_t i = 0; i < cells; ++i) {
        screen[offset + CELL_BYTES * i + 1] = attr;
    }
}

// The order matters: restoring the box area after draw_item_box would wipe out the new box, and
// the entry highlight comes last because the box copy overwrites attributes too.
void draw_section_change(Magazine& magazine) {
    std::memcpy(magazine.screen().data() + FOOTER_OFFSET, magazine.issue.footer_strip,
                FOOTER_STRIP_BYTES);
    highlight_section_label(magazine);
    restore_box_area(magazine);
    draw_item_box(magazine);
    highlight_item(magazine);
}

// Copying the box again also resets the row of the entry just left, so no step is needed to take
// its highlight off.
void draw_entry_change(Magazine& magazine) {
    draw_item_box(magazine);
    highlight_item(magazine);
}

constexpr std::uint8_t LAST_SECTION = SECTIONS;
constexpr std::uint8_t LAST_ENTRY = ENTRIES;

} // namespace

// Replaces the whole screen, so it works whatever was shown before and needs no restore_box_area.
// The menu state is only read: section and entry stay selected.
void redraw_menu(Magazine& magazine) {
    std::memcpy(magazine.screen().data(), magazine.issue.main_screen, SCREEN_IMAGE_BYTES);
    std::memcpy(magazine.screen().data() + FOOTER_OFFSET, magazine.issue.footer_strip,
                FOOTER_STRIP_BYTES);
    highlight_section_label(magazine);
    draw_item_box(magazine);
    highlight_item(magazine);
}

void highlight_section_label(Magazine& magazine) {
    set_attributes(magazine.screen(), label_span_offset(magazine.menu.current_section),
                   LABEL_SPAN_CELLS, LABEL_HIGHLIGHT_ATTR);
}

void draw_item_box(Magazine& magazine) {
    const std::size_t section = magazine.menu.current_section;
    const std::uint8_t* box = magazine.issue.item_boxes[section - 1];
    // Rows lie ITEM_BOX_ROW_STRIDE bytes apart in the box image but 160 apart on the screen, hence
    // one copy per row; row 2 lands 320 bytes below the first.
    for (std::size_t k = 0; k < ITEM_BOX_ROWS; ++k) {
        std::memcpy(magazine.screen().data() + box_area_offset(section) + k * TEXT_ROW_BYTES,
                    box + k * ITEM_BOX_ROW_STRIDE, ITEM_BOX_COLUMNS * CELL_BYTES);
    }
}

void restore_box_area(Magazine& magazine) {
    std::memcpy(magazine.screen().data() + BOX_AREA_BEGIN,
                magazine.issue.main_screen + BOX_AREA_BEGIN, BOX_AREA_END - BOX_AREA_BEGIN);
}

void highlight_item(Magazine& magazine) {
    const std::size_t section = magazine.menu.current_section;
    set_attributes(magazine.screen(), entry_row_offset(section, selected_entry(magazine.menu)),
                   ITEM_BOX_COLUMNS, item_highlight_attr(section));
}

void quit_program(Magazine& magazine) {
    magazine.platform.set_text_mode();
    magazine.platform.end_process(0);
    std::abort(); // end_process never returns; the compiler cannot see that through the call
}

void handle_menu_key(Magazine& magazine, ScanCode code) {
    MenuState& menu = magazine.menu;
    switch (code) {
    case scan::ESC:
        // Does not return, so control cannot run on into the LEFT case.
        quit_program(magazine);
    case scan::LEFT:
        menu.current_section = menu.current_section == 1 ? LAST_SECTION : menu.current_section - 1;
        draw_section_change(magazine);
        return;
    case scan::RIGHT:
        menu.current_section = menu.current_section == LAST_SECTION ? 1 : menu.current_section + 1;
        draw_section_change(magazine);
        return;
    case scan::UP: {
        std::uint8_t& entry = selected_entry(menu);
        // entry refers to the menu state itself, so the new value is in place when
        // draw_entry_change reads it. Entry 1 wraps to LAST_ENTRY.
        entry = entry == 1 ? LAST_ENTRY : entry - 1;
        draw_entry_change(magazine);
        return;
    }
    case scan::DOWN: {
        std::uint8_t& entry = selected_entry(menu);
        entry = entry == LAST_ENTRY ? 1 : entry + 1;
        draw_entry_change(magazine);
        return;
    }
    case scan::ENTER:
        // Past the article sections only QUIT_ENTRY acts; any other entry there just redraws the
        // menu.
        if (menu.current_section <= ARTICLE_SECTIONS) {
            view_article(magazine,
                         find_article(magazine.issue, menu.current_section, selected_entry(menu)));
        } else if (selected_entry(menu) == QUIT_ENTRY) {
            quit_program(magazine);
        }
        redraw_menu(magazine);
        return;
    default:
        track_hidden_sequence(magazine, code);
        return;
    }
}

void run_menu_loop(Magazine& magazine) {
    for (;;) {
        handle_menu_key(magazine, magazine.platform.read_key());
    }
}

} // namespace textzine
