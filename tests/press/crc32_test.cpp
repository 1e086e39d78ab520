// crc32_test.cpp -- the reader's own crc32 gives the sums that the press records with zlib's
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "content/crc32.h"
#include "content/issue.h"

namespace textzine::issues {
// Checks the reader's compute_crc32 against zlib, so that sums recorded at press time can be
// verified without zlib in the reader. One test runs over the assets of the built fixture issue,
// where the recorded sum is a third value to agree with; the other runs over buffers chosen for
// their length, address or content. The fixture is defined in another source file and linked in.
extern const IssueAssets fixture; // NOLINT(readability-identifier-naming): named by the press
}

namespace textzine {
namespace {

// crc32 with a null buffer gives zlib's starting value. The sum itself uses crc32_z, whose length
// is a size_t where crc32 takes a uInt.
std::uint32_t zlib_crc32(const std::uint8_t* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), bytes, size));
}

TEST(Crc32, GivesZlibsSumsOnEveryAssetOfAnIssue) {
    const IssueAssets& issue = issues::fixture;
    // Without this an issue with no checksums would pass, as the loop would not run.
    ASSERT_GT(issue.checksum_count, 0u);
    for (std::size_t i = 0; i < issue.checksum_count; ++i) {
        const AssetChecksum& asset = issue.checksums[i];
        EXPECT_EQ(compute_crc32(asset.bytes, asset.size), asset.crc32) << asset.name;
        // With both sums held against the recorded one, a failure shows which side is off: the
        // reader's code, or the record itself.
        EXPECT_EQ(zlib_crc32(asset.bytes, asset.size), asset.crc32) << asset.name;
    }
}

TEST(Crc32, GivesZlibsSumsOnEdgeBuffers) {
    std::vector<std::uint8_t> random(1 << 20);
    // The seed is fixed and the standard defines this generator's output, so a failure can be
    // repeated with the same bytes.
    std::mt19937 generator(12345);
    for (std::uint8_t& byte : random) {
        byte = static_cast<std::uint8_t>(generator());
    }
    std::vector<std::uint8_t> every_byte(256);
    for (std::size_t i = 0; i < every_byte.size(); ++i) {
        every_byte[i] = static_cast<std::uint8_t>(i);
    }
    const std::string check = "123456789";
    struct Case {
        const char* name;
        const std::uint8_t* bytes;
        std::size_t size;
    };
    const std::uint8_t zero = 0x00;
    const std::uint8_t ones = 0xFF;
    // The cases point into the buffers above, which must not be resized from here on. The last one
    // covers bytes 3 to 65,539 of the noise, well inside its 1,048,576; its length is one more
    // than 65,536, so it is no multiple of a word.
    const std::vector<Case> cases = {
        {"no bytes", nullptr, 0},
        {"one zero byte", &zero, 1},
        {"one byte of ones", &ones, 1},
        {"every byte value once", every_byte.data(), every_byte.size()},
        {"the check string", reinterpret_cast<const std::uint8_t*>(check.data()), check.size()},
        {"a mebibyte of noise", random.data(), random.size()},
        {"an odd length from an odd address", random.data() + 3, 65'537},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_crc32(c.bytes, c.size), zlib_crc32(c.bytes, c.size)) << c.name;
    }
    // The standard check value of this CRC.
    EXPECT_EQ(compute_crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
              0xCBF43926u);
}

} // namespace
} // namespace textzine
