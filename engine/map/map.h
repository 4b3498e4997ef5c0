// The map API: the one entry point through which the rest of the client uses the world it stands in. It loads
// and destroys the calling thread's current map, advances it once per frame from the camera, draws it, holds
// the map graphics preferences and answers the spatial questions by reaching the component that does the
// work. All functions act on the calling thread's current map; nothing here is locked. The query and render
// functions need a current map.
//
// The per-frame update and the main view keep their steps in a fixed order; each component adds its steps at
// its place in that order.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapmission.h"
#include "engine/map/services/msprogress.h"

#include <cstddef>

struct PathTrapezoid;

// A point of the map: x and y on the ground plane, the walkable plane (0 the ground, above 0 a surface of a
// prop) and the path map's trapezoid holding the point, or null when not known.
struct MapPoint {
    f32 x, y;
    u32 plane;
    const PathTrapezoid *trapezoid;
};
static_assert(sizeof(void *) != 8 || (sizeof(MapPoint) == 24 && offsetof(MapPoint, trapezoid) == 16));

struct MapRect {
    f32 minX, minY, maxX, maxY;
};

// Graphics preferences (MapGetPref, MapSetPref).
constexpr u32 MAP_PREF_VIS_DEBUG = 0;   // 1 draws the visibility grid and its test models
constexpr u32 MAP_PREF_REFLECTIONS = 1; // 0..3
constexpr u32 MAP_PREF_TEX_QUALITY = 2; // 0..4
constexpr u32 MAP_PREF_HIGH_DETAIL = 3; // boolean
constexpr u32 MAP_PREF_REFLECTIONS_TERM = 4;
constexpr u32 MAP_PREF_TEX_QUALITY_TERM = 5;
// Terrain work budgets (MapSetTerrainBudget).
constexpr u32 MAP_TERRAIN_BUDGET_PLAYING = 0;
constexpr u32 MAP_TERRAIN_BUDGET_SUSPENDED = 1;
constexpr u32 MAP_TERRAIN_BUDGET_UNLIMITED = 2;
constexpr u32 MAP_TERRAIN_BUDGETS = 3;

// Loads the map file (see MapFileLoad) as the current map; when no map results, logs "Creating default map"
// and creates a default map of 6144 x 6144. The previous map lives until the new one is complete. Whether a
// map was installed.
bool MapLoad(const wchar *fileName, void *loadParam, MsProgressCallback progressCallback, void *userData);
// Stops all sounds with a fade, destroys the current map and clears the slot.
void MapDestroy();
bool MapIsCreated();
// Whether the current map came from the file MapLoad was asked for, rather than being a default map.
bool MapLoadedFile();
void MapSetId(u32 id);
u32 MapGetId();

// The per-frame update from the camera; *viewDir receives the unit view direction. A camera that is not
// finite is refused (logged; nothing updates). With eye equal to target the last view direction is kept.
void MapUpdate(f32 elapsed, const MathVec3 &eye, const MathVec3 &target, const MathVec3 &up,
               MathVec3 *viewDir);
// Fills the main view's model lists (models required; extraModels may be null) and says whether and how to
// clear (clearColor required with clear). Whether the water plane is visible.
bool MapRender(f32 elapsed, TArray<HGrModel> *models, TArray<HGrModel> *extraModels, u32 *clear,
               u32 *clearColor);

// Water flags of the environment: what its reflection shows.
constexpr u32 MAP_WATER_REFLECT_AGENTS = 0x1;
constexpr u32 MAP_WATER_REFLECT_PROPS = 0x2; // and the ground cover
constexpr u32 MAP_WATER_REFLECT_TERRAIN = 0x4;
// The water's reflection of this frame, when the water plane is seen and the environment wants one: the
// camera mirrored in the water plane, the sky, and by reflection level (preference 1) the terrain (level 1
// and above, as the water asks), the extra models (agents), props and ground cover (level 2, as the water
// asks), or all of them (level 3).
void MapRenderReflection(f32 elapsed, u32 extraModelCount, const HGrModel *extraModels);
// One complete frame of the map from the camera for the loading screen, without overlays or impostors and
// with every texture at hand: into the render target (cleared first), or through the post-processing onto
// the back buffer when it is null. The map's camera and components return to the game's view afterwards.
void MapRenderPreview(const MathVec3 &eye, const MathVec3 &target, const MathVec3 &up,
                      HGrTexture renderTarget);

u32 MapGetPref(u32 pref);
// Writes the four preferences to the log.
void MapLogPrefs();
// 0 and 1 are stored (1 also in the terrain's preferences), 2 goes to the terrain's preferences, 3 switches
// the high-detail mode (scaled detail distances for environment, zones, props and terrain, the terrain's LOD
// factor 10, models at full detail without impostors); only a change of the mode does anything.
void MapSetPref(u32 pref, u32 value);
bool MapIsHighDetail();
// Applies a changed texture-quality preference to the current map's terrain now; nothing without a map.
void MapApplyTerrainPrefs();
// The terrain's work budget (below MAP_TERRAIN_BUDGETS: 0 playing, 1 suspended, 2 unlimited).
void MapSetTerrainBudget(u32 budget);
// 1 resumes, 0 pauses the terrain's work.
void MapEnableTerrainUpdates(u32 flag);
// While the game's other updates are suspended the terrain works with budget 1. Suspend needs a current map;
// resume does nothing without one.
void MapSuspendUpdates();
void MapResumeUpdates();

void MapGetRect(MapRect *rect);

// The environment's light: colours B, G, R, intensities 0..1, the sun angle (radians).
struct MapEnvironmentInfo {
    u8 ambient[3];
    f32 ambientIntensity;
    u8 diffuse[3];
    f32 diffuseIntensity;
    f32 sunAngle;
};
constexpr u32 MAP_ENV_INFO_CURRENT = 0;
constexpr u32 MAP_ENV_INFO_GLOBAL = 1;
// The environment front ends; each needs a current map. A fade switches at once (the seconds are unused).
void MapFadeEnvironment(u32 fromTag, u32 toTag, f32 seconds);
// textures: the four particle textures of the fireworks.
void MapStartFireworks(const wchar *const textures[4], const wchar *skyTexture, const wchar *soundName,
                       u32 alternatePalette);
void MapStopFireworks();
// kind MAP_ENV_INFO_CURRENT (the blend at the focus point) or MAP_ENV_INFO_GLOBAL; false without an
// environment (the info is left alone).
bool MapGetEnvironmentInfo(u32 kind, MapEnvironmentInfo *info);
// 0 the default light zone, 1 the camera's fill light, 2 the environment models' sun.
void MapSelectLightZone(u32 zone);
// 0..3.
u32 MapGetWaterKind();
// The water surface's world z of the last update (0 without water).
f32 MapGetWaterLevel();
// The loading screen's camera and the start points of the map's mission.
void MapGetMissionCamera(MathVec3 *eye, MathVec3 *target);
const MapStartPoint *MapGetStartPoint(u32 type, u32 index);
u32 MapGetStartPointCount(u32 type);

// Tells the sound system whether a map exists (g_sndMapSeam); the program's start-up calls it.
void MapRegister();

// Front ends refuse points that are not finite and negative radii: false (and a log line) for those.
bool MapAcceptPoint(const char *function, f32 x, f32 y, f32 radius);

// Spatial queries; each needs a current map. Axes: x east, y north, z down (an altitude is a surface's z).
// The altitude under a disc on the point's plane, and the averaged normal when normal is not null. A point
// off the map rectangle is logged and moved inside it first. Whether a surface was found.
bool MapQueryAltitude(const MapPoint &point, f32 radius, f32 *altitude, MathVec3 *normal);
// MapQueryAltitude's altitude without a normal; 0 when nothing is found.
f32 MapGetAltitude(const MapPoint &point, f32 radius);
// The terrain's altitude under the disc; the terrain must answer.
f32 MapGetTerrainAltitude(const MathVec2 &point, f32 radius);
// The surface normal under the disc on plane 0; (0, 0, -1) on other planes.
void MapGetSurfaceNormal(const MapPoint &point, f32 radius, MathVec3 *normal);
// The surface code of the ground or prop under the point.
u32 MapGetSurfaceType(const MapPoint &point);
// The first hit of the ray (props, then terrain) within 25000 units: *hit the point, *plane its plane.
bool MapIntersectRay(const MathVec3 &start, const MathVec3 &direction, MathVec3 *hit, u32 *plane);
// The terrain's ray test; *length is lowered to the hit.
bool MapIntersectTerrain(const MathVec3 &start, const MathVec3 &direction, f32 *length);
// Whether the segment is blocked by the sight solids of the classes in flags (4, 8; neither means 8), grown
// by the radius; *distance (a fraction of from..to) becomes the nearest hit. Flag MAP_SOLID_TERRAIN adds the
// terrain.
constexpr u32 MAP_SOLID_TERRAIN = 0x10;
bool MapIntersectSolid(const MathVec3 &from, const MathVec3 &to, u32 flags, f32 *distance, f32 radius);
// The line from..to draped over the drawn terrain, appended to vertices (at least its two end points).
bool MapQueryTerrainLine(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices);
// The nearest prop (in index order, the last nearer hit wins) whose bounding cylinder and drawn models the
// ray meets within *distance (lowered): *propIndex, 0 when none.
bool MapIntersectProps(const MathVec3 &start, const MathVec3 &direction, f32 *distance, u32 *propIndex);
// Props by key; a key no prop has does nothing. The prop's model takes its base texture back into the blit
// slot; starts a sequence (kept and replayed when the model is made); shares a colour adjustment of five
// values (brightness, contrast, hue, saturation, value); shares a texture procedure (parameter 0 clears).
void MapRestorePropTexture(u32 key, u32 blitId);
void MapPlayPropSequence(u32 key, u32 sequenceId, u32 flags);
void MapSetPropColorAdjust(u32 key, const f32 values[5]);
void MapSetPropTextureProc(u32 key, u32 parameter,
                           void (*proc)(HGrTexture texture, u32 parameter, bool slot2));
// The line-of-sight state (1 or 2) of the prop's sight placement: solids of a state block only in it.
void MapSetSightPlacementState(u32 key, u32 state);
// The model file name of the prop (by index), or null before it is first drawn; steps the props' debug view.
const wchar *MapGetPropModelName(u32 index);
void MapCyclePropViewMode();
// The cube texture of the reflection sample nearest the point (borrowed: a caller that keeps it takes its own
// reference); a map without samples gives a grey one. Null only while the map has no cube map record.
HGrTextureCube MapGetNearestCubeMap(const MathVec3 &point);
// A new reference on the map's cube map of the kind (1: for character models), or null; null without a map.
HGrTextureCube MapGetCubeMapByKind(u32 kind);
// Grid element sizes: MAP_ELEMENT_CHUNK 3072 x 3072, MAP_ELEMENT_CELL 96 x 96.
constexpr u32 MAP_ELEMENT_CHUNK = 0;
constexpr u32 MAP_ELEMENT_CELL = 1;
constexpr u32 MAP_ELEMENTS = 2;
MathVec2 MapGetElementSize(u32 element);
// Asks for the occlusion planes to be shown (only logs: a development build's feature).
void MapShowOccluderPlanes();
// Shows or hides the path map's walkability on the terrain (blocked 96-unit tiles tinted red).
void MapTogglePathTexture();
// A walkability tile map (bytes, non-zero blocked) as an RGB 565 image of at least its size in powers of two:
// the mean blocked share of each pixel in 16 steps of red.
void MapResampleTileMask(const u32 srcDims[2], const u8 *src, const u32 dstDims[2], u16 *dst);
// Shows or hides the terrain's chunk-border overlay.
void MapToggleChunkBorders();
