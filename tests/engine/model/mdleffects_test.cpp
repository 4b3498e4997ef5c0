// Model effects tables: loading, the layers an effect adds, and the effect entries of binary materials in
// archive and path tables.
#include "base/rtl/file.h"
#include "engine/gr/grtex.h"
#include "engine/model/amet/ametformat.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdltex.h"
#include "tests/engine/model/mdlgeomtest.h"
#include "tests/engine/model/mdltestlog.h"
#include "tests/testutil.h"
#include "tools/mdlgen/ametgen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace mdleffects_test {

// Widens one char to one UTF-16 unit, which is right for ASCII paths. A multi-byte UTF-8 character
// would come out as several wrong units and the path would name another file.
std::u16string Wide(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// A table written into the folder and loaded as the given table.
bool LoadTable(const TestTempDir &dir, const AmetGenTable &table, u32 slot,
               const std::string &name = "fx.amet") {
    const std::vector<u8> bytes = AmetGenBuild(table);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. That
    // must happen before ModelEffectsInitialize opens the same path, or the loader could see a
    // short file.
    std::ofstream(dir.File(name), std::ios::binary)
        .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return ModelEffectsInitialize(slot, Wide(dir.File(name)).c_str());
}

// An effect of n layers: layer i has texType `texType`, texture 0, stage code i % 8 + 1 and slot -1.
AmetGenEffect Layers(u32 key, u32 n, u32 texType, u32 flags = 0) {
    AmetGenEffect e;
    e.key = key;
    e.flags = flags;
    // The stage code wraps after eight layers: layer 7 gets 8 and layer 8 gets 1 again.
    for (u32 i = 0; i < n; ++i) e.layers.push_back({i % 8 + 1, texType, 0, 0, -1});
    return e;
}

// Effect tables, the texture code and the ArtRoot variable belong to the whole process, not to one
// test. TearDown therefore resets all three, so that a test cannot see a table or art folder left
// behind by another. The tables hold texture handles and are destroyed before the texture code
// shuts down.
class MdlEffectsTest : public testing::Test {
protected:
    void TearDown() override {
        ModelEffectsDestroyAll();
        ModelTexShutdown();
        unsetenv("ArtRoot");
    }
    TestTempDir m_dir;
};

// The layer count is both input and output: the caller passes how many layers the material already
// has, and the effect's layers go after them until sixteen are in use.
TEST_F(MdlEffectsTest, LayersAppendUpToSixteen) {
    AmetGenTable table = AmetGenSample(true);
    table.effects = {Layers(0x3, 2, AMET_TEX_COLOR, AMET_RECORD_FLAG_TINT),
                     Layers(0x305, 6, AMET_TEX_TABLE, AMET_RECORD_FLAG_PROJECT),
                     Layers(0x400, 1, AMET_TEX_NONE)};
    // The new effects come without entries. The list is sized to one default entry for each
    // material id of the table, even though this test looks at layers alone.
    for (AmetGenEffect &e : table.effects) e.entries.resize(table.materialIds.size());
    ASSERT_TRUE(LoadTable(m_dir, table, MDL_EFFECT_TABLE_ARCHIVE));
    // A made-up handle that marks the slots as the material's own. An appended slot that still
    // holds it was counted but not written.
    const HGrTexture own = (HGrTexture)0x77;
    // With 12 layers in place, an effect of 6 would reach 18, so 4 are added and the count stops
    // at 16; a full material still reports the effect as found. Keys match as a whole: 0x5 misses
    // although 0x305 is in the table, and 0x503 misses although 0x3 is there.
    const struct {
        const char *name;
        u32 key, before, after, resultFlags;
        i32 transform; // of the appended layers
        bool found, texture;
    } cases[] = {
        {"6 on 12 keeps 4", 0x305, 12, 16, 0x800, 9, true, true},
        {"6 on 0", 0x305, 0, 6, 0x800, 9, true, true},
        {"full material", 0x305, 16, 16, 0x800, 9, true, true},
        {"tint", 0x3, 1, 3, 0x1000, 0, true, true},
        {"no texture", 0x400, 0, 1, 0, 0, true, false},
        {"the whole key only", 0x5, 1, 1, 0, 0, false, false},
        {"ids are not looked up one by one", 0x503, 1, 1, 0, 0, false, false},
        {"key 0", 0, 1, 1, 0, 0, false, false},
    };
    for (const auto &c : cases) {
        HGrTexture textures[16];
        u32 ops[16], args[16], result = 0;
        i32 coords[16], transforms[16];
        for (u32 i = 0; i < 16; ++i) textures[i] = own;
        u32 count = c.before;
        const u8 *record = nullptr;
        // The 9 is the transform the caller offers. The project effect puts it in its layers,
        // while the tint effect leaves 0 there.
        EXPECT_EQ(ModelEffectApplyLayers(MDL_EFFECT_TABLE_ARCHIVE, c.key, &count, textures, ops, args, coords,
                                         transforms, 9, &result, &record),
                  c.found)
            << c.name;
        EXPECT_EQ(count, c.after) << c.name;
        EXPECT_EQ(result, c.resultFlags) << c.name;
        EXPECT_EQ(record != nullptr, c.found) << c.name;
        // Looks at the appended slots alone. Where before equals after, as for a full material or
        // a missing key, the loop does not run and the checks above carry the case.
        for (u32 i = c.before; i < c.after; ++i) {
            EXPECT_EQ(textures[i] != nullptr, c.texture) << c.name;
            EXPECT_NE(textures[i], own) << c.name;
            EXPECT_EQ(transforms[i], c.transform) << c.name;
            EXPECT_EQ(coords[i], -1) << c.name;
        }
    }
    // Table 1 was never loaded: nothing is found there.
    u32 count = 0, result = 0, ops[16], args[16];
    HGrTexture textures[16];
    i32 coords[16], transforms[16];
    // The record pointer may be null when the caller has no use for the record.
    EXPECT_FALSE(ModelEffectApplyLayers(MDL_EFFECT_TABLE_LOOSE, 0x3, &count, textures, ops, args, coords,
                                        transforms, 0, &result, nullptr));
    EXPECT_EQ(count, 0u);
}

TEST_F(MdlEffectsTest, AFileThatDoesNotLoadLeavesItsTableEmpty) {
    // The file starts with the letters AMET, so a loader that looked no further than the first
    // four bytes would accept it.
    std::ofstream(m_dir.File("bad.amet"), std::ios::binary) << "AMET but not a table";
    // An archive path is a file id packed into wide characters; with its terminator it fits in
    // three units. The failure message prints it as the id in hex, which is why the third case
    // looks for 0x0325af and not for a name.
    wchar archivePath[3];
    MakeArchiveFilePath(0x325AF, archivePath);
    AmetGenTable paths = AmetGenSample(false);
    const struct {
        const char *name;
        std::u16string file;
        u32 slot;
        const char *line;
    } cases[] = {
        {"not a table", Wide(m_dir.File("bad.amet")), MDL_EFFECT_TABLE_ARCHIVE, "bad.amet"},
        {"missing", Wide(m_dir.File("none.amet")), MDL_EFFECT_TABLE_LOOSE, "none.amet"},
        {"no archive file", archivePath, MDL_EFFECT_TABLE_ARCHIVE, "0x0325af"},
    };
    for (const auto &c : cases) {
        MdlTestLog log;
        EXPECT_FALSE(ModelEffectsInitialize(c.slot, c.file.c_str())) << c.name;
        EXPECT_EQ(ModelEffectsHeader(c.slot), nullptr) << c.name;
        const auto lines = log.Lines();
        // Stops the test here when nothing was logged, because back() on an empty list is
        // undefined. The last line is the one examined, so lines logged before it do not matter.
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_NE(lines.back().find("2 ModelEffectsInitialize() failed on file '"), std::string::npos)
            << lines.back();
        EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
    }
    // A table of paths is the loose files' table only.
    EXPECT_FALSE(LoadTable(m_dir, paths, MDL_EFFECT_TABLE_ARCHIVE));
    EXPECT_TRUE(LoadTable(m_dir, paths, MDL_EFFECT_TABLE_LOOSE));
    // Load replaces both tables; destroying an empty table changes nothing.
    ModelEffectsLoad(0, nullptr);
    // The loose table was filled a moment ago, so a null header shows that Load cleared it
    // although it was given no file to put there.
    EXPECT_EQ(ModelEffectsHeader(MDL_EFFECT_TABLE_LOOSE), nullptr);
    ModelEffectsDestroy(MDL_EFFECT_TABLE_LOOSE);
}

TEST_F(MdlEffectsTest, TheTablesTexturesAreClosedWithIt) {
    // Taken before the load, because handles from elsewhere may already be open. The test compares
    // differences, not totals.
    const u32 before = HandleGetAllocCount();
    ASSERT_TRUE(LoadTable(m_dir, AmetGenSample(true), MDL_EFFECT_TABLE_ARCHIVE));
    // Two textures and two colours of the sample.
    EXPECT_EQ(HandleGetAllocCount(), before + 4);
    ModelEffectsDestroy(MDL_EFFECT_TABLE_ARCHIVE);
    EXPECT_EQ(HandleGetAllocCount(), before);
    EXPECT_EQ(ModelEffectsHeader(MDL_EFFECT_TABLE_ARCHIVE), nullptr);
}

TEST_F(MdlEffectsTest, EntriesOfAnArchiveTable) {
    ASSERT_TRUE(LoadTable(m_dir, AmetGenSample(true), MDL_EFFECT_TABLE_ARCHIVE));
    MdlTestGeomDesc desc;
    wchar model[3];
    MakeArchiveFilePath(0x5000, model);
    desc.fileName = model;
    CModelGeom *geom = MdlTestGeomCreate(desc);
    // Returns a string and not the local array, which is gone when the lambda returns.
    auto archive = [](u32 id) {
        wchar path[3];
        MakeArchiveFilePath(id, path);
        return std::u16string(path);
    };
    const struct {
        const char *name;
        u32 key, material;
        bool found;
        std::u16string file;
        const char *line;
    } cases[] = {
        {"the variant", 0x3, 0x1200, true, archive(0x1201), nullptr},
        {"material file 0", 0x3, 0x1300, false, u"",
         "1 binary material 0x1300 lacks effect entry for for 0x3"},
        {"not a key", 0x3, 0x1250, false, u"", "1 binary material 0x1250 lacks effect entry for for 0x3"},
        {"no effect", 0x4, 0x1200, false, u"", "2 no effect found for 0x4"},
        {"second effect", 0x305, 0x1300, true, archive(0x1201), nullptr},
    };
    for (const auto &c : cases) {
        MdlTestLog log;
        // Left uninitialised on purpose of the check below: the failing cases expect an empty
        // string, so ModelEffectEntryFind has to terminate the buffer even when it returns null.
        wchar file[MAX_PATH];
        const u8 *entry = ModelEffectEntryFind(geom, c.key, archive(c.material).c_str(), file);
        EXPECT_EQ(entry != nullptr, c.found) << c.name;
        EXPECT_EQ(std::u16string(file), c.file) << c.name;
        const auto lines = log.Lines();
        if (c.line) {
            // Exactly one message is expected for a failed lookup. A second line would mean that
            // the same failure was reported twice.
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_EQ(lines[0], c.line);
        } else if (entry) {
            EXPECT_EQ(ModelEffectEntryTexCount(entry), 2u);
            EXPECT_EQ(ModelEffectEntryTexKind(entry, 1), AMET_ENTRY_TEX_MATERIAL);
            EXPECT_EQ(ModelEffectEntryParamKind(entry, 1), AMET_PARAM_ANIMATED);
            EXPECT_EQ(ModelEffectEntryParamValue(entry, 1), 2u);
        }
    }
    MdlFileDestroy(geom);
}

// The material path is relative to the model's folder, and the table's keys are relative to the
// art folder. For art/models/hero.mdl, ../mtl/glow.amat becomes art/mtl/glow.amat and then the key
// mtl/glow.amat. With ../../mtl/glow.amat the result lies outside art, so no key can be made.
TEST_F(MdlEffectsTest, EntriesOfAPathTableResolveUnderTheArtFolder) {
    const std::string art = m_dir.File("art");
    ASSERT_TRUE(LoadTable(m_dir, AmetGenSample(false), MDL_EFFECT_TABLE_LOOSE));
    const struct {
        const char *name;
        const char *artRoot; // relative to the test folder; null: unset
        std::u16string model, material;
        bool found;
        const char *file; // relative to the art folder
        const char *line;
    } cases[] = {
        {"the variant", "art", u"art/models/hero.mdl", u"../mtl/glow.amat", true, "mtl/glow_ice.amat",
         nullptr},
        {"keys are lower case", "art", u"art/models/hero.mdl", u"../MTL/Glow.amat", true, "mtl/glow_ice.amat",
         nullptr},
        {"empty variant", "art", u"art/models/hero.mdl", u"../mtl/metal.amat", false, nullptr,
         "1 binary material 'mtl/metal.amat' lacks effect entry for 0x3"},
        {"no key", "art", u"art/models/hero.mdl", u"../mtl/wood.amat", false, nullptr,
         "1 binary material 'mtl/wood.amat' lacks effect entry for 0x3"},
        {"art folder elsewhere", "other", u"art/models/hero.mdl", u"../mtl/glow.amat", false, nullptr,
         "1 unable to create effect key for model "},
        {"leaves the art folder", "art", u"art/models/hero.mdl", u"../../mtl/glow.amat", false, nullptr,
         "1 unable to create effect key for model "},
        {"no art folder", nullptr, u"art/models/hero.mdl", u"../mtl/glow.amat", false, nullptr,
         "1 unable to create effect key for model "},
    };
    for (const auto &c : cases) {
        if (c.artRoot)
            setenv("ArtRoot", m_dir.File(c.artRoot).c_str(), 1);
        else
            unsetenv("ArtRoot");
        // The table is loaded again after ArtRoot changes, so that a case cannot depend on
        // anything worked out under the previous art folder.
        ModelEffectsDestroy(MDL_EFFECT_TABLE_LOOSE);
        ASSERT_TRUE(LoadTable(m_dir, AmetGenSample(false), MDL_EFFECT_TABLE_LOOSE));
        MdlTestGeomDesc desc;
        desc.fileName = m_dir.WidePath() + c.model;
        // ModelEffectEntryFind takes no table number. This flag on the geometry is what sets it
        // apart from the archive test, where the other table answers.
        desc.flags = MODEL_GEOMETRY_FLAG_LOOSE_FILE;
        CModelGeom *geom = MdlTestGeomCreate(desc);
        // Started after the geometry is made, so the line count below covers the lookup and not
        // the setup.
        MdlTestLog log;
        wchar file[MAX_PATH];
        const u8 *entry = ModelEffectEntryFind(geom, 0x3, c.material.c_str(), file);
        EXPECT_EQ(entry != nullptr, c.found) << c.name;
        if (c.file) EXPECT_EQ(std::u16string(file), Wide(art + "/" + c.file)) << c.name;
        const auto lines = log.Lines();
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            // Compares the beginning alone, since the message about the model goes on after this
            // text and the test folder's name differs between runs.
            EXPECT_EQ(lines[0].compare(0, strlen(c.line), c.line), 0) << lines[0];
        }
        MdlFileDestroy(geom);
    }
}

TEST_F(MdlEffectsTest, TheKitsTableServesItsEffects) {
    ASSERT_TRUE(LoadTable(m_dir, AmetGenKit(), MDL_EFFECT_TABLE_ARCHIVE));
    const u8 *header = ModelEffectsHeader(MDL_EFFECT_TABLE_ARCHIVE);
    // The flags 0x1000 and 0x800 are what tint and project effects gave in
    // LayersAppendUpToSixteen. The last list needs one value for each layer, because the loop
    // below indexes it up to the returned count.
    const struct {
        u32 key, layers, resultFlags;
        std::vector<bool> textured;
    } cases[] = {{0x2, 1, 0, {false}},    {0x3, 1, 0x1000, {true}},       {0x4, 1, 0x1000, {true}},
                 {0x5, 1, 0x800, {true}}, {0x8, 2, 0x1000, {true, true}}, {0xA, 2, 0, {false, true}}};
    for (const auto &c : cases) {
        HGrTexture textures[16];
        u32 count = 0, result = 0, ops[16], args[16];
        i32 coords[16], transforms[16];
        ASSERT_TRUE(ModelEffectApplyLayers(MDL_EFFECT_TABLE_ARCHIVE, c.key, &count, textures, ops, args,
                                           coords, transforms, 3, &result, nullptr))
            << c.key;
        EXPECT_EQ(count, c.layers) << c.key;
        EXPECT_EQ(result, c.resultFlags) << c.key;
        for (u32 i = 0; i < count; ++i) EXPECT_EQ(textures[i] != nullptr, c.textured[i]) << c.key;
    }
    // A missing key gives a negative result, so 0 has to be read as a hit.
    EXPECT_LT(ModelEffectFind(header, 0x1), 0);
    // The variant of the first binary material under the impostor-capture key.
    MdlTestGeomDesc desc;
    wchar model[3], material[3], variant[3];
    MakeArchiveFilePath(0x5000, model);
    MakeArchiveFilePath(AMET_GEN_KIT_MATERIAL_IDS[0], material);
    MakeArchiveFilePath(AMET_GEN_KIT_VARIANT_ID, variant);
    desc.fileName = model;
    CModelGeom *geom = MdlTestGeomCreate(desc);
    wchar file[MAX_PATH];
    EXPECT_NE(ModelEffectEntryFind(geom, 0x2, material, file), nullptr);
    EXPECT_EQ(std::u16string(file), std::u16string(variant));
    MdlFileDestroy(geom);
}

} // namespace mdleffects_test
