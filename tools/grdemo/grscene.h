// The demo's scenes, shared by grdemo and the picture tests: a lit box is a white cube seen from above one
// corner, lit by up to three lights in a zone of its own: a white directional light from above, then a
// red omni light off its +x face and a blue one off its -y face, both ranged (an omni light gives full
// colour at a thirty-second of its range, so the ranges are long).
#pragma once

#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"

#include <vector>

struct GrSceneLitBox {
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    HGrGeoset geoset = nullptr;
    HGrModel model = nullptr;
    HGrLightZone zone = nullptr;
    std::vector<HGrLight> lights;
};

// Registers nothing: the caller has registered materials, textures, lights and models. lightCount 0-3.
inline void GrSceneLitBoxCreate(GrSceneLitBox *scene, u32 lightCount) {
    std::vector<u32> bits(64, 0xFFFFFFFF);
    const void *levels[1] = {bits.data()};
    scene->texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, 0);
    // The texture modulated by the vertex colour, which the lights make.
    const u32 op = GR_TEXOP_LOAD;
    const u32 flags = GR_TEXFLAG_OP_ARG_MODULATE | GR_TEXFLAG_ARG_COLOR_VERTEX;
    const i32 transform = -1;
    scene->material =
        GrMaterialCreate(1, &scene->texture, &op, &flags, nullptr, &transform, 0, GR_SORT_OPAQUE);

    // A cube of side 2 about the origin: four vertices per face with the face's normal, texture
    // coordinates, two triangles per face.
    struct Vertex {
        f32 x, y, z, nx, ny, nz, u, v;
    };
    std::vector<Vertex> vertices;
    std::vector<u16> indices;
    const f32 normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto &n : normals) {
        // Two axes spanning the face, chosen so that (a x b) points along the normal.
        f32 a[3], b[3];
        if (n[0] != 0) {
            a[0] = 0, a[1] = n[0], a[2] = 0;
            b[0] = 0, b[1] = 0, b[2] = 1;
        } else if (n[1] != 0) {
            a[0] = 0, a[1] = 0, a[2] = n[1];
            b[0] = 1, b[1] = 0, b[2] = 0;
        } else {
            a[0] = n[2], a[1] = 0, a[2] = 0;
            b[0] = 0, b[1] = 1, b[2] = 0;
        }
        const u16 base = (u16)vertices.size();
        const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto &c : corners) {
            Vertex v;
            v.x = n[0] + c[0] * a[0] + c[1] * b[0];
            v.y = n[1] + c[0] * a[1] + c[1] * b[1];
            v.z = n[2] + c[0] * a[2] + c[1] * b[2];
            v.nx = n[0], v.ny = n[1], v.nz = n[2];
            v.u = (c[0] + 1) / 2, v.v = (c[1] + 1) / 2;
            vertices.push_back(v);
        }
        const u16 quad[6] = {0, 1, 2, 0, 2, 3};
        for (u16 q : quad) indices.push_back((u16)(base + q));
    }
    scene->geoset = GrGeosetCreate((u32)vertices.size(), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0,
                                   vertices.data(), (u32)indices.size(), indices.data(), 0);
    scene->model = GrModelCreate(1, (const void *const *)&scene->geoset, &scene->material, nullptr, nullptr);

    scene->zone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
    if (lightCount >= 1) {
        HGrLight sun = GrLightCreateInZone(scene->zone, GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 0.8f);
        GrLightSetAmbient(sun, 0xFF303030, 1.0f);
        GrLightSetDirection(sun, {-0.4f, 0.6f, -0.7f}, false);
        scene->lights.push_back(sun);
    }
    if (lightCount >= 2) {
        HGrLight red = GrLightCreateInZone(scene->zone, GR_LIGHT_OMNI, 0xFFFF4020, 1.0f);
        GrLightSetPosition(red, {2.6f, -1.2f, 0.6f}, false);
        GrLightSetRange(red, 0.5f, 32.0f);
        scene->lights.push_back(red);
    }
    if (lightCount >= 3) {
        HGrLight blue = GrLightCreateInZone(scene->zone, GR_LIGHT_OMNI, 0xFF2060FF, 1.0f);
        GrLightSetPosition(blue, {-1.2f, -2.6f, 0.2f}, false);
        GrLightSetRange(blue, 0.5f, 32.0f);
        scene->lights.push_back(blue);
    }
    GrModelSetLightZone(1, &scene->model, scene->zone);
}

// One frame: the camera above the box's (+x, -y) corner, the box turned by the angle (radians) about z.
inline void GrSceneLitBoxDraw(GrSceneLitBox *scene, HGrDevice device, f32 angle, u32 clearColor) {
    const f32 aspect =
        (f32)GrDeviceGetMetric(device, GR_METRIC_WIDTH) /
        (f32)(GrDeviceGetMetric(device, GR_METRIC_HEIGHT) ? GrDeviceGetMetric(device, GR_METRIC_HEIGHT) : 1);
    // Both build on what the stacks hold.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.9f, 50, aspect, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {3.2f, -4.4f, 3.0f}, {0, 0, 0}, {0, 0, 1});
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (angle != 0) GrTransformRotate(GR_TRANSFORM_WORLD, angle, {0, 0, 1});
    GrModelSetTransform(scene->model, 0);
    GrModelCaptureView(scene->model);
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clearColor);
    GrDeviceRenderModels(device, 1, &scene->model, 0);
}

inline void GrSceneLitBoxDestroy(GrSceneLitBox *scene) {
    for (HGrLight light : scene->lights) HandleClose(light);
    scene->lights.clear();
    if (scene->model) HandleClose(scene->model);
    if (scene->zone) HandleClose(scene->zone);
    if (scene->geoset) HandleClose(scene->geoset);
    if (scene->material) HandleClose(scene->material);
    if (scene->texture) HandleClose(scene->texture);
    *scene = {};
}
