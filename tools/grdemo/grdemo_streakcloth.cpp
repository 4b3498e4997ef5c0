/*
 * Builds a streak and a banner of cloth with a model for each, then moves them by frame number.
 * Create fills the scene struct with the four handles that the other functions share. Update takes
 * the blade's points from the frame number alone, feeds them to the streak's emitter, then places
 * the banner's model and steps the cloth against it. The effects themselves carry state from step
 * to step, so frames have to be run in order to give the same picture. Destroy closes the models
 * before the geometry they draw.
 */
#include "tools/grdemo/grdemo_streakcloth.h"

#include "engine/gr/grcloth.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <vector>

namespace {

// Vertices along one side, so 11 gaps a side and 144 vertices in all, well within the u16 indices.
constexpr u32 BANNER_SIDE = 12;
constexpr f32 FRAME_SECONDS = 1.0f / 60;

// The blade's two points at a time: a half circle swept back and forth around the z axis.
void Blade(f32 seconds, GrVec3 *a, GrVec3 *b) {
    // The angle swings 1.5 radians (about 86 degrees) to either side of +x, one full swing taking
    // about 2.1 seconds.
    const f32 angle = 1.5f * std::sin(seconds * 3.0f);
    const f32 c = std::cos(angle), s = std::sin(angle);
    *a = {0.4f * c, 0.4f * s, 1.0f};
    *b = {1.6f * c, 1.6f * s, 1.2f};
}

} // namespace

struct GrDemoStreakCloth {
    HGrStreak streak;
    HGrCloth cloth;
    HGrModel models[2];
};

GrDemoStreakCloth *GrDemoStreakClothCreate(HGrMaterial streakMaterial, HGrMaterial clothMaterial) {
    auto *scene = NEW(GrDemoStreakCloth);
    scene->streak = GrStreakCreate(0);
    GrStreakAddEmitter(scene->streak, 0.5f, FRAME_SECONDS, 1, 0);
    const u32 color = 0xC0FFA040;
    GrStreakSetColor(scene->streak, 0, &color);

    // The banner: a grid in the x-z plane, its top row locked to the pole, a texture set across it.
    std::vector<f32> vertices;
    std::vector<u16> indices, pairs;
    std::vector<f32> lengths;
    // Twelve vertices span 11 gaps of 2/11, so x runs from -1 to 1 and z from 2 down to 0.
    const f32 spacing = 2.0f / (BANNER_SIDE - 1);
    for (u32 row = 0; row < BANNER_SIDE; ++row) {
        for (u32 col = 0; col < BANNER_SIDE; ++col) {
            vertices.insert(vertices.end(), {(f32)col * spacing - 1, 0.5f, 2 - (f32)row * spacing,
                                             (f32)col / (BANNER_SIDE - 1), (f32)row / (BANNER_SIDE - 1)});
            const u16 v = (u16)(row * BANNER_SIDE + col);
            // Linking a vertex just to its right and lower neighbours enters each edge once: 264
            // pairs, with one rest length per pair.
            if (col + 1 < BANNER_SIDE) {
                pairs.insert(pairs.end(), {v, (u16)(v + 1)});
                lengths.push_back(spacing);
            }
            if (row + 1 < BANNER_SIDE) {
                pairs.insert(pairs.end(), {v, (u16)(v + BANNER_SIDE)});
                lengths.push_back(spacing);
            }
            if (col + 1 < BANNER_SIDE && row + 1 < BANNER_SIDE) {
                indices.insert(indices.end(), {v, (u16)(v + BANNER_SIDE), (u16)(v + 1), (u16)(v + 1),
                                               (u16)(v + BANNER_SIDE), (u16)(v + BANNER_SIDE + 1)});
            }
        }
    }
    scene->cloth = GrClothCreate(1, BANNER_SIDE * BANNER_SIDE, vertices.data(), (u32)indices.size(),
                                 indices.data(), BANNER_SIDE, nullptr, 1, nullptr, 0, nullptr,
                                 GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE_NORMALS);
    GrClothAddConstraints(scene->cloth, 0, (u32)lengths.size(), pairs.data(), lengths.data());
    GrClothAddShape(scene->cloth, GR_CLOTH_SHAPE_SPHERE, 0, {0, 0.9f, 0.6f}, {0, 0, 1}, 0.6f);

    const void *streakGeometry = scene->streak, *clothGeometry = scene->cloth;
    scene->models[0] = GrModelCreate(1, &streakGeometry, &streakMaterial, nullptr, nullptr);
    scene->models[1] = GrModelCreate(1, &clothGeometry, &clothMaterial, nullptr, nullptr);
    return scene;
}

void GrDemoStreakClothUpdate(GrDemoStreakCloth *scene, u32 frame) {
    // Both models take the caller's world transform here; the banner's is set again below, with
    // the sway added.
    for (HGrModel model : scene->models) GrModelSetTransform(model, 0);

    const f32 seconds = (f32)frame * FRAME_SECONDS;
    GrVec3 a, b, nextA, nextB;
    Blade(seconds, &a, &b);
    // The step to the next frame's position times 60 would be the true velocity; times 6 gives a
    // tenth of it.
    Blade(seconds + FRAME_SECONDS, &nextA, &nextB);
    // The drops drift on with the points' velocities, slowed so that the trail lingers.
    const GrVec3 velocityA = {(nextA.x - a.x) * 6, (nextA.y - a.y) * 6, 0};
    const GrVec3 velocityB = {(nextB.x - b.x) * 6, (nextB.y - b.y) * 6, 0};
    GrStreakUpdateEmitter(scene->streak, 0, FRAME_SECONDS, a, velocityA, b, velocityB);
    GrStreakUpdateBound(scene->streak);

    // The pole sways the banner's locked row; gravity and a breeze along y act on the rest.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0.3f * std::sin(seconds * 2.0f), 0, 0});
    GrModelSetTransform(scene->models[1], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The cloth is stepped against its model, so the swayed transform has to be set on the model
    // first.
    GrClothUpdate(scene->cloth, FRAME_SECONDS, 8, scene->models[1], 0, {0, 3.0f, -9.8f}, 1);
}

// The array lies inside the scene, so the pointer is good until the scene is destroyed.
const HGrModel *GrDemoStreakClothModels(const GrDemoStreakCloth *scene, u32 *count) {
    *count = 2;
    return scene->models;
}

void GrDemoStreakClothDestroy(GrDemoStreakCloth *scene) {
    for (HGrModel model : scene->models) HandleClose(model);
    HandleClose(scene->streak);
    HandleClose(scene->cloth);
    delete scene;
}
