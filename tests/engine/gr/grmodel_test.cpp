/*
 * Follows models from creation to the draw commands the back end receives. The fixture puts a
 * device on a recording back end, whose hook splits each draw batch into items and stores them in
 * m_batches. Helper methods build geosets, materials and models, keep their handles for teardown
 * and capture the camera for each model, which has to happen before it is rendered. The earlier
 * tests look straight into a model's transform combiner and submodel records. The later ones
 * render, flush and compare the order, run numbers and contents of the recorded items. Rendering
 * holds references to the models until the device is flushed.
 */
#include "engine/gr/grcombiner.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <bit>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace grmodel_test {

namespace {

// The layout has to match GR_FVF_POSITION | GR_FVF_GROUP, since the vertices are handed over as
// raw memory: three floats and then the group number.
struct GroupedVertex {
    f32 x, y, z;
    u32 group;
};

HGrTexture MakeTexture() {
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

// One draw item of a recorded batch: its type and record.
struct BatchItem {
    u32 type;
    std::vector<u8> bytes;
    // Copies the record out, because the byte vector is not an object of type T. T must not be
    // larger than the stored item.
    template <typename T> T As() const {
        T value;
        memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }
};

// Models on a camera at the origin looking along +y (far 100), one device on the recording back end.
class GrModelTest : public testing::Test {
protected:
    // The projection and view are set here because Model captures the camera in force when it is
    // called, so each test's models get the same view.
    void SetUp() override {
        GrTransformInit();
        GrMaterialRegister();
        GrModelRegister();
        GrLightRegister();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_id = GrDeviceGetDefaultId();
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        GrDeviceValidate(m_device);
        for (auto &texture : m_textures) texture = MakeTexture();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
        // Receives each command of the device and keeps only the draw batches. Items are copied,
        // so tests can read them after the flush without relying on the command memory.
        m_backEnd.m_onCommand = [this](DxDeviceContext *, const DdiCommand *cmd) {
            if (cmd->type != DDI_CMD_DRAW_BATCH) return;
            auto *header = (const DdiCmdDrawBatch *)cmd;
            std::vector<BatchItem> items;
            // Offsets count from the start of the command, so batchBytes includes the header and
            // the first item begins at header->size. Each item gives the distance to the next one
            // and must have a size above zero.
            for (u32 at = header->size; at < header->batchBytes;) {
                auto *item = (const DdiCommand *)((const u8 *)cmd + at);
                items.push_back(
                    {item->type, std::vector<u8>((const u8 *)item, (const u8 *)item + item->size)});
                at += item->size;
            }
            m_batches.push_back(items);
        };
    }
    // The flush comes first because the render lists still hold references to models. Models are
    // then closed before the lights, geosets and materials they use, and the device after them.
    void TearDown() override {
        GrDeviceFlush(m_device); // drops the render lists
        for (HGrModel model : m_models) HandleClose(model);
        for (HGrLight light : m_lights) HandleClose(light);
        for (HGrLightZone zone : m_zones) HandleClose(zone);
        for (HGrGeoset geoset : m_geosets) HandleClose(geoset);
        for (HGrMaterial material : m_materials) HandleClose(material);
        for (auto texture : m_textures) HandleClose(texture);
        HandleClose(m_device);
        // The hook captures this fixture, so it is removed once the device can no longer send
        // commands.
        m_backEnd.m_onCommand = nullptr;
        g_grMaterialSeam.Register(nullptr);
        g_grModelSeam.Register(nullptr);
        g_grLightSeam.Register(nullptr);
        GrTransformInit();
    }

    // A geoset of one triangle per group, the groups naming the given world indices, placed around p.
    HGrGeoset Geoset(const std::vector<std::vector<u32>> &groups, GrVec3 p = {0, 20, 0}) {
        std::vector<GroupedVertex> vertices;
        std::vector<u16> indices;
        std::vector<u32> counts, transforms;
        for (u32 g = 0; g < groups.size(); ++g) {
            for (u32 v = 0; v < 3; ++v) {
                indices.push_back((u16)vertices.size());
                vertices.push_back(
                    {p.x + (v == 1 ? 1.0f : 0.0f), p.y, p.z + (f32)g + (v == 2 ? 1.0f : 0.0f), g});
            }
            counts.push_back((u32)groups[g].size());
            transforms.insert(transforms.end(), groups[g].begin(), groups[g].end());
        }
        HGrGeoset geoset = GrGeosetCreateGrouped(
            (u32)vertices.size(), GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(), (u32)indices.size(),
            indices.data(), (u32)groups.size(), counts.data(), (u32)transforms.size(), transforms.data(), 0);
        m_geosets.push_back(geoset);
        return geoset;
    }
    // A negative texTransform means that the texture has no transform: the flag is then left out
    // and the index passed on as it is.
    HGrMaterial Material(u32 op = GR_TEXOP_LOAD, u32 texFlags = 0, i32 texTransform = -1) {
        const u32 flags = texFlags | (texTransform >= 0 ? GR_TEXFLAG_TRANSFORM : 0);
        HGrMaterial material =
            GrMaterialCreate(1, m_textures, &op, &flags, nullptr, &texTransform, 0, GR_SORT_OPAQUE);
        m_materials.push_back(material);
        return material;
    }
    // Uses one material for all the geosets, a newly made one if none is given. Capturing the view
    // is what allows the model to be rendered.
    HGrModel Model(std::vector<HGrGeoset> geosets, HGrMaterial material = nullptr) {
        if (!material) material = Material();
        std::vector<HGrMaterial> materials(geosets.size(), material);
        HGrModel model = GrModelCreate((u32)geosets.size(), (const void *const *)geosets.data(),
                                       materials.data(), nullptr, nullptr);
        m_models.push_back(model);
        GrModelCaptureView(model);
        return model;
    }
    // One triangle bound to world index 0 under an identity transform, so p is its place in the
    // world. It overwrites the current GR_TRANSFORM_WORLD.
    HGrModel Single(GrVec3 p = {0, 20, 0}, HGrMaterial material = nullptr) {
        HGrModel model = Model({Geoset({{0}}, p)}, material);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        return model;
    }
    static GrCombiner &Combiner(HGrModel model) { return GrModelGetObject(model)->m_combiner; }
    static GrSubmodel &Record(HGrModel model, u32 k = 0) { return GrModelGetObject(model)->m_submodel[k]; }

    // Returns the batches of this call only. The flush sends them to the recorder and drops the
    // references to the models, so the same models can be rendered again.
    std::vector<std::vector<BatchItem>> Render(std::vector<HGrModel> models, u32 flags = 0) {
        m_batches.clear();
        GrDeviceRenderModels(m_device, (u32)models.size(), models.data(), flags);
        GrDeviceFlush(m_device);
        return m_batches;
    }
    static std::vector<u32> Types(const std::vector<BatchItem> &batch) {
        std::vector<u32> types;
        for (const BatchItem &item : batch) types.push_back(item.type);
        return types;
    }
    // Gives the run number of each geoset draw, in draw order across batches. Shader and
    // texture-set items are skipped.
    static std::vector<u32> Runs(const std::vector<std::vector<BatchItem>> &batches) {
        std::vector<u32> runs;
        for (const auto &batch : batches)
            for (const BatchItem &item : batch)
                if (item.type == DDI_CMD_DRAW_GEOSET) runs.push_back(item.As<DdiCmdDrawGeometry>().run);
        return runs;
    }

    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
    u32 m_id = 0;
    HGrTexture m_textures[2];
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrModel> m_models;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
    std::vector<std::vector<BatchItem>> m_batches;
};

// Transform combiner

TEST_F(GrModelTest, CombinerMapsWorldIndicesToSlotsAndBlends) {
    HGrModel model = Model({Geoset({{0}, {0, 1}, {1, 2}})});
    GrCombiner &c = Combiner(model);
    EXPECT_EQ(std::vector<u32>(c.m_worldToCombined.Ptr(), c.m_worldToCombined.Term()),
              (std::vector<u32>{0, 2, 3}));
    EXPECT_EQ(c.m_combined.Count(), 4u);
    const u32 E = GR_COMBINER_SECTION_END;
    // The program has four sections, each closed by the end marker, and only the two-source blends
    // are filled here. Slot 1 comes from slots 0 and 2, then slot 2 from slots 2 and 3. The order
    // matters, since slot 2 must be read as a source before the blend is written to it.
    EXPECT_EQ(std::vector<u32>(c.m_instructions.Ptr(), c.m_instructions.Term()),
              (std::vector<u32>{E, E, 1, 0, 2, 2, 2, 3, E, E}));

    // Translations 0, 10 and 20 on x: group 1 averages 0 and 10, group 2 averages 10 and 20.
    for (u32 w = 0; w < 3; ++w) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {10.0f * w, 0, 0});
        GrModelSetTransform(model, w);
    }
    u32 count;
    const GrMatrix *slots = IGrModelGetSubmodelTransforms(GrModelGetObject(model), 0, &count);
    // Only the slots of the three groups are handed out. The extra one stays internal to the
    // combiner.
    ASSERT_EQ(count, 3u);
    EXPECT_FLOAT_EQ(slots[0].m[3], 0);
    EXPECT_FLOAT_EQ(slots[1].m[3], 5);
    EXPECT_FLOAT_EQ(slots[2].m[3], 15);
    // Through the services slot the back end uses.
    u32 serviceCount;
    const GrMatrix *serviceSlots;
    GrDdiService<GrDdiSvcModelGetTransforms>(GrDdiGetServices(), GR_DDI_SVC_MODEL_GET_TRANSFORMS)(
        GrModelGetObject(model)->GetId(), 0, &serviceCount, &serviceSlots);
    EXPECT_EQ(serviceCount, 3u);
    EXPECT_EQ(serviceSlots, slots);
}

// Two layouts in which the slots cannot simply follow the groups: an index between used ones that
// no group names, and one index named by two groups.
TEST_F(GrModelTest, CombinerGivesUnusedAndSharedIndicesSlotsOfTheirOwn) {
    // Index 1 is used by no group: an extra slot, so setting it disturbs no group.
    HGrModel gap = Model({Geoset({{0}, {2}})});
    GrCombiner &c = Combiner(gap);
    EXPECT_EQ(c.m_worldToCombined[0], 0u);
    EXPECT_EQ(c.m_worldToCombined[2], 1u);
    EXPECT_EQ(c.m_worldToCombined[1], 2u);
    // Two single-transform groups of one index: it lives in the higher slot, the lower gets a copy.
    HGrModel twice = Model({Geoset({{0}, {0}})});
    GrCombiner &d = Combiner(twice);
    EXPECT_EQ(d.m_worldToCombined[0], 1u);
    // The three leading markers close empty sections, and the last section holds the copy: slot 0
    // from slot 1.
    const u32 E = GR_COMBINER_SECTION_END;
    EXPECT_EQ(std::vector<u32>(d.m_instructions.Ptr(), d.m_instructions.Term()),
              (std::vector<u32>{E, E, E, 0, 1, E}));
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {3, 0, 0});
    GrModelSetTransform(twice, 0);
    u32 count;
    const GrMatrix *slots = IGrModelGetSubmodelTransforms(GrModelGetObject(twice), 0, &count);
    EXPECT_EQ(slots[0].m[3], 3);
    EXPECT_EQ(slots[1].m[3], 3);
}

// A translation of 1e6 in either direction is refused and 999999 is kept, as the limit itself
// already counts as bad. An infinite scale is refused too.
TEST_F(GrModelTest, BadTransformsBecomeTheIdentity) {
    HGrModel model = Model({Geoset({{0}})});
    struct Case {
        GrVec3 translation;
        f32 scale;
        bool bad;
    } const cases[] = {
        {{1e6f, 0, 0}, 1, true},
        {{0, 0, -1e6f}, 1, true},
        {{999999, 0, 0}, 1, false},
        {{0, 0, 0}, std::numeric_limits<f32>::infinity(), true},
    };
    for (const Case &c : cases) {
        // The count is kept globally and runs on across models and tests, so only the difference
        // can be checked.
        const u32 before = GrCombinerGetBadTransformCount();
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, c.translation);
        if (c.scale != 1) {
            // The infinity is written straight into a matrix and loaded, so that the stack
            // operations do no arithmetic with it first.
            GrMatrix m = GrMatrixIdentity();
            m.m[0] = c.scale;
            GrTransformLoad(GR_TRANSFORM_WORLD, m);
        }
        GrModelSetTransform(model, 0);
        EXPECT_EQ(GrCombinerGetBadTransformCount(), before + (c.bad ? 1 : 0));
        const GrMatrix &stored = Combiner(model).m_combined[0];
        if (c.bad) {
            const GrMatrix identity = GrMatrixIdentity();
            // Comparing bytes covers the flags as well as the twelve elements.
            EXPECT_EQ(memcmp(&stored, &identity, sizeof(GrMatrix)), 0);
        } else {
            EXPECT_EQ(stored.m[3], c.translation.x);
        }
    }
    // Past the eighth, bad transforms are still replaced (only the logging stops).
    for (u32 i = 0; i < 10; ++i) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {2e6f, 0, 0});
        GrModelSetTransform(model, 0);
    }
    EXPECT_GE(GrCombinerGetBadTransformCount(), 9u);
    EXPECT_EQ(Combiner(model).m_combined[0].m[3], 0);
}

// A damaged program is not run: the combiner is built anew from the geosets, at the price of
// losing the transforms already set.
TEST_F(GrModelTest, AnInvalidInstructionRebuildsTheCombiner) {
    HGrModel model = Model({Geoset({{0}, {0, 1}, {1, 2}})});
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {5, 0, 0});
    GrModelSetTransform(model, 0);
    GrCombiner &c = Combiner(model);
    // Element 3 is the first source of slot 1 in the program E, E, 1, 0, 2, and so on, so the
    // rebuild must put 0 back there.
    c.m_instructions[3] = 99; // a source beyond the four slots
    u32 count;
    const GrMatrix *slots = IGrModelGetSubmodelTransforms(GrModelGetObject(model), 0, &count);
    // Rebuilt: the program is whole again and every slot reads zero until set.
    EXPECT_EQ(c.m_instructions[3], 0u);
    // Still marked dirty after the query, and the 5 stored for world index 0 is gone as well.
    EXPECT_EQ(c.m_combinedDirty, 1u);
    for (u32 i = 0; i < count; ++i) EXPECT_EQ(slots[i].m[3], 0);
}

// Models

TEST_F(GrModelTest, LayersAndPassesChooseWhatIsEnqueued) {
    HGrModel model = Single();
    f32 layers[GR_DEVICE_LAYERS] = {};
    TArray<GrSubmodel *> groups[GR_SORTS];
    CIGrModel *ptr = GrModelGetObject(model);
    struct Case {
        u32 layer, mask, flags, sortOrder, visible;
        bool queued;
    } const cases[] = {
        {5, ~(1u << 5), 0, GR_SORT_OPAQUE, 1, false},
        {5, 0xFFFFFFFF, 0, GR_SORT_OPAQUE, 1, true},
        {0, 0xFFFFFFFF, GR_RENDER_SORT_16_PASS, GR_SORT_OPAQUE, 1, false},
        {0, 0xFFFFFFFF, GR_RENDER_SORT_16_PASS, 16, 1, true},
        {0, 0xFFFFFFFF, 0, 16, 1, false},
        {0, 0xFFFFFFFF, 0, GR_SORT_OPAQUE, 0, false},
    };
    for (const Case &c : cases) {
        GrModelSetLayer(model, c.layer);
        // Written into the record directly, so one model and material can serve all the cases.
        Record(model).sortOrder = c.sortOrder;
        GrModelSetVisible(model, c.visible);
        for (auto &group : groups) group.Truncate(0);
        // The layer totals carry over from case to case, so each check compares with the value
        // just before the call.
        const f32 before = layers[c.layer];
        const u32 triangles = g_grCounter[GR_COUNTER_TRIANGLES];
        GrModelEnqueue(m_id, ptr, layers, c.mask, c.flags, groups);
        EXPECT_EQ(groups[c.sortOrder].Count(), c.queued ? 1u : 0u) << c.layer << " " << c.flags;
        EXPECT_EQ(layers[c.layer], before + (c.queued ? 1 : 0));
        EXPECT_EQ(g_grCounter[GR_COUNTER_TRIANGLES], triangles + (c.queued ? 1 : 0));
        if (c.queued) {
            EXPECT_EQ(groups[c.sortOrder][0]->viewId, (i32)ptr->m_frustum->GetId());
            EXPECT_GT(groups[c.sortOrder][0]->sortDepth, 0);
        }
    }
    // Each call to GrModelEnqueue takes a reference, even when nothing is queued, so six cases
    // leave six. Releasing the device's render queue gives them all back at once.
    EXPECT_EQ(ptr->m_renderRefCount, (u32)std::size(cases));
    GrModelRenderQueueRelease(m_id);
    EXPECT_EQ(ptr->m_renderRefCount, 0u);
}

// Setting index 3 on an empty list makes four entries. The three skipped ones are all zeros and
// not identities, which the sum of two diagonal elements shows: an identity would give 2.
TEST_F(GrModelTest, TextureTransformListsGrowWithZeroEntries) {
    HGrModel model = Single();
    CIGrModel *ptr = GrModelGetObject(model);
    EXPECT_EQ(ptr->m_textureTransform.Count(), 0u);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, 3);
    ASSERT_EQ(ptr->m_textureTransform.Count(), 4u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(ptr->m_textureTransform[i].m[0] + ptr->m_textureTransform[i].m[5], 0);
    EXPECT_EQ(ptr->m_textureTransform[3].m[0], 1);
    // A material with a larger texture-transform count grows both lists, bump shader or not.
    GrModelSetMaterial(model, Material(GR_TEXOP_LOAD, 0, 5));
    EXPECT_EQ(ptr->m_textureTransform.Count(), 6u);
    EXPECT_EQ(ptr->m_texture2Transform.Count(), 6u);
    u32 count;
    IGrModelGetTexture2Transforms(ptr, &count);
    EXPECT_EQ(count, 6u);
}

// Layer and debug tag go back to 0 and the id is new, while color, constants, the combiner program
// and the captured frustum carry over.
TEST_F(GrModelTest, ClonesStartFreshAndCopyTheRest) {
    HGrModel model = Model({Geoset({{0}, {0, 1}})});
    GrModelSetLayer(model, 4);
    GrModelSetDebugTag(model, 0x1234);
    GrModelSetSubmodelColor(model, 0, 0x80112233);
    GrModelSetSubmodelConstant(model, 0, 7, {1, 2, 3, 4});
    HGrModel clone = GrModelClone(model);
    m_models.push_back(clone);
    CIGrModel *ptr = GrModelGetObject(clone);
    EXPECT_EQ(ptr->m_layer, 0u);
    EXPECT_EQ(ptr->m_debugTag, 0u);
    EXPECT_NE(ptr->GetId(), GrModelGetObject(model)->GetId());
    // The copied record must name the clone, or its draws would be attributed to the original
    // model.
    EXPECT_EQ(Record(clone).modelId, ptr->GetId());
    EXPECT_EQ(Record(clone).color, 0x80112233u);
    ASSERT_EQ(Record(clone).parameters.Count(), 1u);
    // The table is a separate array, so setting a constant on one model leaves the other
    // unchanged.
    EXPECT_NE(Record(clone).parameters.Ptr(), Record(model).parameters.Ptr());
    EXPECT_EQ(ptr->m_combiner.m_instructions.Count(), Combiner(model).m_instructions.Count());
    EXPECT_EQ(ptr->m_frustum, GrModelGetObject(model)->m_frustum);
}

// Keys 9, 3, 6, 3 leave three entries in the order 3, 6, 9, because setting a key again replaces
// its value in place.
TEST_F(GrModelTest, ConstantsStaySortedByKey) {
    HGrModel model = Single();
    for (u32 key : {9u, 3u, 6u, 3u}) GrModelSetSubmodelConstant(model, 0, key, {(f32)key, 0, 0, 1});
    GrModelSetSubmodelConstant(model, 0, 6, {60, 0, 0, 1});
    const TArray<GrSubmodelParam> &table = Record(model).parameters;
    ASSERT_EQ(table.Count(), 3u);
    EXPECT_EQ(table[0].key, 3u);
    EXPECT_EQ(table[1].key, 6u);
    EXPECT_EQ(table[1].value[0], 60);
    EXPECT_EQ(table[2].key, 9u);
}

// Transforms are carried over by world index and not by slot, as the new geoset may lay out its
// slots differently. Index 2 exists only in the old layout and is dropped.
TEST_F(GrModelTest, NewGeometryKeepsTheTransformsBothLayoutsHave) {
    HGrModel model = Model({Geoset({{0}, {1}, {2}})});
    for (u32 w = 0; w < 3; ++w) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {1.0f + w, 0, 0});
        GrModelSetTransform(model, w);
    }
    HGrGeoset smaller = Geoset({{0}, {1}});
    GrModelSetSubmodelGeometry(model, 0, smaller);
    GrCombiner &c = Combiner(model);
    EXPECT_EQ(c.m_worldToCombined.Count(), 2u);
    EXPECT_EQ(c.m_combined[c.m_worldToCombined[0]].m[3], 1);
    EXPECT_EQ(c.m_combined[c.m_worldToCombined[1]].m[3], 2);
    EXPECT_EQ(Record(model).geosetId, (i32)IGrGeosetGetObject(smaller)->GetId());
}

// The triangle lies in the plane y = 20, and the ray passes at x = 0.5, z = 0.1, inside it because
// 0.5 + 0.1 is below 1.
TEST_F(GrModelTest, RaysHitTheNearestSubmodel) {
    HGrModel model = Single({0, 20, 0});
    f32 distance = 1000;
    EXPECT_TRUE(GrModelIntersectRay(model, {0.5f, 0, 0.1f}, {0, 1, 0}, 0, &distance, 0));
    EXPECT_NEAR(distance, 20, 1e-4);
    // The distance is also an input: hits farther than it are ignored, so a limit of 10 misses the
    // triangle at 20.
    distance = 10;
    EXPECT_FALSE(GrModelIntersectRay(model, {0.5f, 0, 0.1f}, {0, 1, 0}, 0, &distance, 0));
    // A direction of length 1.005 is taken as a unit vector.
    distance = 1000;
    EXPECT_TRUE(GrModelIntersectRay(model, {0.5f, 0, 0.1f}, {0, 1.005f, 0}, 0, &distance, 0));
    // Spheres for the models cylinder.
    u32 count;
    const GrSphere *spheres = IGrModelGetSpheres(GrModelGetObject(model), &count);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(spheres[0].y, 20, 1e-4);
}

// Each block breaks one rule of use: an unnormalised ray, rendering before a view is captured,
// capturing while queued, and uncaching what was never cached.
TEST_F(GrModelTest, MisuseIsAsserted) {
    HGrModel model = Single();
    TestExpectAssertion(
        [&] {
            f32 distance = 10;
            // A length of 1.02 is beyond the tolerance, while the 1.005 of the ray test is within
            // it.
            GrModelIntersectRay(model, {0, 0, 0}, {0, 1.02f, 0}, 0, &distance, 0);
        },
        "Invalid unit vector");
    TestExpectAssertion(
        [&] {
            HGrGeoset geoset = Geoset({{0}});
            HGrMaterial material = Material();
            // Calls GrModelCreate directly, because the Model helper would capture the view and
            // the assertion could not fire.
            HGrModel fresh = GrModelCreate(1, (const void *const *)&geoset, &material, nullptr, nullptr);
            GrDeviceRenderModels(m_device, 1, &fresh, 0);
        },
        "m_frustum");
    TestExpectAssertion(
        [&] {
            // Without a flush the render list keeps its reference, and a new view may not be
            // captured while one is held.
            GrDeviceRenderModels(m_device, 1, &model, 0);
            GrModelCaptureView(model);
        },
        "m_renderRefCount == 0");
    TestExpectAssertion([&] { GrModelUncacheArray(1, &model); }, "m_cachedCount");
}

// Both parts use the same triangle and differ only in their rows, so each merged value shows which
// part's rows were applied. The second part's vertices follow the first's, and its indices move up
// by 3.
TEST_F(GrModelTest, CombinedModelsMergeTheirGeosetsIntoOne) {
    struct Vertex {
        f32 x, y, z, u, v;
    } const vertices[3] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}};
    const u16 indices[3] = {0, 1, 2};
    HGrGeoset parts[2];
    for (HGrGeoset &part : parts) {
        part = GrGeosetCreate(3, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 3, indices, 0);
        m_geosets.push_back(part);
    }
    // Each part has one row per axis: three factors and an offset. The second part moves its
    // vertices by 20 in x and 40 in y.
    const f32 x[2][4] = {{1, 0, 0, 10}, {1, 0, 0, 20}}, y[2][4] = {{0, 1, 0, 30}, {0, 1, 0, 40}},
              z[2][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    // Texture rows hold a factor for u, one for v and an offset. For the second part u = 1 becomes
    // 1 * 1 + 0.5 = 1.5.
    const f32 u[2][3] = {{2, 0, 0}, {1, 0, 0.5f}}, v[2][3] = {{0, 2, 0}, {0, 1, 0}};
    // Texture set 1 takes each part's placement (code 1).
    HGrModel model = GrModelCreateCombined(2, parts, Material(), x, y, z, u, v, 0x10);
    ASSERT_NE(model, nullptr);
    m_models.push_back(model);
    CIGrModel *ptr = GrModelGetObject(model);
    ASSERT_EQ(ptr->m_submodel.Count(), 1u);
    const CIGrGeosetData &data = *Record(model).geoset->m_data;
    EXPECT_EQ(data.m_vertexCount, 6u);
    EXPECT_EQ(data.m_vertexFvf, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2));
    EXPECT_EQ(std::vector<u16>(data.m_index.Ptr(), data.m_index.Term()),
              (std::vector<u16>{0, 1, 2, 3, 4, 5}));
    // A vertex has seven floats: position in 0 to 2, texture set 0 in 3 and 4, set 1 in 5 and 6.
    // Vertex 4 is the second vertex of the second part.
    auto vertex = [&](u32 i) { return (const f32 *)(data.m_vertex.Ptr() + (size_t)i * data.m_stride); };
    EXPECT_EQ(vertex(4)[0], 21); // placed by the second part's rows
    EXPECT_EQ(vertex(4)[1], 40);
    EXPECT_EQ(vertex(4)[3], 1.5f); // texture set 0 through (u, v)
    EXPECT_EQ(vertex(1)[3], 2);
    EXPECT_EQ(vertex(4)[5], 20); // texture set 1: the placement
    EXPECT_EQ(vertex(4)[6], 40);
    EXPECT_EQ(vertex(0)[5], 10);
}

// Model ids stand in for pointers here: the services look up the model by id and return its
// current state.
TEST_F(GrModelTest, TheBackEndReadsModelsThroughItsServices) {
    HGrModel model = Single();
    GrModelSetDebugTag(model, 0xBEEF);
    const u32 id = GrModelGetObject(model)->GetId();
    const GrDdiServices *services = GrDdiGetServices();
    EXPECT_EQ(GrDdiService<GrDdiSvcModelGetDebugTag>(services, GR_DDI_SVC_MODEL_GET_DEBUG_TAG)(id), 0xBEEFu);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE2);
    GrTransformScale(GR_TRANSFORM_TEXTURE2, 0.25f);
    GrModelSetTextureTransform2(model, 1);
    f32 rows[1][4];
    const i32 groups[1] = {1};
    GrDdiService<GrDdiSvcModelMapGroupIndices>(services, GR_DDI_SVC_MODEL_MAP_GROUP_INDICES)(id, 1, groups,
                                                                                             rows);
    // Both elements carry the scale, so a row is a packed form and not the first row of the
    // matrix, where element 3 would be the translation.
    EXPECT_EQ(rows[0][0], 0.25f);
    EXPECT_EQ(rows[0][3], 0.25f);
    // The render lists of a device are dropped at the end of its sub-frame.
    GrDeviceRenderModels(m_device, 1, &model, 0);
    EXPECT_EQ(GrModelGetObject(model)->m_renderRefCount, 1u);
    GrDeviceFlush(m_device);
    EXPECT_EQ(GrModelGetObject(model)->m_renderRefCount, 0u);
}

// Render queue

TEST_F(GrModelTest, NothingVisibleQueuesNoBatch) {
    HGrModel behind = Single({0, -20, 0});
    HGrModel hidden = Single({0, 20, 0});
    GrModelSetVisible(hidden, 0);
    const u32 calls = g_grCounter[GR_COUNTER_RENDER_CALLS];
    EXPECT_TRUE(Render({behind, hidden}).empty());
    EXPECT_EQ(g_grCounter[GR_COUNTER_RENDER_CALLS], calls + 1);
}

TEST_F(GrModelTest, OneShaderAndTextureSetMakeOneRun) {
    HGrMaterial material = Material();
    HGrModel a = Single({0, 20, 0}, material), b = Single({0, 30, 0}, material);
    auto batches = Render({a, b});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(Types(batches[0]), (std::vector<u32>{DDI_CMD_DRAW_SHADER, DDI_CMD_DRAW_TEXTURE_SET,
                                                   DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_GEOSET}));
    EXPECT_EQ(Runs(batches), (std::vector<u32>{1, 1}));
    const DdiCmdDrawGeometry draw = batches[0][2].As<DdiCmdDrawGeometry>();
    // Pins the size of the record, which the back end reads as raw memory. Item 2 is the first
    // draw and belongs to the nearer model.
    EXPECT_EQ(draw.size, 52u);
    EXPECT_EQ(draw.modelId, GrModelGetObject(a)->GetId());
    EXPECT_EQ(draw.color, 0xFFFFFFFFu);
    EXPECT_EQ(draw.lightMask, 0u);
    const DdiCmdDrawShader shader = batches[0][0].As<DdiCmdDrawShader>();
    EXPECT_EQ(shader.shaderId, Record(a).shaderId);
    const DdiCmdDrawTextureSet set = batches[0][1].As<DdiCmdDrawTextureSet>();
    EXPECT_FLOAT_EQ(set.depth, Record(a).sortDepth); // the nearer one's depth
}

// Orders are set in the records, so one material serves all five models and a change of run can
// only come from the sort type.
TEST_F(GrModelTest, RunNumbersFollowTheSortTypes) {
    HGrMaterial material = Material();
    std::vector<HGrModel> models;
    const u32 orders[] = {GR_SORT_TRANSLUCENT, GR_SORT_TRANSLUCENT, GR_SORT_STENCIL_INCREMENT,
                          GR_SORT_STENCIL_INCREMENT, GR_SORT_STENCIL_TEST};
    for (u32 i = 0; i < std::size(orders); ++i) {
        models.push_back(Single({0, 20.0f + i, 0}, material));
        Record(models.back()).sortOrder = orders[i];
    }
    // Back to front: one run per draw; by state: one run per group.
    EXPECT_EQ(Runs(Render(models)), (std::vector<u32>{1, 2, 3, 3, 4}));
    // Back to front means the farther translucent model comes first.
    auto batches = Render(models);
    // Items 0 and 1 are the shader and texture set, so item 2 is the first draw. Model 1 stands at
    // distance 21 and model 0 at 20.
    EXPECT_EQ(batches[0][2].As<DdiCmdDrawGeometry>().modelId, GrModelGetObject(models[1])->GetId());
}

// Each byte is halved on its own, alpha included: 0xFF becomes 0x7F, with no bit carried into the
// next channel.
TEST_F(GrModelTest, HalvedColorFlagHalvesEveryChannel) {
    HGrModel model = Single();
    Record(model).materialFlags |= 0x2000;
    auto batches = Render({model});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0][2].As<DdiCmdDrawGeometry>().color, 0x7F7F7F7Fu);
}

// Shaders are drawn in order of a depth kept per shader id. With GR_RENDER_KEEP_DEPTHS the table
// of the previous render is used, and a shader it does not cover gets 0 and so sorts to the front.
TEST_F(GrModelTest, KeptDepthTablesPutANewShaderFirst) {
    HGrModel old = Single({0, 20, 0}, Material(GR_TEXOP_LOAD));
    Render({old});
    // The added clamp flag gives this material a shader of its own, without which there would be
    // nothing to order.
    HGrModel fresh = Single({0, 50, 0}, Material(GR_TEXOP_LOAD, GR_TEXFLAG_CLAMP_V));
    // Without the flag the nearer shader comes first; with it the new shader has depth 0.
    auto batches = Render({old, fresh});
    EXPECT_EQ(batches[0][0].As<DdiCmdDrawShader>().shaderId, Record(old).shaderId);
    GrDeviceRenderModels(m_device, 1, &old, 0); // tables hold only the old shader's depth
    GrDeviceFlush(m_device);
    // A shader id the tables have never covered (ids of earlier tests come back first).
    const u32 flagChoices[] = {GR_TEXFLAG_CLAMP_U,     GR_TEXFLAG_ANISOTROPIC,   GR_TEXFLAG_MIP_POINT,
                               GR_TEXFLAG_LOD_BIAS_UP, GR_TEXFLAG_LOD_BIAS_DOWN, GR_TEXFLAG_MIP_LINEAR};
    HGrMaterial unseen = nullptr;
    // Tries the 63 non-empty combinations of the six flags until one yields a shader id beyond the
    // end of the depth table.
    for (u32 subset = 1; subset < 64 && !unseen; ++subset) {
        u32 flags = 0;
        for (u32 b = 0; b < 6; ++b)
            if (subset & (1u << b)) flags |= flagChoices[b];
        HGrMaterial candidate = Material(GR_TEXOP_LOAD, flags);
        GrMaterialDrawInfo info;
        IGrMaterialGetDrawInfo(GrMaterialGetObject(candidate), &info);
        if (info.shaderId >= GrRenderGetShaderDepths().Count()) unseen = candidate;
    }
    ASSERT_NE(unseen, nullptr);
    HGrModel newer = Single({0, 60, 0}, unseen);
    // Sort order is compared before depth could matter, so the two models must agree on it for the
    // test to mean anything.
    ASSERT_EQ(Record(newer).sortOrder, Record(old).sortOrder);
    batches = Render({old, newer}, GR_RENDER_KEEP_DEPTHS);
    EXPECT_EQ(GrRenderGetShaderDepths()[Record(newer).shaderId], 0);
    // The new model is farther away, 60 against 20, so only its zero depth can have put it first.
    EXPECT_EQ(batches[0][0].As<DdiCmdDrawShader>().shaderId, Record(newer).shaderId);
}

// Five models with eight lights each need 40 light slots. The first four fill 32, so the fifth
// starts a second batch, which names its shader and texture set again.
TEST_F(GrModelTest, UsedUpLightSlotsSplitTheBatch) {
    HGrMaterial material = Material();
    std::vector<HGrModel> models;
    for (u32 i = 0; i < 5; ++i) {
        HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
        m_zones.push_back(zone);
        for (u32 l = 0; l < 8; ++l)
            m_lights.push_back(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1));
        models.push_back(Single({0, 20.0f + i, 0}, material));
        // Set in the record by hand, as the plain material does not ask for lighting.
        Record(models.back()).shaderFlags |= GR_SHADER_VERTEX_COLOR; // drawn lit
        GrModelSetLightZone(1, &models.back(), zone);
    }
    auto batches = Render(models);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(Types(batches[0]),
              (std::vector<u32>{DDI_CMD_DRAW_SHADER, DDI_CMD_DRAW_TEXTURE_SET, DDI_CMD_DRAW_GEOSET,
                                DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_GEOSET}));
    EXPECT_EQ(Types(batches[1]),
              (std::vector<u32>{DDI_CMD_DRAW_SHADER, DDI_CMD_DRAW_TEXTURE_SET, DDI_CMD_DRAW_GEOSET}));
    u32 all = 0;
    for (u32 i = 2; i < 6; ++i) {
        const u32 mask = batches[0][i].As<DdiCmdDrawGeometry>().lightMask;
        EXPECT_EQ(std::popcount(mask), 8);
        // No two draws of a batch may share a light slot, so the masks of the four models must not
        // overlap.
        EXPECT_EQ(all & mask, 0u);
        all |= mask;
    }
    EXPECT_EQ(std::popcount(batches[1][2].As<DdiCmdDrawGeometry>().lightMask), 8);
    // Splitting the batch does not start a new run: the fifth draw still has number 1.
    EXPECT_EQ(Runs(batches), (std::vector<u32>{1, 1, 1, 1, 1}));
    // The light commands went out before each batch's header.
    u32 lights = 0;
    for (const RecordedCommand &c : m_backEnd.m_log) lights += c.m_type == DDI_CMD_SET_LIGHT;
    EXPECT_EQ(lights, 40u);
}

// Material flags choose the slot of the debug renderer: 0 takes slot 0, 0x80 slot 1 and 0x20080
// slot 5. The draws then carry that slot's shader, texture set and flags.
TEST_F(GrModelTest, ADebugRendererReplacesTheMaterialOfEveryDraw) {
    GrDebugRegister();
    GrDeviceSetDebugMode(m_device, 5);
    auto *renderer = (CIGrDebugRenderer *)IGrDeviceGetDebugRenderer(m_id);
    ASSERT_NE(renderer, nullptr);
    HGrMaterial material = Material();
    const u32 flags[] = {0, 0x80, 0x20080};
    const u32 slots[] = {0, 1, 5};
    std::vector<HGrModel> models;
    for (u32 i = 0; i < 3; ++i) {
        models.push_back(Single({0, 20.0f + 5 * i, 0}, material));
        Record(models.back()).materialFlags |= flags[i];
    }
    auto batches = Render(models);
    ASSERT_EQ(batches.size(), 1u);
    // A shader or texture-set item holds for the draws after it until the next such item, so the
    // walk remembers the latest of each.
    u32 shaderId = 0, textureSetId = 0, draws = 0;
    for (const BatchItem &item : batches[0]) {
        if (item.type == DDI_CMD_DRAW_SHADER) shaderId = item.As<DdiCmdDrawShader>().shaderId;
        if (item.type == DDI_CMD_DRAW_TEXTURE_SET)
            textureSetId = item.As<DdiCmdDrawTextureSet>().textureSetId;
        if (item.type != DDI_CMD_DRAW_GEOSET) continue;
        const DdiCmdDrawGeometry draw = item.As<DdiCmdDrawGeometry>();
        // The batch may be ordered differently from the models, so the draw is matched by model
        // id. The search relies on that id belonging to one of the three.
        u32 i = 0;
        while (GrModelGetObject(models[i])->GetId() != draw.modelId) ++i;
        const GrDebugSlot &slot = renderer->m_slots[slots[i]];
        EXPECT_EQ(shaderId, slot.m_shaderId) << i;
        EXPECT_EQ(textureSetId, slot.m_textureSetId) << i;
        EXPECT_EQ(draw.materialFlags, slot.m_materialFlags) << i;
        ++draws;
    }
    // Makes sure that the checks in the loop really ran, once for each model.
    EXPECT_EQ(draws, 3u);
    // Without a renderer the draws name their own material again.
    GrDeviceSetDebugMode(m_device, 0);
    batches = Render(models);
    EXPECT_EQ(batches[0][0].As<DdiCmdDrawShader>().shaderId, Record(models[0]).shaderId);
    // TearDown does not clear this seam, so the test that registered it has to.
    g_grDebugSeam.Register(nullptr);
}

} // namespace

} // namespace grmodel_test
