#include "base/rtl/log.h"
#include "net/filecli/fcbloat.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fcbloatmap_test {

namespace {

std::vector<std::u16string> s_log;
void Sink(u32, const wchar *text) {
    s_log.push_back(text);
}

// Each expander has its own seam: registering the map's leaves the textures' and the models' as they are.
TEST(FcBloatMapTest, TheMapExpanderJoinsTheTextureExpander) {
    FcBloatRegisterAtex();
    FcBloatRegisterMap();
    EXPECT_EQ(g_fcBloatMapSeam.Get()->map, &MapBloatDownloaded);
    EXPECT_EQ(g_fcBloatMapSeam.Get()->attx, &TerrainTextureConvertDownloaded);
    EXPECT_EQ(g_fcBloatAtexSeam.Get()->atex, &ImgAtexBloat);
    EXPECT_EQ(g_fcBloatModelSeam.Get()->model, nullptr);
    g_fcBloatMapSeam.Register(nullptr);
    g_fcBloatAtexSeam.Register(nullptr);
}

TEST(FcBloatMapTest, AMapThatDoesNotBloatIsStoredAsReceived) {
    // A chunk file of the map type without a header: the map loader bloats it again when it is loaded.
    static const char map[] = "ffvk\x03";
    s_log.clear();
    LogSinkAdd(Sink);
    bool failed = false;
    TArray<u8> newData;
    void *state = nullptr;
    MapBloatDownloaded(0x20000, 5, map, false, &failed, &newData, &state);
    LogSinkRemove(Sink);
    EXPECT_FALSE(failed);
    EXPECT_EQ(newData.Count(), 0u);
    EXPECT_EQ(state, nullptr);
    bool logged = false;
    for (const std::u16string &line : s_log)
        logged |= line == u"File 0x20000: the map did not bloat; it bloats again when it is loaded";
    EXPECT_TRUE(logged);
}

} // namespace

} // namespace fcbloatmap_test
