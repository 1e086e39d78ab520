// export.cpp -- the article export
#include "viewer/export.h"

#include "content/issue.h"

namespace textzine {

namespace {
// Saves an article through the platform's file calls: the line ends go into the record's own text
// first, then the menu state gives the file name, then the file is created, written and closed.
// The record keeps the changed text even when no file can be created.
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::size_t SECTION_DIGIT = 8;
constexpr std::size_t ENTRY_DIGIT = 10;
} // namespace

void convert_line_ends(std::uint8_t* text, std::uint16_t length) {
    for (std::size_t line = 0; line + ARTICLE_LINE_BYTES <= length; line += ARTICLE_LINE_BYTES) {
        // With length 160 the CRs land at 79 and 159 and the one LF at 80; a last line shorter
        // than 80 bytes gets no CR.
        text[line + ARTICLE_LINE_BYTES - 1] = CR;
        // Nothing is written past the text: the last line gets its CR only.
        if (line + ARTICLE_LINE_BYTES < length) {
            text[line + ARTICLE_LINE_BYTES] = LF;
        }
    }
}

std::array<char, 12> export_file_name(std::uint8_t section, std::uint8_t entry) {
    std::array<char, 12> name = EXPORT_NAME_TEMPLATE;
    // One character per number, so only 0-9 give a digit.
    name[SECTION_DIGIT] = static_cast<char>('0' + section);
    name[ENTRY_DIGIT] = static_cast<char>('0' + entry);
    return name;
}

void export_article(Magazine& magazine, const ArticleRecord& record) {
    const std::uint16_t length = record.text_length();
    convert_line_ends(record.text(), length);
    const MenuState& menu = magazine.menu;
    // Sections count from 1, the selected_item array from 0.
    const auto name =
        export_file_name(menu.current_section, menu.selected_item[menu.current_section - 1]);
    Platform& platform = magazine.platform;
    if (const auto handle = platform.create_file(name.data())) {
        platform.write_file(*handle, record.text(), length);
        platform.close_file(*handle);
    }
}

} // namespace textzine
