/*
 * Checks that the demo's streak and cloth are repeatable: two runs over the same frames must give
 * identical vertex and index bytes. The test registers the material and model hooks and makes one
 * material for both runs; each run resets the transforms, builds a scene, steps it and copies out
 * its geometry.
 */
#include "engine/gr/grcloth.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"
#include "tools/grdemo/grdemo_streakcloth.h"

#include <gtest/gtest.h>
#include <vector>

namespace grdemo_streakcloth_test {

namespace {

// The geometry's output for one draw with its model's transforms, vertices then indices.
std::vector<u8> Output(HGrModel model, u32 submodel) {
    CIGrModel *modelPtr = GrModelGetObject(model);
    auto *geometry = (CIGrDynGeometry *)IGrModelGetSubmodelGeometry(modelPtr, submodel);
    u32 count = 0;
    const GrMatrix *transforms = IGrModelGetSubmodelTransforms(modelPtr, submodel, &count);
    // The vertices take up the front of the buffer, and the 16-bit indices start right after them
    // at this offset.
    const u32 vertexBytes = geometry->GetVertexCount() * GrFvfGetCountedSize(geometry->GetFvf());
    std::vector<u8> bytes(vertexBytes + geometry->GetIndexCount() * sizeof(u16));
    u32 pretransformed;
    geometry->OutputVertices(geometry->GetVertexCount(), bytes.data(), geometry->GetFvf(),
                             geometry->GetIndexCount(), (u16 *)(bytes.data() + vertexBytes), transforms,
                             nullptr, &pretransformed, 0);
    return bytes;
}

// 120 frames of the effects scene's streak and cloth; the output of both afterwards.
std::vector<u8> RunScene(HGrMaterial material) {
    // Resets the shared transform state, so the second run starts where the first one did.
    GrTransformInit();
    GrDemoStreakCloth *scene = GrDemoStreakClothCreate(material, material);
    for (u32 frame = 0; frame < 120; ++frame) GrDemoStreakClothUpdate(scene, frame);
    u32 count = 0;
    const HGrModel *models = GrDemoStreakClothModels(scene, &count);
    EXPECT_EQ(count, 2u);
    std::vector<u8> bytes = Output(models[0], 0), cloth = Output(models[1], 0);
    EXPECT_GT(bytes.size(), 20u * 24);             // a trail of drops
    // The sizes fit a grid of 12 by 12 points on each side: 2 * 144 = 288 vertices of 32 bytes,
    // and 2 * 121 cells * 6 = 1452 indices of 2 bytes.
    EXPECT_EQ(cloth.size(), 288u * 32 + 1452 * 2); // the double-sided banner
    // The banner hangs: its bottom row is below its locked top row.
    f32 top, bottom;
    // Reads the height, the third float of a vertex, at byte 8. Vertex 0 is in the top row; vertex
    // 140 = 11 * 12 + 8 is in the last.
    memcpy(&top, &cloth[8], 4);
    memcpy(&bottom, &cloth[(size_t)140 * 32 + 8], 4);
    EXPECT_LT(bottom, top - 1);
    bytes.insert(bytes.end(), cloth.begin(), cloth.end());
    GrDemoStreakClothDestroy(scene);
    return bytes;
}

TEST(GrDemoStreakClothTest, ReplaysGiveTheSameVertexBytes) {
    GrMaterialRegister();
    GrModelRegister();
    HGrTexture texture = (HGrTexture)HandleCreate(new CIGrIdObject(DDI_ID_TEXTURE), "HGrTexture",
                                                  GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
    const u32 op = GR_TEXOP_LOAD, flags = 0;
    const i32 texTransform = -1;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, &texTransform, 0, GR_SORT_OPAQUE);
    const std::vector<u8> first = RunScene(material);
    EXPECT_EQ(first, RunScene(material));
    // The handles are closed while the hooks are still registered; only then are the hooks
    // cleared.
    HandleClose(material);
    HandleClose(texture);
    g_grMaterialSeam.Register(nullptr);
    g_grModelSeam.Register(nullptr);
    GrTransformInit();
}

} // namespace

} // namespace grdemo_streakcloth_test
