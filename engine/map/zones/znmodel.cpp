// What the ground cover reads of a model file on first use: its bounding entries (draw distance, height,
// collision radius) and whether it is solid.
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/map/zones/znint.h"

namespace {

// The solid bit of the model's class flags.
constexpr u32 MODEL_FLAG_SOLID = 0x40;

} // namespace

ZoneModelData *ZoneModelDataGet(ZoneModelTables *tables, const wchar *fileName) {
    if (ZoneModelData *data = tables->modelData.Find(fileName)) return data;
    ZoneModelData *data = NEW(ZoneModelData){};
    data->name = StrDup(fileName);
    tables->modelData.Add(data, StrHashI(data->name));
    u32 error = 0;
    HFile file = ModelOpenCollisionFile(fileName, &error);
    if (!file) return data;
    u32 skelFlags = 0, geomFlags = 0;
    TArray<ModelCollisionRecord> planes(16), cylinders(4);
    ModelReadCollisionInfo(file, &skelFlags, &geomFlags, &planes, &cylinders);
    // Each bounding entry: kind, a (radius), b (top), bottom.
    for (u32 i = 0; i < cylinders.Count(); ++i) {
        u32 kind;
        f32 a, b;
        MemCopy(&kind, cylinders[i].bytes, 4);
        MemCopy(&a, cylinders[i].bytes + 4, 4);
        MemCopy(&b, cylinders[i].bytes + 8, 4);
        if (kind == 0) {
            if (data->height == 0) data->height = b;
            data->drawDistance = ZoneModelDrawDistance(a, b);
        } else if (kind == 1) {
            data->collisionRadius = a;
            data->height = b;
        }
    }
    data->solid = (skelFlags & MODEL_FLAG_SOLID) ? 1 : 0;
    HandleClose(file);
    return data;
}
