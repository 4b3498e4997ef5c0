/*
 * Walks the content's models in step with g_uiPregameSceneFiles and checks each one from both
 * ends. The file built for a model is compared with the description its preset gives, then parsed
 * chunk by chunk to look at the skeleton and geometry a reader gets back. The texture is built and
 * probed separately. File and texture ids collect in one set over the whole loop, so clashes
 * between models show up only at the end.
 */
#include "base/rtl/file.h"
#include "engine/gr/img/imgfile.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "game/ui/uipregame.h"
#include "tools/mdlgen/mdlgen.h"
#include "tools/uicontent/uicontent.h"

#include <gtest/gtest.h>

#include <set>

namespace uicontentmodels_test {

// The sample content holds a model for each of the pregame's scene files, in its order, whose texture is a
// picture the content holds too; the stage carries the two action points the pregame asks for, the mirror
// blit slot 5.
TEST(UiContentManifest, ThePregameSceneModels) {
    const std::vector<UiContentModel> &models = UiContentModels();
    // Must be an ASSERT: the loop indexes models up to this constant, and a shorter vector would
    // be read past its end.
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
        // The comparison names the texture by the path made from the model's texture id, so a file
        // that refers to another picture fails here.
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
        // Chunks are picked by id, so their order in the file does not matter. A file without a
        // skeleton chunk leaves the skeleton as constructed, which only the first model's action
        // point check would notice.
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
    // Each model adds two ids and the set drops duplicates, so the full count proves that no file
    // id or texture id is used twice.
    EXPECT_EQ(ids.size(), 2u * UI_PREGAME_SCENE_MODELS);
}

} // namespace uicontentmodels_test
