/*
 * Shows up to AV_MANNEQUINS posed figures, each built from an appearance and a list of items and
 * kept in a record looked up by index. Placement is stored first, AvMannequinCreate then builds
 * the composite and model at that place, and AvMannequinRender adds the models near a given point
 * to the frame. Releasing a figure drops its handles but keeps the record and its placement, while
 * AvMannequinShutdown deletes the records themselves.
 */
#include "game/agentview/avmannequin.h"

#include "base/core/assert.h"
#include "engine/gr/grdev.h"
#include "engine/model/model.h"
#include "game/composite/cpsapi.h"
#include "game/composite/cpsplayer.h"
#include "game/download/dnapi.h"

namespace {

// Downloads of the parts' files go ahead of the background ones.
constexpr u32 DOWNLOAD_FLAGS = 16;

TArray<AvMannequin *> &Records() {
    static TArray<AvMannequin *> records(8);
    return records;
}

// Creates records on demand and pads skipped indices with null, so index 5 on an empty array gives
// six slots with only the last one filled. Code that walks the array has to expect null.
AvMannequin *Record(u32 index) {
    ASSERTMSG(index < AV_MANNEQUINS, "index < 64");
    TArray<AvMannequin *> &records = Records();
    while (records.Count() <= index) records.Add(nullptr);
    if (!records[index]) records[index] = new AvMannequin;
    return records[index];
}

void ReleaseRecord(AvMannequin *m) {
    HandleCloseSafe(m->m_model);
    HandleCloseSafe(m->m_composite);
    m->m_model = nullptr;
    m->m_composite = nullptr;
}

} // namespace

void AvMannequinSetPlacement(u32 index, const GrVec3 &position, const f32 forward[2]) {
    if (index >= AV_MANNEQUINS) return; // a server's index beyond the figures is ignored
    // Only stores the values; AvMannequinCreate reads them when it places the model, so placement
    // has to come before it.
    AvMannequin *m = Record(index);
    m->forward[0] = forward[0];
    m->forward[1] = forward[1];
    m->position = position;
}

void AvMannequinCreate(u32 index, u32 appearance, u32 itemCount, const u32 *itemIds, const u32 *colours,
                       const u32 *dyes) {
    if (index >= AV_MANNEQUINS) return;
    AvMannequin *m = Record(index);
    // Creating over an existing figure replaces it: the old model and composite are closed first,
    // even if nothing new can be built afterwards.
    ReleaseRecord(m);
    // Without a graphics device (tools, tests of the queues) a mannequin shows nothing.
    if (!GrDeviceExists()) return;
    f32 scale = 1;
    HModel model = nullptr;
    m->m_composite =
        CompositePlayerCreate(COMPOSITE_CREATE_MODEL_FLAG, 0, appearance, m->position, &model, &scale);
    m->m_model = model;
    if (!m->m_composite) return;
    // Colours and dyes run parallel to the item ids, so all three arrays need at least itemCount
    // entries.
    for (u32 i = 0; i < itemCount; ++i) CompositeSetItem(m->m_composite, itemIds[i], colours[i], dyes[i]);
    TArray<u32> files(16);
    CompositeGetManifestFiles(itemCount, itemIds, &files);
    if (files.Count()) DownloadRequest(files.Count(), files.Ptr(), DOWNLOAD_FLAGS);
    if (!m->m_model) return;
    ModelSetPosition(m->m_model, m->position, GrVec3{m->forward[0], m->forward[1], 0});
    ModelPlaySequence(m->m_model, AV_MANNEQUIN_SEQ, 0);
    ModelSetScale(m->m_model, AV_MANNEQUIN_SCALE);
}

void AvMannequinRelease(u32 index) {
    TArray<AvMannequin *> &records = Records();
    if (index < records.Count() && records[index]) ReleaseRecord(records[index]);
}

void AvMannequinRender(const GrVec3 &point, f32, TArray<HGrModel> *models) {
    TArray<AvMannequin *> &records = Records();
    for (u32 i = 0; i < records.Count(); ++i) {
        AvMannequin *m = records[i];
        if (!m || !m->m_model) continue;
        const f32 dx = m->position.x - point.x, dy = m->position.y - point.y, dz = m->position.z - point.z;
        // Compares squared distances, which saves the square root; a figure exactly at the limit
        // is not drawn.
        if (dx * dx + dy * dy + dz * dz >= AV_MANNEQUIN_DISTANCE * AV_MANNEQUIN_DISTANCE) continue;
        // The pose does not advance: the figure stands still whatever the frame's time.
        const u32 before = models->Count();
        ModelRender(m->m_model, 0, models, 0);
        // Swaps each handle that ModelRender appended for a duplicate, so the frame's array holds
        // its own handles and entries from before this figure stay untouched.
        for (u32 k = before; k < models->Count(); ++k) (*models)[k] = (HGrModel)HandleDuplicate((*models)[k]);
    }
}

void AvMannequinShutdown() {
    TArray<AvMannequin *> &records = Records();
    for (u32 i = 0; i < records.Count(); ++i) {
        if (!records[i]) continue;
        ReleaseRecord(records[i]);
        ASSERTMSG(!records[i]->m_composite, "!m_composite");
        ASSERTMSG(!records[i]->m_model, "!m_model");
        delete records[i];
    }
    records.Clear();
}

const AvMannequin *AvMannequinGet(u32 index) {
    // Returns null for an index never used, but a released figure still returns its record, with
    // null model and composite.
    return index < Records().Count() ? Records()[index] : nullptr;
}
