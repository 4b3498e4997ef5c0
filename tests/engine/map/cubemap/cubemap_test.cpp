// The map's cube maps: the CubeMap chunk's reader over payloads built here from the documented layout (DDS
// cube images made by the image module's writer), the nearest sample, the map's cube map of kind 1 and the
// stand-in textures.
#include "base/rtl/log.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgdds.h"
#include "engine/map/cubemap/cubemapapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace cubemap_test {

using Bytes = std::vector<u8>;

std::vector<std::string> s_log;
void Sink(u32, const wchar *text) {
    const std::u16string wide(text);
    s_log.emplace_back(wide.begin(), wide.end());
}

void U8(Bytes *b, u32 v) {
    b->push_back((u8)v);
}
void U16(Bytes *b, u32 v) {
    U8(b, v), U8(b, v >> 8);
}
void U32(Bytes *b, u32 v) {
    U16(b, v), U16(b, v >> 16);
}
void F32(Bytes *b, f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    U32(b, bits);
}

// A DDS file of six faces of side x side texels of one colour (ARGB 8888, one level); faces 5 short for a
// file missing a face.
Bytes DdsCube(u32 side, u32 color, u32 faces = 6) {
    std::vector<u32> texels(side * side, color);
    const void *levels[1] = {texels.data()};
    TArray<u8> plain;
    EXPECT_TRUE(ImgDdsWrite(levels, nullptr, GR_FORMAT_ARGB8888, {side, side}, 1, &plain));
    Bytes file(plain.Ptr(), plain.Ptr() + plain.Count());
    // The header's second capabilities word (after the magic, at 108 in the header): a cube with all faces.
    u32 caps2;
    memcpy(&caps2, &file[4 + 108], 4);
    caps2 |= 0x200 | 0xFC00;
    memcpy(&file[4 + 108], &caps2, 4);
    const Bytes face(file.end() - side * side * 4, file.end());
    for (u32 f = 1; f < faces; ++f) file.insert(file.end(), face.begin(), face.end());
    return file;
}

struct Sample {
    f32 x, y, z;
    u32 flags;
    Bytes image;
};

Bytes Payload(const std::vector<Sample> &samples, u32 version = CUBEMAP_VERSION) {
    Bytes b;
    U32(&b, CUBEMAP_MAGIC);
    U32(&b, version);
    U8(&b, 0);
    U16(&b, (u32)samples.size());
    for (const Sample &s : samples) {
        U32(&b, (u32)s.image.size());
        F32(&b, s.x), F32(&b, s.y), F32(&b, s.z);
        U32(&b, s.flags);
        b.insert(b.end(), s.image.begin(), s.image.end());
    }
    U8(&b, 255);
    return b;
}

class CubeMapTest : public testing::Test {
protected:
    void SetUp() override {
        GrTextureRegister();
        s_log.clear();
        LogSinkAdd(Sink);
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        g_grTextureSeam.Register(nullptr);
    }
    CubeMapData *Load(const Bytes &b) { return CubeMapLoad((u32)b.size(), b.data(), nullptr); }
    // The colour of the last texel of face 5 of the cube.
    static u32 Color(HGrTextureCube cube) {
        auto *data = IGrTextureFromHandle(cube)->m_data;
        std::vector<u32> texels(data->m_dims.cx * data->m_dims.cy);
        DdiTextureCubeBlt(data->m_id, 5, texels.data(), GR_FORMAT_ARGB8888, data->m_dims.cx * 4, 0);
        return texels.back();
    }
};

TEST_F(CubeMapTest, NearestSamplesKindsAndStandIns) {
    CubeMapData *cubeMap = Load(Payload({{0, 0, 0, 0, DdsCube(4, 0xFF102030)},
                                         {100, 0, 0, 1, DdsCube(8, 0xFF405060)},
                                         {-100, 0, 0, 0, DdsCube(4, 0xFF708090)},
                                         {0, 500, 0, 0, DdsCube(4, 0xFF000000, 5)}}));
    ASSERT_NE(cubeMap, nullptr);
    ASSERT_EQ(cubeMap->samples.Count(), 4u);
    struct Case {
        const char *what;
        MathVec3 at;
        u32 color;
    };
    const Case cases[] = {
        {"at the first", {1, 1, 0}, 0xFF102030},
        {"nearer the second", {60, 0, 0}, 0xFF405060},
        {"between the second and third, the earlier wins", {0, 0, 0}, 0xFF102030},
        {"three dimensions count", {-100, 0, -50}, 0xFF708090},
        {"a sample without a complete cube reflects white", {0, 490, 0}, CUBEMAP_BAD_IMAGE_COLOR},
    };
    for (const Case &c : cases) EXPECT_EQ(Color(CubeMapGetNearest(cubeMap, c.at)), c.color) << c.what;
    u32 logged = 0;
    for (const std::string &line : s_log)
        logged += line.find("Failed to load cubeMap sample cube texture data.") != std::string::npos;
    EXPECT_EQ(logged, 1u);
    // Kind 1 only from the first sample, whose flag is clear here.
    EXPECT_EQ(CubeMapGetByKind(cubeMap, 1), nullptr);
    CubeMapDestroy(cubeMap);
    cubeMap = Load(Payload({{0, 0, 0, 1, DdsCube(4, 0xFF102030)}}));
    ASSERT_NE(cubeMap, nullptr);
    EXPECT_EQ(CubeMapGetByKind(cubeMap, 2), nullptr);
    HGrTextureCube kind1 = CubeMapGetByKind(cubeMap, 1);
    ASSERT_NE(kind1, nullptr);
    EXPECT_EQ(Color(kind1), 0xFF102030u);
    HandleClose(kind1);
    CubeMapDestroy(cubeMap);
    // Without samples: one grey texture, made once.
    for (CubeMapData *empty : {CubeMapCreateDefault(), Load(Payload({}))}) {
        ASSERT_NE(empty, nullptr);
        HGrTextureCube grey = CubeMapGetNearest(empty, {0, 0, 0});
        EXPECT_EQ(CubeMapGetNearest(empty, {500, 0, 0}), grey);
        // The solid colour is block-compressed: each channel within a few steps.
        const u32 color = Color(grey);
        for (u32 shift : {0u, 8u, 16u, 24u})
            EXPECT_NEAR((i32)(color >> shift & 0xFF), (i32)(CUBEMAP_DEFAULT_COLOR >> shift & 0xFF), 4) << shift;
        EXPECT_EQ(CubeMapGetByKind(empty, 1), nullptr);
        CubeMapDestroy(empty);
    }
}

TEST_F(CubeMapTest, MalformedPayloadsFail) {
    const Bytes good = Payload({{0, 0, 0, 0, DdsCube(4, 0xFF102030)}});
    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"version 1", Payload({}, 1)},
        {"version 3", Payload({}, 3)},
        {"wrong magic",
         [&] {
             Bytes b = good;
             b[0] ^= 1;
             return b;
         }()},
        {"wrong first tag",
         [&] {
             Bytes b = good;
             b[8] = 1;
             return b;
         }()},
        {"no end tag", Bytes(good.begin(), good.end() - 1)},
        {"another end tag",
         [&] {
             Bytes b = good;
             b.back() = 254;
             return b;
         }()},
    };
    for (size_t cut = 0; cut < good.size() - 1; cut += 9)
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + (ptrdiff_t)cut)});
    for (const Case &c : cases) {
        CubeMapData *cubeMap = Load(c.bytes);
        EXPECT_EQ(cubeMap, nullptr) << c.what;
        CubeMapDestroy(cubeMap);
    }
    // Bytes after the end are ignored.
    Bytes trailing = good;
    trailing.push_back(7);
    CubeMapData *cubeMap = Load(trailing);
    EXPECT_NE(cubeMap, nullptr);
    CubeMapDestroy(cubeMap);
}

} // namespace cubemap_test
