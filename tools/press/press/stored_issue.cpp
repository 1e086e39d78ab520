// stored_issue.cpp -- laying the assets out once, for the source and for memory alike
#include "press/stored_issue.h"

#include <zlib.h>

#include "press/layout.h"

namespace textzine::press {

namespace {

// Lays an issue out once as named byte arrays with checksums, then exposes that same layout
// through the reader's asset structure. store_issue fills the arrays first and computes the
// checksums afterwards, so each crc32 covers the bytes exactly as stored. IssueInMemory keeps the
// result as a member and fills its asset structure with pointers into it, so those pointers are
// good only while the object lives and its arrays, strings and checksum list stay unchanged.
std::uint32_t crc_of(ByteView bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a uInt length; the assets are far smaller than that.
    crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    return static_cast<std::uint32_t>(crc);
}

} // namespace

StoredIssue store_issue(const Issue& issue) {
    StoredIssue stored;
    stored.settings = issue.settings;
    stored.hidden_screen_ice = issue.hidden_screen_ice;
    auto& arrays = stored.arrays;
    arrays[MAIN_SCREEN_ARRAY] = {"main_screen", issue.main_screen};
    arrays[FOOTER_STRIP_ARRAY] = {"footer_strip", issue.footer_strip};
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        arrays[FIRST_ITEM_BOX_ARRAY + s] = {"item_box_" + std::to_string(s + 1),
                                            item_box(issue.boxes_screen, s + 1)};
    }
    // Works on a copy, so the caller's issue keeps the plain screen. XOR with the same key byte
    // undoes itself: 0x41 under key 0x5A is stored as 0x1B, and 0x1B under 0x5A gives 0x41 again.
    Bytes hidden = issue.hidden_screen;
    for (std::uint8_t& b : hidden) {
        b ^= issue.settings.hidden_screen_xor;
    }
    arrays[HIDDEN_SCREEN_ARRAY] = {"hidden_screen", std::move(hidden)};
    ArticleBlock block = article_block(issue.articles);
    stored.article_offsets = block.offsets;
    arrays[ARTICLE_BLOCK_ARRAY] = {"article_block", std::move(block.bytes)};
    for (std::size_t p = 0; p < PICTURES; ++p) {
        arrays[FIRST_PICTURE_ARRAY + p] = {"picture_" + std::to_string(p + 1),
                                           issue.pictures[p].record};
    }

    // Adds a checksum over one entire array, at offset 0. It reads the array as it stands, so it
    // may run only after that array has been filled.
    const auto whole = [&](std::string asset, std::size_t array) {
        const Bytes& bytes = arrays[array].bytes;
        stored.checksums.push_back({std::move(asset), array, 0, bytes.size(), crc_of(bytes)});
    };
    whole("screens/main", MAIN_SCREEN_ARRAY);
    whole("screens/footer", FOOTER_STRIP_ARRAY);
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        whole("screens/box-" + std::to_string(s + 1), FIRST_ITEM_BOX_ARRAY + s);
    }
    // The hidden screen's checksum is over the scrambled bytes, so it must be compared before the
    // XOR is undone.
    whole("screens/hidden", HIDDEN_SCREEN_ARRAY);
    for (std::size_t n = 0; n < ARTICLES; ++n) {
        const std::size_t offset = stored.article_offsets[n];
        // An article's range takes in its length field as well as its text, so damage to either
        // changes the crc32. The offset counts from the start of the shared block.
        const std::size_t size = ARTICLE_LENGTH_BYTES + issue.articles[n].size();
        stored.checksums.push_back(
            {"articles/" + article_name(n), ARTICLE_BLOCK_ARRAY, offset, size,
             crc_of(ByteView(arrays[ARTICLE_BLOCK_ARRAY].bytes).subspan(offset, size))});
    }
    for (std::size_t p = 0; p < PICTURES; ++p) {
        whole("pictures/" + std::to_string(p + 1), FIRST_PICTURE_ARRAY + p);
    }
    return stored;
}

IssueInMemory::IssueInMemory(const Issue& issue) : stored_(store_issue(issue)) {
    auto& arrays = stored_.arrays;
    // These entries borrow the asset names and array bytes held in stored_, which is declared
    // first and is complete by now.
    for (const StoredChecksum& c : stored_.checksums) {
        checksums_.push_back(
            {c.asset.c_str(), arrays[c.array].bytes.data() + c.offset, c.size, c.crc32});
    }
    assets_.main_screen = arrays[MAIN_SCREEN_ARRAY].bytes.data();
    assets_.footer_strip = arrays[FOOTER_STRIP_ARRAY].bytes.data();
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        assets_.item_boxes[s] = arrays[FIRST_ITEM_BOX_ARRAY + s].bytes.data();
    }
    assets_.hidden_screen = arrays[HIDDEN_SCREEN_ARRAY].bytes.data();
    assets_.hidden_screen_xor = stored_.settings.hidden_screen_xor;
    assets_.hidden_screen_ice = stored_.hidden_screen_ice;
    assets_.hidden_sequence = stored_.settings.hidden_sequence;
    assets_.article_block = arrays[ARTICLE_BLOCK_ARRAY].bytes.data();
    assets_.article_block_size = arrays[ARTICLE_BLOCK_ARRAY].bytes.size();
    assets_.article_offsets = stored_.article_offsets;
    for (std::size_t p = 0; p < PICTURES; ++p) {
        assets_.pictures[p] = arrays[FIRST_PICTURE_ARRAY + p].bytes.data();
    }
    // Taken only after the loop above has added the last entry, because a growing vector may move
    // its elements and leave an earlier pointer dangling.
    assets_.checksums = checksums_.data();
    assets_.checksum_count = checksums_.size();
    assets_.name = stored_.settings.name.c_str();
    assets_.title = stored_.settings.title.c_str();
    assets_.version = stored_.settings.version.c_str();
}

} // namespace textzine::press
