// integrity.h -- the start-up check that every built-in asset is as the press made it
#pragma once

#include "content/issue.h"

namespace textzine {

// The first asset whose crc32 differs from the one the press recorded, or null.
const AssetChecksum* find_damaged_asset(const IssueAssets& issue);

} // namespace textzine
