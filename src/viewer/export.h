// export.h -- P in the viewer: the open article to article.S_E, with CR LF line ends
#pragma once

#include <array>
#include <cstdint>

#include "content/articles.h"
#include "magazine/magazine.h"

namespace textzine {

inline constexpr std::array<char, 12> EXPORT_NAME_TEMPLATE = {"article.R_R"};

// Writes the open article to the current directory; shows nothing whatever happens.
void export_article(Magazine& magazine, const ArticleRecord& record);
// CR into column 79 of every line, LF into column 0 of every line but the first, in place.
void convert_line_ends(std::uint8_t* text, std::uint16_t length);
// "article.S_E" for section S and entry E.
std::array<char, 12> export_file_name(std::uint8_t section, std::uint8_t entry);

} // namespace textzine
