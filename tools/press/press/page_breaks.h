// page_breaks.h -- notes on where the viewer's pages cut an article
#pragma once

#include "press/bytes.h"
#include "press/messages.h"

namespace textzine::press {

// PgDn shows an article a page of 21 lines at a time from its first line: lines 1-21, 22-42 and
// so on. Notes, on the article's record text, what reads badly across those breaks: a heading
// (a line with a rule of ─ ═ - or = under it) on the last line of a page, with its rule on the
// next; a drawing of box-drawing or block characters that would fit one page but is cut in two;
// and an article of 22 lines, whose last line alone is off the first page.
void note_page_breaks(ByteView text, FileReport& report);

} // namespace textzine::press
