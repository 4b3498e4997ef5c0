// The skill icon texture cache: trimming in use order around referenced icons, preloading, the use order
// of AddRef with and without a texture out, Get and Release, the holder references and their assertions.
#include "engine/gr/grtex.h"
#include "game/ui/game/controls/gmctltexcache.h"
#include "game/ui/game/controls/gmskimage.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace gmctltexcache_test {

class GmCtlTextureCacheTest : public UiTest {
protected:
    // Icon file ids need not be in the archive: the texture layer loads what it can.
    static constexpr u32 FIRST_ID = 500000;

    static std::vector<u32> Order(const GmCtlTextureCache &cache) {
        std::vector<u32> ids(cache.GetCount());
        u32 count = 0;
        cache.GetUseOrder(&count, ids.data(), (u32)ids.size());
        ids.resize(count);
        return ids;
    }
};

TEST_F(GmCtlTextureCacheTest, TrimFreesTheLeastRecentlyUsedUnreferencedIconsOnly) {
    struct Case {
        u32 records, referenced, keep;
        u32 freed;
    } cases[] = {
        {150, 60, 100, 50},  // 90 unreferenced, 50 over the keep count
        {120, 120, 100, 0},  // all held
        {100, 0, 100, 0},    // not over the keep count
        {150, 140, 100, 10}, // fewer free than over
    };
    for (const Case &c : cases) {
        GmCtlTextureCache cache;
        // Referenced icons are added first, so that the oldest ones are the held ones.
        for (u32 i = 0; i < c.records; ++i) {
            HGrTexture texture = nullptr;
            cache.AddRef(FIRST_ID + i, &texture);
            ASSERT_NE(texture, nullptr);
            HandleClose(texture);
            if (i >= c.referenced) cache.Release(FIRST_ID + i);
        }
        cache.Trim(c.keep);
        EXPECT_EQ(cache.GetCount(), c.records - c.freed) << c.records << " " << c.referenced;
        for (u32 i = 0; i < c.records; ++i) {
            const bool freed = i >= c.referenced && i < c.referenced + c.freed;
            EXPECT_EQ(cache.GetReferenceCount(FIRST_ID + i), freed ? -1 : i < c.referenced ? 1 : 0) << i;
        }
        for (u32 i = 0; i < c.referenced; ++i) cache.Release(FIRST_ID + i);
    }
}

TEST_F(GmCtlTextureCacheTest, PreloadNeitherReferencesNorReorders) {
    GmCtlTextureCache cache;
    cache.Preload(FIRST_ID);
    cache.Preload(FIRST_ID + 1);
    cache.AddRef(FIRST_ID + 2, nullptr);
    EXPECT_EQ(Order(cache), (std::vector<u32>{FIRST_ID, FIRST_ID + 1, FIRST_ID + 2}));
    EXPECT_EQ(cache.GetReferenceCount(FIRST_ID), 0);
    cache.Preload(FIRST_ID); // already there: nothing changes
    EXPECT_EQ(Order(cache), (std::vector<u32>{FIRST_ID, FIRST_ID + 1, FIRST_ID + 2}));
    EXPECT_EQ(cache.GetReferenceCount(FIRST_ID), 0);
    EXPECT_EQ(cache.GetCount(), 3u);
    cache.Release(FIRST_ID + 2);
}

TEST_F(GmCtlTextureCacheTest, OnlyHandingOutATextureMovesAnIconToTheEnd) {
    GmCtlTextureCache cache;
    for (u32 i = 0; i < 3; ++i) cache.AddRef(FIRST_ID + i, nullptr);
    cache.AddRef(FIRST_ID, nullptr); // a reference without a texture: stays first
    EXPECT_EQ(Order(cache), (std::vector<u32>{FIRST_ID, FIRST_ID + 1, FIRST_ID + 2}));
    EXPECT_EQ(cache.GetReferenceCount(FIRST_ID), 2);
    HGrTexture texture = nullptr;
    cache.AddRef(FIRST_ID, &texture); // with a texture: last
    HandleClose(texture);
    EXPECT_EQ(Order(cache), (std::vector<u32>{FIRST_ID + 1, FIRST_ID + 2, FIRST_ID}));
    cache.Get(FIRST_ID + 1, &texture); // Get moves it too, without a reference
    HandleClose(texture);
    EXPECT_EQ(Order(cache), (std::vector<u32>{FIRST_ID + 2, FIRST_ID, FIRST_ID + 1}));
    EXPECT_EQ(cache.GetReferenceCount(FIRST_ID + 1), 1);
    cache.Release(FIRST_ID);
    cache.Release(FIRST_ID);
    cache.Release(FIRST_ID);
    cache.Release(FIRST_ID + 1);
    cache.Release(FIRST_ID + 2);
    EXPECT_EQ(cache.GetReferenceCount(FIRST_ID), 0); // released icons stay until a trim
    cache.Trim(0);
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST_F(GmCtlTextureCacheTest, AConversionCopiesEveryIconIntoItsFormatAndSize) {
    GmCtlTextureCache cache;
    const u32 format = GR_FORMAT_ARGB8888;
    cache.SetConversion(&format, 64, 64);
    HGrTexture texture = nullptr;
    cache.AddRef(0x40D57, &texture); // the empty skill's icon, 64 x 64 in the sample content
    ASSERT_NE(texture, nullptr);
    u32 width = 0, height = 0, levels = 0, flags = 0;
    IGrTextureGetDesc(IGrTextureGetId(IGrTextureFromHandle(texture)), &width, &height, &levels, &flags);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 64u);
    HandleClose(texture);
    cache.Release(0x40D57);
}

TEST_F(GmCtlTextureCacheTest, HoldersShareOneCacheThatTheLastOneDestroys) {
    using Controls::SkillImage;
    ASSERT_EQ(SkillImage::s_iconTextureCache, nullptr);
    GmApiSkillIconCacheAddRef();
    GmCtlTextureCache *cache = SkillImage::s_iconTextureCache;
    ASSERT_NE(cache, nullptr);
    GmApiSkillIconCacheAddRef();
    EXPECT_EQ(SkillImage::s_iconTextureCache, cache);
    const u32 ids[3] = {FIRST_ID, FIRST_ID + 1, FIRST_ID};
    GmApiSkillIconCachePreload(3, ids);
    GmApiSkillIconCachePreload(0, nullptr);
    EXPECT_EQ(cache->GetCount(), 2u);
    GmApiSkillIconCacheTrim(); // keeps 100
    EXPECT_EQ(cache->GetCount(), 2u);
    GmApiSkillIconCacheRelease();
    EXPECT_EQ(SkillImage::s_iconTextureCache, cache);
    GmApiSkillIconCacheRelease();
    EXPECT_EQ(SkillImage::s_iconTextureCache, nullptr);
    EXPECT_EQ(SkillImage::s_iconTextureCacheReferenceCount, 0u);
}

TEST_F(GmCtlTextureCacheTest, MisuseIsFatal) {
    TestExpectAssertion(
        [] {
            GmCtlTextureCache cache;
            cache.Release(FIRST_ID);
        },
        "textureRecord");
    TestExpectAssertion(
        [] {
            auto *cache = new GmCtlTextureCache;
            cache->AddRef(FIRST_ID, nullptr);
            delete cache;
        },
        "!imageRecord->GetReferenceCount()");
    TestExpectAssertion([] { GmApiSkillIconCacheRelease(); },
                        "Controls::SkillImage::s_iconTextureCacheReferenceCount");
}

} // namespace gmctltexcache_test
