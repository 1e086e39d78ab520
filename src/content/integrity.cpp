// integrity.cpp -- crc32 of every asset against the press's record
#include "content/integrity.h"

#include <zlib.h>

namespace textzine {

const AssetChecksum* find_damaged_asset(const IssueAssets& issue) {
    for (std::size_t i = 0; i < issue.checksum_count; ++i) {
        const AssetChecksum& asset = issue.checksums[i];
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32_z(crc, asset.bytes, asset.size);
        if (crc != asset.crc32) {
            return &asset;
        }
    }
    return nullptr;
}

} // namespace textzine
