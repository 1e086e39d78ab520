// integrity.cpp -- crc32 of every asset against the press's record
#include "content/integrity.h"

#include "content/crc32.h"

namespace textzine {

const AssetChecksum* find_damaged_asset(const IssueAssets& issue) {
    for (std::size_t i = 0; i < issue.checksum_count; ++i) {
        const AssetChecksum& asset = issue.checksums[i];
        if (compute_crc32(asset.bytes, asset.size) != asset.crc32) {
            return &asset;
        }
    }
    return nullptr;
}

} // namespace textzine
