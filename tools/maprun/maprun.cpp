/*
 * Drives one map through a scripted run of frames and gathers chunk counts, timings and the last
 * frame's pixels. MapRun registers the engine modules, brings up an optional device, loads the map
 * from a loose file or an archive, then loops: place the camera, update, render, count, draw. The
 * map, the device's transforms and the texture seam are process-wide state, so teardown undoes
 * things in a fixed order: callbacks and ring first, then the map, the model caches, the archive,
 * the plain material and last the device. The plain material is built on demand and dropped when
 * the run ends.
 */
#include "tools/maprun/maprun.h"

#include "base/core/assert.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/mapwater.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapvis.h"
#include "engine/map/cubemap/cubemapapi.h"
#include "engine/map/occluders/occludersapi.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/props/props.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/zones/zones.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/terrain/trntex.h"
#include "engine/model/mdlload.h"
#include "engine/services/postproc/postproc.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "tools/toolfile.h"

#include <chrono>
#include <cmath>

namespace {

// The plain material every chunk wears until the terrain is textured: a grey-green that the light of the
// vertex normals does not change, two tones in a checker of the chunk's quarters so near and far chunks
// tell apart.
HGrMaterial s_plain = nullptr;

// The model system's caches of the props' files, materials and textures, emptied with the map (before the
// archive and the device go).
void FlushModels() {
    ModelPreloadShutdown();
    MdlFlushUnusedFiles();
    ModelMtlsFlushIdle();
    if (ModelTexIsInitialized()) ModelTexShutdown();
}

// Built on the first chunk that asks and shared by the rest. MapRun closes it and nulls the
// pointer before its device goes, so a later run builds a new one on its own device.
HGrMaterial PlainMaterial() {
    if (s_plain) return s_plain;
    constexpr u32 A = 0xFF5E7F45, B = 0xFF7E9F5A;
    // Four rows of four texels, in 2x2 blocks: texel (0,0) is A, (2,0) is B, and (2,2), index 10,
    // is A again.
    static const u32 s_bits[16] = {A, A, B, B, A, A, B, B, B, B, A, A, B, B, A, A};
    const void *bits[1] = {s_bits};
    HGrTexture texture =
        GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    const u32 op = GR_TEXOP_LOAD, flags = 0;
    s_plain = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, GR_SORT_OPAQUE);
    HandleClose(texture);
    return s_plain;
}

// A step of the terrain's texture seam. Each finished chunk costs 50 of the allowance; with less
// left it returns false and touches nothing. An allowance of 120 finishes two chunks and leaves
// 20, so the third is refused. It returns true even when no material could be made, and the chunk
// then gets no pending material.
bool PlainFinish(TrnTerrain *terrain, TrnChunk *chunk, i64 *allowance) {
    if (*allowance < 50) return false;
    *allowance -= 50;
    TrnTexFreeImages(&terrain->tex);
    if (HGrMaterial material = PlainMaterial()) TrnChunkSetPendingMaterial(chunk, material);
    return true;
}

// Filled once by MapRunRegister and handed to the seam by address, hence static storage rather
// than a local.
TrnTextureProcs s_texture;

// The ring that --overlay lays on the ground: white in a band from 0.7 to 0.95 of the radius, clear elsewhere;
// the overlay's colour tints it.
HGrTexture RingTexture() {
    constexpr u32 SIDE = 64;
    static u32 s_bits[SIDE * SIDE];
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x) {
            // Samples at texel centres, mapping the square to -1..1: x = 0 gives about -0.984 and
            // x = 63 about 0.984, so the ring is symmetrical.
            const f32 dx = ((f32)x + 0.5f) / (SIDE / 2) - 1, dy = ((f32)y + 0.5f) / (SIDE / 2) - 1;
            const f32 r = std::sqrt(dx * dx + dy * dy);
            // Clear texels keep white in their colour bits, so filtering across the ring's edge
            // fades alpha alone and brings in no dark fringe. At (58, 32) r is about 0.83, inside
            // the band; at a corner it is about 1.39, outside.
            s_bits[y * SIDE + x] = r >= 0.7f && r <= 0.95f ? 0xFFFFFFFF : 0x00FFFFFF;
        }
    const void *bits[1] = {s_bits};
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, ImgDims{SIDE, SIDE}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

// Tells the two file stages apart by whether the header chunk exists under its Strip id. Data that
// does not open as a RIFF counts as not Stripped and goes on to the loader as it is. The pointer
// is only compared with null after the unlock, never read.
bool IsStripped(const std::string &bytes) {
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)bytes.size(), bytes.data());
    if (!riff) return false;
    u32 size = 0;
    const void *header =
        RiffChunkReadLock(riff, MapChunkId(MAP_COMPONENT_HEADER, MAP_CHUNK_DATA, MAP_STAGE_STRIP), &size);
    if (header) RiffChunkReadUnlock(riff, MapChunkId(MAP_COMPONENT_HEADER, MAP_CHUNK_DATA, MAP_STAGE_STRIP));
    HandleClose(riff);
    return header != nullptr;
}

// The map of a file as the current map; null with the reason.
MapData *LoadFile(const std::string &path, std::string *error) {
    std::string bytes;
    if (!ToolReadFile(path.c_str(), &bytes) || bytes.empty()) {
        *error = "cannot read " + path;
        return nullptr;
    }
    wchar name[MAX_PATH];
    StrFromUtf8(name, path.c_str(), MAX_PATH);
    TArray<u8> loaded;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // Both branches end with the map's bytes in loaded: a Stripped file is expanded to the Bloat
    // stage first, any other is copied unchanged.
    if (IsStripped(bytes)) {
        if (!MapDataBloat(name, (u32)bytes.size(), bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                          &loaded)) {
            *error = "the Stripped file does not bloat";
            return nullptr;
        }
    } else {
        loaded.Copy((const u8 *)bytes.data(), (u32)bytes.size());
    }
    MapData *map = MapFileLoad(name, MAP_TYPE_CLIENT, nullptr, &loaded, &progress);
    if (!map) *error = "the map does not load";
    return map;
}

// The fixed camera wins over orbit, and orbit over the flight. World z points down, so negative
// heights are above the ground. On a 10000 by 10000 map half is 5000: the orbit has a radius of
// 4500 at z -2000, and the flight goes from 5% to 95% of the width at z -750, looking 2000 units
// ahead.
void Camera(const MapRunOptions &o, const MapRect &rect, u32 frame, MathVec3 *eye, MathVec3 *target) {
    if (o.fixed) {
        *eye = o.eye, *target = o.target;
        return;
    }
    const f32 cx = (rect.minX + rect.maxX) / 2, cy = (rect.minY + rect.maxY) / 2;
    const f32 half = std::fmin(rect.maxX - rect.minX, rect.maxY - rect.minY) / 2;
    // Runs from 0 to 1 with both ends included, so an orbit's last frame meets its first: 5 frames
    // stand at 0, 90, 180, 270 and 360 degrees. The test keeps a single frame from dividing by
    // zero.
    const f32 t = o.frames > 1 ? (f32)frame / (f32)(o.frames - 1) : 0;
    if (o.orbit) {
        const f32 a = 6.2831853f * t;
        *eye = {cx + 0.9f * half * std::cos(a), cy + 0.9f * half * std::sin(a), -0.4f * half};
        *target = {cx, cy, 0};
    } else {
        const f32 x = rect.minX + (rect.maxX - rect.minX) * (0.05f + 0.9f * t);
        *eye = {x, cy - 0.3f * half, -0.15f * half};
        *target = {x + 2000, cy, 0};
    }
}

// Walks the terrain's update window, whose upper bounds are exclusive, and skips chunks that are
// absent, not built or without indices. No visibility test is made here. Without terrain both
// counts stay 0; cpuMs is left to the caller.
void Count(const MapData *map, MapRunFrame *frame) {
    frame->chunks = frame->triangles = 0;
    TrnTerrain *terrain = map->terrain;
    if (!terrain) return;
    const TrnRect &w = terrain->update.window;
    for (u32 y = w.y0; y < w.y1; ++y)
        for (u32 x = w.x0; x < w.x1; ++x) {
            const TrnChunk *chunk = TrnChunkGet(&terrain->grid, {x, y});
            if (!chunk || !ChunkIsBuilt(chunk) || !chunk->indexCount) continue;
            ++frame->chunks;
            // A high-detail chunk counts as a flat 2048 whatever its index count; another with
            // 1536 indices counts as 512.
            frame->triangles += chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL) ? 2048 : chunk->indexCount / 3;
        }
}

} // namespace

void MapRunRegister() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    ImgRegister();
    DxRegisterHandlers();
    GrMaterialRegister();
    GrTextureRegister();
    GrLightRegister();
    GrModelRegister();
    GrTransformInit();
    PathRegister();
    TerrainRegister();
    EnvRegister();
    PropsRegister();
    ZonesRegister();
    CubeMapRegister();
    OccludersRegister();
    SightRegister();
    MapSoundRegister();
    // The plain road: the texture steps run, every chunk wears the plain material, and high-detail cells keep
    // coordinates 0 so the plain picture shows the geometry alone.
    s_texture = *g_trnTextureSeam.Get();
    // Only finish and cellLayerCoords differ from the copied table; the remaining steps stay as
    // the seam held them at this first call, after the registrations above.
    s_texture.finish = PlainFinish;
    s_texture.cellLayerCoords = g_trnTextureSeam.Defaults().cellLayerCoords;
}

MapRunResult MapRun(const MapRunOptions &o, FILE *report) {
    MapRunResult result;
    // The water's waves and scrolling are shared by the process: every run starts them alike.
    MapWaterResetAnimation();
    MapRunRegister();
    if (o.plainTerrain)
        g_trnTextureSeam.Register(&s_texture);
    else
        TrnTextureRegister();
    // The texture quality is the process's preference: set for this run only.
    const s32 savedQuality = TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY);
    // A negative quality keeps the current preference.
    if (o.quality >= 0) TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, o.quality);
    HGrDevice device = nullptr;
    if (o.device) {
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        if (!device) {
            result.error = "no graphics device";
            return result;
        }
        // The size is given to the hidden mode before that mode is set, and the device is
        // validated only afterwards.
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, o.width);
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, o.height);
        GrDeviceSetMode(device, GR_MODE_HIDDEN);
        if (!GrDeviceValidate(device)) {
            HandleClose(device);
            result.error = "the device does not validate";
            return result;
        }
        // Switched off before the map loads, so that what the load creates already meets the
        // reduced capabilities.
        if (!o.shaders) GrDeviceDisableCaps(device, DX_CAPS_PIXEL_SHADER_11 | DX_CAPS_VERTEX_SHADER_11);
        // The preview is drawn as the game draws its scenes: through the post-processing, with the
        // environment's bloom and tint.
        if (o.preview) PostProcCheckDevice();
    }
    HArchive archive = nullptr;
    MapData *map = nullptr;
    if (!o.archive.empty()) {
        wchar wide[MAX_PATH];
        StrFromUtf8(wide, o.archive.c_str(), MAX_PATH);
        u32 error = 0;
        archive = ArchiveOpen(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        if (archive) {
            // Set before MapLoad, because the map is named by its file id and not by a path on
            // disk.
            ArchiveSetDefault(archive);
            wchar path[3];
            MakeArchiveFilePath((u32)std::stoul(o.map), path);
            MapLoad(path, nullptr, nullptr, nullptr);
            if (!MapLoadedFile()) result.error = "the archive's map does not load";
            map = MapGetCurrent();
        } else {
            result.error = "cannot open the archive";
        }
    } else {
        map = LoadFile(o.map, &result.error);
        // A loose file's map is put in the slot by hand, since the calls below take no map
        // argument; on the archive road MapLoad sees to the current map.
        if (map) PropSet(PROP_SLOT_MAP, map);
    }
    // Both tests are needed: the archive road reads the current map even after it has recorded an
    // error.
    if (map && result.error.empty()) {
        MapSetTerrainBudget(o.budget);
        if (o.chunkBorders) MapToggleChunkBorders();
        if (o.pathDebugColor) MapTogglePathDebug(o.pathDebugColor);
        if (o.visDebug) MapSetPref(MAP_PREF_VIS_DEBUG, 1);
        if (o.fireworks) {
            // The kit's star and smoke puff (500113, 500114) and night sky ramp (500115), as the game names
            // them.
            wchar star[3], smoke[3], sky[3];
            MakeArchiveFilePath(500113, star);
            MakeArchiveFilePath(500114, smoke);
            MakeArchiveFilePath(500115, sky);
            const wchar *const textures[4] = {star, star, smoke, star};
            MapStartFireworks(textures, sky, nullptr, 0);
        }
        for (u32 i = 0; i < o.propViewSteps; ++i) MapCyclePropViewMode();
        if (o.pathTexture) MapTogglePathTexture();
        HMapOverlay ring = nullptr;
        if (o.overlayRadius > 0 && device) {
            HGrTexture texture = RingTexture();
            const u32 flags = MAP_OVERLAY_LAYER_MODULATE;
            ring = MapOverlayCreate(o.overlayRadius, 1, &texture, &flags);
            HandleClose(texture);
            MapOverlaySetColor(ring, o.overlayColor);
        }
        MapRect rect;
        MapGetRect(&rect);
        TArray<HGrModel> models(64);
        const MathVec3 up = {0, 0, -1};
        // When onStart returns false the frames and onStop are skipped, but the ring, the map and
        // the device are still taken down below.
        const bool started = !o.onStart || o.onStart(&result.error);
        for (u32 frame = 0; started && frame < o.frames; ++frame) {
            MathVec3 eye, target, viewDir;
            // Time moves by a fixed 1/30 second a frame, whatever the frame really cost, so 30
            // frames are one second of map time on any machine.
            if (o.placeCamera)
                o.placeCamera(frame, 1.0f / 30, &eye, &target);
            else
                Camera(o, rect, frame, &eye, &target);
            // The timed span starts after the camera is placed and ends after onFrame. It includes
            // the callbacks' work, but not the counting, the drawing or the capture.
            const auto start = std::chrono::steady_clock::now();
            if (device) {
                GrTransformIdentity(GR_TRANSFORM_PROJECTION);
                GrTransformPerspective(GR_TRANSFORM_PROJECTION, o.fov, 60000, (f32)o.width / (f32)o.height,
                                       GR_PERSPECTIVE_HORIZONTAL);
                GrTransformIdentity(GR_TRANSFORM_VIEW);
                GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z},
                                  {up.x, up.y, up.z});
            }
            if (o.onUpdate) o.onUpdate(frame, 1.0f / 30, eye, target);
            if (o.preview && device) PostProcUpdate(1.0f / 30);
            if (ring) MapOverlayUpdate(ring, {target.x, target.y, 0, nullptr}, 0, 1);
            // Only the last frame can be the preview; it skips MapUpdate, MapRender and the model
            // draw below. With a single frame, that frame is the preview.
            const bool preview = o.preview && device && frame + 1 == o.frames;
            if (preview) {
                // The loading screen's picture: the whole map at this camera onto the back buffer, through
                // the post-processing, then back to the camera of the frames before.
                MapRenderPreview(eye, target, up, nullptr);
            } else {
                MapUpdate(1.0f / 30, eye, target, up, &viewDir);
            }
            models.Truncate(0);
            u32 clear = 0, clearColor = o.clearColor;
            if (device && !preview) MapRender(1.0f / 30, &models, nullptr, &clear, &clearColor);
            // Marks where the map's models end. With 40 of them and two appended by onFrame,
            // entries 40 and 41 are closed after the draw and the first 40 are left alone, so
            // onFrame must only append.
            const u32 own = models.Count();
            if (o.onFrame) o.onFrame(frame, 1.0f / 30, eye, target, &models);
            MapRunFrame f;
            f.cpuMs =
                std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
            Count(map, &f);
            result.frames.push_back(f);
            if (report)
                fprintf(report, "frame %u: chunks %u triangles %u cpu %.2f ms\n", frame, f.chunks,
                        f.triangles, f.cpuMs);
            if (device) {
                // The map's colour counts only when MapRender asked for a clear; otherwise, and
                // for the preview, the option's colour stands.
                result.clearColor = clear ? clearColor : o.clearColor;
                if (!preview && (o.drawEveryFrame || frame + 1 == o.frames)) {
                    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, result.clearColor);
                    if (models.Count()) GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
                }
                if (frame + 1 == o.frames) {
                    // Captured before GrDeviceEndFrame, while the back buffer still holds this
                    // frame.
                    result.pixels.resize((size_t)o.width * o.height);
                    GrDeviceCaptureBackBuffer(device, GR_FORMAT_ARGB8888, ImgDims{o.width, o.height},
                                              result.pixels.data());
                }
                GrDeviceEndFrame(device);
            }
            // What the caller appended is its own to close.
            for (u32 i = own; i < models.Count(); ++i) HandleClose(models[i]);
        }
        if (started && o.onStop) o.onStop();
        if (ring) HandleClose(ring);
        // A second toggle takes back the one made before the frames.
        if (o.pathTexture) MapTogglePathTexture();
        result.ok = started;
    }
    if (o.visDebug) {
        MapSetPref(MAP_PREF_VIS_DEBUG, 0);
        MapVisDebugRelease();
    }
    if (archive) {
        // The map goes first, then the model caches, and only then the archive they were loaded
        // from.
        MapDestroy();
        FlushModels();
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        ExeFileWaitAllClosed();
    } else if (map) {
        // The slot is emptied before the map is destroyed, so it never points at a dead map.
        PropSet(PROP_SLOT_MAP, nullptr);
        MapDataDestroy(map);
        FlushModels();
    }
    if (o.preview && device) PostProcReset();
    // Must come before the device is closed, as the material was made on it.
    if (s_plain) HandleClose(s_plain);
    s_plain = nullptr;
    if (device) HandleClose(device);
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, savedQuality);
    return result;
}
