// spelling.h -- the spelling check of the articles, by hunspell
#pragma once

#include <string>

#include "press/folder.h"
#include "press/messages.h"

namespace textzine::press {

// Checks the spelling of every UTF-8 article (.txt) that keeps its rules, with hunspell run as a
// process: the dictionary that issue.ini names (en_US without one), and the words of
// words/*.txt, one a line, as spelt right too. Each other word is reported at its line and
// column; faults of a word list are reported in it. Raw code page 437 articles are art, and
// left alone. Returns why hunspell could not run (empty when it ran), in one line.
std::string check_spelling(const IssueFolder& folder, const LoadResult& loaded, Report& report);

} // namespace textzine::press
