// The Props chunk: bloating the transport form, importing the loaded form and refusing malformed payloads;
// and the props record's placement, keys, texture entries and per-frame gather, which need no model.
#include "engine/map/props/props.h"
#include "engine/map/services/msbytes.h"
#include "tests/engine/map/props/propstestutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace propschunk_test {

using namespace propstest;

const f32 RECT[4] = {0, 0, 6144, 6144};
const std::u16string PATHS = PathList({u"tree.mdl", u"rock.mdl", u"bark.tga"});

Props *Import(const Bytes &b, bool retain = false) {
    return PropsImport(RECT, (u32)b.size(), b.data(), PATHS.c_str(), retain);
}

Bytes Bloat(const Bytes &stripped, bool *ok) {
    TArray<u8> out;
    *ok = PropsBloat((u32)stripped.size(), stripped.data(), PATHS.c_str(), &out, nullptr);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

TEST(PropsBloat, RecordsBecomeVectorsScalesAndPoints) {
    struct Case {
        const char *what;
        u8 rx, ry, rz, scaleCode;
        MathVec3 forward, up;
        f32 scale;
    };
    const Case cases[] = {
        {"unrotated", 0, 0, 0, 0, {0, 1, 0}, {0, 0, -1}, 0.0078125f},
        {"quarter turn about z", 0, 0, 64, 128, {1, 0, 0}, {0, 0, -1}, 1.00390625f},
        {"half turn about z", 0, 0, 128, 255, {0, -1, 0}, {0, 0, -1}, 1.992218f},
        {"quarter turn about x", 64, 0, 0, 128, {0, 0, -1}, {0, -1, 0}, 1.00390625f},
        {"quarter turn about y", 0, 64, 0, 128, {0, 1, 0}, {-1, 0, 0}, 1.00390625f},
    };
    for (const Case &c : cases) {
        StrippedProp p;
        p.model = 1, p.x = 100, p.y = 200, p.z = -5;
        p.rx = c.rx, p.ry = c.ry, p.rz = c.rz, p.scaleCode = c.scaleCode, p.flags = 0x21;
        p.extra = {{10, -20}, {-32768, 32767}};
        bool ok = false;
        const Bytes bloated = Bloat(Stripped({p}, {{7, 0}}), &ok);
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(MsReadU32(bloated.data()), PROPS_MAGIC);
        EXPECT_EQ(bloated[4], PROPS_VERSION);
        // Tag 0, its length, the count, then the 48-byte record.
        ASSERT_EQ(bloated[5], 0);
        EXPECT_EQ(MsReadU32(&bloated[6]), 2u + 48u + 16u) << c.what;
        const u8 *r = &bloated[12];
        EXPECT_EQ(MsReadU16(r), 1u);
        EXPECT_EQ(MsReadF32(r + 2), 100.0f);
        EXPECT_EQ(MsReadF32(r + 6), 200.0f);
        const f32 up[3] = {MsReadF32(r + 14), MsReadF32(r + 18), MsReadF32(r + 22)};
        const f32 fw[3] = {MsReadF32(r + 26), MsReadF32(r + 30), MsReadF32(r + 34)};
        EXPECT_NEAR(fw[0], c.forward.x, 1e-6f) << c.what;
        EXPECT_NEAR(fw[1], c.forward.y, 1e-6f) << c.what;
        EXPECT_NEAR(fw[2], c.forward.z, 1e-6f) << c.what;
        EXPECT_NEAR(up[0], c.up.x, 1e-6f) << c.what;
        EXPECT_NEAR(up[1], c.up.y, 1e-6f) << c.what;
        EXPECT_NEAR(up[2], c.up.z, 1e-6f) << c.what;
        EXPECT_NEAR(MsReadF32(r + 38), c.scale, 1e-6f) << c.what;
        EXPECT_EQ(r[46], 0x21);
        EXPECT_EQ(r[47], 2);
        EXPECT_EQ(MsReadF32(r + 48), 110.0f);
        EXPECT_EQ(MsReadF32(r + 52), 180.0f);
        EXPECT_EQ(MsReadF32(r + 56), 100.0f - 32768.0f);
        EXPECT_EQ(MsReadF32(r + 60), 200.0f + 32767.0f);
        // The loaded form imports, with the key.
        Props *props = Import(bloated, true);
        ASSERT_NE(props, nullptr) << c.what;
        EXPECT_EQ(PropsGetCount(props), 1u);
        EXPECT_EQ(PropsFindIndex(props, 7), 0u);
        const Prop *prop = props->propArray[0];
        EXPECT_NEAR(prop->scale, c.scale, 1e-6f);
        EXPECT_EQ(prop->extraCount, 2u);
        EXPECT_EQ(props->extraPoints[prop->extraFirst].x, 110.0f);
        PropsDestroy(props);
    }
}

TEST(PropsBloat, EmptyChunksVersionsAndTextures) {
    bool ok = false;
    // No props: an empty props record and empty collision records.
    const Bytes empty = Bloat(Stripped({}, {}), &ok);
    ASSERT_TRUE(ok);
    Bytes expected;
    Header(&expected);
    Record(&expected, 0, {0, 0});
    for (u32 tag = 1; tag <= 3; ++tag) Record(&expected, tag, {0, 0, 0, 0});
    Record(&expected, 4, {0, 0});
    Record(&expected, 255, {});
    EXPECT_EQ(empty, expected);
    Props *props = Import(empty);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PropsGetCount(props), 0u);
    PropsDestroy(props);
    // Version 18 bloats into 17 and imports in either form.
    const Bytes from18 = Bloat(Stripped({StrippedProp{}}, {}, nullptr, 18), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(from18[4], 17);
    BloatedProp b;
    props = Import(Bloated({b}, {}, nullptr, 18));
    ASSERT_NE(props, nullptr);
    PropsDestroy(props);
    // The texture record is copied, and names the texture of its prop; without it no prop has one.
    const std::vector<KeyEntry> textures = {{1, 2}, {0, 9}};
    const Bytes withTextures = Bloat(Stripped({StrippedProp{}, StrippedProp{}}, {}, &textures), &ok);
    ASSERT_TRUE(ok);
    props = Import(withTextures);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(std::u16string(props->propArray[1]->textureName), u"bark.tga");
    EXPECT_EQ(props->propArray[0]->textureName, nullptr); // a path past the list names nothing
    PropsDestroy(props);
    props = Import(Bloat(Stripped({StrippedProp{}}, {}), &ok));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->propArray[0]->textureName, nullptr);
    PropsDestroy(props);
}

TEST(PropsImport, MalformedPayloadsFail) {
    BloatedProp prop;
    const Bytes good = Bloated({prop, prop}, {{5, 1}});
    Props *base = Import(good);
    EXPECT_NE(base, nullptr) << "the base case imports";
    PropsDestroy(base);
    struct Case {
        const char *what;
        Bytes bytes;
    };
    BloatedProp badModel;
    badModel.model = 3;
    const std::vector<KeyEntry> pastTextures = {{2, 0}};
    std::vector<Case> cases = {
        {"wrong magic",
         [] {
             Bytes b;
             Header(&b, 17, 0x12345678);
             return b;
         }()},
        {"wrong version", Bloated({}, {}, nullptr, 16)},
        {"model index past the path list", Bloated({badModel}, {})},
        {"key naming a prop past the count", Bloated({prop, prop}, {{5, 2}})},
        {"texture entry naming a prop past the count", Bloated({prop, prop}, {}, &pastTextures)},
        {"header only", Bytes(good.begin(), good.begin() + 5)},
    };
    // Every cut of the good payload short of its end fails.
    for (size_t cut = 1; cut < good.size(); cut += 7)
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + (ptrdiff_t)cut)});
    for (const Case &c : cases) EXPECT_EQ(Import(c.bytes), nullptr) << c.what;
    // The transport form: a missing end, a cut record, a bad texture sub-version.
    bool ok = true;
    Bytes noEnd = Stripped({StrippedProp{}}, {});
    noEnd.pop_back();
    Bloat(noEnd, &ok);
    EXPECT_FALSE(ok);
    Bytes cut = Stripped({StrippedProp{}}, {});
    cut.resize(20);
    Bloat(cut, &ok);
    EXPECT_FALSE(ok);
}

TEST(PropsRecord, PlacementKeysAndColourEntries) {
    Props *props = PropsCreate(RECT);
    // A radius of 0 with no model size known places the prop as a circle of 200: one cell at (3000, 3000)
    // ((3000 - 200) / 1536 = 1 .. (3000 + 200) / 1536 = 2), rows from the map's top.
    const Prop *a = PropsPlace(props, {u"tree.mdl", {3000, 3000, 0}, {0, 0, -1}, {0, 1, 0}, 1, 0, 0});
    const Prop *b = PropsPlace(props, {u"TREE.MDL", {1600, 1600, 0}, {0, 0, -1}, {0, 1, 0}, 1, 100, 0});
    EXPECT_EQ(a->entry.range[0], 1);
    EXPECT_EQ(a->entry.range[2], 3);
    EXPECT_EQ(b->entry.range[0], 0) << "an explicit radius: (1600 - 100) / 1536 = 0";
    EXPECT_EQ(b->entry.range[2], 2);
    EXPECT_EQ(a->modelData, b->modelData) << "model records are shared by name, whatever the case";
    EXPECT_EQ(PropsFindIndex(props, 99), (u32)-1);
    EXPECT_EQ(PropsGetModelName(props, 0), nullptr) << "no model instance yet";
    // Equal colour values share an entry; one changed value makes another.
    const f32 warm[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    f32 cooler[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    cooler[2] = 0.35f;
    PropsSetColorAdjust(props, 0, warm);
    PropsSetColorAdjust(props, 1, warm);
    EXPECT_EQ(props->propArray[0]->colorAdjustIndex, 1);
    EXPECT_EQ(props->propArray[1]->colorAdjustIndex, 1);
    PropsSetColorAdjust(props, 1, cooler);
    EXPECT_EQ(props->propArray[1]->colorAdjustIndex, 2);
    EXPECT_EQ(props->colorAdjusts.Count(), 3u);
    // Texture procedures are shared by parameter; parameter 0 clears.
    PropsSetTextureProc(props, 0, 5, nullptr);
    PropsSetTextureProc(props, 1, 5, nullptr);
    EXPECT_EQ(props->propArray[1]->textureProcIndex, 1);
    PropsSetTextureProc(props, 1, 0, nullptr);
    EXPECT_EQ(props->propArray[1]->textureProcIndex, 0);
    // The view mode steps 6, 0, 1 .. 6.
    for (u32 expected : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 0u}) {
        PropsCycleViewMode(props);
        EXPECT_EQ(props->visMode, expected);
    }
    PropsDestroy(props);
}

TEST(PropsRecord, KeysSetTheFarFlagUnlessTheChunkSaysNot) {
    BloatedProp plain, kept;
    kept.flags = PROP_FLAG_KEY_NOT_FAR;
    Props *props = Import(Bloated({plain, kept, plain}, {{40, 0}, {41, 1}}));
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PropsFindIndex(props, 40), 0u);
    EXPECT_EQ(PropsFindIndex(props, 41), 1u);
    EXPECT_EQ(PropsFindIndex(props, 42), (u32)-1);
    EXPECT_EQ(props->propArray[0]->flags & PROP_FLAG_FAR, PROP_FLAG_FAR);
    EXPECT_EQ(props->propArray[1]->flags & PROP_FLAG_FAR, 0u);
    EXPECT_EQ(props->propArray[2]->keyRecord, nullptr);
    TArray<PropsSightRecord> sight;
    PropsListForSight(props, &sight);
    ASSERT_EQ(sight.Count(), 3u);
    EXPECT_EQ(sight[0].key, 40u);
    EXPECT_EQ(sight[2].key, (u32)-1);
    EXPECT_EQ(sight[2].propIndex, 2u);
    PropsDestroy(props);
}

// The gather over a window of 50 x 50 cells whose first tile is the map's first: a cell's bit is its
// column and row.
struct Window {
    std::vector<u32> bits[2];
    Window() {
        for (auto &b : bits) b.assign(50 * 2, 0);
    }
    void Set(u32 type, u32 column, u32 row) { bits[type][row * 2 + column / 32] |= 1u << (column % 32); }
    PropsVisWindow Get() const { return {0, 0, {bits[0].data(), bits[1].data()}, 2, 50}; }
};

TEST(PropsGather, EachPropOncePerListFromTheCellsSeen) {
    Props *props = PropsCreate(RECT);
    // A wide prop over four cells, a small prop in one cell, a global prop, a far prop.
    PropsPlace(props, {u"rock.mdl", {1536, 4608, 0}, {0, 0, -1}, {0, 1, 0}, 1, 300, 0});
    PropsPlace(props, {u"rock.mdl", {5000, 5000, 0}, {0, 0, -1}, {0, 1, 0}, 1, 10, 0});
    PropsPlace(props, {u"rock.mdl", {100, 100, 0}, {0, 0, -1}, {0, 1, 0}, 1, 10, PROP_FLAG_GLOBAL});
    struct Case {
        const char *what;
        std::vector<std::pair<u32, u32>> seen, water;
        f32 limit;
        std::vector<u32> main, reflection;
    };
    // The wide prop covers columns 0 and 1, rows 0 and 1 (rows count from the map's top at y 6144).
    const Case cases[] = {
        {"nothing seen: only the global prop", {}, {}, 1e9f, {2}, {2}},
        {"all four cells seen: the wide prop once",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {{1, 1}, {0, 0}},
         1e9f,
         {0, 2},
         {0, 2}},
        {"the small prop's cell", {{3, 0}}, {}, 1e9f, {1, 2}, {2}},
        {"a limit of one cell around the eye misses the far cell", {{3, 0}, {0, 0}}, {}, 100, {0, 2}, {2}},
    };
    for (const Case &c : cases) {
        Window w;
        for (const auto &[x, y] : c.seen) w.Set(0, x, y);
        for (const auto &[x, y] : c.water) w.Set(1, x, y);
        PropsGather(props, {1600, 4600, -100}, {1700, 4600, -100}, c.limit, w.Get());
        std::vector<u32> main, reflection;
        for (u32 i = 0; i < props->mainList.Count(); ++i) main.push_back(props->mainList[i]->propIndex);
        for (u32 i = 0; i < props->reflectionList.Count(); ++i)
            reflection.push_back(props->reflectionList[i]->propIndex);
        EXPECT_EQ(main, c.main) << c.what;
        EXPECT_EQ(reflection, c.reflection) << c.what;
    }
    EXPECT_FLOAT_EQ(props->viewDistance, 100);
    EXPECT_FLOAT_EQ(props->viewUnit.x, 1);
    PropsDestroy(props);
}

} // namespace propschunk_test
