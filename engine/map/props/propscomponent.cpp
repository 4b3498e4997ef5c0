// The Props row of the map's component table, and the map's calls into the current map's props.
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/props/props.h"

namespace {

// Only the rectangle feeds the new props, so map->params must be set before this handler runs.
void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    map->props = PropsCreate(rect);
}

// Clearing the pointer matters as much as the release: PathFindIndex tests map->props and answers
// -1 once it is null.
void DestroyHandler(u32, MapData *map) {
    PropsDestroy(map->props);
    map->props = nullptr;
}

bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *, MapData *map) {
    // Only a non-empty bloated payload is accepted. Anything else fails before map->props is
    // touched.
    if (stage != MAP_STAGE_BLOAT || !data || !dataBytes) return false;
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    // The last argument is false here and true in BloatHandler, whose props must keep their
    // collision data for the path build.
    map->props = PropsImport(rect, dataBytes, data, dependencyNames, false);
    return map->props != nullptr;
}

// The bloated props stay in the bloat state, with their collision data, for the components bloated after
// them (the path build).
bool BloatHandler(u32 stage, u32, u32 srcBytes, const void *srcData, const wchar *dependencyNames,
                  MapBloatState *state, MsProgress *progress, TArray<u8> *dst) {
    // Other stages count as success with nothing to do, so dst and state stay as they were.
    if (stage != MAP_STAGE_BLOAT) return true;
    if (!srcData || !srcBytes) return false;
    // dst may already hold bytes, so the start of this output is remembered. With 100 bytes before
    // the bloat and 140 after it, the import below reads 40 bytes from offset 100.
    const u32 first = dst->Count();
    MsProgressPushTask(progress, 0.9f);
    const bool bloated = PropsBloat(srcBytes, srcData, dependencyNames, dst, progress);
    // The pop comes before the failure test, so the pushed task is closed on both outcomes.
    MsProgressPopTask(progress);
    if (!bloated) return false;
    f32 rect[4];
    MapParamsGetRect(state->params, rect);
    PropsDestroy(state->props);
    // dst->Ptr() is taken only now, because appending during the bloat can move the array's
    // storage. When the import fails, state->props is left null and the handler returns false,
    // although the bloated bytes remain in dst.
    state->props = PropsImport(rect, dst->Count() - first, dst->Ptr() + first, dependencyNames, true);
    MsProgressSet(progress, 1.0f);
    return state->props != nullptr;
}

void ReleaseHandler(MapBloatState *state) {
    PropsDestroy(state->props);
    state->props = nullptr;
}

constexpr MapComponentHandlers PROPS_HANDLERS{CreateHandler, DestroyHandler, LoadHandler,
                                              nullptr,       BloatHandler,   ReleaseHandler};

void SetDetailScale(u32 scale) {
    PropsSetDetailScale(scale);
}

bool ClassFlags(const Props *props, u32 index, u32 *flags) {
    // The duplicated handle belongs to this function and is closed before returning. Without a
    // model the answer is false and *flags is not written.
    HModel model = PropsDuplicateModel(props, index);
    if (!model) return false;
    *flags = ModelGetClassFlags(model);
    HandleClose(model);
    return true;
}

bool CollectLayerGeometry(Props *props, u32 index, const MathVec3 &point, u32 layer, f32 radius,
                          HGrGeoset *geoset, u32 *checksum, bool *changed) {
    HModel model = PropsDuplicateModel(props, index);
    if (!model) return false;
    // The model call reports the change as a u32, so a local takes it and is narrowed to bool
    // afterwards. On the false return *changed keeps its old value.
    u32 geosetChanged = 0;
    ModelGetCollisionGeoset(model, {point.x, point.y, point.z}, layer, radius, geoset, checksum,
                            &geosetChanged);
    HandleClose(model);
    *changed = geosetChanged != 0;
    return true;
}

// The path's calls: the current map's prop of a key, and the bloat state's walking geometry for the build.
i32 PathFindIndex(u32 key) {
    MapData *map = MapGetCurrent();
    if (!map || !map->props) return -1;
    // An index of 0xFFFFFFFF comes out of the cast as -1, the same answer as for no current map or
    // no props.
    return (i32)PropsFindIndex(map->props, key);
}

void PathGetCollisionData(Props *props, TArray<PathSourceRecord> *collisionPoints,
                          TArray<MathVec2> *portalPoints) {
    PropsGetCollisionData(props, collisionPoints, portalPoints);
}

void PathGetPolygonProps(Props *props, TArray<u16> *planeProps) {
    u32 count = 0;
    const u16 *table = PropsGetPolygonProps(props, &count);
    // Entries are appended and earlier contents of planeProps are kept. A count of 0 leaves the
    // table unread.
    for (u32 i = 0; i < count; ++i) planeProps->Add(table[i]);
}

} // namespace

void PropsRegister() {
    static const MapPropsProcs s_procs = [] {
        // Starting from the seam's defaults keeps a working entry for each procedure not assigned
        // below. The table is static because its address is handed to the seam and has to outlive
        // this call.
        MapPropsProcs procs = g_mapPropsSeam.Defaults();
        procs.setDetailScale = SetDetailScale;
        procs.setUpdatesEnabled = PropsSetUpdatesEnabled;
        procs.update = PropsUpdate;
        procs.animate = PropsAnimate;
        procs.getCount = PropsGetCount;
        procs.findIndex = PropsFindIndex;
        procs.getModelName = PropsGetModelName;
        procs.getClassFlags = ClassFlags;
        procs.restoreTexture = PropsRestoreTexture;
        procs.playSequence = PropsPlaySequence;
        procs.setColorAdjust = PropsSetColorAdjust;
        procs.setTextureProc = PropsSetTextureProc;
        procs.cycleViewMode = PropsCycleViewMode;
        procs.intersectRay = PropsIntersectRay;
        procs.intersectBounds = PropIntersectBounds;
        procs.intersectModels = PropIntersectModels;
        procs.queryAltitude = PropsQueryAltitude;
        procs.collectLayerGeometry = CollectLayerGeometry;
        return procs;
    }();
    // The test lets this function run again without registering the component twice.
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_PROPS))
        MapDataRegisterComponent(MAP_COMPONENT_PROPS, &PROPS_HANDLERS);
    g_mapPropsSeam.Register(&s_procs);
    static const PathPropsProcs s_pathProcs{PathFindIndex, PathGetCollisionData, PathGetPolygonProps};
    g_pathPropsSeam.Register(&s_pathProcs);
}
