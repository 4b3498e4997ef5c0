// The props' calls on their model instances: drawing and sequences through the model system (a test may put
// recorders in their place), the texture customisation and the debug view modes.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex.h"
#include "engine/map/props/props.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propsseam.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <cstring>

constinit TSeam<PropsModelProcs> g_propsModelSeam{PropsModelProcs{ModelRender, ModelPlaySequence}};

void PropsApplyTextureCustomisation(Props *props, Prop *prop) {
    if (!prop->textureProcIndex && !prop->colorAdjustIndex) return;
    HGrTexture texture = nullptr, file = nullptr;
    u32 slot = 2;
    ModelGetTexture(prop->model, 2, &texture, &file);
    HandleCloseSafe(file);
    if (!texture) {
        slot = 1;
        file = nullptr;
        ModelGetTexture(prop->model, 1, &texture, &file);
        HandleCloseSafe(file);
    }
    if (!texture) return;
    ModelRestoreBlitTexture(prop->model, slot);
    if (prop->textureProcIndex) {
        const PropTextureProcEntry &entry = props->textureProcs[prop->textureProcIndex];
        if (entry.proc) entry.proc(texture, entry.parameter, slot == 2);
    } else {
        const f32 *v = props->colorAdjusts[prop->colorAdjustIndex].values;
        GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    HandleClose(texture);
}

void PropsApplyViewMode(const Props *props, Prop *prop, u32 previousMode) {
    // The shading modes and the alternative material are one setting of the instance: mode 5 selects the
    // alternative material (its shading is the normal one); leaving it puts the normal material back first.
    if (previousMode == 5) ModelSetMaterialType(prop->model, 0);
    // The normal mode leaves the instance as it was made.
    if (props->visMode != PROPS_VIEW_NORMAL)
        ModelSetMaterialType(prop->model,
                             props->visMode == 5 ? 2 : PropsShadeMode(props->visMode, prop->flags));
}

bool PropsReadModelCollision(const wchar *fileName, TArray<PropsModelPoint> *points,
                             TArray<PropsModelBound> *bounds) {
    u8 stream = 0;
    const u32 id = ExtractArchiveFileId(fileName, &stream);
    // An archive model counts as held when the archive has its shipped form or what its bloat writes.
    if (id && !ArchiveHasStream(nullptr, id, stream) && !ArchiveHasStream(nullptr, id, MDL_STREAM_MODEL) &&
        !ArchiveHasStream(nullptr, id, MDL_STREAM_COLLISION)) {
        LogPrintfA(2, "Prop FileExists: %08x", id);
        return false;
    }
    HFile file = ModelOpenCollisionFile(fileName, nullptr);
    if (!file) return true;
    TArray<ModelCollisionRecord> records(64), cylinders(4);
    ModelReadCollisionInfo(file, nullptr, nullptr, &records, &cylinders);
    HandleClose(file);
    for (u32 i = 0; i < records.Count(); ++i) {
        const u8 *r = records[i].bytes;
        PropsModelPoint point{r[0], r[1], r[2], r[3], 0, 0, 0};
        memcpy(&point.x, r + 4, 12);
        points->Add(point);
    }
    // Bounding cylinder records: u32 slot, then radius, top, bottom.
    for (u32 i = 0; i < cylinders.Count(); ++i) {
        PropsModelBound bound;
        memcpy(&bound.id, cylinders[i].bytes, 4);
        memcpy(&bound.radius, cylinders[i].bytes + 4, 4);
        bounds->Add(bound);
    }
    return true;
}
