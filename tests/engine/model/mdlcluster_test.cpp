// Ground-cover cluster data over mdlgen's grass and variants of it, written as loose bloated files into
// folders of a fresh directory (and one into the archive): which models batch, the shared textures and
// their folders, the flags, the log lines, and that the geometries are gone again afterwards.
#include "base/rtl/file.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/engine/model/mdltestlog.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace mdlcluster_test {

// The grass with its texture name and a change.
template <typename Change> MdlGenModel Grass(const std::u16string &texture, Change change) {
    // The change runs last, so it sees the texture name already set and can alter any part of the
    // model.
    MdlGenModel m = MdlTestPreset("grass");
    m.textureNames = {texture};
    change(&m);
    return m;
}
MdlGenModel Grass(const std::u16string &texture) {
    return Grass(texture, [](MdlGenModel *) {});
}

// Runs GetClusterInfo on files the test writes and keeps its outputs. The geoset and texture
// handles it returns belong to the fixture, which has to close them.
class MdlClusterTest : public MdlArchiveTest {
protected:
    void SetUp() override {
        MdlArchiveTest::SetUp();
        ASSERT_NE(m_testDevice.Start(16, 16), nullptr);
    }
    void TearDown() override {
        // The order matters: the handles are closed first, then unused files, idle materials and
        // the model textures go, and the device closes after them. The archive set up by the base
        // class goes last, as it came first.
        TearDownOutputs();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        m_testDevice.Close();
        m_testDevice.Unregister();
        MdlArchiveTest::TearDown();
    }
    // Writes the bloated model as a loose file under the test's directory; its full path.
    std::u16string Write(const std::string &relative, const MdlGenModel &model) {
        // Uses EXPECT and not ASSERT, because gtest's fatal checks need a function that returns
        // void.
        const MdlTestBloated bloated = MdlTestBloatInMemory(MdlTestBuild(model));
        EXPECT_TRUE(bloated.ok);
        const std::string path = m_dir.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path, std::ios::binary).write((const char *)bloated.model.data(), bloated.model.size());
        // Widens the path byte by byte, which holds for ASCII paths.
        return std::u16string(path.begin(), path.end());
    }
    // Writes an 8 x 8 texture file under the test's directory.
    void Texture(const std::string &relative) {
        const std::u16string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(m_dir.File(relative)).parent_path());
        // 64 pixels are the 8 x 8 image, passed below as its single level.
        std::vector<u32> pixels(64, 0xFF30A030);
        void *level[1] = {pixels.data()};
        TArray<u8> bytes;
        ASSERT_TRUE(GrImageEncode(&bytes, path.c_str(), level, nullptr, GR_FORMAT_ARGB8888, {8, 8}, 1));
        std::ofstream(m_dir.File(relative), std::ios::binary).write((const char *)bytes.Ptr(), bytes.Count());
    }
    std::u16string Path(const std::string &relative) {
        const std::string path = m_dir.File(relative);
        return std::u16string(path.begin(), path.end());
    }
    // Each output array gets one entry per name, with entry i for names[i]. The arrays are
    // overwritten without closing what they held, so a test that runs twice must call
    // TearDownOutputs in between.
    void Run(const std::vector<std::u16string> &names) {
        std::vector<const wchar *> pointers;
        for (const std::u16string &n : names) pointers.push_back(n.c_str());
        const size_t n = names.size();
        m_geosets.assign(n, nullptr);
        m_textures.assign(n, nullptr);
        m_indices.assign(n, 0);
        m_flags.assign(n, 0);
        // Starts at a value no case expects, so a call that never sets the count is noticed even
        // where the expected count is 0.
        m_textureCount = 0xFFFF;
        GetClusterInfo((u32)n, pointers.data(), m_geosets.data(), &m_textureCount, m_indices.data(),
                       m_textures.data(), m_flags.data());
    }
    void TearDownOutputs() {
        for (HGrGeoset g : m_geosets)
            if (g) HandleClose(g);
        for (HGrTexture t : m_textures)
            if (t) HandleClose(t);
        // Clearing makes a second call harmless, which is needed because TearDown calls this again
        // after tests that have already done so.
        m_geosets.clear();
        m_textures.clear();
    }
    // Whether the texture is the one the path loads (the name cache shares one texture per path).
    static bool LoadedFrom(HGrTexture texture, const std::u16string &path) {
        // Compares the texture data behind the handle with the data of the cached file. A null
        // handle, or a path that is not in the cache, gives false.
        return texture && GrTextureFileFind(GrTextureFiles2d(), path.c_str(), 1) &&
               GrTextureData2d(IGrTextureFromHandle(texture)) ==
                   (CIGrTexture2dData *)GrTextureFileFind(GrTextureFiles2d(), path.c_str(), 1)->m_data;
    }

    CTestDevice m_testDevice;
    std::vector<HGrGeoset> m_geosets;
    // Has room for one texture per model, but the textures are packed at the front and the first
    // m_textureCount entries are the ones in use.
    std::vector<HGrTexture> m_textures;
    // m_indices[i] is the place in m_textures of model i's texture. For a model left out it is 0
    // as well, so check its geoset for null before using it.
    std::vector<u32> m_indices, m_flags;
    u32 m_textureCount = 0;
};

TEST_F(MdlClusterTest, TexturesAreSharedByNameAndFolderAndLoadedOnce) {
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::u16string>> files; // relative path, texture name
        u32 textureCount;
        // Textures are numbered by first use. Models in meadow, swamp and meadow with one texture
        // name give 0, 1, 0, since the folder is part of what is compared and letter case is not.
        std::vector<u32> indices;
        std::vector<std::string> texturePaths; // relative to the directory
    } cases[] = {
        {"one folder, the name in two letter cases",
         {{"meadow/a.mdl", u"Grass.tga"}, {"meadow/b.mdl", u"grass.TGA"}},
         1,
         {0, 0},
         {"meadow/Grass.tga"}},
        {"one name in two folders",
         {{"meadow/a.mdl", u"grass.tga"}, {"swamp/b.mdl", u"grass.tga"}, {"meadow/c.mdl", u"grass.tga"}},
         2,
         {0, 1, 0},
         {"meadow/grass.tga", "swamp/grass.tga"}},
        {"two names in one folder",
         {{"meadow/a.mdl", u"fern.tga"}, {"meadow/b.mdl", u"grass.tga"}, {"meadow/c.mdl", u"FERN.tga"}},
         2,
         {0, 1, 0},
         {"meadow/fern.tga", "meadow/grass.tga"}},
        {"a name in a subfolder differs from the bare name",
         {{"meadow/a.mdl", u"sub/grass.tga"}, {"meadow/b.mdl", u"grass.tga"}},
         2,
         {0, 1},
         {"meadow/sub/grass.tga", "meadow/grass.tga"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::u16string> names;
        // Later cases write different models to the same paths, such as meadow/a.mdl. That works
        // because the geometries are released after each run, as checked at the end of the loop.
        for (const auto &[path, texture] : c.files) names.push_back(Write(path, Grass(texture)));
        for (const std::string &path : c.texturePaths) Texture(path);
        // Starts after the files are written, so the lines it holds come from the run and the
        // checks after it.
        MdlTestLog log;
        Run(names);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(m_textureCount, c.textureCount);
        EXPECT_EQ(m_indices, c.indices);
        for (u32 i = 0; i < names.size(); ++i) {
            EXPECT_NE(m_geosets[i], nullptr);
            EXPECT_EQ(IGrGeosetGetVertexCount(IGrGeosetGetObject(m_geosets[i])), 8u);
            // The grass's class flags have 0x1000 and its vertices a texture set.
            EXPECT_EQ(m_flags[i], MODEL_CLUSTER_FLAG_CLASS_1000 | MODEL_CLUSTER_FLAG_TEXCOORDS);
        }
        for (u32 j = 0; j < c.textureCount; ++j)
            EXPECT_TRUE(LoadedFrom(m_textures[j], Path(c.texturePaths[j]))) << j;
        // The unused tail stays null: three models sharing two textures leave m_textures[2] empty.
        for (u32 j = c.textureCount; j < names.size(); ++j) EXPECT_EQ(m_textures[j], nullptr);
        // The geometries are released at once; the geosets and textures handed out live on.
        EXPECT_EQ(MdlUnusedFileCount(), 0u);
        for (const std::u16string &n : names) EXPECT_FALSE(MdlIsFileLoaded(MDL_FILE_KIND_GEOMETRY, n.c_str()));
        // Closes this case's handles before the next Run overwrites them.
        TearDownOutputs();
    }
}

TEST_F(MdlClusterTest, ModelsThatCannotBatchAreLoggedAndLeftOut) {
    // Flags of 0 bring just the warning and the model is still used. Compare depthWrites below,
    // where 0x2 beside 0x1 gets the model refused.
    const auto culled = [](MdlGenModel *m) { m->geometry.materials[0].flags = 0; };
    const auto twoSubmodels = [](MdlGenModel *m) { m->submodels.push_back(m->submodels[0]); };
    const auto twoMaterials = [](MdlGenModel *m) { m->geometry.materials.push_back(m->geometry.materials[0]); };
    const auto otherOp = [](MdlGenModel *m) { m->geometry.materials[0].textures[0].stage = 0; };
    const auto otherArgument = [](MdlGenModel *m) { m->geometry.materials[0].textures[0].flags = 0x20 | 0x80; };
    const auto depthWrites = [](MdlGenModel *m) { m->geometry.materials[0].flags = 0x1 | 0x2; };
    const auto unlit = [](MdlGenModel *m) { m->geometry.header.classFlags = 0; };
    const struct {
        const char *what;
        std::function<void(MdlGenModel *)> change;
        bool accepted;
        // The '%' stands for the model's path, which is known only once the file is written. A
        // line that is not empty must contain one, or the replace below throws.
        std::string line; // the log line, after the file's path
        // A full result is 3, the class bit and the texture set bit together. Without the class
        // flag 2 is left, and a refused model keeps 0.
        u32 flags;
    } cases[] = {
        {"culled: used after a warning", culled, true, "1 ClusterModel '%' doesn't use GR_MATERIAL_DISABLE_CULLING",
         3},
        {"two submodels", twoSubmodels, false, "2 Model: GetClusterInfo failed on '%' (undefined)", 0},
        {"two materials", twoMaterials, false, "2 Model: GetClusterInfo failed on '%' (undefined)", 0},
        {"a first layer that does not blend by alpha", otherOp, false,
         "2 Model: GetClusterInfo failed on '%' (undefined)", 0},
        {"a first layer with another argument", otherArgument, false,
         "2 Model: GetClusterInfo failed on '%' (undefined)", 0},
        {"a material flag besides culling", depthWrites, false, "2 Model: GetClusterInfo failed on '%' (undefined)",
         0},
        {"without class flag 0x1000", unlit, true, "", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both textures exist in each case, so a refusal cannot come from a missing texture file.
        Texture("meadow/grass.tga");
        Texture("meadow/odd.tga");
        const std::u16string good = Write("meadow/good.mdl", Grass(u"grass.tga"));
        const std::u16string odd = Write("meadow/odd.mdl", Grass(u"odd.tga", c.change));
        MdlTestLog log;
        // The odd model goes first, so the good one's texture index shows whether the odd one took
        // a place: 1 if it was accepted, 0 if not.
        Run({odd, good});
        std::vector<std::string> expected;
        if (!c.line.empty()) {
            const std::string path(odd.begin(), odd.end());
            std::string line = c.line;
            line.replace(line.find('%'), 1, path);
            expected.push_back(line);
        }
        EXPECT_EQ(log.Lines(), expected);
        EXPECT_EQ(m_geosets[0] != nullptr, c.accepted);
        EXPECT_EQ(m_flags[0], c.flags);
        // A rejected file takes no texture: the good one's is the first.
        EXPECT_EQ(m_textureCount, c.accepted ? 2u : 1u);
        // The first entry is 0 either way: the odd model's own texture when accepted, an untouched
        // entry when refused.
        EXPECT_EQ(m_indices, (std::vector<u32>{0, c.accepted ? 1u : 0u}));
        EXPECT_TRUE(LoadedFrom(m_textures[c.accepted ? 1 : 0], Path("meadow/grass.tga")));
        TearDownOutputs();
    }
}

TEST_F(MdlClusterTest, FilesWithoutGeometryGiveNullEntriesSilently) {
    // A missing loose file, a missing archive file, a file whose geometry draws nothing, and a rejected one.
    const std::u16string missing = Path("meadow/none.mdl");
    // Loses both its submodels and its materials, so the file is there and reads but has nothing
    // to draw.
    const std::u16string empty = Write("meadow/empty.mdl", Grass(u"grass.tga", [](MdlGenModel *m) {
                                           m->submodels.clear();
                                           m->geometry.materials.clear();
                                       }));
    const std::u16string rejected =
        Write("meadow/two.mdl", Grass(u"grass.tga", [](MdlGenModel *m) { m->submodels.push_back(m->submodels[0]); }));
    MdlTestLog log;
    Run({missing, ArchiveName(0x4321), empty, rejected});
    EXPECT_EQ(log.Lines().size(), 1u); // the rejected one only
    // The count is set to 0 even though no model could be used; Run had started it at 0xFFFF.
    EXPECT_EQ(m_textureCount, 0u);
    // Models left out still have their entries, so the arrays stay in step with the names.
    EXPECT_EQ(m_geosets, std::vector<HGrGeoset>(4, nullptr));
    EXPECT_EQ(m_textures, std::vector<HGrTexture>(4, nullptr));
    EXPECT_EQ(m_indices, std::vector<u32>(4, 0));
    EXPECT_EQ(m_flags, std::vector<u32>(4, 0));
    EXPECT_EQ(MdlUnusedFileCount(), 0u);
}

TEST_F(MdlClusterTest, ArchiveModelsTakeTheirTextureNameAsItStands) {
    // An archive model's texture name is not joined to any folder; a geometry an instance holds stays loaded.
    wchar texture[3];
    // Fills the buffer with the archive path for 0x5150, which becomes the model's texture name
    // and is looked up unchanged below.
    MakeArchiveFilePath(0x5150, texture);
    ASSERT_TRUE(Ship(0x1234, MdlTestBuild(Grass(texture))));
    const std::u16string name = ArchiveName(0x1234);
    HModel instance = ModelCreate(name.c_str(), {0, 0, 0}, 0, nullptr);
    // The instance must hold the geometry before the run, or the check that it stays loaded would
    // prove nothing.
    ASSERT_TRUE(ModelHasGeometry(instance));
    // The same name twice gives two entries but one texture.
    Run({name, name});
    EXPECT_EQ(m_textureCount, 1u);
    EXPECT_EQ(m_indices, (std::vector<u32>{0, 0}));
    EXPECT_TRUE(LoadedFrom(m_textures[0], texture));
    // Both entries hold a reference of their own to the geometry's one geoset.
    EXPECT_NE(m_geosets[0], m_geosets[1]);
    EXPECT_EQ(IGrGeosetGetObject(m_geosets[0]), IGrGeosetGetObject(m_geosets[1]));
    // The opposite of the loose files above, whose geometries are gone after the run because
    // nothing else holds them.
    EXPECT_TRUE(MdlIsFileLoaded(MDL_FILE_KIND_GEOMETRY, name.c_str()));
    HandleClose(instance);
}

} // namespace mdlcluster_test
