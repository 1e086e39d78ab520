// stored_issue.h -- an issue's assets as the reader stores them, for the generated source and
// for the reader's own code run inside the press
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/issue.h"
#include "press/bytes.h"
#include "press/folder.h"

namespace textzine::press {

// One array of the generated source.
struct StoredArray {
    std::string name; // its name in the generated source: "main_screen", "item_box_3"...
    Bytes bytes;
};

// The arrays in the order the generated source defines them.
enum StoredArrayIndex : std::size_t {
    MAIN_SCREEN_ARRAY = 0,
    FOOTER_STRIP_ARRAY = 1,
    FIRST_ITEM_BOX_ARRAY = 2, // sections 1-5
    HIDDEN_SCREEN_ARRAY = FIRST_ITEM_BOX_ARRAY + SECTIONS,
    ARTICLE_BLOCK_ARRAY,
    FIRST_PICTURE_ARRAY, // pictures 1 and 2
    STORED_ARRAYS = FIRST_PICTURE_ARRAY + PICTURES,
};

// The crc32 of one asset: bytes [offset, offset + size) of one array.
struct StoredChecksum {
    std::string asset; // as the issue folder names it: "screens/main", "articles/2-5"
    std::size_t array;
    std::size_t offset;
    std::size_t size;
    std::uint32_t crc32;
};

// Everything the reader's IssueAssets holds, as bytes: the boxes cut out of the boxes screen, the
// hidden screen scrambled, the 28 records in one block.
struct StoredIssue {
    std::array<StoredArray, STORED_ARRAYS> arrays;
    std::array<std::uint32_t, ARTICLES> article_offsets{};
    std::vector<StoredChecksum> checksums;
    IssueSettings settings;
    bool hidden_screen_ice = false;
};

StoredIssue store_issue(const Issue& issue);

// An IssueAssets over a stored issue held in memory, as a reader built from the same folder
// carries it: the reader's own code runs on it unchanged.
class IssueInMemory {
  public:
    explicit IssueInMemory(const Issue& issue);
    IssueInMemory(const IssueInMemory&) = delete;
    IssueInMemory& operator=(const IssueInMemory&) = delete;

    const IssueAssets& assets() const { return assets_; }

  private:
    StoredIssue stored_;
    std::vector<AssetChecksum> checksums_;
    IssueAssets assets_{};
};

} // namespace textzine::press
