// Download manifests and the program's own file.
#include "game/const/constmanifest.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace constmanifest_test {

namespace {

TEST(ConstManifest, SortedListsOfFileIds) {
    const u32 counts[MANIFESTS] = {4711, 3659, 109};
    for (u32 m = 0; m < MANIFESTS; ++m) {
        u32 count = 0;
        const u32 *ids = ConstManifestGetFileIds(m, &count);
        ASSERT_EQ(count, counts[m]);
        for (u32 i = 1; i < count; ++i) EXPECT_LT(ids[i - 1], ids[i]) << m << " " << i;
        EXPECT_NE(ids[0], 0u);
    }
    EXPECT_EQ(ConstManifestGetExeFileId(), 381408u);
    TestExpectAssertion(
        [] {
            u32 count;
            ConstManifestGetFileIds(MANIFESTS, &count);
        },
        "No valid case for switch variable 'manifest'");
}

// The start-up manifest lists the interface's form file, which the interface reads before it could wait
// for a download.
TEST(ConstManifest, StartUpListsTheFormFile) {
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(0, &count);
    EXPECT_TRUE(std::binary_search(ids, ids + count, 96337u));
}

} // namespace

} // namespace constmanifest_test
