// The props record: placing props, the shared model records, keys, texture customisation entries, the
// debug view modes and the simple queries.
#include "engine/map/props/props.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propsseam.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Read when a props record is created, so a change leaves the draw distance of existing records
// alone. The setter turns 0 into 1.
u32 s_detailScale = 1;
// Draw distance of the props at detail scale 1, and its cap.
constexpr f32 PROPS_DRAW_DISTANCE = 21504.0f;
constexpr f32 PROPS_DRAW_DISTANCE_MAX = 36864.0f;

Prop *PropAt(const Props *props, u32 index) {
    ASSERTMSG(props, "props");
    ASSERTMSG(index < props->propArray.Count(), "index < props->propArray.Count()");
    return props->propArray[index];
}

// XORs the bit patterns, so the order of the values does not count: {1, 0, 0, 0, 0} and {0, 1, 0,
// 0, 0} hash alike. An equal hash therefore only preselects, and the caller still compares the
// values.
u32 ColorHash(const f32 values[5]) {
    u32 hash = 0;
    for (u32 i = 0; i < 5; ++i) {
        u32 word;
        memcpy(&word, &values[i], 4);
        hash ^= word;
    }
    return hash;
}

} // namespace

Props *PropsCreate(const f32 mapRect[4]) {
    Props *props = NEW(Props);
    const f32 none[5] = {0, 0, 0, 0, 0};
    // Entry 0 of both tables stands for no customisation, and the searches in the setters start at
    // 1. It has to be added before any other entry.
    props->colorAdjusts.Add({0, {none[0], none[1], none[2], none[3], none[4]}});
    props->textureProcs.Add({0, nullptr});
    // Scale 1 gives 21504; scale 2 would give 43008 and is capped at 36864.
    const f32 distance = (f32)s_detailScale * PROPS_DRAW_DISTANCE;
    props->drawDistance = distance < PROPS_DRAW_DISTANCE_MAX ? distance : PROPS_DRAW_DISTANCE_MAX;
    PartitionInit(&props->partition);
    PartitionCreate(&props->partition, {mapRect[0], mapRect[1], mapRect[2], mapRect[3]}, PROPS_CELL_TILES);
    // Tells the partition where its entry sits inside a Prop; set before the first prop is placed.
    props->partition.m_entryOffset = offsetof(Prop, entry);
    return props;
}

void PropsDestroy(Props *props) {
    if (!props) return;
    for (u32 i = 0; i < props->propArray.Count(); ++i) {
        Prop *prop = props->propArray[i];
        HandleCloseSafe(prop->model);
        FREE(prop->textureName);
        PartitionRemoveObject(&props->partition, prop);
        // Props are built by placement new in pool memory, so the destructor is called by hand
        // before the memory goes back to the pool.
        prop->~Prop();
        props->propPool.Free(prop);
    }
    props->propPool.FreeAll("Props");
    while (PropModelData *model = props->modelHash.Head()) {
        // Unlinked before its name is freed, as the table looks records up by that name. The props
        // that point to these records are already gone.
        props->modelHash.Unlink(model);
        FREE(model->fileName);
        delete model;
    }
    while (PropKeyRecord *key = props->keyHash.Head()) props->keyHash.Unlink(key);
    PartitionDestroy(&props->partition);
    delete props;
}

void PropsSetDetailScale(u32 scale) {
    s_detailScale = scale ? scale : 1;
}

u32 PropsGetDetailScale() {
    return s_detailScale;
}

void PropsSetUpdatesEnabled(Props *props, bool enabled) {
    ASSERTMSG(props, "props");
    props->updatesSuspended = !enabled;
}

u32 PropsGetCount(const Props *props) {
    ASSERTMSG(props, "props");
    return props->propArray.Count();
}

u32 PropsFindIndex(const Props *props, u32 key) {
    ASSERTMSG(props, "props");
    const PropKeyRecord *record = props->keyHash.Find(key);
    // An unknown key gives all bits set, which read as i32 is the -1 that the path's findIndex
    // seam uses for no prop.
    return record ? record->propIndex : (u32)-1;
}

const wchar *PropsGetModelName(const Props *props, u32 index) {
    const Prop *prop = PropAt(props, index);
    return prop->model ? prop->modelData->fileName : nullptr;
}

HModel PropsDuplicateModel(const Props *props, u32 index) {
    const Prop *prop = PropAt(props, index);
    return prop->model ? (HModel)HandleDuplicate(prop->model) : nullptr;
}

void PropsRestoreTexture(Props *props, u32 index, u32 blitId) {
    Prop *prop = PropAt(props, index);
    if (prop->model) ModelRestoreBlitTexture(prop->model, blitId);
}

void PropsPlaySequence(Props *props, u32 index, u32 sequence, u32 flags) {
    Prop *prop = PropAt(props, index);
    // Recorded even without a model, so the request is kept on the prop when there is nothing to
    // play it on yet.
    prop->sequence[0] = sequence;
    prop->sequence[1] = flags;
    if (prop->model) g_propsModelSeam.Get()->playSequence(prop->model, sequence, flags);
}

void PropsSetColorAdjust(Props *props, u32 index, const f32 values[5]) {
    Prop *prop = PropAt(props, index);
    const u32 hash = ColorHash(values);
    u32 found = 0;
    // Props with bitwise equal values share one entry. Entry 0 is passed over, so five zeros set
    // explicitly get an entry of their own.
    for (u32 i = 1; i < props->colorAdjusts.Count() && !found; ++i) {
        const PropColorAdjust &entry = props->colorAdjusts[i];
        if (entry.hash == hash && !memcmp(entry.values, values, sizeof(entry.values))) found = i;
    }
    if (!found) {
        PropColorAdjust entry{hash, {}};
        memcpy(entry.values, values, sizeof(entry.values));
        found = props->colorAdjusts.Add(entry);
    }
    if (prop->colorAdjustIndex == found) return;
    prop->colorAdjustIndex = (u16)found;
    if (prop->model) PropsApplyTextureCustomisation(props, prop);
}

void PropsSetTextureProc(Props *props, u32 index, u32 parameter, PropsTextureProc proc) {
    Prop *prop = PropAt(props, index);
    u32 found = 0;
    if (parameter) {
        // The parameter alone identifies an entry: a later call with the same parameter reuses the
        // entry and the proc stored first. Parameter 0 skips the search and puts the prop back on
        // entry 0.
        for (u32 i = 1; i < props->textureProcs.Count() && !found; ++i)
            if (props->textureProcs[i].parameter == parameter) found = i;
        if (!found) found = props->textureProcs.Add({parameter, proc});
    }
    prop->textureProcIndex = (u16)found;
    if (prop->model) PropsApplyTextureCustomisation(props, prop);
}

u32 PropsShadeMode(u32 visMode, u32 flags) {
    switch (visMode) {
    case 0: return flags & PROP_FLAG_NO_COLLISION ? 0 : 2;
    case 1: return flags & PROP_FLAG_NO_SIGHT ? 0 : 1;
    case 2: return flags & (PROP_FLAG_NO_COLLISION | PROP_FLAG_NO_SIGHT) ? 0 : 3;
    case 3: return 9;
    case 4: return 10;
    case 5: return 0;
    case 6: return 0;
    default: FATAL("No valid case for switch variable 'props->visMode'");
    }
}

void PropsCycleViewMode(Props *props) {
    ASSERTMSG(props, "props");
    const u32 previous = props->visMode;
    // The result is dropped; the call serves to stop with the fatal error when the current mode is
    // not one of 0 to 6.
    PropsShadeMode(previous, 0);
    props->visMode = (previous + 1) % PROPS_VIEW_MODES;
    for (u32 i = 0; i < props->propArray.Count(); ++i) {
        Prop *prop = props->propArray[i];
        if (prop->model) PropsApplyViewMode(props, prop, previous);
    }
}

void PropsListForSight(const Props *props, TArray<PropsSightRecord> *list) {
    ASSERTMSG(props, "props");
    for (u32 i = 0; i < props->propArray.Count(); ++i) {
        const Prop *prop = props->propArray[i];
        list->Add({prop->modelData->fileName, prop->position, prop->forward, prop->up, prop->scale,
                   prop->keyRecord ? prop->keyRecord->key : (u32)-1, prop->flags, prop->propIndex});
    }
}

PropModelData *PropsFindModel(Props *props, const wchar *fileName) {
    if (PropModelData *model = props->modelHash.Find(fileName)) return model;
    PropModelData *model = NEW(PropModelData){StrDup(fileName), 0, 0, 0, 0, {}};
    props->modelHash.Add(model, StrHashI(fileName));
    return model;
}

Prop *PropsPlace(Props *props, const PropsPlacement &placement) {
    ASSERTMSG(props, "props");
    Prop *prop = new (props->propPool.Alloc(sizeof(Prop), "Props")) Prop{};
    prop->propIndex = props->propArray.Add(prop);
    prop->position = placement.position;
    prop->forward = placement.forward;
    prop->up = placement.up;
    prop->scale = placement.scale;
    prop->modelData = PropsFindModel(props, placement.modelName);
    prop->opacity = 1.0f;
    prop->fadeTimer = 1.5f;
    prop->flags = placement.flags;
    f32 radius = placement.radius;
    // The placement's radius wins, then the model's scaled by the prop, then the default. With no
    // placement radius, a model radius of 40 at scale 2 gives 80; a model record just created
    // still has radius 0 and falls through to the default.
    if (radius == 0) radius = prop->modelData->radius * prop->scale;
    if (radius == 0) radius = PROPS_DEFAULT_RADIUS;
    // Global props are kept in a plain list outside the partition, so the radius has no effect on
    // them.
    if (prop->flags & PROP_FLAG_GLOBAL)
        props->globalProps.Add(prop);
    else
        PartitionSetObjectCircle(&props->partition, prop, prop->position.x, prop->position.y, radius);
    return prop;
}

u32 PropsAllocExtraPoints(Props *props, u32 count) {
    // Next fit over the free spans from the rover, then the end of the store.
    const u32 spans = props->extraFree.Count();
    for (u32 n = 0; n < spans; ++n) {
        const u32 i = (props->extraRover + n) % spans;
        PropExtraSpan &span = props->extraFree[i];
        if (span.count < count) continue;
        // Taken from the front of the span: 3 points from a span at 100 with 8 free return 100 and
        // leave 5 free at 103. A used-up span stays in the list with count 0.
        const u32 first = span.first;
        span.first += count;
        span.count -= count;
        props->extraRover = i;
        return first;
    }
    // No span is large enough, so the store grows. Callers get an index, which still holds if
    // growing moves the points.
    const u32 first = props->extraPoints.Count();
    props->extraPoints.SetCount(first + count);
    return first;
}
