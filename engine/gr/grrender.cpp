/*
 * Turns an array of models into draw batches in the device's frame command queue.
 * GrDeviceRenderModels empties the sort groups, lets GrModelEnqueue fill them, refreshes the
 * nearest-depth tables, sorts the groups and joins them into one sequence. Draw ids are then
 * resolved per item, and the sequence is cut into batches wherever the light slots run out. The
 * steps depend on this order, since sorting and writing index the depth tables directly and the
 * writer needs the ids and light masks. All of it works on one shared RenderState, so calls must
 * not overlap.
 */
#include "engine/gr/grrender.h"

#include "base/core/assert.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"

#include <algorithm>
#include <limits>

namespace {

// The material flag that halves every colour channel of the draw.
constexpr u32 MATERIAL_HALVED_COLOR = 0x2000;
// Stands for a depth not seen yet: any finite depth replaces it in the minimum, and an entry left
// at it sorts last.
constexpr f32 FAR_DEPTH = std::numeric_limits<f32>::infinity();

// Indexed by sort order: 0 is unsorted, 1 to 3 go by shader, 4 to 11 back to front, 12 to 14 by
// state, 15 and 16 back to front.
const u32 s_sortType[GR_SORTS] = {
    GR_SORT_TYPE_NONE,          GR_SORT_TYPE_SHADER,        GR_SORT_TYPE_SHADER,
    GR_SORT_TYPE_SHADER,        GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
    GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
    GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
    GR_SORT_TYPE_STATE,         GR_SORT_TYPE_STATE,         GR_SORT_TYPE_STATE,
    GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
};

// What a draw item names: the submodel's material, or the debug renderer's slot that replaces it.
struct DrawIds {
    u32 shaderId;
    u32 shaderFlags;
    u32 textureSetId;
    u32 materialFlags;
};

// Module state reused by every call: the groups, the chained sequence with the ids its items are drawn
// with, and the depth tables (which only grow).
struct RenderState {
    TArray<GrSubmodel *> groups[GR_SORTS];
    TArray<GrSubmodel *> sequence{256};
    // Parallel to sequence: entry i holds what item i is drawn with.
    TArray<DrawIds> ids{256};
    TArray<f32> shaderDepth{64};
    TArray<f32> textureSetDepth{64};
};

RenderState &State() {
    static RenderState s_state;
    return s_state;
}

// Grows a depth table to hold the id, new entries filled with the value.
f32 &DepthEntry(TArray<f32> *table, u32 id, f32 fill) {
    if (id >= table->Count()) {
        const u32 old = table->Count();
        table->SetCount(id + 1);
        for (u32 i = old; i <= id; ++i) (*table)[i] = fill;
    }
    // The reference goes stale when the same table grows again, so use it before asking for
    // another entry of that table.
    return (*table)[id];
}

// Without keep, each table ends up with the smallest sortDepth of every shader and texture set in
// this call, taken over all groups. With keep, old depths stand and ids not met before enter at 0.
// Either way every id in use has an entry afterwards, which the sort and WriteBatch rely on
// because they index without a check.
void UpdateDepths(RenderState &state, bool keep) {
    if (!keep) {
        for (u32 i = 0; i < state.shaderDepth.Count(); ++i) state.shaderDepth[i] = FAR_DEPTH;
        for (u32 i = 0; i < state.textureSetDepth.Count(); ++i) state.textureSetDepth[i] = FAR_DEPTH;
    }
    // The decrement happens in the test, so the body sees groups 16 down to 1 and leaves out the
    // default group.
    for (u32 group = GR_SORTS; group-- > 1;) {
        const TArray<GrSubmodel *> &items = state.groups[group];
        for (u32 i = 0; i < items.Count(); ++i) {
            const GrSubmodel *item = items[i];
            if (keep) {
                DepthEntry(&state.shaderDepth, item->shaderId, 0);
                DepthEntry(&state.textureSetDepth, item->textureSetId, 0);
                continue;
            }
            // This reference survives the next DepthEntry call because that call can only grow the
            // other table.
            f32 &shader = DepthEntry(&state.shaderDepth, item->shaderId, FAR_DEPTH);
            if (item->sortDepth < shader) shader = item->sortDepth;
            f32 &set = DepthEntry(&state.textureSetDepth, item->textureSetId, FAR_DEPTH);
            if (item->sortDepth < set) set = item->sortDepth;
        }
    }
}

// Ascending (shader id, texture-set id, view id), ids as signed values.
bool StateLess(const GrSubmodel *a, const GrSubmodel *b) {
    // Read as signed, an id with its top bit set sorts before the small ones.
    if (a->shaderId != b->shaderId) return (i32)a->shaderId < (i32)b->shaderId;
    if (a->textureSetId != b->textureSetId) return (i32)a->textureSetId < (i32)b->textureSetId;
    return a->viewId < b->viewId;
}

// An item takes lights when its shader uses the vertex colour, or under any debug renderer,
// provided its geometry has normals. Only dynasets are asked for normals; geosets pass.
bool Lit(const GrSubmodel *item, bool debugRenderer) {
    if (!debugRenderer && !(item->shaderFlags & GR_SHADER_VERTEX_COLOR)) return false;
    return !item->dynaset || (item->dynaset->GetFvf() & GR_FVF_NORMAL);
}

// Light pass of the batch starting at first: the index one past its last item.
u32 AssignLights(const TArray<GrSubmodel *> &sequence, u32 first, u32 deviceId, bool debugRenderer) {
    // Light slots taken so far by this batch, carried from item to item; the next batch starts
    // again from zero.
    u32 used = 0;
    u32 i = first;
    for (; i < sequence.Count(); ++i) {
        GrSubmodel *item = sequence[i];
        if (!Lit(item, debugRenderer)) {
            // WriteBatch copies the mask of lit and unlit items alike, so an unlit one must not
            // keep an old mask.
            item->lightMask = 0;
            continue;
        }
        const bool collected = GrLightCollect(deviceId, item->lightZone, item->privateZone, item->bound, true,
                                              &item->lightMask, &used);
        // The first item is accepted even when its lights do not fit; otherwise end would equal
        // first and the caller's loop would never advance. A later item that fails is collected
        // again at the head of the next batch.
        if (!collected && i > first) break; // the slots are used up: the next batch starts here
    }
    return i;
}

// The ids of every item of the sequence; a debug renderer's select replaces each item's material, so
// that its flat colours show whatever the scene draws with.
void ResolveIds(RenderState &state, CRefObject *debugRenderer) {
    state.ids.SetCount(state.sequence.Count());
    for (u32 i = 0; i < state.sequence.Count(); ++i) {
        const GrSubmodel *item = state.sequence[i];
        DrawIds &ids = state.ids[i];
        // Works on a copy, so a debug renderer's replacement leaves the submodel and the ordering
        // made from its own ids untouched.
        ids = {item->shaderId, item->shaderFlags, item->textureSetId, item->materialFlags};
        if (debugRenderer)
            g_grDebugSeam.Get()->select(debugRenderer, &ids.shaderId, &ids.shaderFlags, &ids.textureSetId,
                                        &ids.materialFlags);
    }
}

// Walks the items twice with the same conditions, first to measure and then to write, so a change
// to one loop needs the same change in the other; the final assertion compares them. Three items
// with shaders 5, 5, 6 and texture sets 1, 2, 2 take two shader records, two texture-set records
// and three draws.
void WriteBatch(const TArray<GrSubmodel *> &sequence, u32 first, u32 end, u32 deviceId, RenderState &state) {
    const TArray<DrawIds> &ids = state.ids;
    // The batch's size first, so that it is written as one record: header, then items.
    u32 bytes = sizeof(DdiCmdDrawBatch);
    for (u32 i = first; i < end; ++i) {
        // The first item restates shader and texture set, so a batch does not depend on the state
        // the previous one left.
        if (i == first || ids[i - 1].shaderId != ids[i].shaderId) bytes += sizeof(DdiCmdDrawShader);
        if (i == first || ids[i - 1].textureSetId != ids[i].textureSetId)
            bytes += sizeof(DdiCmdDrawTextureSet);
        bytes += sizeof(DdiCmdDrawGeometry);
    }
    auto *batch = (u8 *)GrDdiCommandAlloc(deviceId, GR_QUEUE_FRAME, bytes);
    ASSERT(batch);
    auto *header = (DdiCmdDrawBatch *)batch;
    // size covers the header alone; batchBytes covers the header and all the items after it.
    header->size = sizeof(DdiCmdDrawBatch);
    header->type = DDI_CMD_DRAW_BATCH;
    header->ambientColor = GrLightGetAmbientColor();
    header->batchBytes = bytes;
    u8 *at = batch + sizeof(DdiCmdDrawBatch);

    u32 run = 0, previousSort = 0;
    for (u32 i = first; i < end; ++i) {
        const GrSubmodel *item = sequence[i];
        const DrawIds &draw = ids[i];
        if (i == first || ids[i - 1].shaderId != draw.shaderId) {
            auto *cmd = (DdiCmdDrawShader *)at;
            *cmd = {sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER, draw.shaderId, draw.shaderFlags};
            at += sizeof(*cmd);
        }
        // The depth is looked up with the submodel's own set id, because the table was sized from
        // those ids and may have no entry for a debug slot's set.
        if (i == first || ids[i - 1].textureSetId != draw.textureSetId) {
            // A debug slot's texture set takes the priority of the set it stands in for.
            auto *cmd = (DdiCmdDrawTextureSet *)at;
            *cmd = {sizeof(DdiCmdDrawTextureSet), DDI_CMD_DRAW_TEXTURE_SET, draw.textureSetId,
                    state.textureSetDepth[item->textureSetId]};
            at += sizeof(*cmd);
        }
        // Items that share a run number belong to one order-free stretch, while each back-to-front
        // item gets its own. Sort orders 1, 1, 4, 4, 12, 12 give runs 1, 1, 2, 3, 4, 4.
        if (item->sortOrder != previousSort || s_sortType[item->sortOrder] == GR_SORT_TYPE_BACK_TO_FRONT)
            ++run;
        previousSort = item->sortOrder;
        auto *cmd = (DdiCmdDrawGeometry *)at;
        cmd->size = sizeof(DdiCmdDrawGeometry);
        cmd->type = item->dynaset ? DDI_CMD_DRAW_DYNAMIC : DDI_CMD_DRAW_GEOSET;
        cmd->modelId = item->modelId;
        cmd->submodel = item->index;
        cmd->geometryId = item->dynaset ? (u32)item->dynasetId : (u32)item->geosetId;
        cmd->viewId = (u32)item->viewId;
        cmd->materialFlags = draw.materialFlags;
        // The shift halves all four channels at once, and the mask clears the bit each one
        // receives from its neighbour: 0xFF804020 becomes 0x7FC02010, then 0x7F402010.
        cmd->color =
            (draw.materialFlags & MATERIAL_HALVED_COLOR) ? (item->color >> 1) & 0x7F7F7F7F : item->color;
        cmd->run = run;
        cmd->lightMask = item->lightMask;
        // Points into the submodel, which must therefore stay unchanged until the command has been
        // read.
        cmd->params = item->parameters.Ptr();
        cmd->paramCount = item->parameters.Count();
        at += sizeof(*cmd);
    }
    ASSERT(at == batch + bytes);
}

} // namespace

// The depth tables must already have an entry for every id among the items, as UpdateDepths
// provides. The default group has no sort type and ends in the FATAL.
void GrRenderSortGroup(u32 sortGroup, TArray<GrSubmodel *> *items) {
    RenderState &state = State();
    GrSubmodel **begin = items->Ptr(), **end = begin + items->Count();
    switch (s_sortType[sortGroup]) {
    case GR_SORT_TYPE_SHADER: {
        const f32 *shaderDepth = state.shaderDepth.Ptr(), *setDepth = state.textureSetDepth.Ptr();
        std::sort(begin, end, [&](const GrSubmodel *a, const GrSubmodel *b) {
            const f32 da = shaderDepth[a->shaderId], db = shaderDepth[b->shaderId];
            if (da != db) return da < db;
            // Shaders of equal depth are told apart by id; otherwise their items could interleave
            // and cost extra shader records.
            if (a->shaderId != b->shaderId) return (i32)a->shaderId < (i32)b->shaderId;
            const f32 ta = setDepth[a->textureSetId], tb = setDepth[b->textureSetId];
            if (ta != tb) return ta < tb;
            if (a->textureSetId != b->textureSetId) return (i32)a->textureSetId < (i32)b->textureSetId;
            return a->viewId < b->viewId;
        });
        break;
    }
    case GR_SORT_TYPE_BACK_TO_FRONT:
        std::sort(begin, end, [](const GrSubmodel *a, const GrSubmodel *b) {
            if (a->sortDepth != b->sortDepth) return a->sortDepth > b->sortDepth;
            return StateLess(a, b);
        });
        break;
    case GR_SORT_TYPE_STATE: std::sort(begin, end, StateLess); break;
    default: FATAL("No valid case for switch variable 's_sortType[sortGroup]'");
    }
}

const TArray<f32> &GrRenderGetShaderDepths() {
    return State().shaderDepth;
}

const TArray<f32> &GrRenderGetTextureSetDepths() {
    return State().textureSetDepth;
}

void GrDeviceRenderModels(HGrDevice device, u32 count, const HGrModel *models, u32 flags) {
    bool debugRenderer = false;
    const u32 deviceId = IGrDeviceBeginDraw(device, &debugRenderer);
    ++g_grCounter[GR_COUNTER_RENDER_CALLS];
    // Counts the handles passed in, including those that yield no object and are skipped below.
    g_grCounter[GR_COUNTER_MODELS] += count;

    RenderState &state = State();
    for (u32 group = 0; group < GR_SORTS; ++group) state.groups[group].Truncate(0);
    f32 *layerTriangles = GrDeviceGetLayerTriangles(deviceId);
    for (u32 i = 0; i < count; ++i) {
        CIGrModel *model = GrModelGetObject(models[i]);
        if (model) GrModelEnqueue(deviceId, model, layerTriangles, 0xFFFFFFFF, flags, state.groups);
    }

    UpdateDepths(state, (flags & GR_RENDER_KEEP_DEPTHS) != 0);
    ASSERTMSG(!state.groups[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    // Starts at 1 because GrRenderSortGroup rejects the default group; a group with fewer than two
    // items is already in order.
    for (u32 group = 1; group < GR_SORTS; ++group)
        if (state.groups[group].Count() >= 2) GrRenderSortGroup(group, &state.groups[group]);

    // Joining the groups in ascending sort order fixes the draw order. With nothing visible the
    // sequence stays empty and no batch is written.
    state.sequence.Truncate(0);
    for (u32 group = 1; group < GR_SORTS; ++group)
        state.sequence.AddCount(state.groups[group].Ptr(), state.groups[group].Count());

    ResolveIds(state, debugRenderer ? IGrDeviceGetDebugRenderer(deviceId) : nullptr);
    for (u32 first = 0; first < state.sequence.Count();) {
        const u32 end = AssignLights(state.sequence, first, deviceId, debugRenderer);
        WriteBatch(state.sequence, first, end, deviceId, state);
        first = end;
    }
}
