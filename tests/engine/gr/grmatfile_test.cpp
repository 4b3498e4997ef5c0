// Material files: AMAT blocks built with the material tool, made into materials from memory and from files,
// resolved against their textures and transform lists; malformed blocks give their log line and an invalid
// material.
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/gramat.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grshader.h"
#include "tests/engine/gr/grtestutil.h"
#include "tools/amattool/amatbuild.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace grmatfile_test {

namespace {

// Shared by the tests in this file and filled by Sink while it is registered. SetUp empties it,
// and the tests clear it between cases so that a line from an earlier case cannot satisfy Logged.
std::vector<std::u16string> s_log;
void Sink(u32, const wchar *text) {
    s_log.emplace_back(text);
}

// Widens the text one byte per character, so it must be ASCII. A line matches when it contains the
// text anywhere, which lets a test leave out whatever surrounds the part it checks.
bool Logged(const std::string &text) {
    const std::u16string wide(text.begin(), text.end());
    for (const auto &line : s_log)
        if (line.find(wide) != std::u16string::npos) return true;
    return false;
}

// A build error fails the test through EXPECT, since ASSERT cannot be used in a function that
// returns a value. The caller then goes on with whatever bytes were produced.
std::vector<u8> Build(const std::string &text) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(AmatBuild(text, &bytes, &error)) << error;
    return bytes;
}

// A bare id object behind a texture handle is enough here, because the materials are made without
// texture data. The caller has to close the handle.
HGrTexture MakeTexture() {
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

// File sort code 4 is read back below as order 7. The expected count of one texture is what makes
// a load with two textures log a mismatch.
const char *ONE_LAYER = "grmt range=1 textures=1 transforms=0 sort=4 flags=0x80\n"
                        "grsn\nlayer op=0 source=0 flags=0x1 slot=0\nend\n";

// Owns the handles a test makes. FromData and Load record each material, valid or not, so that
// TearDown can close it and then check that no file data is left in the cache.
class GrMatFileTest : public testing::Test {
protected:
    // The sink is added only after the log is cleared, so each test starts with an empty log.
    void SetUp() override {
        GrMaterialRegister();
        for (auto &texture : m_textures) texture = MakeTexture();
        s_log.clear();
        LogSinkAdd(Sink);
    }
    // Materials are closed before the textures they were made with, and the seams are emptied only
    // when no material handle is left.
    void TearDown() override {
        for (HGrMaterial material : m_materials) HandleClose(material);
        for (auto texture : m_textures) HandleClose(texture);
        LogSinkRemove(Sink);
        g_grMaterialSeam.Register(nullptr);
        g_grMaterialDataSeam.Register(nullptr);
        // Waits for outstanding file closes before the cache is counted. The count must then be
        // zero, which shows that each material gave up its share of the file data, even one whose
        // file never arrived.
        ExeFileWaitAllClosed();
        EXPECT_EQ(GrMaterialFileGetCacheCount(), 0u);
    }
    // The texture count may be at most 3, the size of m_textures. An empty transform list is
    // passed as a null pointer with a count of zero.
    HGrMaterial FromData(const std::vector<u8> &bytes, u32 textures = 1, std::vector<u32> transforms = {},
                         u32 flags = 0) {
        HGrMaterial material = GrMaterialCreateFromData(
            (u32)bytes.size(), bytes.data(), textures, m_textures, (u32)transforms.size(),
            transforms.empty() ? nullptr : transforms.data(), flags);
        m_materials.push_back(material);
        return material;
    }
    // Passes no transform list and no flags. As in FromData, at most three textures can be named.
    HGrMaterial Load(const std::u16string &path, u32 textures = 1) {
        HGrMaterial material = GrMaterialLoad(path.c_str(), textures, m_textures, 0, nullptr, 0);
        m_materials.push_back(material);
        return material;
    }
    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // file is complete before a test loads it.
    std::u16string WriteFile(const std::string &name, const std::vector<u8> &bytes) {
        std::string path = m_dir.File(name);
        std::ofstream(path, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        return std::u16string(path.begin(), path.end());
    }
    static CIGrMaterial *Object(HGrMaterial material) { return GrMaterialGetObject(material); }

    TestTempDir m_dir;
    HGrTexture m_textures[3];
    std::vector<HGrMaterial> m_materials;
};

// Also covers codes far outside the tables: sort code 200 gives 2, the same order a material has
// before a valid description sets one, and operation code 16 gives 0.
TEST(GrMatFileCodes, FileCodesMapToTheirValues) {
    EXPECT_EQ(GrMaterialFileSortOrder(4), 7u);
    EXPECT_EQ(GrMaterialFileSortOrder(0), 1u);
    EXPECT_EQ(GrMaterialFileSortOrder(11), 9u);
    EXPECT_EQ(GrMaterialFileSortOrder(200), 2u);
    EXPECT_EQ(GrMaterialFileTexOp(6), 7u);
    EXPECT_EQ(GrMaterialFileTexOp(15), 6u);
    EXPECT_EQ(GrMaterialFileTexOp(16), 0u);
    // Exactly one operation bit (0x1, 0x2 or 0x200000) has to come with at least one argument, or
    // both groups vanish. Operation 0x1 keeps its value and 0x200000 becomes 0x4, while the other
    // surviving bits move up one place, as 0x20 and 0x40 become 0x40 and 0x80. The last row shows
    // that bits outside these groups pass without an operation.
    struct Case {
        u32 file, flags;
    } flags[] = {
        {0x1 | 0x2, 0},               // two operation bits
        {0x1 | 0x4, 0x1 | 0x8},       // 0x4 is the colour argument 0x8
        {0x1, 0},                     // an operation without an argument
        {0x4, 0},                     // an argument without an operation
        {0x1 | 0x4 | 0x10, 0},        // both colour arguments (0x8, 0x20) clear, leaving none
        {0x200000 | 0x8, 0x4 | 0x10}, // the third operation bit
        {0x1 | 0x8 | 0x20, 0},        // both alpha arguments (0x10, 0x40) clear, leaving none
        {0x1 | 0x20 | 0x40, 0x1 | 0x40 | 0x80},
        {0x80 | 0x100000, 0x100 | 0x200000},
    };
    for (const Case &c : flags) EXPECT_EQ(GrMaterialFileTexFlags(c.file), c.flags) << std::hex << c.file;
    EXPECT_EQ(GrMaterialFileShaderFlags(0x80), GR_SHADER_TRANSLUCENT);
    EXPECT_EQ(GrMaterialFileShaderFlags(0x8 | 0x4), 0x300000u | 0x80000u);
    // Three bits go in and two come out, so this is not a plain one-to-one move of bits.
    EXPECT_EQ(GrMaterialDataShaderFlags(0x4000 | 0x80 | 0x2), 0x1000u | 0x10u);
}

// The sort order tells how far resolution got. A range of 9 is refused before the sort code is
// applied and leaves order 2, whereas a wrong texture or transform count is found afterwards and
// leaves order 1 on an invalid material. Too many textures or transforms are accepted, too few are
// not.
TEST_F(GrMatFileTest, ResolutionAppliesTheDescription) {
    struct Case {
        std::string grmt;
        u32 textures;
        std::vector<u32> transforms;
        bool valid;
        u32 sortOrder; // sort code 0 unless given: order 1; 2 until a valid description gives one
        std::string log;
    } cases[] = {
        {"grmt range=1 textures=1 sort=4", 1, {}, true, 7, ""},
        {"grmt range=1 textures=1 sort=200", 1, {}, true, 2, ""},
        {"grmt range=8 textures=1", 1, {}, true, 1, ""},
        {"grmt range=9 textures=1", 1, {}, false, 2, "Material texArrayRange 9 invalid."},
        {"grmt range=1 textures=1 transforms=9", 1, {}, false, 2, "Material texTransformRange 9 invalid."},
        {"grmt range=1 textures=1", 2, {}, true, 1, "Material expected 1 textures but got 2."},
        {"grmt range=1 textures=3", 2, {}, false, 1, "Material expected 3 textures but got 2."},
        {"grmt range=1 textures=1 transforms=2",
         1,
         {0},
         false,
         1,
         "Material (embedded) expected 2 texture transform indices but got 1."},
        {"grmt range=1 textures=1 transforms=1", 1, {0, 1}, true, 1, ""},
        {"grmt range=1 textures=1 cube=1",
         1,
         {},
         true,
         1,
         "Embedded material texture types 0x1 don't match collage 0x0!"},
    };
    for (const Case &c : cases) {
        s_log.clear();
        HGrMaterial material = FromData(Build(c.grmt + "\n"), c.textures, c.transforms);
        ASSERT_NE(material, nullptr);
        CIGrMaterial *object = Object(material);
        // Data from memory is resolved during creation, and a refused description counts as
        // resolved too. A material loaded from a file stays unresolved until it is first queried.
        EXPECT_TRUE(object->m_resolved);
        EXPECT_EQ(IGrMaterialIsValid(object), c.valid) << c.grmt;
        EXPECT_EQ(object->m_sortOrder, c.sortOrder) << c.grmt;
        // An empty expectation means that the log is not checked, not that it must be empty.
        if (!c.log.empty()) EXPECT_TRUE(Logged(c.log)) << c.grmt;
        EXPECT_EQ(GrMaterialIsReady(material), c.valid);
    }
}

// The flag word in the block and the one given by the caller end up merged in a single shader flag
// word.
TEST_F(GrMatFileTest, TheDescriptionSetsFlagsRangesAndLayerMasks) {
    HGrMaterial material =
        FromData(Build("grmt range=3 textures=1 flags=0x81 masks=1,2,4,8\n"), 1, {}, 0x4000);
    CIGrMaterial *object = Object(material);
    ASSERT_TRUE(IGrMaterialIsValid(object));
    CIGrMaterialShader *shader = object->m_shader;
    EXPECT_EQ(shader->m_shaderFlags, 0x1000u | 0x4000u | GR_SHADER_TRANSLUCENT);
    EXPECT_EQ(shader->m_texArrayRange, 3u);
    // Masks are indexed from zero, so layer 2 reads the third value of 1,2,4,8.
    EXPECT_EQ(shader->GetLayerMask(2), 4u);
    // Equal bytes share the data object; another flag word gets another shader of the same data.
    HGrMaterial same = FromData(Build("grmt range=3 textures=1 flags=0x81 masks=1,2,4,8\n"), 1, {}, 0x4000);
    EXPECT_EQ(Object(same), object);
    HGrMaterial other = FromData(Build("grmt range=3 textures=1 flags=0x81 masks=1,2,4,8\n"), 1, {}, 0x20);
    EXPECT_NE(Object(other)->m_shader, shader);
    EXPECT_EQ(((CIGrBinaryShader *)Object(other)->m_shader)->m_data, ((CIGrBinaryShader *)shader)->m_data);
}

// Each block is damaged in one place, and creation must still return a handle whose material is
// merely invalid.
TEST_F(GrMatFileTest, MalformedBlocksGiveTheirLineAndAnInvalidMaterial) {
    std::vector<u8> good = Build("grmt range=1 textures=1\n");
    // Four bytes of payload, where the full description built above takes 24.
    std::vector<u8> shortGrmt = Build("chunk GRMT 01,01,00,00\n");
    std::vector<u8> badSignature = good;
    badSignature[0] = 'B';
    std::vector<u8> badVersion = Build("version 3\ngrmt range=1 textures=1\n");
    std::vector<u8> overlong = good;
    // The block header takes 8 bytes and the chunk's id 4, so byte 12 is the low byte of the
    // count. It turns 24 into 255 in a block of 40 bytes.
    overlong[12] = 0xFF; // the chunk's byte count runs past the block
    // Exactly the 8-byte header: it is long enough to be read, but no description follows. Five
    // bytes are too few even for the header.
    std::vector<u8> headerOnly(good.begin(), good.begin() + 8);
    std::vector<u8> tiny(good.begin(), good.begin() + 5);
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        std::string log;
    } cases[] = {
        {"header only", headerOnly, ""},
        {"short", tiny, "Failed to load material from '(embedded)': No or insufficient data"},
        {"signature", badSignature, "Failed to load material from '(embedded)': Incorrect signature"},
        {"version", badVersion, "Failed to load material from '(embedded)': Incorrect version"},
        {"short GRMT", shortGrmt, "Material '(embedded)' has a short description."},
        {"overlong chunk", overlong, ""},
    };
    for (const Case &c : cases) {
        s_log.clear();
        HGrMaterial material = FromData(c.bytes);
        ASSERT_NE(material, nullptr) << c.name;
        EXPECT_FALSE(IGrMaterialIsValid(Object(material))) << c.name;
        if (!c.log.empty()) EXPECT_TRUE(Logged(c.log)) << c.name;
        // The back end still gets a pass: the fallback one.
        u32 counts[1] = {8}, flags, last;
        GrStageDef defs[8];
        EXPECT_EQ(IGrShaderGetPassStages(Object(material)->m_shader->GetId(), 0, counts, (u32 *)defs, &flags,
                                         &last),
                  0u);
    }
}

// The layer names slot 1 of two textures, so a plan that ignored the slot and took the first
// texture would show up in texLayer.
TEST_F(GrMatFileTest, LayersPlanIntoPassesSamplingTheFileSlots) {
    HGrMaterial material = FromData(Build("grmt range=1 textures=2\n"
                                          "grsn\nlayer op=0 source=0 flags=0x5 slot=1\nend\n"),
                                    2);
    ASSERT_TRUE(IGrMaterialIsValid(Object(material)));
    u32 counts[1] = {8}, flags, last;
    GrStageDef defs[8];
    ASSERT_EQ(
        IGrShaderGetPassStages(Object(material)->m_shader->GetId(), 0, counts, (u32 *)defs, &flags, &last),
        1u);
    // A single layer yields at least two stage entries. Only the first is checked for the texture
    // it samples.
    ASSERT_GE(counts[0], 2u);
    EXPECT_EQ(defs[0].texLayer, 1);
    EXPECT_TRUE(last);
    // A transform slot beyond the material's list refuses the pass, and the material is invalid.
    s_log.clear();
    HGrMaterial bad = FromData(Build("grmt range=1 textures=1\n"
                                     "grsn\nlayer op=0 source=0 transform=3 flags=0x5\nend\n"));
    EXPECT_FALSE(IGrMaterialIsValid(Object(bad)));
    EXPECT_TRUE(Logged("Material '(embedded)' has invalid layers."));
    counts[0] = 8;
    EXPECT_EQ(IGrShaderGetPassStages(Object(bad)->m_shader->GetId(), 0, counts, (u32 *)defs, &flags, &last),
              0u);
    // A layer array that does not fit its chunk too.
    std::vector<u8> bytes = Build("grmt range=1 textures=1\ngrsn\nlayer op=0 flags=0x5\nend\n");
    // Skips the 8-byte block header, the 32-byte GRMT chunk and the 8-byte GRSN chunk header,
    // which gives byte 48. A count of 200 then claims far more layers than the one present.
    bytes[8 + 32 + 8] = 200; // the layer count
    HGrMaterial overrun = FromData(bytes);
    EXPECT_FALSE(IGrMaterialIsValid(Object(overrun)));
    counts[0] = 8;
    EXPECT_EQ(
        IGrShaderGetPassStages(Object(overrun)->m_shader->GetId(), 0, counts, (u32 *)defs, &flags, &last),
        0u);
    EXPECT_TRUE(Logged("has invalid layers."));
}

TEST_F(GrMatFileTest, TwoLoadsOfOneNameShareOneReadOfTheFile) {
    std::u16string path = WriteFile("stone.amat", Build(ONE_LAYER));
    HGrMaterial first = Load(path);
    // The texture count belongs to the material and not to the file, so a different count still
    // finds the same cache entry.
    HGrMaterial second = Load(path, 2);
    EXPECT_EQ(GrMaterialFileGetCacheCount(), 1u);
    auto *a = (CIGrBinaryShader *)Object(first)->m_shader;
    auto *b = (CIGrBinaryShader *)Object(second)->m_shader;
    EXPECT_EQ(a->m_data, b->m_data);
    // Nothing has asked for the contents yet, so the loads have only started the read.
    EXPECT_FALSE(Object(first)->m_resolved);
    // The first query that needs the data completes the read.
    EXPECT_TRUE(IGrMaterialIsValid(Object(first)));
    // One query settles the read for both materials, because they wait on the same file data.
    EXPECT_EQ(GrMaterialFileGetPendingCount(), 0u);
    EXPECT_EQ(Object(first)->m_sortOrder, 7u);
    EXPECT_TRUE(IGrMaterialIsValid(Object(second))); // two textures where one is expected: logged, valid
    EXPECT_TRUE(Logged("Material expected 1 textures but got 2."));
}

TEST_F(GrMatFileTest, PollingReadsPendingFiles) {
    std::u16string path = WriteFile("moss.amat", Build(ONE_LAYER));
    HGrMaterial material = Load(path);
    // The read completes on the executive's thread: poll frames until it has (bounded for a hung read).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GrMaterialFileGetPendingCount() && std::chrono::steady_clock::now() < deadline) {
        // Goes through the seam, the way a frame would poll, rather than through a query that
        // forces the read to finish.
        g_grMaterialSeam.Get()->pollLoads();
        std::this_thread::yield();
    }
    // Fails if the loop ended by its deadline and not by the read completing.
    EXPECT_EQ(GrMaterialFileGetPendingCount(), 0u);
    EXPECT_TRUE(IGrMaterialIsValid(Object(material)));
}

// A missing file is reported during the load and leaves no cache entry. A file with bad contents
// opens normally, and its error is checked after the validity query has completed the read.
TEST_F(GrMatFileTest, AMissingOrRejectedFileMakesAnInvalidMaterial) {
    const std::string missing = m_dir.File("missing.amat");
    HGrMaterial material = Load(std::u16string(missing.begin(), missing.end()));
    EXPECT_TRUE(Logged("Material '" + missing + "' file not found"));
    EXPECT_EQ(GrMaterialFileGetCacheCount(), 0u);
    EXPECT_FALSE(IGrMaterialIsValid(Object(material)));

    std::vector<u8> bad = Build(ONE_LAYER);
    // The signature fills bytes 0 to 3, so this changes the low byte of the version.
    bad[4] = 5;
    std::u16string path = WriteFile("bad.amat", bad);
    HGrMaterial rejected = Load(path);
    EXPECT_FALSE(IGrMaterialIsValid(Object(rejected)));
    EXPECT_TRUE(Logged("Incorrect version"));
}

// Unlike a missing file on disk, an archive file that is not there yet is not an error: the load
// stays pending, and a poll leaves it so.
TEST_F(GrMatFileTest, AnArchivePathWaitsForItsFile) {
    wchar path[3];
    MakeArchiveFilePath(0x7123, path);
    HGrMaterial material = Load(path);
    EXPECT_EQ(GrMaterialFileGetPendingCount(), 1u);
    EXPECT_FALSE(Logged("file not found"));
    g_grMaterialSeam.Get()->pollLoads();
    EXPECT_EQ(GrMaterialFileGetPendingCount(), 1u);
    // Resolution cannot wait: it uses what there is, nothing.
    EXPECT_FALSE(IGrMaterialIsValid(Object(material)));
}

} // namespace

} // namespace grmatfile_test
