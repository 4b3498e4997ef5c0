// The sample content and the start-up manifest agree: the interface reads its art and its fonts at start,
// before it could wait for a download, so the start-up download must fetch every such file the content
// holds. Its English string files too: a text whose file is missing is fetched on demand, behind whatever the
// background download has asked for, so a window opened in the pregame (the options) would stand without
// its labels for seconds.
#include "base/rtl/file.h"
#include "engine/gr/img/imgfile.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "game/const/constfont.h"
#include "game/const/constmanifest.h"
#include "game/const/consttext.h"
#include "game/ui/uipregame.h"
#include "tools/cpsgen/cpsgen.h"
#include "tools/mdlgen/mdlgen.h"
#include "tools/uicontent/uicontent.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace uicontentmanifest_test {

namespace {

TEST(UiContentManifest, TheStartUpManifestListsEveryArtFileFontStringFileAndTheForms) {
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(0, &count);
    const std::set<u32> startUp(ids, ids + count);
    std::set<u32> read = {UI_CONTENT_FORM_FILE_ID};
    for (const UiContentArt &art : UiContentArtTable()) read.insert(art.fileId);
    for (u32 id = 0; id < CONST_FONTS; ++id) {
        const ConstFont *font = ConstFontGet(id);
        if (font->glyphFiles[0] && font->glyphFiles[0]->fileId) read.insert(font->glyphFiles[0]->fileId);
    }
    // The English string files: the other languages' files, which hold only each language's own name, come
    // when a list of languages is shown (their scripts' glyph ranges are not in the sample content).
    const std::map<u32, std::vector<u8>> strings = UiContentStringFiles();
    const ConstFileId *const *english = ConstTextGetFileIds(0);
    for (u32 i = 0; i < CONST_TEXT_FILES; ++i) {
        if (english[i] && strings.count(english[i]->fileId)) read.insert(english[i]->fileId);
    }
    std::string missing;
    for (u32 id : read) {
        if (!startUp.count(id)) missing += " " + std::to_string(id);
    }
    // The line game/const/data/account.txt needs for them.
    EXPECT_TRUE(missing.empty()) << "manifestfile 0" << missing;
}

// The pregame draws the characters of the account before it could wait for a download: the composite data
// file (read at the game's start) and the base parts of every race, sex and profession (skeleton, body and
// head geometry, skin, face and hair textures at both sizes) come with the start-up download. Armour is
// asked for when a character wears it.
TEST(UiContentManifest, TheStartUpManifestListsTheCompositeDataAndTheBaseParts) {
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(0, &count);
    const std::set<u32> startUp(ids, ids + count);
    std::set<u32> read = {COMPOSITE_DATA_FILE_ID};
    const CpsGenData data = CpsGenSampleData();
    for (const CompositeRecord &r : data.records) {
        if (CompositeRecordType(r) >= COMPOSITE_TYPE_FIRST_ITEM || (r.word & COMPOSITE_FLAG_DEV)) continue;
        for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot) {
            if (!r.file[slot]) continue;
            read.insert(r.file[slot]);
            if (CompositeDataGetFileFlags(slot)) read.insert(r.file[slot] + 1);
        }
    }
    const std::map<u32, std::vector<u8>> files = CpsGenSampleFiles();
    std::string missing;
    for (u32 id : read) {
        EXPECT_TRUE(files.count(id)) << id;
        if (!startUp.count(id)) missing += " " + std::to_string(id);
    }
    EXPECT_TRUE(missing.empty()) << "manifestfile 0" << missing;
}

} // namespace

// The sample content holds a model for each of the pregame's scene files, in its order, whose texture is a
// picture the content holds too; the stage carries the two action points the pregame asks for, the mirror
// blit slot 5.
TEST(UiContentManifest, ThePregameSceneModels) {
    const std::vector<UiContentModel> &models = UiContentModels();
    ASSERT_EQ(models.size(), (size_t)UI_PREGAME_SCENE_MODELS);
    std::set<u32> ids;
    for (u32 i = 0; i < UI_PREGAME_SCENE_MODELS; ++i) {
        const UiContentModel &model = models[i];
        EXPECT_EQ(model.fileId, g_uiPregameSceneFiles[i]);
        ids.insert(model.fileId);
        ids.insert(model.textureId);
        EXPECT_FALSE(UiContentArtFind(model.textureId));
        const std::vector<u8> file = UiContentModelFile(model);
        MdlGenModel description;
        ASSERT_TRUE(MdlGenPreset(model.preset, &description));
        wchar path[3];
        MakeArchiveFilePath(model.textureId, path);
        description.textureNames = {path};
        EXPECT_EQ(MdlGenCompare(description, file.data(), (u32)file.size()), "") << model.preset;
        const std::vector<u8> texture = UiContentModelTexture(model);
        u32 format, levels;
        ImgDims dims;
        ASSERT_TRUE(ImgTgaProbe(texture.data(), (u32)texture.size(), &format, &dims, &levels));
        EXPECT_EQ(dims.cx, 64u);
        EXPECT_EQ(dims.cy, 64u);

        u32 type;
        std::vector<MdlChunkRef> chunks;
        ASSERT_TRUE(MdlListChunks(file.data(), (u32)file.size(), &type, &chunks));
        MdlSkeleton skeleton;
        MdlGeometry geometry;
        for (const MdlChunkRef &c : chunks) {
            if (c.id == MDL_CHUNK_SKELETON) ASSERT_TRUE(MdlReadSkeleton(c.data, c.bytes, false, &skeleton));
            if (c.id == MDL_CHUNK_GEOMETRY) ASSERT_TRUE(MdlReadGeometry(c.data, c.bytes, false, &geometry));
        }
        ASSERT_EQ(geometry.submodels.size(), 1u) << model.preset;
        if (i == 0) {
            ASSERT_EQ(skeleton.actionPoints.size(), 2u);
            EXPECT_EQ(skeleton.actionPoints[0].id, 36543u);
            EXPECT_EQ(skeleton.actionPoints[1].id, 39456u);
        }
        EXPECT_EQ(geometry.materials[0].textures[0].texArray, i == 4 ? 5 : 0) << model.preset;
    }
    EXPECT_EQ(ids.size(), 2u * UI_PREGAME_SCENE_MODELS);
}

} // namespace uicontentmanifest_test

// The store's five background models, in the order the store window loads its file ids: each is its mdlgen
// preset naming its own texture (no art file), with one blended material whose alpha the model's own scales.
TEST(UiContentManifest, TheStoreBackgroundModels) {
    const std::vector<UiContentModel> &models = UiContentStoreModels();
    const u32 ids[] = {193159, 193156, 296983, 272066, 200569};
    ASSERT_EQ(models.size(), std::size(ids));
    std::set<u32> textures;
    for (u32 i = 0; i < models.size(); ++i) {
        const UiContentModel &model = models[i];
        EXPECT_EQ(model.fileId, ids[i]);
        EXPECT_FALSE(UiContentArtFind(model.textureId)) << model.textureId;
        textures.insert(model.textureId);
        MdlGenModel description;
        ASSERT_TRUE(MdlGenPreset(model.preset, &description)) << model.preset;
        wchar path[3];
        MakeArchiveFilePath(model.textureId, path);
        description.textureNames = {path};
        const std::vector<u8> file = UiContentModelFile(model);
        EXPECT_EQ(MdlGenCompare(description, file.data(), (u32)file.size()), "") << model.preset;
        ASSERT_EQ(description.geometry.materials.size(), 1u);
        ASSERT_EQ(description.geometry.materials[0].textures.size(), 1u);
        EXPECT_EQ(description.geometry.materials[0].textures[0].stage, 4u) << model.preset; // blend by alpha
        EXPECT_EQ(description.geometry.materials[0].textures[0].flags, 0x802u) << model.preset;
    }
    EXPECT_EQ(textures.size(), models.size());
}
