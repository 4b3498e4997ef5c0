// The presets: small models that exercise one part of the format each, the character parts, and the pregame
// stage's scene models. World z points down: heights are negative z.
#include "base/rtl/array.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/img/imgfile.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlformat.h"
#include "tools/mdlgen/mdlgen.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>

namespace {

constexpr f32 PI = 3.14159265358979f;
constexpr u32 SECOND = MDL_TICKS_PER_SECOND;

// The skeleton every preset starts from: one node, one sequence of a second, one bounding cylinder.
MdlGenModel Base(const std::string &name, f32 radius, f32 height) {
    MdlGenModel m;
    m.name = name;
    m.geometry.header.version = MDL_VERSION;
    m.skeleton.header.version = MDL_VERSION;
    u32 signature = 0x811C9DC5;
    for (char c : name) signature = (signature ^ (u8)c) * 0x01000193;
    m.skeleton.header.modelSignature = signature;
    m.skeleton.header.visSignature = signature ^ 0x5A5A5A5A;
    m.skeleton.header.baseScale = 1;
    m.skeleton.cylinders = {{0, radius, height, 0}};
    m.skeleton.sequences = {{0, 1, 0, SECOND, 0, 0, 0, 0}};
    m.nodes.resize(1);
    return m;
}

MdlMaterial Material(u8 textureName, i8 slot = 0, u8 flags = 0) {
    MdlMaterial mat;
    mat.flags = flags;
    mat.textures.push_back({0x1, slot, 0, 0, textureName, 0});
    return mat;
}

void Quat(f32 axisX, f32 axisY, f32 axisZ, f32 angle, std::vector<f32> *out) {
    const f32 s = std::sin(angle / 2);
    out->insert(out->end(), {axisX * s, axisY * s, axisZ * s, std::cos(angle / 2)});
}

MdlBytes Record(u32 bytes, const std::vector<std::pair<u32, u32>> &words) {
    MdlBytes r(bytes, 0);
    for (const auto &[offset, value] : words) MdlPutU32(r.data() + offset, value);
    return r;
}
u32 FloatWord(f32 f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}

// A TGA of solid cells, for the user-interface images.
MdlBytes Image(u32 side, u32 color) {
    std::vector<u32> pixels((size_t)side * side);
    for (u32 i = 0; i < pixels.size(); ++i) pixels[i] = ((i / side + i % side) & 4) ? color : 0xFF202020;
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{side, side}, 1, &bytes);
    return MdlBytes(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

void AddSubmodel(MdlGenModel *m, const MdlGenMesh &mesh, u32 material) {
    m->submodels.push_back(MdlGenSubmodelFromMesh(mesh, material));
}

MdlGenMesh Box(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    const f32 lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    return MdlGenBox(lo, hi);
}

// A tube of segments around (with its texture seam repeated at u = 1) from z0 to z1, its rings at
// radius r0 and r1.
MdlGenMesh Tube(u32 segments, u32 rows, f32 z0, f32 z1, f32 r0, f32 r1) {
    MdlGenMesh m;
    for (u32 j = 0; j <= rows; ++j) {
        const f32 t = (f32)j / (f32)rows, z = z0 + (z1 - z0) * t, r = r0 + (r1 - r0) * t;
        for (u32 i = 0; i <= segments; ++i) {
            const f32 a = 2 * PI * (f32)(i % segments) / (f32)segments;
            m.positions.insert(m.positions.end(), {r * std::cos(a), r * std::sin(a), z});
            m.normals.insert(m.normals.end(), {std::cos(a), std::sin(a), 0});
            m.uvs.insert(m.uvs.end(), {(f32)i / (f32)segments, t});
        }
    }
    const u32 row = segments + 1;
    for (u32 j = 0; j < rows; ++j)
        for (u32 i = 0; i < segments; ++i) {
            const u16 a = (u16)(j * row + i), b = (u16)(a + 1), c = (u16)(a + row), d = (u16)(c + 1);
            m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    return m;
}

// ---- presets

MdlGenModel PresetBox() {
    MdlGenModel m = Base("box", 28, 40);
    m.textureNames = {u"box.tga"};
    m.geometry.materials = {Material(0)};
    AddSubmodel(&m, Box(-20, -20, -40, 20, 20, 0), 0);
    return m;
}

// A strip of quads standing on the origin, bent by a chain of three nodes: the lower half follows node 1,
// the upper half node 2.
MdlGenModel PresetStrip() {
    MdlGenModel m = Base("strip", 12, 60);
    m.textureNames = {u"strip.tga"};
    m.soundNames = {u"strip_step.wav", u"strip_hum.wav"};
    m.geometry.materials = {Material(0)};
    const u32 rows = 6;
    MdlGenMesh mesh;
    for (u32 j = 0; j <= rows; ++j)
        for (u32 i = 0; i < 2; ++i) {
            mesh.positions.insert(mesh.positions.end(), {i ? 5.0f : -5.0f, 0, -10.0f * (f32)j});
            mesh.normals.insert(mesh.normals.end(), {0, -1, 0});
            mesh.uvs.insert(mesh.uvs.end(), {(f32)i, (f32)j / rows});
        }
    for (u32 j = 0; j < rows; ++j) {
        const u16 a = (u16)(2 * j), b = (u16)(a + 1), c = (u16)(a + 2), d = (u16)(a + 3);
        mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
    }
    MdlGenSubmodel s = MdlGenSubmodelFromMesh(mesh, 0);
    s.groupCounts = {8, 6}; // rows 0-3 on node 1, rows 4-6 on node 2
    s.groupBytes = {1, 1};
    s.bones = {1, 2};
    m.submodels.push_back(s);

    // Root, then node 1 (child of the root), then node 2 (child of node 1) carrying two action points.
    m.nodes.assign(3, MdlGenNode{});
    m.nodes[1].rotationTimes = {0, SECOND, 2 * SECOND};
    Quat(1, 0, 0, 0, &m.nodes[1].rotations);
    Quat(1, 0, 0, 0.5f, &m.nodes[1].rotations);
    Quat(1, 0, 0, 0, &m.nodes[1].rotations);
    m.nodes[2].pivot[2] = -30;
    m.nodes[2].flags = 2 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    m.nodes[2].translationTimes = {0, SECOND, 2 * SECOND, 3 * SECOND};
    m.nodes[2].translations = {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -5};
    m.nodes[2].rotationTimes = {0, SECOND, 2 * SECOND, 3 * SECOND};
    Quat(0, 1, 0, 0, &m.nodes[2].rotations);
    Quat(0, 1, 0, -0.75f, &m.nodes[2].rotations);
    Quat(0, 0.6f, 0.8f, 2.5f, &m.nodes[2].rotations);
    Quat(0, 1, 0, 0, &m.nodes[2].rotations);
    m.nodes[2].scaleTimes = {2 * SECOND, 3 * SECOND};
    m.nodes[2].scales = {1, 1, 1, 1.5f, 1.5f, 1.5f};

    MdlSkeleton &k = m.skeleton;
    k.header.sectionFlags = MDL_SKEL_SECTION_IMPOSTOR_A | MDL_SKEL_SECTION_ACTION_POINTS |
                            MDL_SKEL_SECTION_MARKERS | MDL_SKEL_SECTION_SOUND_EVENTS;
    k.cylinders = {{0, 12, 60, 0}, {1, 8, 50, 10}, {2, 20, 64, 0}};
    k.actionPoints = {{1001, {0, 0, -5}, {0, 0}}, {1002, {3, 0, 0}, {0, 0}}};
    // A looping walk of two seconds with two markers, and a one-second clip played once.
    k.markers = {{50000, 1}, {150000, 2}};
    k.sequences = {{0, 0x10, 0, 2 * SECOND, 0, 2, 1.5f, 0}, {0, 0x20, 2 * SECOND, 3 * SECOND, 2, 2, 1, 0}};
    MdlSoundEvent step;
    step.time = 100000;
    step.sequenceId = 0x10;
    step.value = 800;
    MdlSoundEvent hum;
    hum.sequenceId = MDL_SOUND_AMBIENT_SEQUENCE_ID;
    hum.pathIndex = 1;
    hum.value = 1200;
    hum.words[2] = (u16)(i16)-30;
    k.soundEvents = {step, hum};
    return m;
}

// Animation files joined to the strip: the strip's signatures and node count with sequences of their own
// (or, for the bad one, another model signature).
MdlGenModel PresetAnim(bool badSignature) {
    MdlGenModel strip = PresetStrip();
    MdlGenModel m = Base(badSignature ? "anim_badsig" : "anim_ok", 12, 60);
    m.hasGeometry = false;
    m.skeleton.header.modelSignature = strip.skeleton.header.modelSignature ^ (badSignature ? 1 : 0);
    m.skeleton.header.visSignature = strip.skeleton.header.visSignature;
    m.nodes.assign(3, MdlGenNode{});
    m.nodes[2].pivot[2] = -30;
    m.nodes[2].rotationTimes = {0, SECOND / 2, SECOND};
    Quat(0, 0, 1, 0, &m.nodes[2].rotations);
    Quat(0, 0, 1, 1.0f, &m.nodes[2].rotations);
    Quat(0, 0, 1, 0, &m.nodes[2].rotations);
    m.skeleton.sequences = {{0, 7, 0, SECOND, 0, 0, 1, 0},
                            {0, 7, SECOND, 2 * SECOND, 0, 0, 1, 0},
                            {0, 0x30, 2 * SECOND, 3 * SECOND, 0, 0, 1, 0}};
    return m;
}

// A gently waved grid with detail-level targets and its border vertices locked.
MdlGenModel PresetLodGrid() {
    MdlGenModel m = Base("lod_grid", 160, 8);
    m.textureNames = {u"lod_grid.tga"};
    m.geometry.materials = {Material(0)};
    m.geometry.header.reduction1 = 0.9f;
    m.geometry.header.reduction2 = 2.0f;
    const u32 cells = 32;
    MdlGenMesh mesh = MdlGenGrid(cells, 320);
    for (u32 i = 0; i < mesh.VertexCount(); ++i) {
        const f32 x = mesh.positions[3 * i], y = mesh.positions[3 * i + 1];
        mesh.positions[3 * i + 2] = -4 * std::sin(x / 40) * std::cos(y / 60);
        f32 n[3] = {4 * std::cos(x / 40) * std::cos(y / 60) / 40,
                    -4 * std::sin(x / 40) * std::sin(y / 60) / 60, -1};
        const f32 l = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1);
        for (u32 k = 0; k < 3; ++k) mesh.normals[3 * i + k] = n[k] / l;
    }
    MdlGenSubmodel s = MdlGenSubmodelFromMesh(mesh, 0);
    const u32 row = cells + 1;
    for (u32 i = 0; i < mesh.VertexCount(); ++i)
        if (i % row == 0 || i % row == cells || i / row == 0 || i / row == cells)
            s.locked.push_back({i, 0, 0});
    m.submodels.push_back(s);
    return m;
}

// A cape: a cloth of 7 x 9 vertices hanging from its locked top row, with bending springs and weights.
MdlGenModel PresetCape() {
    MdlGenModel m = Base("cape", 20, 60);
    m.textureNames = {u"cape.tga"};
    m.geometry.materials = {Material(0, 0, 0x80)};
    m.geometry.header.sectionFlags = MDL_GEOM_SECTION_CLOTHS;
    MdlCloth c;
    c.value = 0; // its material
    c.flags = MDL_CLOTH_FLAG_ALL_VERTICES;
    c.parameter = 0.5f;
    c.clothByte = 8;
    c.bend = 1;
    c.texSets = 1;
    const u32 columns = 7, rows = 9;
    c.lockCount = columns;
    for (u32 j = 0; j < rows; ++j)
        for (u32 i = 0; i < columns; ++i) {
            c.vertices.insert(c.vertices.end(), {-15.0f + 5.0f * (f32)i, 4, -60.0f + 6.0f * (f32)j,
                                                 (f32)i / (columns - 1), (f32)j / (rows - 1)});
            c.perVertex.push_back(j == 0 ? 0 : 0x3F800000);
        }
    for (u32 j = 0; j + 1 < rows; ++j)
        for (u32 i = 0; i + 1 < columns; ++i) {
            const u16 a = (u16)(j * columns + i), b = (u16)(a + 1), d = (u16)(a + columns), e = (u16)(d + 1);
            c.indices.insert(c.indices.end(), {a, d, e, a, e, b});
        }
    c.wordsA = {1, 2};
    c.wordsB = {3};
    for (u16 v = (u16)columns; v < columns * rows; v += 5) c.weightRecords.push_back({v, (u8)(128 + v)});
    m.geometry.cloths = {c};
    return m;
}

// Effects: a cloud with one emitter track and one obstacle, a streak with one emitter, a lightning of two
// bolts and one branch, and two lights, the first keyed in colour and intensity. The emitters sit on the
// root's action point; the lights on nodes 1 and 2. The cloud's material reads the vertex colour, so the
// cloud takes the material's colour track; its particle size follows a float track of the skeleton.
// The keys of the fx preset's skeleton tracks.
constexpr u32 FX_COLOR_KEY = 0x77, FX_SCALE_KEY = 0x55;

MdlGenModel PresetFx() {
    MdlGenModel m = Base("fx", 30, 80);
    m.textureNames = {u"fx_cloud.tga", u"fx_streak.tga", u"fx_bolt.tga"};
    m.geometry.materials = {Material(0), Material(1), Material(2)};
    m.geometry.materials[0].textures[0].flags |= 0x8; // the vertex colour
    m.geometry.materials[0].value = FX_COLOR_KEY << MDL_MATERIAL_KEY_SHIFT;
    MdlGeometry &g = m.geometry;
    g.header.sectionFlags = MDL_GEOM_SECTION_LIGHTS | MDL_GEOM_SECTION_KEY_TRACKS | MDL_GEOM_SECTION_CLOUDS |
                            MDL_GEOM_SECTION_STREAKS | MDL_GEOM_SECTION_LIGHTNINGS;
    // Lights: kind byte, colour R, G, B, intensity, near, far, vector.
    for (u32 i = 0; i < 2; ++i) {
        MdlBytes light(MDL_LIGHT_BYTES, 0);
        light[0] = (u8)i;
        light[1] = 255;
        light[2] = (u8)(i ? 80 : 200);
        light[3] = 40;
        MdlPutF32(light.data() + 4, 1.0f);
        MdlPutF32(light.data() + 8, 10);
        MdlPutF32(light.data() + 12, i ? 0 : 200);
        MdlPutF32(light.data() + 16, 0);
        MdlPutF32(light.data() + 20, 0);
        MdlPutF32(light.data() + 24, i ? 1.0f : -40);
        g.lights.insert(g.lights.end(), light.begin(), light.end());
    }
    MdlKeyTrack light;
    light.word0 = 1; // the first light (1-based)
    light.times[0] = {0, 0.5f, 1};
    light.values[0] = {255, 200, 40, 40, 40, 255, 255, 200, 40};
    light.times[1] = {0, 1};
    light.values[1].resize(8);
    MdlPutF32(light.values[1].data(), 0.25f);
    MdlPutF32(light.values[1].data() + 4, 1.5f);
    g.keyTracks = {light};
    // Cloud: quads at the root (node -1), material 0, size 6 keyed by a float track, a gentle upward drift,
    // particles living 1 to 2 seconds, a 2 x 2 flipbook, one obstacle (a floor); one ball emitter on action
    // point 0 emitting every 50 ms.
    g.clouds.cloudCount = 1;
    g.clouds.trackCount = 1;
    g.clouds.valueCount = 1;
    MdlBytes cloud = Record(MDL_CLOUD_BYTES, {{MDL_CLOUD_OFS_FLAGS, GR_CLOUD_QUAD_GEOMETRY},
                                              {MDL_CLOUD_OFS_NODE, 0xFFFFFFFF},
                                              {MDL_CLOUD_OFS_MATERIAL, 0},
                                              {MDL_CLOUD_OFS_SCALE_KEY, FX_SCALE_KEY},
                                              {MDL_CLOUD_OFS_SCALE, FloatWord(6)},
                                              {MDL_CLOUD_OFS_FORCE + 8, FloatWord(-20)},
                                              {MDL_CLOUD_OFS_DRAG, FloatWord(0.5f)},
                                              {MDL_CLOUD_OFS_LIFETIME, FloatWord(1)},
                                              {MDL_CLOUD_OFS_LIFETIME + 4, FloatWord(2)},
                                              {MDL_CLOUD_OFS_FLIPBOOK, 2},
                                              {MDL_CLOUD_OFS_FLIPBOOK + 4, 2},
                                              {MDL_CLOUD_OFS_FLIPBOOK + 12, 4},
                                              {MDL_CLOUD_OFS_FLIPBOOK + 16, FloatWord(8)},
                                              {MDL_CLOUD_OFS_OBSTACLE_COUNT, 1},
                                              {MDL_CLOUD_OFS_TRACK_COUNT, 1}});
    MdlBytes track = Record(MDL_CLOUD_TRACK_BYTES, {{MDL_CLOUD_TRACK_OFS_KIND, 3},
                                                    {MDL_CLOUD_TRACK_OFS_PERIOD, FloatWord(0.05f)},
                                                    {MDL_CLOUD_TRACK_OFS_EXTENT + 4, FloatWord(10)},
                                                    {MDL_CLOUD_TRACK_OFS_BASE_VELOCITY + 8, FloatWord(-30)},
                                                    {MDL_CLOUD_TRACK_OFS_RANDOM_VELOCITY + 4, FloatWord(10)},
                                                    {MDL_CLOUD_TRACK_OFS_MASS, FloatWord(1)},
                                                    {MDL_CLOUD_TRACK_OFS_MASS + 4, FloatWord(1)}});
    g.clouds.block = cloud;
    g.clouds.block.insert(g.clouds.block.end(), track.begin(), track.end());
    g.clouds.block.resize(g.clouds.block.size() + MDL_CLOUD_RECORDS_PER_TRACK * MDL_CLOUD_VALUE_RECORD_BYTES, 0);
    // The floor z = 0 (model space grows down): particles above it (z < 0) are in front; they bounce.
    const MdlBytes floor = Record(MDL_CLOUD_VALUE_RECORD_BYTES, {{8, FloatWord(-1)}, {16, FloatWord(0.5f)}});
    g.clouds.block.insert(g.clouds.block.end(), floor.begin(), floor.end());
    const MdlBytes bounce = Record(4, {{0, GR_CLOUD_BOUNCE}});
    g.clouds.block.insert(g.clouds.block.end(), bounce.begin(), bounce.end());
    // Streak 0 on the root (node -1) with material 1; its emitter 0 runs from action point 0 to itself, living
    // half a second with a drop every 20 ms, its colour keyed, with offset and direction.
    g.streaks.streaks = Record(MDL_STREAK_BYTES, {{MDL_STREAK_OFS_MATERIAL, 1}, {MDL_STREAK_OFS_NODE, 0xFFFFFFFF}});
    g.streaks.emitters = Record(MDL_STREAK_EMITTER_BYTES, {{MDL_STREAK_EMITTER_OFS_STREAK, 0},
                                                           {MDL_STREAK_EMITTER_OFS_NUMBER, 0},
                                                           {MDL_STREAK_EMITTER_OFS_COLOR_KEY, FX_COLOR_KEY},
                                                           {MDL_STREAK_EMITTER_OFS_LIFETIME, FloatWord(0.5f)},
                                                           {MDL_STREAK_EMITTER_OFS_DROP_PERIOD, FloatWord(0.02f)},
                                                           {MDL_STREAK_EMITTER_OFS_TEXTURE_SCALE, FloatWord(1)},
                                                           {MDL_STREAK_EMITTER_OFS_OFFSET + 8, FloatWord(-10)},
                                                           {MDL_STREAK_EMITTER_OFS_DIRECTION + 8, FloatWord(-1)}});
    // Lightning with material 2 on the root: bolts living 0.1 to 0.2 s, 8 segments 3 wide, two sources
    // (kinds 0 and 1) firing every 0.1 s at the one target (kind 2); every end on action point 0.
    g.lightnings.records = Record(MDL_LIGHTNING_BYTES, {{MDL_LIGHTNING_OFS_MATERIAL, 2},
                                                        {MDL_LIGHTNING_OFS_LIFE, FloatWord(0.1f)},
                                                        {MDL_LIGHTNING_OFS_LIFE + 4, FloatWord(0.2f)},
                                                        {MDL_LIGHTNING_OFS_FLICKER_RATE, FloatWord(20)},
                                                        {MDL_LIGHTNING_OFS_SEGMENT_COUNT, 8},
                                                        {MDL_LIGHTNING_OFS_TEXTURE_LENGTH, FloatWord(40)},
                                                        {MDL_LIGHTNING_OFS_HALF_WIDTH, FloatWord(3)},
                                                        {MDL_LIGHTNING_OFS_JAG_AMPLITUDE, FloatWord(8)},
                                                        {MDL_LIGHTNING_OFS_BOLT_COUNT, 2},
                                                        {MDL_LIGHTNING_OFS_BRANCH_COUNT, 1}});
    for (u32 kind = 0; kind < 2; ++kind) {
        const MdlBytes bolt = Record(MDL_LIGHTNING_BOLT_BYTES, {{MDL_LIGHTNING_END_OFS_KIND, kind},
                                                                {MDL_LIGHTNING_BOLT_OFS_PERIOD, FloatWord(0.1f)},
                                                                {MDL_LIGHTNING_BOLT_OFS_RANGE + 4, FloatWord(4)},
                                                                {MDL_LIGHTNING_BOLT_OFS_TARGET_MASK, 1}});
        g.lightnings.bolts.insert(g.lightnings.bolts.end(), bolt.begin(), bolt.end());
    }
    g.lightnings.branches = Record(MDL_LIGHTNING_BRANCH_BYTES, {{MDL_LIGHTNING_END_OFS_KIND, 2},
                                                                {MDL_LIGHTNING_BRANCH_OFS_RANGE + 4, FloatWord(4)}});
    // The skeleton's colour track (orange to translucent red over a second) and the particle size track.
    m.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_COLOR_TRACKS | MDL_SKEL_SECTION_FLOAT_TRACKS;
    MdlValueTrack color{FX_COLOR_KEY, {0, SECOND}, {}};
    for (u32 argb : {0xFFFFA020u, 0x80FF2000u}) color.values.insert(color.values.end(), {(u8)argb, (u8)(argb >> 8), (u8)(argb >> 16), (u8)(argb >> 24)});
    MdlValueTrack size{FX_SCALE_KEY, {0, SECOND}, {}};
    for (f32 v : {4.0f, 8.0f}) {
        const u32 w = FloatWord(v);
        size.values.insert(size.values.end(), {(u8)w, (u8)(w >> 8), (u8)(w >> 16), (u8)(w >> 24)});
    }
    m.skeleton.colorTracks = {color};
    m.skeleton.floatTracks = {size};
    // Root with the action point, then two nodes carrying the lights.
    m.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
    m.skeleton.actionPoints = {{2001, {0, 0, -20}, {0, 0}}};
    m.nodes.assign(3, MdlGenNode{});
    m.nodes[0].flags = 1 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    m.nodes[1].flags = MDL_NODE_FLAG_LIGHT | MDL_NODE_FLAG_SLOTLESS;
    m.nodes[2].flags = 1 | MDL_NODE_FLAG_LIGHT | MDL_NODE_FLAG_SLOTLESS; // a sibling of node 1
    return m;
}

// Collision: a box with a collision layer, collision records and a cube hull.
MdlGenModel PresetCollide() {
    MdlGenModel m = Base("collide", 30, 40);
    m.textureNames = {u"collide.tga"};
    m.geometry.materials = {Material(0)};
    const MdlGenMesh box = Box(-20, -20, -40, 20, 20, 0);
    AddSubmodel(&m, box, 0);
    m.geometry.header.sectionFlags = MDL_GEOM_SECTION_COLLISION_LAYERS;
    m.geometry.collisionLayers = {{0, box.indices, box.positions}};
    m.hasCollisionRecords = true;
    m.collisionRecords = Record(2 * MDL_COLLISION_RECORD_BYTES, {{0, 1}, {4, 2}, {16, 3}, {20, 4}});
    MdlHull hull;
    hull.flags = 1;
    hull.planes = {1, 0, 0, -20, -1, 0, 0, -20, 0, 1, 0, -20, 0, -1, 0, -20, 0, 0, 1, 0, 0, 0, -1, -40};
    m.hulls = {hull};
    return m;
}

// A type-5 file: a box with both user-interface images.
MdlGenModel PresetUi5() {
    MdlGenModel m = PresetBox();
    m.name = "ui5";
    m.type = MDL_RIFF_TYPE_MODEL_UI;
    m.hasUiImage = m.hasUiImage2 = true;
    m.uiImage.image = Image(16, 0xFFC04020);
    m.uiImage2.image = Image(8, 0xFF2040C0);
    return m;
}

// The character parts share one composited skeleton: root, pelvis, spine, head, left and right hand (the
// low byte of a node's flags is its parent's 1-based index). Parts meet at rings of seam vertices: the
// neck (keys 1, i) between body and head, the waist (keys 2, i) between body and hands.
constexpr u32 PART_SEGMENTS = 8;
const u8 s_partParents[6] = {0, 1, 2, 3, 3, 3};

MdlGenModel PresetPartsSkeleton() {
    MdlGenModel m = Base("parts/skel", 20, 110);
    m.hasGeometry = false;
    m.skeleton.header.sectionFlags = MDL_SKEL_SECTION_COMPOSITED | MDL_SKEL_SECTION_ACTION_POINTS;
    m.skeleton.actionPoints = {{3001, {0, 0, -100}, {0, 0}}};
    m.nodes.assign(6, MdlGenNode{});
    const f32 pivots[6][3] = {{0, 0, 0}, {0, 0, -40}, {0, 0, -65}, {0, 0, -90}, {-12, 0, -70}, {12, 0, -70}};
    for (u32 i = 0; i < 6; ++i) {
        memcpy(m.nodes[i].pivot, pivots[i], sizeof(pivots[i]));
        m.nodes[i].flags = s_partParents[i];
    }
    m.nodes[3].flags |= 1 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    m.nodes[2].rotationTimes = {0, SECOND};
    Quat(0, 1, 0, 0, &m.nodes[2].rotations);
    Quat(0, 1, 0, 0.3f, &m.nodes[2].rotations);
    return m;
}

// A part: a tube split in two groups of rows (lower rows on the first node), with seam keys on its top and
// bottom rings as given (0: none), textured with the named texture. Its geometry carries the skeleton's
// two signatures, as parts made for that skeleton do.
MdlGenModel Part(const std::string &name, const std::string &texture, f32 z0, f32 z1, f32 r0, f32 r1,
                 u32 nodeLow, u32 nodeHigh, u32 keyLow, u32 keyHigh) {
    MdlGenModel m = Base(name, 20, 110);
    m.hasSkeleton = false;
    const MdlGenModel skeleton = Base("parts/skel", 20, 110);
    m.geometry.header.value1 = skeleton.skeleton.header.modelSignature;
    m.geometry.header.value2 = skeleton.skeleton.header.visSignature;
    m.textureNames = {std::u16string(texture.begin(), texture.end()) + u".tga"};
    m.geometry.materials = {Material(0)};
    const u32 rows = 4, row = PART_SEGMENTS + 1;
    MdlGenSubmodel s = MdlGenSubmodelFromMesh(Tube(PART_SEGMENTS, rows, z0, z1, r0, r1), 0);
    s.groupCounts = {(u16)(2 * row), (u16)(3 * row)};
    s.groupBytes = {1, 1};
    s.bones = {(u8)nodeLow, (u8)nodeHigh};
    for (u32 i = 0; i < row && keyLow; ++i) s.locked.push_back({i, keyLow, i % PART_SEGMENTS});
    for (u32 i = 0; i < row && keyHigh; ++i) s.locked.push_back({rows * row + i, keyHigh, i % PART_SEGMENTS});
    m.submodels.push_back(s);
    return m;
}

// Two upright quads crossed at right angles, half as wide as given and as high (z up is negative).
MdlGenMesh CrossedQuads(f32 half, f32 height) {
    MdlGenMesh mesh;
    for (u32 q = 0; q < 2; ++q) {
        const f32 dx = q ? 0 : half, dy = q ? half : 0, nx = q ? 1 : 0, ny = q ? 0 : 1;
        const u16 first = (u16)mesh.VertexCount();
        for (u32 c = 0; c < 4; ++c) {
            const f32 side = (c == 1 || c == 2) ? 1.0f : -1.0f, top = c >= 2 ? 1.0f : 0.0f;
            mesh.positions.insert(mesh.positions.end(), {dx * side, dy * side, -height * top});
            mesh.normals.insert(mesh.normals.end(), {nx, ny, 0});
            mesh.uvs.insert(mesh.uvs.end(), {side > 0 ? 1.0f : 0.0f, 1 - top});
        }
        mesh.indices.insert(mesh.indices.end(), {first, (u16)(first + 1), (u16)(first + 2), first,
                                                 (u16)(first + 2), (u16)(first + 3)});
    }
    return mesh;
}

// Ground cover: two crossed quads, one material drawn from both sides, class flag 0x1000.
MdlGenModel PresetGrass() {
    MdlGenModel m = Base("grass", 8, 12);
    m.textureNames = {u"grass.tga"};
    // Drawn from both sides, one layer blended by its alpha with the high alpha reference: what ground-cover
    // batches draw.
    MdlMaterial mat;
    mat.flags = 0x1;
    mat.textures.push_back({0x20, 0, 0, 4, 0, 0});
    m.geometry.materials = {mat};
    m.geometry.header.classFlags = 0x1000;
    AddSubmodel(&m, CrossedQuads(6, 12), 0);
    return m;
}

// ---- the pregame stage's scene models (the sample content names their textures by archive path)

// A model of one textured mesh on one node.
MdlGenModel Scene(const std::string &name, const MdlGenMesh &mesh, f32 radius, f32 height, i8 slot = 0) {
    MdlGenModel m = Base("scene/" + name, radius, height);
    m.textureNames = {std::u16string(name.begin(), name.end()) + u".tga"};
    m.geometry.materials = {Material(0, slot)};
    AddSubmodel(&m, mesh, 0);
    return m;
}

MdlGenMesh Merge(std::initializer_list<MdlGenMesh> meshes) {
    MdlGenMesh out;
    for (const MdlGenMesh &m : meshes) {
        const u16 first = (u16)out.VertexCount();
        out.positions.insert(out.positions.end(), m.positions.begin(), m.positions.end());
        out.normals.insert(out.normals.end(), m.normals.begin(), m.normals.end());
        out.uvs.insert(out.uvs.end(), m.uvs.begin(), m.uvs.end());
        for (u16 i : m.indices) out.indices.push_back((u16)(first + i));
    }
    return out;
}

MdlGenMesh Scaled(MdlGenMesh m, f32 scale, f32 dz) {
    for (u32 i = 0; i < m.VertexCount(); ++i) {
        for (u32 k = 0; k < 3; ++k) m.positions[3 * i + k] *= scale;
        m.positions[3 * i + 2] += dz;
    }
    return m;
}

// The stage: a platform whose top is the ground, with the character's place (36543) at its centre and the
// marker's place (39456) in front of it.
MdlGenModel SceneStage() {
    MdlGenModel m = Scene("stage", Box(-200, -200, 0, 200, 200, 12), 200, 12);
    m.skeleton.header.sectionFlags = MDL_SKEL_SECTION_ACTION_POINTS;
    m.skeleton.actionPoints = {{36543, {0, 0, 0}, {0, 0}}, {39456, {0, -60, 0}, {0, 0}}};
    m.nodes[0].flags = 2 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    return m;
}

// The sky: a sphere seen from inside (its triangles turned round, normals inward).
MdlGenModel SceneSky() {
    MdlGenMesh sky = MdlGenSphere(12, 24, 20000);
    for (f32 &n : sky.normals) n = -n;
    for (size_t t = 0; t < sky.indices.size(); t += 3) std::swap(sky.indices[t + 1], sky.indices[t + 2]);
    return Scene("sky", sky, 20000, 20000);
}

// The mirror behind the stage: an upright quad whose texture is blit slot 5 (the reflection).
MdlGenModel SceneMirror() {
    MdlGenMesh quad = MdlGenGrid(1, 1);
    quad.positions = {-250, 300, 0, 250, 300, 0, -250, 300, -250, 250, 300, -250};
    quad.normals = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
    quad.indices = {0, 2, 3, 0, 3, 1};
    return Scene("mirror", quad, 250, 250, 5);
}

MdlGenModel ScenePillars() {
    std::vector<MdlGenMesh> pillars;
    for (u32 i = 0; i < 4; ++i) {
        const f32 x = i & 1 ? 260.0f : -260.0f, y = i & 2 ? 260.0f : -260.0f;
        pillars.push_back(Box(x - 15, y - 15, -220, x + 15, y + 15, 0));
    }
    return Scene("pillars", Merge({pillars[0], pillars[1], pillars[2], pillars[3]}), 380, 220);
}

// ---- the store's background models: seen from (-60, 0, 0) looking along +x, with z pointing down

MdlGenModel StoreBackground(const std::string &name, const MdlGenMesh &mesh, f32 radius, f32 height) {
    MdlGenModel m = Base("store/" + name, radius, height);
    m.textureNames = {std::u16string(name.begin(), name.end()) + u".tga"};
    // Blended by the texture's alpha modulated by the model's (the store fades them by their weights).
    MdlMaterial blended;
    blended.textures.push_back({0x802, 0, 0, 4, 0, 0}); // blend by alpha; alpha times the model's factor
    m.geometry.materials = {blended};
    AddSubmodel(&m, mesh, 0);
    return m;
}

const std::map<std::string, std::function<MdlGenModel()>> &StorePresets() {
    static const std::map<std::string, std::function<MdlGenModel()>> presets = {
        // A wall behind everything, wider than the view.
        {"store/backdrop",
         [] { return StoreBackground("backdrop", Box(100, -260, -260, 110, 260, 260), 260, 260); }},
        {"store/globe", [] { return StoreBackground("globe", MdlGenSphere(12, 24, 30), 30, 30); }},
        {"store/pillars",
         [] {
             std::vector<MdlGenMesh> p;
             for (u32 i = 0; i < 4; ++i) {
                 const f32 y = -60.0f + 40.0f * (f32)i;
                 p.push_back(Box(40, y - 8, -80, 56, y + 8, 80));
             }
             return StoreBackground("pillars", Merge({p[0], p[1], p[2], p[3]}), 80, 80);
         }},
        {"store/ring", [] { return StoreBackground("ring", Tube(24, 2, -10, 10, 45, 45), 45, 10); }},
        {"store/floor", [] { return StoreBackground("floor", Box(-20, -200, 25, 300, 200, 35), 200, 10); }},
    };
    return presets;
}

// ---- the map kit's props (tools/mapgen places them by archive file id)

// A sight hull of the box [x0, x1] x [y0, y1] x [z0, z1] (kind 0: both query classes).
MdlHull HullBox(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) {
    MdlHull hull;
    hull.planes = {1, 0, 0, -x1, -1, 0, 0, x0, 0, 1, 0, -y1, 0, -1, 0, y0, 0, 0, 1, -z1, 0, 0, -1, z0};
    return hull;
}

// A ground outline (path map 0) around the rectangle: the corners, the first again as the polyline's last
// vertex (flag 1 would make a point a start point of the map, no vertex of the outline).
MdlBytes GroundOutline(f32 x0, f32 y0, f32 x1, f32 y1) {
    const f32 corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    MdlBytes out;
    for (u32 i = 0; i < 5; ++i) {
        const u32 flags = i == 4 ? 2 : 0;
        out.insert(out.end(), {0, (u8)flags, 0, 0});
        for (f32 v : {corners[i][0], corners[i][1], 0.0f}) {
            u8 b[4];
            memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        }
    }
    return out;
}

// Collision records of points: path map (0 the ground, n the model's plane n), flags (1 a start point of
// the map, no polyline vertex; 2 the last vertex of a polyline), portal pair id and the pair's other map,
// position.
struct CollisionPoint {
    u8 map, flags, pair, other;
    f32 x, y, z;
};
MdlBytes CollisionPoints(std::initializer_list<CollisionPoint> points) {
    MdlBytes out;
    for (const CollisionPoint &p : points) {
        out.insert(out.end(), {p.map, p.flags, p.pair, p.other});
        for (f32 v : {p.x, p.y, p.z}) {
            u8 b[4];
            memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        }
    }
    return out;
}

// The bridge's walking geometry: on the ground its footprint outlined, each end a portal onto the deck
// (plane 1), so that the ground under the deck is closed off and each portal has ground on its outer side
// only; the deck outlined at its top, its ends the same portals back to the ground, and a start point on it.
MdlBytes BridgeDeck(f32 x0, f32 y0, f32 x1, f32 y1, f32 top) {
    return CollisionPoints({
        {0, 0, 1, 1, x1, y0, 0}, {0, 0, 0, 0, x1, y1, 0},                   // east end: portal 1
        {0, 0, 2, 1, x0, y1, 0}, {0, 0, 0, 0, x0, y0, 0},                   // west end: portal 2
        {0, 2, 0, 0, x1, y0, 0},
        {1, 0, 0, 0, x0, y0, top}, {1, 0, 1, 0, x1, y0, top}, {1, 0, 0, 0, x1, y1, top},
        {1, 0, 2, 0, x0, y1, top}, {1, 2, 0, 0, x0, y0, top},               // the deck's outline
        {1, 1, 0, 0, (x0 + x1) / 2, (y0 + y1) / 2, top},                    // the deck's start point
    });
}

// A prop of the map kit: its mesh, its sight hull and, when it stands on the ground, its outline there.
MdlGenModel MapProp(const std::string &name, const MdlGenMesh &mesh, f32 radius, f32 height,
                    const MdlHull &hull, bool outline, const f32 foot[4]) {
    MdlGenModel m = Scene(name, mesh, radius, height);
    m.name = "map/" + name;
    m.hulls = {hull};
    if (outline) {
        m.hasCollisionRecords = true;
        m.collisionRecords = GroundOutline(foot[0], foot[1], foot[2], foot[3]);
    }
    return m;
}

// A ground-cover model of the map kit: one textured mesh on one node, named "map/cover_NAME".
MdlGenModel CoverModel(const std::string &name, const MdlGenMesh &mesh, f32 radius, f32 height) {
    MdlGenModel m = Scene(name, mesh, radius, height);
    m.name = "map/cover_" + name;
    return m;
}

// A character for the agent view: legs on the root, a torso and head on a hip node that leans forward
// while it attacks and lies down while it dies. Its sequences carry the ids of the character view's
// animation kinds in the unarmed stance ('u'): the idle, walk and run, two variants of the first attack
// (also in the sword stance 's'), the dying fall; the other idles, the combat idles and the remaining
// attacks are left out so that the fallbacks answer for them. The walk has foot events 2 and 6; action
// points: the feet, the hands, the chest and the point projectiles leave from.
u32 CharAnimId(u32 base, char letter) {
    // 23 x base + the stance letter's value - 0x20000000 (u: 19, s: 17).
    return 23u * base + (letter == 'u' ? 19u : 17u) - 0x20000000u;
}

MdlGenModel PresetCharHero() {
    MdlGenModel m = Base("char/hero", 20, 110);
    m.textureNames = {u"char/hero.tga"};
    m.geometry.materials = {Material(0)};
    MdlGenSubmodel legs =
        MdlGenSubmodelFromMesh(Merge({Box(-12, -14, -50, 12, -2, 0), Box(-12, 2, -50, 12, 14, 0)}), 0);
    legs.groupCounts = {(u16)legs.VertexCount()};
    legs.groupBytes = {1};
    legs.bones = {0};
    MdlGenSubmodel body = MdlGenSubmodelFromMesh(
        Merge({Box(-10, -18, -90, 10, 18, -50), Box(-8, -8, -110, 8, 8, -90), Box(-6, 18, -90, 30, 26, -80)}),
        0);
    body.groupCounts = {(u16)body.VertexCount()};
    body.groupBytes = {1};
    body.bones = {1};
    m.submodels = {legs, body};
    m.nodes.assign(2, MdlGenNode{});
    // The root carries the feet, the hip node the hands, the chest and the launch point (the action points in
    // list order).
    m.nodes[0].flags = 2 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    m.nodes[1].pivot[2] = -50;
    m.nodes[1].flags = 1 | 4 << MDL_NODE_FLAG_ACTION_POINT_SHIFT; // parent: the root
    // The timeline: idle 0..1 s, walk 1..2, run 2..3, attack 3..4 and 4..5, sword attack 5..6, dying 6..7.
    m.nodes[1].rotationTimes = {0, 3 * SECOND, 3 * SECOND + SECOND / 2, 4 * SECOND, 6 * SECOND, 7 * SECOND};
    Quat(0, 1, 0, 0, &m.nodes[1].rotations);
    Quat(0, 1, 0, 0, &m.nodes[1].rotations);
    Quat(0, 1, 0, 0.6f, &m.nodes[1].rotations);
    Quat(0, 1, 0, 0, &m.nodes[1].rotations);
    Quat(0, 1, 0, 0, &m.nodes[1].rotations);
    Quat(0, 1, 0, 1.5f, &m.nodes[1].rotations);
    MdlSkeleton &k = m.skeleton;
    k.header.sectionFlags = MDL_SKEL_SECTION_ACTION_POINTS | MDL_SKEL_SECTION_MARKERS;
    k.cylinders = {{0, 20, 110, 0}};
    // Points are placed in their node's frame: the hands (at 80 up), the chest (at 70) and the launch point
    // (at 86, before the right shoulder) sit on the hip's pivot (50 up), so they lean and fall with the
    // torso.
    k.actionPoints = {{0x932A411, {0, -8, 0}, {0, 0}},    {0x5F19F6F2, {0, 8, 0}, {0, 0}},
                      {0x5F19EA9B, {0, 22, -30}, {0, 0}}, {0x932B878, {0, -22, -30}, {0, 0}},
                      {0x8EBF, {0, 0, -20}, {0, 0}},      {0xAFF10225, {0, 14, -36}, {0, 0}}};
    k.markers = {{SECOND / 4, 2}, {3 * SECOND / 4, 6}};
    const u32 attack = CharAnimId(0x337C96C1, 'u');
    k.sequences = {{0, CharAnimId(0x33E46F23, 'u'), 0, SECOND, 0, 0, 1, 0},
                   {0, CharAnimId(0x365BE353, 'u'), SECOND, 2 * SECOND, 0, 2, 1, 0},
                   {0, CharAnimId(0x365BEA51, 'u'), 2 * SECOND, 3 * SECOND, 0, 0, 1, 0},
                   {0, attack, 3 * SECOND, 4 * SECOND, 0, 0, 1, 0},
                   {0, attack, 4 * SECOND, 5 * SECOND, 0, 0, 1, 0},
                   {0, CharAnimId(0x337C96C1, 's'), 5 * SECOND, 6 * SECOND, 0, 0, 1, 0},
                   {0, CharAnimId(0x30213BC4, 'u'), 6 * SECOND, 7 * SECOND, 0, 0, 1, 0},
                   // Falling and getting up, half a second each, over the idle's time.
                   {0, CharAnimId(0x3001EFF5, 'u'), 0, SECOND / 2, 0, 0, 1, 0},
                   {0, CharAnimId(0x33D7112B, 'u'), SECOND / 2, SECOND, 0, 0, 1, 0}};
    return m;
}

// An arrow 40 long along +y (its flying direction) with a head and fletching, and two trail points across
// its tail for the weapon streak; the flight sequence loops a second.
MdlGenModel PresetFxArrow() {
    MdlGenModel m = Base("fx/arrow", 4, 6);
    m.textureNames = {u"fx/arrow.tga"};
    m.geometry.materials = {Material(0)};
    AddSubmodel(&m,
                Merge({Box(-1, -20, -1, 1, 20, 1), Box(-2.5f, 16, -2.5f, 2.5f, 22, 2.5f),
                       Box(-0.25f, -20, -4, 0.25f, -12, 4)}),
                0);
    m.skeleton.header.sectionFlags |= MDL_SKEL_SECTION_ACTION_POINTS;
    constexpr u32 TRAIL_POINT = 0x5D820664;
    m.skeleton.actionPoints = {{TRAIL_POINT, {0, -18, -4}, {0, 0}}, {TRAIL_POINT, {0, -18, 4}, {0, 0}}};
    m.nodes[0].flags = 2 << MDL_NODE_FLAG_ACTION_POINT_SHIFT;
    m.skeleton.sequences = {{0, 0xF60D3909, 0, SECOND, 0, 0, 1, 0}};
    return m;
}

// A submodel of the mesh moved by one node.
MdlGenSubmodel OnNode(const MdlGenMesh &mesh, u8 node) {
    MdlGenSubmodel s = MdlGenSubmodelFromMesh(mesh, 0);
    s.groupCounts = {(u16)s.VertexCount()};
    s.groupBytes = {1};
    s.bones = {node};
    return s;
}

// A chest for the agent view's gadgets: a box with a lid hinged at its back top edge. Sequences: closed
// (0..1 s), open (1..2 s: the lid swings up by 1.6 radians in half a second; event 1 at 0.5 s, when it is
// up) and launch (3..4 s: the lid is thrown up and falls back; its execute event 1 at 0.4 s); the point
// projectiles leave from sits above the lid.
MdlGenModel PresetGadgetChest() {
    MdlGenModel m = Base("gadget/chest", 30, 40);
    m.textureNames = {u"gadget/chest.tga"};
    m.geometry.materials = {Material(0)};
    m.submodels = {OnNode(Box(-30, -20, -30, 30, 20, 0), 0), OnNode(Box(-31, -21, -40, 31, 21, -30), 1)};
    m.nodes.assign(2, MdlGenNode{});
    m.nodes[1].pivot[1] = 21;
    m.nodes[1].pivot[2] = -30;
    m.nodes[0].flags = 1 << MDL_NODE_FLAG_ACTION_POINT_SHIFT; // the launch point stays put as the lid swings
    m.nodes[1].flags = 1; // parent: the root
    // Open ends on its last key (played from its end, it shows the lid up); launch runs from 3 s to 4 s.
    m.nodes[1].rotationTimes = {0, SECOND, 3 * SECOND / 2, 2 * SECOND, 3 * SECOND, 3 * SECOND + 3 * SECOND / 10,
                                4 * SECOND};
    // Negative turns about x lift the lid's front edge (up is -z).
    for (f32 angle : {0.0f, 0.0f, -1.6f, -1.6f, 0.0f, -2.0f, 0.0f})
        Quat(1, 0, 0, angle, &m.nodes[1].rotations);
    MdlSkeleton &k = m.skeleton;
    k.header.sectionFlags = MDL_SKEL_SECTION_ACTION_POINTS | MDL_SKEL_SECTION_MARKERS;
    k.actionPoints = {{0x884E, {0, 0, -45}, {0, 0}}};
    k.markers = {{SECOND / 2, 1}, {2 * SECOND / 5, 1}};
    // In the order of their ids, as models keep them.
    k.sequences = {{0, 0x35E6AE29, SECOND, 2 * SECOND, 0, 1, 1, 0},
                   {0, 0x36F05E31, 0, SECOND, 0, 0, 1, 0},
                   {0, 0x6EBF21C4, 3 * SECOND, 4 * SECOND, 1, 1, 1, 0}};
    return m;
}

// What carries an item falling out of a chest: a small pebble whose node drops 60 units in its one sequence
// (0.75 s), with the point the item hangs on.
MdlGenModel PresetItemDrop() {
    MdlGenModel m = Base("item/drop", 4, 4);
    m.textureNames = {u"item/drop.tga"};
    m.geometry.materials = {Material(0)};
    m.submodels = {OnNode(Box(-2, -2, -4, 2, 2, 0), 1)};
    m.nodes.assign(2, MdlGenNode{});
    m.nodes[1].flags = 1 | 1 << MDL_NODE_FLAG_ACTION_POINT_SHIFT; // the item's point falls with the pebble
    m.nodes[1].translationTimes = {0, 3 * SECOND / 4};
    m.nodes[1].translations = {0, 0, -60, 0, 0, 0};
    MdlSkeleton &k = m.skeleton;
    k.header.sectionFlags = MDL_SKEL_SECTION_ACTION_POINTS;
    k.actionPoints = {{36543, {0, 0, 0}, {0, 0}}};
    k.sequences = {{0, 0x4E1A0001, 0, 3 * SECOND / 4, 0, 0, 1, 0}};
    return m;
}

// The glow under an item on the ground: a thin square plate 30 wide.
MdlGenModel PresetItemGlow() {
    MdlGenModel m = Base("item/glow", 15, 1);
    m.textureNames = {u"item/glow.tga"};
    m.geometry.materials = {Material(0)};
    m.submodels = {OnNode(Box(-15, -15, -1, 15, 15, 0), 0)};
    return m;
}

// A command flag: a pole 80 high with a cloth at its top.
MdlGenModel PresetFlag() {
    MdlGenModel m = Base("flag/command", 20, 80);
    m.textureNames = {u"flag/command.tga"};
    m.geometry.materials = {Material(0)};
    m.submodels = {OnNode(Merge({Box(-1, -1, -80, 1, 1, 0), Box(1, -1, -80, 25, 1, -62)}), 0)};
    return m;
}

const std::map<std::string, std::function<MdlGenModel()>> &MapPropPresets() {
    static const std::map<std::string, std::function<MdlGenModel()>> presets = {
        // A trunk 60 wide and 300 high under a crown 400 wide.
        {"map/tree",
         [] {
             const f32 foot[4] = {-30, -30, 30, 30};
             return MapProp("tree",
                            Merge({Box(-30, -30, -300, 30, 30, 0), Box(-200, -200, -700, 200, 200, -300)}),
                            200, 700, HullBox(-30, -30, -300, 30, 30, 0), true, foot);
         }},
        {"map/stump",
         [] {
             const f32 foot[4] = {-60, -60, 60, 60};
             return MapProp("stump", Box(-60, -60, -80, 60, 60, 0), 60, 80, HullBox(-60, -60, -80, 60, 60, 0),
                            true, foot);
         }},
        // The coarser ground cover of the kit's worlds, one model per size level (mapgen names their textures
        // by archive path): a fern of two crossed fronds, a bush, a pine and a broad tree, and a boulder.
        {"map/cover_fern",
         [] {
             MdlGenModel m = CoverModel("fern", CrossedQuads(18, 30), 18, 30);
             // Drawn from both sides and blended by the fronds' alpha, as the level-0 cover.
             MdlMaterial mat;
             mat.flags = 0x1;
             mat.textures.push_back({0x20, 0, 0, 4, 0, 0});
             m.geometry.materials = {mat};
             return m;
         }},
        {"map/cover_bush", [] { return CoverModel("bush", Box(-25, -25, -45, 25, 25, 0), 36, 45); }},
        {"map/cover_pine",
         [] {
             return CoverModel("pine", Merge({Box(-6, -6, -70, 6, 6, 0), Box(-35, -35, -260, 35, 35, -70)}), 50,
                               260);
         }},
        {"map/cover_oak",
         [] {
             return CoverModel("oak", Merge({Box(-9, -9, -90, 9, 9, 0), Box(-60, -60, -200, 60, 60, -90)}), 85,
                               200);
         }},
        {"map/cover_boulder", [] { return CoverModel("boulder", Box(-60, -50, -70, 60, 50, 0), 78, 70); }},
        // A deck 1800 long across x over the river, 400 wide; walked on from both ends.
        {"map/bridge",
         [] {
             MdlGenModel m = MapProp("bridge", Box(-900, -200, -60, 900, 200, 0), 900, 60,
                                     HullBox(-900, -200, -60, 900, 200, 0), false, nullptr);
             m.hasCollisionRecords = true;
             m.collisionRecords = BridgeDeck(-900, -200, 900, 200, -60);
             // The deck's walking surface: layer 1, which rays and altitude queries on the deck's plane meet.
             m.geometry.header.sectionFlags |= MDL_GEOM_SECTION_COLLISION_LAYERS;
             m.geometry.collisionLayers = {
                 {0, {0, 2, 1, 0, 3, 2}, {-900, -200, -60, 900, -200, -60, 900, 200, -60, -900, 200, -60}}};
             return m;
         }},
    };
    return presets;
}

const std::map<std::string, std::function<MdlGenModel()>> &ScenePresets() {
    static const std::map<std::string, std::function<MdlGenModel()>> presets = {
        {"scene/stage", SceneStage},
        {"scene/marker", [] { return Scene("marker", Box(-12, -12, -1, 12, 12, 0), 12, 1); }},
        {"scene/floor_low", [] { return Scene("floor_low", Scaled(MdlGenGrid(8, 1), 4000, 0.5f), 2000, 1); }},
        {"scene/floor_high",
         [] { return Scene("floor_high", Scaled(MdlGenGrid(16, 1), 4000, 0.5f), 2000, 1); }},
        {"scene/mirror", SceneMirror},
        {"scene/pedestal", [] { return Scene("pedestal", Box(-30, -30, -8, 30, 30, 0), 30, 8); }},
        {"scene/sky", SceneSky},
        {"scene/pillars", ScenePillars},
        {"scene/arch", [] { return Scene("arch", Box(-320, 330, -320, 320, 360, 0), 320, 320); }},
    };
    return presets;
}

const std::map<std::string, std::function<MdlGenModel()>> &Presets() {
    static const std::map<std::string, std::function<MdlGenModel()>> presets = {
        {"box", PresetBox},
        {"strip", PresetStrip},
        {"anim_ok", [] { return PresetAnim(false); }},
        {"anim_badsig", [] { return PresetAnim(true); }},
        {"lod_grid", PresetLodGrid},
        {"cape", PresetCape},
        {"fx", PresetFx},
        {"collide", PresetCollide},
        {"ui5", PresetUi5},
        {"parts/skel", PresetPartsSkeleton},
        {"parts/body", [] { return Part("parts/body", "parts/body", -40, -90, 14, 10, 1, 2, 2, 1); }},
        {"parts/head", [] { return Part("parts/head", "parts/head", -90, -110, 10, 6, 3, 3, 1, 0); }},
        {"parts/hands", [] { return Part("parts/hands", "parts/body", 0, -40, 8, 14, 4, 5, 0, 2); }},
        {"grass", PresetGrass},
        {"char/hero", PresetCharHero},
        {"fx/arrow", PresetFxArrow},
        {"gadget/chest", PresetGadgetChest},
        {"item/drop", PresetItemDrop},
        {"item/glow", PresetItemGlow},
        {"flag/command", PresetFlag},
    };
    static const std::map<std::string, std::function<MdlGenModel()>> all = [] {
        std::map<std::string, std::function<MdlGenModel()>> merged = presets;
        merged.insert(ScenePresets().begin(), ScenePresets().end());
        merged.insert(StorePresets().begin(), StorePresets().end());
        merged.insert(MapPropPresets().begin(), MapPropPresets().end());
        return merged;
    }();
    return all;
}

} // namespace

const std::vector<std::string> &MdlGenPresetNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto &[name, make] : Presets()) out.push_back(name);
        return out;
    }();
    return names;
}

bool MdlGenPreset(const std::string &name, MdlGenModel *model) {
    const auto it = Presets().find(name);
    if (it == Presets().end()) return false;
    *model = it->second();
    return true;
}
