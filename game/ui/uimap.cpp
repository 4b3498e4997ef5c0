// The interface's calls into the map (g_uiMapSeam): the Game frame's map, its preferences and the loading
// screen's preview.
#include "engine/map/map.h"
#include "game/ui/uiclients.h"
#include "game/ui/uiseam.h"

namespace {

MathVec3 Vec(const float v[3]) {
    return {v[0], v[1], v[2]};
}

u32 IsCreated() {
    return MapIsCreated() ? 1 : 0;
}

// A map that could not be loaded from its file is not entered: the default map that stands in for it is
// destroyed again, so the mission client asks for the map anew instead of the game entering a flat world.
u32 Create(const wchar *path, u32, u32, u32) {
    MapLoad(path, nullptr, nullptr, nullptr);
    if (MapLoadedFile()) return 1;
    MapDestroy();
    return 0;
}

void GetRect(float rect[4]) {
    MapRect r;
    MapGetRect(&r);
    rect[0] = r.minX;
    rect[1] = r.minY;
    rect[2] = r.maxX;
    rect[3] = r.maxY;
}

void Update(float elapsed, const float eye[3], const float target[3], const float up[3], float viewDir[3]) {
    MathVec3 dir;
    MapUpdate(elapsed, Vec(eye), Vec(target), Vec(up), &dir);
    viewDir[0] = dir.x;
    viewDir[1] = dir.y;
    viewDir[2] = dir.z;
}

void PrepareRender(float elapsed) {
    MapRenderReflection(elapsed, 0, nullptr);
}

void Render(float elapsed, TArray<HGrModel> *models) {
    MapRender(elapsed, models, nullptr, nullptr, nullptr);
}

void PreviewCamera(float eye[3], float target[3]) {
    MathVec3 e, t;
    MapGetMissionCamera(&e, &t);
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    target[0] = t.x, target[1] = t.y, target[2] = t.z;
}

void Preview(const float eye[3], const float target[3], const float up[3]) {
    MapRenderPreview(Vec(eye), Vec(target), Vec(up), nullptr);
}

bool IntersectRay(const f32 start[3], const f32 direction[3], f32 hit[3], i32 *plane) {
    MathVec3 at;
    u32 p = 0;
    const bool found = MapIntersectRay(Vec(start), Vec(direction), &at, &p);
    hit[0] = at.x, hit[1] = at.y, hit[2] = at.z;
    *plane = (i32)p;
    return found;
}

bool StartPoint(u32 kind, u32 index, f32 point[2]) {
    const MapStartPoint *start = MapGetStartPoint(kind, index);
    if (!start) return false;
    point[0] = start->x;
    point[1] = start->y;
    return true;
}

} // namespace

void UiMapRegister() {
    static const UiMapProcs s_procs = [] {
        UiMapProcs procs = g_uiMapSeam.Defaults();
        procs.mapSetPref = MapSetPref;
        procs.mapApplyTerrainPrefs = MapApplyTerrainPrefs;
        procs.mapGetPref = MapGetPref;
        procs.mapIsCreated = IsCreated;
        procs.mapCreate = Create;
        procs.mapSetId = MapSetId;
        procs.mapGetRect = GetRect;
        procs.mapUpdate = Update;
        procs.mapPrepareRender = PrepareRender;
        procs.mapRender = Render;
        procs.mapDestroy = MapDestroy;
        procs.mapGetPreviewCamera = PreviewCamera;
        procs.mapRenderPreview = Preview;
        procs.mapIntersectRay = IntersectRay;
        procs.mapGetStartPoint = StartPoint;
        return procs;
    }();
    g_uiMapSeam.Register(&s_procs);
}
