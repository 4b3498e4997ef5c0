/*
 * Turns composite handles into objects and forwards calls to them or to the composite data.
 * Handles are resolved with one shared access key, and calls meant for players then check the
 * concrete class. A module-wide reference, the controlled player, stands in for a null handle in
 * some calls and is also passed along when item models and geometry are looked up.
 * CompositeInitialize loads the data, CompositeUpdatePending must then be called repeatedly to
 * poll it and retry queued rebuilds, and CompositeShutdown drops the cache and the held reference.
 */
#include "game/composite/cpsapi.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpsint.h"
#include "game/composite/cpsplayer.h"
#include "game/composite/data/cpsdata.h"

#include <cstring>

namespace {

constexpr const char *COMPOSITE_TYPE_NAME = "HComposite";
constexpr const char *COMPOSITE_PLAYER_TYPE_NAME = "HCompositePlayer";
// The order here is the order of entries in a summary; a slot that is not listed never appears in
// one.
const u32 s_summarySlots[COMPOSITE_SUMMARY_ENTRIES] = {4, 2, 6, 3, 5}; // COMPOSITE_SUMMARY_SLOTS

// Holds a counted reference of its own, or null when no player is controlled.
CICompositePlayer *s_controlledPlayer;

CIComposite *Get(const void *composite) {
    return (CIComposite *)HandleGetObject(composite, COMPOSITE_ACCESS_KEY);
}

// The result can still be null, when no handle is given and no player is controlled.
CIComposite *GetOrControlled(const void *composite) {
    return composite ? Get(composite) : s_controlledPlayer;
}

// Null passes through, so callers can test for it afterwards; a composite of another class trips
// the assertion.
CICompositePlayer *Player(CIComposite *c) {
    if (!c) return nullptr;
    CICompositePlayer *player = dynamic_cast<CICompositePlayer *>(c);
    ASSERTMSG(player, "player composite");
    return player;
}

// The caller receives a duplicate model handle of its own, separate from the one the composite
// keeps. The scale comes in as a value because players and monsters obtain it differently.
void Outputs(CIComposite *c, HModel *model, f32 *scale, f32 s) {
    if (model) *model = (HModel)HandleDuplicate(c->m_model);
    if (scale) *scale = s;
}

} // namespace

CICompositePlayer *CompositeGetControlledPlayer() {
    return s_controlledPlayer;
}

void CompositeInitialize() {
    CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
}

void CompositeShutdown() {
    CompositeCacheClear();
    if (s_controlledPlayer) {
        ASSERTMSG(s_controlledPlayer->GetRefCount(), "prevCount");
        CICompositePlayer *old = s_controlledPlayer;
        // Cleared before the release, so that whatever the release runs already finds no
        // controlled player.
        s_controlledPlayer = nullptr;
        old->Release();
    }
}

void CompositeUpdatePending() {
    CompositeDataPoll();
    CompositeList &pending = CompositePendingList();
    for (CompositeListNode *node = pending.Head(); node;) {
        // The successor is read first, because unlinking the node would lose the way to it. A
        // composite whose Rebuild returns false stays queued and is tried again on the next call.
        CompositeListNode *next = pending.Next(node);
        if (node->owner->Rebuild()) pending.Unlink(node);
        node = next;
    }
}

HCompositePlayer CompositePlayerCreate(u32 createFlags, u32 resolution, u32 appearance, const GrVec3 &position,
                                       HModel *model, f32 *scale) {
    CICompositePlayer *c = new CICompositePlayer(createFlags, resolution, appearance, position);
    HCompositePlayer handle =
        (HCompositePlayer)HandleCreate(c, COMPOSITE_PLAYER_TYPE_NAME, COMPOSITE_ACCESS_KEY, nullptr, nullptr);
    // A player's scale is read from its finished model, whereas the monster creators below report
    // theirs through a pointer.
    Outputs(c, model, scale, ModelGetScale(c->m_model));
    return handle;
}

HComposite CompositeMonsterCreate(u32 modelFileId, u32 geometryFileId, const GrVec3 &position, HModel *model,
                                  f32 *scale) {
    // Stays 1 unless CompositeMonsterNew writes another scale.
    f32 s = 1;
    CICompositeMonster *c = CompositeMonsterNew(modelFileId, geometryFileId, position, &s);
    HComposite handle = (HComposite)HandleCreate(c, COMPOSITE_TYPE_NAME, COMPOSITE_ACCESS_KEY, nullptr, nullptr);
    Outputs(c, model, scale, s);
    return handle;
}

HComposite CompositeMonsterCreateForAgent(u32 agentId, u32 classWord, const GrVec3 &position, HModel *model,
                                          f32 *scale) {
    f32 s = 1;
    CICompositeMonster *c = CompositeMonsterNewForAgent(agentId, classWord, position, &s);
    HComposite handle = (HComposite)HandleCreate(c, COMPOSITE_TYPE_NAME, COMPOSITE_ACCESS_KEY, nullptr, nullptr);
    Outputs(c, model, scale, s);
    return handle;
}

// A null composite only gives up the current controlled player.
void CompositeSetControlledPlayer(const void *composite) {
    CICompositePlayer *next = composite ? Player(Get(composite)) : nullptr;
    // The new reference is taken before the old one goes: the same composite again stays alive.
    if (next) next->AddRef();
    CICompositePlayer *old = s_controlledPlayer;
    s_controlledPlayer = next;
    if (old) {
        ASSERTMSG(old->GetRefCount(), "prevCount");
        old->Release();
    }
}

// Gives a duplicate handle that the caller has to close, or null when the composite handle
// resolves to no object.
HModel CompositeGetModel(const void *composite) {
    ASSERTMSG(composite, "composite");
    CIComposite *c = Get(composite);
    return c ? (HModel)HandleDuplicate(c->m_model) : nullptr;
}

// The handle must resolve to a live composite, since its object is used directly.
void CompositeSetSlotItem(const void *composite, u32 slot, u32 itemId, u32 colour) {
    ASSERTMSG(composite, "composite");
    Get(composite)->SetSlotItem(slot, itemId, colour);
}

u32 CompositeGetSlotItem(const void *composite, u32 slot) {
    ASSERTMSG(composite, "composite");
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    return Get(composite)->m_slotItemId[slot];
}

HModel CompositeGetSlotModel(const void *composite, u32 equipSlot) {
    ASSERTMSG(composite, "composite");
    ASSERTMSG(equipSlot < COMPOSITE_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return Get(composite)->GetSlotModel(equipSlot);
}

u32 CompositeGetSlotClassFlags(const void *composite, u32 equipSlot) {
    ASSERTMSG(composite, "composite");
    ASSERTMSG(equipSlot < COMPOSITE_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return Get(composite)->GetItemClassFlags(equipSlot);
}

// The dye is both value and switch: 5 passes the dye flag together with 5, while 0 passes no flag.
// With a null handle and no controlled player nothing happens.
void CompositeSetItem(const void *composite, u32 compositeId, u32 colour, u32 dye) {
    ASSERTMSG(compositeId, "id");
    if (CICompositePlayer *p = Player(GetOrControlled(composite)))
        p->SetItem(compositeId, colour, dye ? COMPOSITE_ITEM_FLAG_DYE : 0, dye);
}

void CompositeClearItems(const void *composite) {
    if (CICompositePlayer *p = Player(GetOrControlled(composite))) p->ClearItems();
}

// Unlike CompositeSetItem, this asserts that there is a handle or a controlled player. False also
// comes back when no player is found, and the scale is then left unwritten.
bool CompositeSetAppearance(const void *composite, u32 appearance, f32 *scale) {
    ASSERTMSG(composite || s_controlledPlayer, "composite || s_controlledPlayer");
    CICompositePlayer *p = Player(GetOrControlled(composite));
    return p ? p->SetAppearance(appearance, scale) : false;
}

void CompositeSetComponentMasks(const void *composite, u32 showBase, u32 hideBase, u32 showItem, u32 hideItem) {
    ASSERTMSG(composite, "composite");
    Player(Get(composite))->SetComponentMasks(showBase, hideBase, showItem, hideItem);
}

void CompositeSetTabard(const void *composite, const CompositeTabard *tabard, u32 teamColorId) {
    ASSERTMSG(composite, "composite");
    Player(Get(composite))->SetTabard(tabard, teamColorId);
}

void CompositeSetTeamColor(const void *composite, u32 teamColorId) {
    ASSERTMSG(composite, "composite");
    ASSERTMSG(teamColorId, "teamColorId");
    // Goes through SetTabard with no tabard, so that only the team colour is supplied.
    Player(Get(composite))->SetTabard(nullptr, teamColorId);
}

void CompositeClearEmblem(const void *composite) {
    ASSERTMSG(composite, "composite");
    Player(Get(composite))->ClearEmblem();
}

bool CompositeGetSummary(const void *composite, CompositeSummary *summary) {
    ASSERTMSG(summary, "summary");
    // Zeroed before the lookup, so a false return still leaves a valid, empty summary.
    memset(summary, 0, sizeof(*summary));
    CICompositePlayer *p = Player(GetOrControlled(composite));
    if (!p) return false;
    summary->appearance = p->m_appearance;
    for (u32 slot : s_summarySlots) {
        const ItemCliData &data = p->m_slotItemData[slot];
        if (!data.fileId || !(data.flags & ITEM_FLAG_COMPOSITE)) continue;
        // Entries are packed without gaps: if only slots 2 and 3 qualify, they become entries 0
        // and 1 and count ends at 2.
        const u32 n = summary->count++;
        summary->ids[n] = data.fileId;
        summary->colours[n] = data.color;
        // Three cases: a dye flag with material 7 reports 7, a dye flag with material 0 reports
        // the default 43, and no dye flag reports 0 whatever the material.
        summary->dyes[n] = (data.flags & COMPOSITE_ITEM_FLAG_DYE)
                               ? (data.material ? data.material : COMPOSITE_SUMMARY_DEFAULT_DYE)
                               : 0;
    }
    return true;
}

void CompositeRefreshMonsterParts(const void *composite, u32 agentId) {
    ASSERTMSG(composite, "composite");
    CompositeMonsterRefreshParts(Get(composite), agentId);
}

void CompositeRefreshItem(u32 itemId) {
    ASSERTMSG(itemId, "itemId");
    CompositeList &all = CompositeAllList();
    // Every living composite is told, and each decides for itself whether the item concerns it.
    // The successor is read after the call, so RefreshItem must not unlink its own node from this
    // list.
    for (CompositeListNode *node = all.Head(); node; node = all.Next(node)) node->owner->RefreshItem(itemId);
}

HModel CompositeCreateItemModel(u32 itemId, const GrVec3 &position) {
    ASSERTMSG(itemId, "itemId");
    const ItemCliData *data = ItemCliGetData(itemId);
    ASSERTMSG(data && (data->flags & ITEM_FLAG_COMPOSITE), "ItemCliGetData(itemId).flags & ITEM_FLAG_COMPOSITE");
    // The controlled player is passed as the context and may be null here.
    return CreateItemModel(s_controlledPlayer, itemId, position);
}

u32 CompositeGetGeometry(u32 compositeId) {
    return GetCompositeGeometry(compositeId, s_controlledPlayer);
}

const u16 *CompositeGetIds(u32 type, u32 race, u32 profession, u32 *count) {
    return CompositeDataGetIds(type, race, profession, count);
}

u32 CompositeGetType(u32 id) {
    return CompositeDataGetType(id);
}

bool CompositeIsItem(u32 id) {
    return CompositeDataIsItem(id);
}

bool CompositeMatches(u32 id, u32 profession, u32 type) {
    return CompositeDataMatches(id, profession, type);
}

// Appends to the list without clearing it or looking for duplicates, so a file shared by two ids
// is added twice.
void CompositeGetManifestFiles(u32 idCount, const u32 *ids, TArray<u32> *files) {
    ASSERTMSG(!idCount || ids, "!idCount || ids");
    ASSERTMSG(files, "files");
    u32 records = 0;
    // Called only for the record count, which bounds the ids below.
    CompositeDataGetRecords(&records);
    for (u32 i = 0; i < idCount; ++i) {
        // Ids come from servers and item data: one that names no record adds nothing.
        if (!ids[i] || ids[i] >= records) continue;
        const CompositeRecord &r = CompositeDataGetRecord(ids[i]);
        // Only logged: the files of a non-item composite are still added.
        if (CompositeRecordType(r) < COMPOSITE_TYPE_FIRST_ITEM)
            LogPrintfA(1, "Non-item composite %u requested for manifest", ids[i]);
        if (r.word & COMPOSITE_FLAG_DEV) continue;
        for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot)
            if (r.file[slot] && CompositeDataCheckFileId(r.file[slot])) files->Add(r.file[slot]);
    }
}

void CompositeGetAllManifestFiles(TArray<u32> *files) {
    ASSERTMSG(files, "files");
    u32 records = 0;
    const CompositeRecord *r = CompositeDataGetRecords(&records);
    // Starts at 1 because id 0 means no composite, as in the function above.
    for (u32 id = 1; id < records; ++id) {
        if (r[id].word & COMPOSITE_FLAG_DEV) continue;
        for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot) {
            const u32 file = r[id].file[slot];
            if (!file || !CompositeDataCheckFileId(file)) continue;
            // A slot with file flags contributes the following id instead: file 500 is added as
            // 501 there and as 500 elsewhere. The check above is still made on the unshifted id,
            // and CompositeGetManifestFiles adds that id unshifted.
            files->Add(CompositeDataGetFileFlags(slot) ? file + 1 : file);
        }
    }
}

HGrTexture CompositeLoadItemUiTexture(u32 itemId) {
    ASSERTMSG(itemId, "itemId");
    const ItemCliData *data = ItemCliGetData(itemId);
    // An item without data still goes through the loader, with all values zero, so the loader
    // chooses the result.
    if (!data) return LoadUiTexture(0, 0, 0, 0);
    return LoadUiTexture(data->fileId, data->flags, data->color, data->material);
}

// Forces the dye flag on with colour and dye both 0. A file id of 0 is accepted only when the
// flags do not mark a composite.
HGrTexture CompositeLoadUiTextureForFlags(u32 fileId, u32 itemFlags) {
    ASSERTMSG(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return LoadUiTexture(fileId, itemFlags | COMPOSITE_ITEM_FLAG_DYE, 0, 0);
}

HGrTexture CompositeLoadUiTextureDyed(u32 fileId, u32 itemFlags, u32 colour, u32 dye) {
    ASSERTMSG(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return LoadUiTexture(fileId, itemFlags | COMPOSITE_ITEM_FLAG_DYE, colour, dye);
}

// With no item flags from the caller, the file is loaded as a non-composite item, so the id must
// not be 0.
HGrTexture CompositeLoadUiTextureById(u32 fileId) {
    ASSERTMSG(fileId, "fileId");
    return LoadUiTexture(fileId, COMPOSITE_ITEM_FLAG_DYE, 0, 0);
}

// Counted by walking the list on each call; no running total is kept here.
u32 CompositeCount() {
    u32 n = 0;
    CompositeList &all = CompositeAllList();
    for (CompositeListNode *node = all.Head(); node; node = all.Next(node)) ++n;
    return n;
}
