/*
 * Holds a map's environment and evaluates it at each update around a focus point. Local records
 * near the focus are weighted by distance, their numbers are summed with the global record filling
 * up missing weight, and the result drives post-processing, haze, wind, clouds, lights, sky and
 * water. It is then kept as the current record, which the queries read and the next update
 * compares against. EnvSetup has to run between EnvAlloc and the first EnvUpdate. Texture names
 * are interned with reference counts in a table that all environments share, as they share the
 * haze scale and the wind clock.
 */
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/mapwater.h"
#include "engine/map/environment/envfireworks.h"
#include "engine/map/environment/envimport.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapseam.h"
#include "engine/services/grid/polygon.h"
#include "engine/services/postproc/postproc.h"

#include <cmath>
#include <cstring>

namespace {

// ---- interned names
// ----------------------------------------------------------------------------------------

struct EnvName {
    THashLink link;
    // Owned copy, in the spelling of the caller that first acquired it.
    wchar *name;
    // Acquisitions not yet released; the node is deleted when this reaches zero.
    u32 m_refCount;
    const wchar *GetHashName() const { return name; }
};

// Built on the first call and kept on the heap from then on.
THash<EnvName, HashKeyStrI> &Names() {
    static THash<EnvName, HashKeyStrI> *s_names = [] {
        auto *table = NEW(THash<EnvName, HashKeyStrI>)();
        table->SetLinkOffset((i32)offsetof(EnvName, link));
        return table;
    }();
    return *s_names;
}

// Returns the shared spelling and adds one reference. The table ignores case, so acquiring Sky
// after sky gives back the pointer to sky with a count of 2. Null passes through without a
// reference.
const wchar *AcquireName(const wchar *name) {
    if (!name) return nullptr;
    EnvName *node = Names().Find(name);
    if (!node) {
        node = NEW(EnvName){};
        node->name = StrDup(name);
        Names().Add(node, StrHashI(name));
    }
    node->m_refCount += 1;
    return node->name;
}

// Drops one reference and frees the name with the last one. The name must have been acquired
// before, since one that the table does not know fails the assertion; null is ignored.
void ReleaseName(const wchar *name) {
    if (!name) return;
    EnvName *obj = Names().Find(name);
    ASSERTMSG(obj, "obj");
    obj->m_refCount -= 1;
    if (obj->m_refCount) return;
    // Unlinked before the name is freed, because the table reads its key from that name.
    Names().Unlink(obj);
    ASSERTMSG(!obj->m_refCount, "!m_refCount");
    FREE(obj->name);
    delete obj;
}

// The one list of a record's counted names. A name field missing here would be copied without a
// reference of its own and not be released with the record.
template <typename F> void ForEachName(EnvRecordData *record, F f) {
    f(&record->cloud.texture);
    f(&record->component4);
    f(&record->sky.layers[0]);
    f(&record->sky.layers[1]);
    f(&record->sky.layers[2]);
    f(&record->sky.celestial);
    f(&record->water.pattern);
    f(&record->water.perturbation);
}

// ---- process-wide state
// ------------------------------------------------------------------------------------

f32 s_hazeScale = 1.0f;
// Advances only in updates that get past the early return of UpdateWind, so the wobble pauses
// while the wind is steady.
f32 s_windClock = 0;

constexpr f32 HAZE_SCALE_MIN = 0.1f;
// Partition cells of the local records, in tiles.
constexpr u32 ENV_PARTITION_TILES = 16;
// The focus rectangle of EnvUpdate (world units).
constexpr f32 ENV_FOCUS_SIZE = 16.0f;

// The built-in record has null for all its names, so a plain copy of it needs no references.
const EnvRecordData s_default = [] {
    EnvRecordData d{};
    d.flags = ENV_FLAG_ALL;
    d.cloud = {1.0f, 0, 1600.0f, 4.0f, 0.5f, nullptr};
    d.post = {0, 1.0f, 0, {0xFF, 0xFF, 0xFF}};
    d.haze = {{0x80, 0x80, 0x60}, 5000.0f, 15000.0f, -1000.0f, -1000.0f};
    d.light = {{0xFF, 0xC8, 0xC8}, 0.7f, {0x80, 0xFF, 0xFF}, 0.8f, 0.785398f};
    d.sky = {1.0f, 0, 0, {nullptr, nullptr, nullptr}, 0, 0, 0, nullptr};
    d.water = {1,    7,    0, 1.0f, 1.0f,       1.0f,       1.0f,    1.0f,
               1.0f, 0.5f, 0, 0.5f, 0xC080B0D0, 0x60808080, nullptr, nullptr};
    d.wind = {0, 0, 0, 0};
    return d;
}();

void SetHaze(u32 color, f32 start, f32 end) {
    if (GrDeviceExists()) GrDeviceSetHaze(nullptr, color, start, end);
}
void SetHazeHeight(f32 start, f32 end) {
    if (GrDeviceExists()) GrDeviceSetHazeHeight(nullptr, start, end);
}
u32 HazeColor(const EnvHazeComponent &haze) {
    return EnvColorFromBytes(haze.color);
}

// ---- blending
// ----------------------------------------------------------------------------------------------

// A component's numeric fields as floats, summed with weights.
struct Accumulator {
    // Room for the widest component, water: 9 numbers and two colours of 4 bytes each make 17. The
    // local array in Accumulate has the same size and must grow with this one.
    f32 values[17];
    f32 weight;
};

// Each Pack function flattens one component into floats and returns how many it wrote. Unpack
// reads the same slots by position, so the two orders must change together.
u32 PackPost(const EnvPostComponent &c, f32 *v) {
    v[0] = c.bloom, v[1] = c.tintAmount, v[2] = c.saturation;
    for (u32 i = 0; i < 3; ++i) v[3 + i] = c.tint[i];
    return 6;
}
u32 PackHaze(const EnvHazeComponent &c, f32 *v) {
    for (u32 i = 0; i < 3; ++i) v[i] = c.color[i];
    v[3] = c.start, v[4] = c.end, v[5] = c.rampStart, v[6] = c.rampEnd;
    return 7;
}
u32 PackLight(const EnvLightInfo &c, f32 *v) {
    for (u32 i = 0; i < 3; ++i) v[i] = c.ambient[i], v[4 + i] = c.diffuse[i];
    v[3] = c.ambientIntensity, v[7] = c.diffuseIntensity;
    return 8;
}
u32 PackSky(const EnvSkyComponent &c, f32 *v) {
    v[0] = c.valueA, v[1] = c.valueB, v[2] = c.valueC, v[3] = c.rotation1, v[4] = c.rotation2,
    v[5] = c.celestialSize;
    return 6;
}
u32 PackWater(const EnvWaterComponent &c, f32 *v) {
    v[0] = c.amplitude, v[1] = c.noiseDetail, v[2] = c.perturbStrength, v[3] = c.perturbScroll,
    v[4] = c.patternScale, v[5] = c.patternScroll, v[6] = c.fresnel, v[7] = c.specular, v[8] = c.glintSize;
    // The packed colours are split into bytes so that each channel blends by itself; scaled as
    // whole words, a fraction of one channel would spill into its neighbour.
    for (u32 i = 0; i < 4; ++i) {
        v[9 + i] = (f32)((c.absorption >> (8 * i)) & 0xFF);
        v[13 + i] = (f32)((c.surface >> (8 * i)) & 0xFF);
    }
    return 17;
}
u32 PackWind(const EnvWindComponent &c, f32 *v) {
    v[0] = c.azimuth, v[1] = c.elevation, v[2] = c.gust, v[3] = c.speed;
    return 4;
}

enum { ACC_POST, ACC_HAZE, ACC_LIGHT, ACC_SKY, ACC_WATER, ACC_WIND, ACC_COUNT };

// Adds the component times w to the sums, along with w itself. The sums mean nothing until
// EnvUpdate divides them by the collected weight.
void Accumulate(Accumulator *acc, const EnvRecordData &record, u32 which, f32 w) {
    f32 v[17];
    u32 n = 0;
    switch (which) {
    case ACC_POST: n = PackPost(record.post, v); break;
    case ACC_HAZE: n = PackHaze(record.haze, v); break;
    case ACC_LIGHT: n = PackLight(record.light, v); break;
    case ACC_SKY: n = PackSky(record.sky, v); break;
    case ACC_WATER: n = PackWater(record.water, v); break;
    case ACC_WIND: n = PackWind(record.wind, v); break;
    default: FATAL("No valid case for switch variable 'which'");
    }
    for (u32 i = 0; i < n; ++i) acc->values[i] += v[i] * w;
    acc->weight += w;
}

// Indexed by the ACC_ values, so the order must match the enum.
constexpr u32 ACC_FLAGS[ACC_COUNT] = {ENV_FLAG_POSTPROCESS, ENV_FLAG_HAZE,  ENV_FLAG_LIGHT,
                                      ENV_FLAG_SKY,         ENV_FLAG_WATER, ENV_FLAG_WIND};

u32 ColorWord(const u8 bytes[4]) {
    return (u32)bytes[0] | (u32)bytes[1] << 8 | (u32)bytes[2] << 16 | (u32)bytes[3] << 24;
}

// Writes back the blended numbers only. The cloud component, the names, the water's kind, flags
// and level, and the sun angle are not touched, so out must already hold a full record.
void Unpack(const Accumulator acc[ACC_COUNT], EnvRecordData *out) {
    const f32 *v = acc[ACC_POST].values;
    out->post.bloom = v[0], out->post.tintAmount = v[1], out->post.saturation = v[2];
    EnvColorToBytes(v + 3, out->post.tint);
    v = acc[ACC_HAZE].values;
    EnvColorToBytes(v, out->haze.color);
    out->haze.start = v[3], out->haze.end = v[4], out->haze.rampStart = v[5], out->haze.rampEnd = v[6];
    v = acc[ACC_LIGHT].values;
    EnvColorToBytes(v, out->light.ambient);
    out->light.ambientIntensity = v[3];
    EnvColorToBytes(v + 4, out->light.diffuse);
    out->light.diffuseIntensity = v[7];
    v = acc[ACC_SKY].values;
    out->sky.valueA = v[0], out->sky.valueB = v[1], out->sky.valueC = v[2], out->sky.rotation1 = v[3],
    out->sky.rotation2 = v[4], out->sky.celestialSize = v[5];
    v = acc[ACC_WATER].values;
    EnvWaterComponent &w = out->water;
    w.amplitude = v[0], w.noiseDetail = v[1], w.perturbStrength = v[2], w.perturbScroll = v[3],
    w.patternScale = v[4], w.patternScroll = v[5], w.fresnel = v[6], w.specular = v[7], w.glintSize = v[8];
    u8 bytes[4];
    EnvColorToBytes4(v + 9, bytes);
    w.absorption = ColorWord(bytes);
    EnvColorToBytes4(v + 13, bytes);
    w.surface = ColorWord(bytes);
    v = acc[ACC_WIND].values;
    out->wind = {v[0], v[1], v[2], v[3]};
}

// A negative index stands for the global record; EnvUpdate starts its choices at -1 for that
// reason.
const EnvRecordData &RecordAt(const Environment *environment, s32 index) {
    return index < 0 ? environment->envGlobal : environment->envArray[(u32)index]->data;
}

void UpdateWind(Environment *environment, const EnvRecordData &next, f32 elapsed) {
    const EnvWindComponent &wind = next.wind;
    // A wind without gusts that equals the last one needs no new model wind. With a gust the
    // wobble depends on time, so the wind is sent at each update.
    if (!(wind.gust > 0) && !memcmp(&wind, &environment->current.wind, sizeof(wind))) return;
    s_windClock += elapsed;
    const f32 t = s_windClock;
    // The two sines run at different rates, so the horizontal wobble turns as well as reverses. It
    // is brought to unit length to mix evenly with the base direction.
    MathVec3 wobble = {std::sin(2.223f * t), std::sin(3.223f * t + 0.1243123f), 0};
    MathNormalize3dInPlace(&wobble);
    const f32 cosEl = std::cos(wind.elevation);
    const MathVec3 base = {std::cos(wind.azimuth) * cosEl, std::sin(wind.azimuth) * cosEl,
                           std::sin(wind.elevation)};
    // This is the direction without the gust. The clouds and the water read it, while the models
    // get the gusty direction scaled by speed.
    environment->windDirection = base;
    // The gust value slides from the base direction at 0 to the pure wobble at 1. Mixing shortens
    // the vector, so it is normalised again before speed gives it its length.
    MathVec3 blown = {base.x + (wobble.x - base.x) * wind.gust, base.y + (wobble.y - base.y) * wind.gust,
                      base.z + (wobble.z - base.z) * wind.gust};
    MathNormalize3dInPlace(&blown);
    g_mapExternSeam.Get()->modelSetWind({blown.x * wind.speed, blown.y * wind.speed, blown.z * wind.speed});
}

// The water and the fireworks join the evaluation here.
void EnvSetupWater(Environment *environment, MapWater *water) {
    if (!water) return;
    const EnvWaterComponent &global = environment->envGlobal.water;
    if (global.pattern) MapWaterSetPatternTexture(water, global.pattern);
    if (global.perturbation) MapWaterSetPerturbationTexture(water, global.perturbation);
}

// Equal pointers settle it without comparing text. Otherwise a null name is replaced by a literal,
// so StrCmp gets a string on both sides.
bool SameTextureName(const wchar *a, const wchar *b) {
    return a == b || !StrCmp(a ? a : u"", b ? b : u"");
}

void EnvUpdateWater(Environment *environment, MapWater *water, f32 elapsed, const MathVec3 &focus,
                    const EnvRecordData &next) {
    if (!water) return;
    // The previous result is the reference, so a texture is set only when its name changes. This
    // has to run before EnvUpdate overwrites current.
    const EnvWaterComponent &w = next.water, &was = environment->current.water;
    if (!SameTextureName(w.pattern, was.pattern)) MapWaterSetPatternTexture(water, w.pattern ? w.pattern : u"");
    if (!SameTextureName(w.perturbation, was.perturbation))
        MapWaterSetPerturbationTexture(water, w.perturbation ? w.perturbation : u"");
    // The sun colour: the diffuse colour times its intensity (an intensity above 1 saturates at 255).
    f32 sun[3];
    for (u32 c = 0; c < 3; ++c)
        sun[c] = std::min((f32)next.light.diffuse[c] * next.light.diffuseIntensity, 255.0f);
    u8 sunBytes[3];
    EnvColorToBytes(sun, sunBytes);
    // The wind's horizontal part as a unit vector (none when the wind blows straight up or down).
    const MathVec3 &wind = environment->windDirection;
    const f32 lengthSq = wind.x * wind.x + wind.y * wind.y;
    // For a wind direction of (0.6, 0, 0.8) the squared length is 0.36, the scale about 1.67 and
    // the direction passed on (1, 0).
    const f32 scale = lengthSq > 0 ? 1 / std::sqrt(lengthSq) : 0;
    const WaterParams params = {w.level,         ENV_FAR_DISTANCE, w.amplitude,   w.noiseDetail,
                                w.perturbStrength, w.perturbScroll, w.patternScale, w.patternScroll,
                                w.fresnel,       w.specular,       w.glintSize,   wind.x * scale,
                                wind.y * scale,  w.absorption,     w.surface};
    MapWaterUpdate(water, elapsed, focus, EnvGetSunDirection(environment), sunBytes, params,
                   &environment->reflectionWanted);
}
void EnvUpdateFireworks(Environment *environment, f32 elapsedSeconds, const MathVec3 &focus,
                        const MathVec3 &viewDir) {
    if (environment->fireworks) EnvFireworksUpdate(environment->fireworks, elapsedSeconds, focus, viewDir);
}
void EnvAddFireworksModel(Environment *environment, TArray<HGrModel> *models) {
    if (environment->fireworks) EnvFireworksAddRenderModel(environment->fireworks, models);
}

// Stores each record's array position, by which EnvUpdate finds the strongest record again, and
// enters its outer circle in the partition, which must have been created. Polygon records are
// found through this circle too, so outerSq has to cover the polygon.
void PlaceRecords(Environment *environment) {
    for (u32 i = 0; i < environment->envArray.Count(); ++i) {
        EnvRecord *record = environment->envArray[i];
        record->index = i;
        // The record keeps the squared radius and the partition takes the plain one: 40000 becomes
        // 200. Zero or less skips the root.
        f32 radius = record->data.outerSq;
        if (radius > 0) MathSqrt(&radius);
        PartitionSetObjectCircle(&environment->partition, record, record->data.x, record->data.y, radius);
    }
}

} // namespace

// ---- names and colours
// -------------------------------------------------------------------------------------

void EnvRecordAcquireNames(EnvRecordData *record) {
    // Replaces the names in place by counted, shared ones. After a plain copy of a record this
    // gives the copy references of its own.
    ForEachName(record, [](const wchar **name) { *name = AcquireName(*name); });
}

// The pointers stay in the record, so the caller must overwrite them or discard the record
// afterwards.
void EnvRecordReleaseNames(EnvRecordData *record) {
    ForEachName(record, [](const wchar **name) { ReleaseName(*name); });
}

u32 EnvNameRefCount(const wchar *name) {
    const EnvName *node = Names().Find(name);
    return node ? node->m_refCount : 0;
}

void EnvColorToBytes(const f32 color[3], u8 out[3]) {
    // The limit is 255.5 because rounding up from there gives 256, which wraps to 0 in a byte.
    ASSERTMSG(color[0] < 255.5f, "color.b < 255.5");
    ASSERTMSG(color[1] < 255.5f, "color.g < 255.5");
    ASSERTMSG(color[2] < 255.5f, "color.r < 255.5");
    for (u32 i = 0; i < 3; ++i) out[i] = (u8)MathRoundToUnsigned(color[i]);
}

void EnvColorToBytes4(const f32 color[4], u8 out[4]) {
    EnvColorToBytes(color, out);
    ASSERTMSG(color[3] < 255.5f, "color.a < 255.5");
    out[3] = (u8)MathRoundToUnsigned(color[3]);
}

const EnvRecordData &EnvGetDefaultRecord() {
    return s_default;
}

// ---- weights
// -----------------------------------------------------------------------------------------------

bool EnvRecordWeight(const MathVec2 &point, const EnvRecord &record, f32 *weight) {
    // The weight is written only when the record covers the point, so a caller must not read it
    // after false. Distances stay squared throughout, which makes the fades linear in squared
    // distance.
    const EnvRecordData &d = record.data;
    const u32 n = record.polygon.Count();
    if (n) {
        if (!PolygonContainsPoint(point, record.polygon)) return false;
        // Zero means there is no band to fade across, and it would be the divisor below.
        if (d.innerSq == 0) {
            *weight = 1;
            return true;
        }
        f32 best = 1;
        for (u32 i = 0; i < n; ++i) {
            const MathVec2 &a = record.polygon[i];
            // The modulo joins the last vertex to the first, which closes the polygon.
            const MathVec2 &b = record.polygon[(i + 1) % n];
            // A repeated vertex makes an edge without length; its neighbours already cover that
            // point.
            if (a.x == b.x && a.y == b.y) continue;
            // The nearest edge decides: the weight rises from 0 on the edge to 1 at the fade
            // distance. With innerSq 100, a point 5 units inside gets 25 / 100 = 0.25.
            const f32 share = MathSegmentDistSq(point, a, b) / d.innerSq;
            if (share < best) best = share;
        }
        *weight = best;
        return true;
    }
    const f32 dx = d.x - point.x, dy = d.y - point.y;
    // With innerSq 10000 and outerSq 40000, a point 150 away has distSq 22500 and weight (40000 -
    // 22500) / 30000, about 0.58. Nearer than 100 it is 1, and beyond 200 the record does not
    // apply.
    const f32 distSq = dx * dx + dy * dy;
    if (distSq > d.outerSq) return false;
    if (distSq < d.innerSq) {
        *weight = 1;
        return true;
    }
    // A record whose radii are equal applies on its rim with weight 1 (there is no band to fade across).
    *weight = d.outerSq > d.innerSq ? (d.outerSq - distSq) / (d.outerSq - d.innerSq) : 1;
    return true;
}

// ---- lifecycle
// ---------------------------------------------------------------------------------------------

Environment *EnvAlloc() {
    Environment *environment = NEW(Environment)();
    EnvCloudsInit(&environment->clouds, environment);
    EnvLightsInit(&environment->lights);
    EnvSkyInit(&environment->sky, environment);
    PartitionInit(&environment->partition);
    // A record's members sit at fixed offsets although its array member makes the type non-standard-layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    environment->partition.m_entryOffset = (u32)offsetof(EnvRecord, partitionEntry);
#pragma GCC diagnostic pop
    environment->envGlobal = s_default;
    return environment;
}

// There is no terrain and no water here, so EnvSetup leaves out the cloud alpha textures and the
// water textures.
Environment *EnvCreateDefault(const f32 mapRect[4]) {
    Environment *environment = EnvAlloc();
    EnvSetup(environment, mapRect, nullptr, nullptr);
    return environment;
}

// Finishes an environment whose global and local records are already filled in. Both terrain and
// water may be null.
void EnvSetup(Environment *environment, const f32 mapRect[4], TrnTerrain *terrain, MapWater *water) {
    memcpy(environment->mapRect, mapRect, sizeof(environment->mapRect));
    environment->windDirection = {1, 0, 0};
    // The first EnvUpdate compares against this copy and may find no change, which is why the haze
    // is sent to the device at the end of this function.
    environment->current = environment->envGlobal;
    environment->hazeScaleInUse = s_hazeScale;
    environment->reflectionWanted = 0;
    EnvLightsCreate(&environment->lights, mapRect, environment->envGlobal.light);
    environment->sky.m_farDist = ENV_FAR_DISTANCE;
    if (terrain) EnvCloudsBuildAlphaTextures(&environment->clouds, terrain);
    PartitionCreate(&environment->partition, {mapRect[0], mapRect[1], mapRect[2], mapRect[3]},
                    ENV_PARTITION_TILES);
    PlaceRecords(environment);
    EnvSetupWater(environment, water);
    const EnvHazeComponent &haze = environment->envGlobal.haze;
    // The scale moves only the far end: at 0.5 the built-in haze still starts at 5000 but ends at
    // 7500 instead of 15000.
    SetHaze(HazeColor(haze), haze.start, haze.end * s_hazeScale);
    // The ramp heights change sign on the way to the device: the built-in -1000 arrives as 1000.
    SetHazeHeight(-haze.rampStart, -haze.rampEnd);
}

void EnvFree(Environment *environment) {
    for (EnvTagNode *tag = environment->tags.Head(); tag;) {
        // The successor is read first, because the node is gone after the delete.
        EnvTagNode *next = environment->tags.Next(tag);
        environment->tags.Unlink(tag);
        delete tag;
        tag = next;
    }
    // The partition's entries sit inside the records, so they are taken out before the records are
    // deleted.
    PartitionRemoveAll(&environment->partition);
    EnvRecordReleaseNames(&environment->envGlobal);
    for (u32 i = 0; i < environment->envArray.Count(); ++i) {
        EnvRecordReleaseNames(&environment->envArray[i]->data);
        delete environment->envArray[i];
    }
    environment->envArray.Clear();
    PartitionDestroy(&environment->partition);
    EnvSkyDestroy(&environment->sky);
    EnvLightsDestroy(&environment->lights);
    EnvCloudsDestroy(&environment->clouds);
    delete environment;
}

void EnvDestroy(Environment *environment) {
    if (!environment) return;
    // Comes before EnvFree, because it puts the saved global record back and leaves EnvFree a
    // single set of global names to release.
    EnvStopFireworks(environment);
    EnvFree(environment);
    // The haze and the post-processing effects live outside the environment and would otherwise
    // outlast it.
    SetHaze(0, 0, 0);
    SetHazeHeight(0, 0);
    PostProcClearEffects();
}

// ---- the per-frame evaluation
// ------------------------------------------------------------------------------

void EnvUpdate(Environment *environment, MapWater *water, f32 elapsedSeconds, const MathVec3 &focus,
               const MathVec3 &viewDir) {
    // 1.
    EnvUpdateFireworks(environment, elapsedSeconds, focus, viewDir);
    // 2.
    environment->clouds.select.entries.Clear();
    environment->sky.m_selectArray.entries.Clear();
    // Starting at -1 lets a record of weight 0, exactly on its rim, win over having no record. Of
    // equal weights the first one gathered stays.
    f32 bestCloud = -1, bestSky = -1, bestWater = -1;
    s32 cloudIndex = -1, skyIndex = -1, waterIndex = -1;
    // 3.
    const PartitionCellRect cells = PartitionGetCellRect(
        &environment->partition, {focus.x, focus.y, focus.x + ENV_FOCUS_SIZE, focus.y + ENV_FOCUS_SIZE});
    // The partition only narrows the candidates down by cell; EnvRecordWeight then tests the exact
    // shape.
    PartitionQueryCells(&environment->partition, cells);
    environment->gathered.Clear();
    PartitionGatherObjects(&environment->partition, &environment->gathered);
    // 4.
    const EnvRecordData &global = environment->envGlobal;
    Accumulator acc[ACC_COUNT] = {};
    f32 total = 0;
    const MathVec2 point = {focus.x, focus.y};
    for (u32 i = 0; i < environment->gathered.Count(); ++i) {
        const EnvRecord &record = *(const EnvRecord *)environment->gathered[i];
        f32 w;
        if (!EnvRecordWeight(point, record, &w)) continue;
        // A record with this tag flag adds no weight at all, so the others and the global record
        // share the result as if it were not there.
        if (record.tag && (record.tag->flags & ENV_TAG_NO_BLEND)) continue;
        const EnvRecordData &d = record.data;
        const s32 index = (s32)record.index;
        if (w > bestCloud && (d.flags & ENV_FLAG_CLOUDS)) bestCloud = w, cloudIndex = index;
        if (w > bestSky && (d.flags & ENV_FLAG_SKY)) bestSky = w, skyIndex = index;
        if (w > bestWater && (d.flags & ENV_FLAG_WATER)) bestWater = w, waterIndex = index;
        // A record without the component still hands in its weight, but for the global record
        // (-1), so the selected weights add up to total.
        EnvCloudsSelect(&environment->clouds, (d.flags & ENV_FLAG_CLOUDS) ? index : -1, w);
        EnvSkySelect(&environment->sky, (d.flags & ENV_FLAG_SKY) ? index : -1, w);
        total += w;
        // The numbers follow the same rule: a record with haze but no light, at weight 0.4, adds
        // 0.4 of its own haze and 0.4 of the global light. Each accumulator so collects the same
        // weight.
        for (u32 a = 0; a < ACC_COUNT; ++a) Accumulate(&acc[a], (d.flags & ACC_FLAGS[a]) ? d : global, a, w);
    }
    // 5.
    EnvRecordData next = global;
    // 6.
    if (total < 1) {
        EnvCloudsSelect(&environment->clouds, -1, 1 - total);
        EnvSkySelect(&environment->sky, -1, 1 - total);
    } else {
        EnvCloudsNormalize(&environment->clouds, total);
        EnvSkyNormalize(&environment->sky, total);
    }
    // 7.
    for (u32 a = 0; a < ACC_COUNT; ++a) {
        // After this top-up the weight is about 1 or more, so the division only scales overlaps
        // down. Two records of weight 1 with bloom 0.2 and 0.6 give 0.8 / 2 = 0.4.
        if (acc[a].weight < 1) Accumulate(&acc[a], global, a, 1 - acc[a].weight);
        for (f32 &value : acc[a].values) value /= acc[a].weight;
    }
    Unpack(acc, &next);
    // 8. The sky layer names, component 4 and the sun angle stay the global record's.
    const EnvRecordData &cloudRecord = RecordAt(environment, cloudIndex);
    const EnvRecordData &skyRecord = RecordAt(environment, skyIndex);
    const EnvRecordData &waterRecord = RecordAt(environment, waterIndex);
    // From here on nothing is averaged. The whole cloud component, the celestial name and the
    // water's kind, flags and level switch to the strongest record that has the component, or to
    // the global one.
    next.cloud = cloudRecord.cloud;
    next.sky.celestial = skyRecord.sky.celestial;
    next.water.kind = waterRecord.water.kind;
    next.water.flags = waterRecord.water.flags;
    next.water.level = waterRecord.water.level;
    // A water record that names no texture keeps the global one.
    next.water.pattern = waterRecord.water.pattern ? waterRecord.water.pattern : global.water.pattern;
    next.water.perturbation =
        waterRecord.water.perturbation ? waterRecord.water.perturbation : global.water.perturbation;
    next.light.sunAngle = global.light.sunAngle;
    // 9.
    PostProcSetEnvironmentBloom(next.post.bloom, false);
    // The record's saturation field goes in as the tint amount and its tint amount as the saturation: so the
    // built-in record (amount 1, saturation 0, white) and the rows written after it leave the picture as it is.
    PostProcSetEnvironmentTint(next.post.saturation, EnvColorFromBytes(next.post.tint), next.post.tintAmount);
    PostProcUpdate(elapsedSeconds);
    // 10.
    const EnvHazeComponent &haze = next.haze, &was = environment->current.haze;
    // The device is told only about changes. The scale is compared too, since it alters the far
    // end while the record stays the same.
    if (s_hazeScale != environment->hazeScaleInUse || memcmp(haze.color, was.color, 3) ||
        haze.start != was.start || haze.end != was.end)
        SetHaze(HazeColor(haze), haze.start, haze.end * s_hazeScale);
    if (haze.rampStart != was.rampStart || haze.rampEnd != was.rampEnd)
        SetHazeHeight(-haze.rampStart, -haze.rampEnd);
    // 11.
    UpdateWind(environment, next, elapsedSeconds);
    // 12.
    EnvCloudsAdvance(&environment->clouds, elapsedSeconds, environment->windDirection);
    // The lights are given the old and the new values, so current must still hold the previous
    // result here.
    EnvLightsUpdate(&environment->lights, viewDir, environment->current.light, next.light);
    EnvSkyUpdate(&environment->sky, elapsedSeconds, environment, next);
    // 13.
    EnvUpdateWater(environment, water, elapsedSeconds, focus, next);
    // 14.
    environment->current = next;
    environment->hazeScaleInUse = s_hazeScale;
}

void EnvAddRenderModels(Environment *environment, const MathVec3 &eye, TArray<HGrModel> *models) {
    EnvCloudsAddRenderModels(&environment->clouds, eye, models);
    // Uses the sky of the last EnvUpdate, or the global one straight after EnvSetup.
    EnvSkyAddRenderModels(&environment->sky, environment->current.sky, models);
    EnvAddFireworksModel(environment, models);
}

// ---- fades
// -------------------------------------------------------------------------------------------------

void EnvFade(Environment *environment, u32 fromTag, u32 toTag, f32) {
    // The change takes effect at once: the data of the toTag record is copied over the fromTag
    // record, or over the global record when fromTag leads to none. Without a toTag record nothing
    // changes but the log.
    EnvTagNode *from = environment->tags.Find(fromTag);
    EnvTagNode *to = environment->tags.Find(toTag);
    if (!to) {
        LogPrintfA(2, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    if (from != to) {
        EnvRecordData *destination = from && from->index < environment->envArray.Count()
                                         ? &environment->envArray[from->index]->data
                                         : &environment->envGlobal;
        ASSERTMSG(to->index < environment->envArray.Count(), "index < m_count");
        EnvRecordData source = environment->envArray[to->index]->data;
        // The copy takes references of its own and the destination gives up its old ones, because
        // memcpy moves the name pointers without counting.
        EnvRecordAcquireNames(&source);
        EnvRecordReleaseNames(destination);
        // Components 0..7 (cloud layer through wind) are contiguous in the record.
        const size_t first = offsetof(EnvRecordData, cloud);
        // Fields ahead of the cloud component keep the destination's values.
        memcpy((u8 *)destination + first, (const u8 *)&source + first, sizeof(EnvRecordData) - first);
    }
    // Also reached when both tags find the same node; then no data was copied.
    EnvCloudsReselect(&environment->clouds);
    EnvSkyReselect(&environment->sky);
}

// ---- fireworks
// ---------------------------------------------------------------------------------------------

void EnvStartFireworks(Environment *environment, const wchar *texture0, const wchar *texture1,
                       const wchar *texture2, const wchar *texture3, const wchar *skyTexture,
                       const wchar *soundName, u32 alternatePalette) {
    // A second start must not get through: it would back up the altered global record and lose the
    // original.
    if (environment->fireworksRunning) return;
    environment->fireworksRunning = 1;
    environment->fireworks =
        EnvFireworksCreate(texture0, texture1, texture2, texture3, soundName, alternatePalette);
    environment->fireworksBackup = environment->envGlobal;
    // The backup now holds references of its own, so releasing the global layer names below cannot
    // free them.
    EnvRecordAcquireNames(&environment->fireworksBackup);
    EnvRecordData &global = environment->envGlobal;
    // The look is changed in the global record itself, so it reaches the picture through
    // EnvUpdate, to the extent that local records leave weight to the global one.
    global.light.ambientIntensity = 0.2f;
    global.light.diffuseIntensity = 0.896094f;
    global.sky.celestialSize = 0;
    const u8 ambient[3] = {0x76, 0x74, 0x69}, diffuse[3] = {0xFF, 0x7F, 0x76};
    memcpy(global.light.ambient, ambient, 3);
    memcpy(global.light.diffuse, diffuse, 3);
    global.sky.valueC = 1.0f;
    memset(global.haze.color, 0, 3);
    global.post.bloom = 0.6f;
    // The fields give back their references before they are cleared, since the release in
    // EnvStopFireworks passes over null names.
    ReleaseName(global.sky.layers[1]);
    ReleaseName(global.sky.layers[2]);
    global.sky.layers[1] = global.sky.layers[2] = nullptr;
    EnvSkyReselect(&environment->sky);
    EnvSkyPreloadTexture(&environment->sky, skyTexture);
}

void EnvStopFireworks(Environment *environment) {
    if (!environment->fireworksRunning) return;
    environment->fireworksRunning = 0;
    EnvFireworksDestroy(environment->fireworks);
    environment->fireworks = nullptr;
    // Releases what the global record holds now, then moves the backup in along with its
    // references. The backup is cleared without a release because those references have a new
    // owner.
    EnvRecordReleaseNames(&environment->envGlobal);
    environment->envGlobal = environment->fireworksBackup;
    environment->fireworksBackup = {};
    EnvSkyReselect(&environment->sky);
}

// ---- light zones, haze scale and queries
// -------------------------------------------------------------------

void EnvSelectLightZone(Environment *environment, u32 zone) {
    switch (zone) {
    case 0: GrLightZoneSelectDefault(); break;
    case 1: GrLightZoneSelect(environment->lights.zoneA); break;
    case 2: GrLightZoneSelect(environment->lights.zoneB); break;
    default: FATAL("No valid case for switch variable 'zone'");
    }
}

// Takes effect with the next EnvUpdate, which notices the difference from hazeScaleInUse. Anything
// below 0.1 becomes 0.1.
void EnvSetHazeScale(f32 scale) {
    s_hazeScale = scale < HAZE_SCALE_MIN ? HAZE_SCALE_MIN : scale;
}

f32 EnvGetHazeScale() {
    return s_hazeScale;
}

f32 EnvGetWaterLevel(const Environment *environment) {
    return environment->current.water.level;
}

f32 EnvGetFarDistance(const Environment *environment) {
    // Uses the scale last applied, so the distance fits the haze on the device. With an end of
    // 15000, scale 0.5 gives 7500 and 1 gives 15000; above 1 an extra half of the end is added, so
    // 2 gives 37500.
    const f32 s = environment->hazeScaleInUse, e = environment->current.haze.end;
    return s > 1 ? e * (s + 0.5f) : s * e;
}

const u8 *EnvGetHazeColor(const Environment *environment) {
    return environment->current.haze.color;
}

const EnvLightInfo &EnvGetLightInfo(const Environment *environment) {
    return environment->current.light;
}

// Leaves the local records out, unlike EnvGetLightInfo, and returns the altered light while
// fireworks run.
const EnvLightInfo &EnvGetGlobalLightInfo(const Environment *environment) {
    return environment->envGlobal.light;
}

const MathVec3 &EnvGetSunDirection(const Environment *environment) {
    return EnvLightsGetDirection(&environment->lights);
}

u32 EnvGetWaterFlags(const Environment *environment) {
    return environment->current.water.flags;
}

u32 EnvGetWaterKind(const Environment *environment) {
    return environment->current.water.kind;
}

// EnvUpdateWater hands this field to MapWaterUpdate by address; without water it keeps the 0 from
// EnvSetup.
u32 EnvGetReflectionWanted(const Environment *environment) {
    return environment->reflectionWanted;
}

f32 EnvGetWindStrength(const Environment *environment) {
    // A speed of 800 counts as 1 and 400 as 0.5; the result is not capped, so 1600 gives 2.
    return environment->current.wind.speed / 800.0f;
}
