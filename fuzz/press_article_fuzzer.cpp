// press_article_fuzzer.cpp -- any bytes as an article, UTF-8 or code page 437: record text or
// clear messages
//
// Byte 0 picks the form (bit 0: 0 for .txt, 1 for .asc); the rest is the file. Record text is
// whole 80-byte lines, at most the longest article, blank in columns 0 and 79, with no byte
// below 0x20 anywhere: the viewer and the export rely on all of it.
#include <cstddef>
#include <cstdint>

#include "content/issue.h"
#include "press/article.h"
#include "press_checks.h"

using namespace textzine;
using namespace textzine::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const press::ArticleForm form =
        (data[0] & 1) == 0 ? press::ArticleForm::utf8 : press::ArticleForm::cp437;
    press::Report report;
    press::FileReport file(report, FUZZ_FILE);
    const auto text = press::parse_article(form, press::ByteView(data + 1, size - 1), file);
    check_messages(report, file);
    check_outcome(text.has_value(), file);
    if (!text) {
        return 0;
    }
    require(text->size() % ARTICLE_LINE_BYTES == 0, "record text is not whole lines");
    require(text->size() <= ARTICLE_MAX_LINES * ARTICLE_LINE_BYTES, "record text is too long");
    for (std::size_t i = 0; i < text->size(); ++i) {
        const std::size_t column = i % ARTICLE_LINE_BYTES;
        const std::uint8_t byte = (*text)[i];
        require(byte >= 0x20, "record text holds a control byte");
        require((column != 0 && column != ARTICLE_LINE_BYTES - 1) || byte == 0x20,
                "record text is not blank in columns 0 and 79");
    }
    return 0;
}
