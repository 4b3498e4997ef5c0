/*
 * Shows items lying in the world, from their appearance to their pick-up. A new view appears at
 * once with glow and sound, unless its id is in the pending list; then it stays hidden until
 * AvItemStartDrop, whose animation ends in a trigger that finishes the appearance. A pick-up holds
 * the view back from updates and filters until AvItemPickupDone removes it. The pending ids, the
 * pick-ups and the label buffer are shared by all items, and an id has to be added before its view
 * is created.
 */
#include "game/agentview/avitem.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avtrigger.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsapi.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/tool/constitemcolor.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"

#include <algorithm>

namespace {

constexpr u32 MODEL_FLAGS = 2;
constexpr u32 GLOW_FILE = 0x5A3A;
constexpr u32 DROP_MODEL_FILE = 0x14A68;
constexpr u32 DEFAULT_DROP_SOUND = 0x165D7, DEFAULT_PICKUP_SOUND = 0x165DE;
constexpr u32 LABEL_GREY = 0xFF808080;
// Name parts of the label: everything for the player's own, all but the owner's part otherwise.
constexpr u32 NAME_PARTS_MINE = 255, NAME_PARTS_OTHER = 254;
constexpr u32 TEXT_SEPARATOR = 2, TEXT_RESERVED_FOR = 2502;
constexpr u32 PARAM_CODED = 10;
constexpr u32 AGENT_DEF_CHAR = 1;

// Drop and pick-up sounds by item type; types without a row take the defaults.
struct ItemSound {
    // Unused places hold ~0u. Type 16 stands in the second row, so it drops with sound 0x165DC and
    // is picked up with 0x165DD.
    u32 types[4];
    u32 drop, pickup;
};
const ItemSound ITEM_SOUNDS[] = {
    {{0, 19, ~0u, ~0u}, 0x165D2, 0x165D3},   {{2, 15, 16, 24}, 0x165DC, 0x165DD},
    {{4, 13, 27, 32}, 0x165E1, 0x165E2},     {{5, 26, ~0u, ~0u}, 0x165EA, 0x165EB},
    {{7, ~0u, ~0u, ~0u}, 0x165D4, 0x165D5},  {{10, ~0u, ~0u, ~0u}, 0x165E3, 0x165E4},
    {{20, ~0u, ~0u, ~0u}, 0x165D6, 0x165DB},
};

struct Pickup {
    u32 item, picker;
};
// The first two lists hold agent ids rather than pointers, so an entry can outlast its view. The
// label buffer is overwritten by each AvItemLabelText call that finds a valid item.
struct Lists {
    TArray<u32> pendingDrops{16};
    TArray<Pickup> pickups{16};
    TArray<TextCoded> label{64};
};
Lists &L() {
    static Lists lists;
    return lists;
}

const ItemSound *SoundRow(u32 type) {
    for (const ItemSound &row : ITEM_SOUNDS)
        for (u32 t : row.types)
            if (t == type) return &row;
    return nullptr;
}

void PlayFile(u32 fileId, const GrVec3 &position) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    AvPlaySoundFile(path, position, false);
}

HModel CreateModel(u32 fileId, const GrVec3 &position) {
    // Without a graphics device (tools, tests of the queues) an item shows nothing.
    if (!GrDeviceExists()) return nullptr;
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return ModelCreate(path, position, MODEL_FLAGS, nullptr);
}

u32 ItemType(const AvItem *item) {
    const ItemCliData *data = ItemCliGetData(item->m_itemId);
    return data ? data->type : ITEM_TYPES;
}

// Without data, a device or a created model, m_model stays as it was. Only the plain branch shifts
// the colour here; a composite is used as CompositeCreateItemModel returns it.
void BuildModel(AvItem *item) {
    const ItemCliData *data = ItemCliGetData(item->m_itemId);
    if (!data) return;
    HModel model = nullptr;
    if (!GrDeviceExists()) return;
    if (data->flags & ITEM_FLAG_COMPOSITE) {
        model = CompositeCreateItemModel(item->m_itemId, item->m_position);
    } else if (data->fileId) {
        model = CreateModel(data->fileId, item->m_position);
        if (model && !ConstItemColorIsIdentity(data->color, data->flags)) {
            ConstColorShift shift;
            ConstItemColorGetShift(data->color, data->flags, data->material, &shift);
            AvModelShiftTexture(model, 1, &shift);
        }
    }
    if (!model) return;
    AvAgentSetModel(item, model);
    HandleClose(model);
    ModelPlaySequence(item->m_model, AV_ITEM_SEQ, 3);
    ModelSetPosition(item->m_model, item->m_position, GrVec3{item->m_facing[0], item->m_facing[1], 0});
}

// The last step of an appearance, reached from the constructor, from AvItemStartDrop without an
// animation, or from the end of the drop. An existing glow is kept, and an item without data gets
// one too, since only a set AV_ITEM_DATA_NO_GLOW prevents it.
void FinishAppear(AvItem *item) {
    const ItemCliData *data = ItemCliGetData(item->m_itemId);
    if (!item->m_glowModel && !(data && (data->flags & AV_ITEM_DATA_NO_GLOW)))
        item->m_glowModel = CreateModel(GLOW_FILE, item->m_position);
    const u32 sound = AvItemDropSound(data ? data->type : ITEM_TYPES);
    PlayFile(sound ? sound : DEFAULT_DROP_SOUND, item->m_position);
    AvItemUpdateHighlight(item);
}

// Whether the item counts as the player's: no owner, an owner that left, or the view agent.
bool IsMine(const AvItem *item) {
    return !item->m_owner || !AgentExists(item->m_owner) || item->m_owner == ManagerGetViewAgent();
}

} // namespace

// 0 means that the type has no row; FinishAppear then plays the default file.
u32 AvItemDropSound(u32 type) {
    const ItemSound *row = SoundRow(type);
    return row ? row->drop : 0;
}
u32 AvItemPickupSound(u32 type) {
    const ItemSound *row = SoundRow(type);
    return row ? row->pickup : 0;
}

AvItem::AvItem(u32 agentId, u32 itemId) : AvAgent(agentId, AV_KIND_ITEM), m_itemId(itemId) {
    BuildModel(this);
    TArray<u32> &pending = L().pendingDrops;
    for (u32 i = 0; i < pending.Count(); ++i)
        if (pending[i] == agentId) {
            // It waits for its source to let it fall.
            pending.DeleteUnordered(i);
            // AV_ITEM_FLAG_VISIBLE is still unset, so Render skips the item, and neither glow nor
            // sound comes before the drop.
            return;
        }
    m_flags |= AV_ITEM_FLAG_VISIBLE;
    FinishAppear(this);
}

AvItem::~AvItem() {
    // AvItemPickupDone deletes the entry and clears the flag itself, so this search serves views
    // that end before their pick-up does.
    if (m_flags & AV_ITEM_FLAG_PICKUP) {
        TArray<Pickup> &pickups = L().pickups;
        for (u32 i = 0; i < pickups.Count(); ++i)
            if (pickups[i].item == m_agentId) {
                pickups.DeleteOrdered(i);
                break;
            }
    }
    // The trigger was created for this item and must not outlive it.
    if (m_dropTrigger) AvTriggerDestroy(m_dropTrigger);
    m_dropTrigger = nullptr;
    // Unlinking needs both models, so it comes before the handles close. m_model is still there
    // because the base destructor runs later.
    if (m_dropModel && m_model) ModelUnlink(m_dropModel, AV_ITEM_DROP_POINT, m_model);
    HandleCloseSafe(m_glowModel);
    HandleCloseSafe(m_dropModel);
    m_glowModel = m_dropModel = nullptr;
}

AvItem *AvItemFromAgent(AvAgent *agent) {
    return agent && agent->m_kind == AV_KIND_ITEM ? static_cast<AvItem *>(agent) : nullptr;
}

AvAgent *AvItemCreate(u32 agentId, u32 itemId) {
    return new AvItem(agentId, itemId);
}

void AvItem::GetMarkerStyle(u32 state, AvMarkerStyle *style) {
    style->color = state ? 0xFF00FF00 : 0x6000FF00;
    style->art = 1;
}

void AvItem::GetLabel(AvLabel *label, u32 extra[5]) {
    const bool ownerExists = m_owner && AgentExists(m_owner);
    const bool mine = IsMine(this);
    // An item that fails validation yields an empty label and five zero words, and its owner is
    // left alone.
    if (!ItemCliValidate(m_itemId)) {
        if (label) *label = AvLabel{};
        if (extra)
            for (u32 i = 0; i < 5; ++i) extra[i] = 0;
        return;
    }
    if (label) {
        const u32 color = mine ? 0 : LABEL_GREY;
        *label = AvLabel{ItemCliGetName(m_itemId, mine ? NAME_PARTS_MINE : NAME_PARTS_OTHER, 0), 1, color,
                         color, 0};
    }
    if (extra) {
        // The detail text cannot travel in a 32-bit word: the word says whether there is one, and
        // AvGetItemLabelText gives it.
        extra[0] = AvItemLabelText(this) ? 1 : 0;
        extra[2] = extra[4] = 0;
    }
    // This query also changes state: the id of an owner that left is forgotten here, after IsMine
    // has already treated the item as free.
    if (m_owner && !ownerExists) m_owner = 0;
}

// The result points into the shared buffer, so it is good only until the next call, which GetLabel
// also makes, or until AvItemFreeLists.
const TextCoded *AvItemLabelText(AvItem *item) {
    if (!ItemCliValidate(item->m_itemId)) return nullptr;
    TArray<TextCoded> &text = L().label;
    text.Truncate(0);
    const TextCoded *detail = ItemCliGetDetail(item->m_itemId, NAME_PARTS_MINE, 0);
    if (detail && detail[0]) TextAppendCoded(&text, detail);
    u32 def = 0;
    if (item->m_owner && AgentExists(item->m_owner) && AgentGetDef(item->m_owner, &def, nullptr) &&
        def == AGENT_DEF_CHAR) {
        // The separator goes in only after a detail text; without one the text starts with the
        // owner's part.
        if (text.Count()) TextAppendId(&text, TEXT_SEPARATOR);
        const TextParam params[2] = {TextParamCoded(PARAM_CODED, CharCliAgentGetName(item->m_owner)),
                                     TextParamEnd()};
        TextAppend(&text, TEXT_RESERVED_FOR, params);
    }
    if (!text.Count()) return nullptr;
    if (text[text.Count() - 1] != 0) text.Add(0);
    return text.Ptr();
}

void AvItem::Update(f32 elapsedSeconds) {
    if (!(m_flags & AV_ITEM_FLAG_PICKUP)) AvAgent::Update(elapsedSeconds);
}

bool AvItem::HitTest(const GrVec3 &origin, const GrVec3 &direction, f32 *distance) {
    if (m_opacity == 0) return false;
    // Small items get a larger target: with height 10, radius 20 and z = -100 the cylinder has
    // radius 30 and spans z from -125 to -100.
    const f32 h = std::max(Height(), 25.0f);
    return AvRayHitsCylinder(origin, direction, m_position.x, m_position.y, 1.5f * Radius(), m_position.z - h,
                             m_position.z, distance);
}

bool AvItem::Render(bool culled, f32 elapsedSeconds, TArray<HGrModel> *models) {
    if (culled) return false;
    // In a cinematic only two item types are drawn; the others leave before their fade is updated.
    if (ManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC)) {
        const u32 type = ItemType(this);
        if (type != AV_ITEM_TYPE_CINEMATIC_A && type != AV_ITEM_TYPE_CINEMATIC_B) return false;
    }
    // Comes before the visibility test, so the fade is also updated for an item that waits for its
    // drop.
    AvAgentUpdateFade(this);
    if (!(m_flags & AV_ITEM_FLAG_VISIBLE) || m_opacity == 0) return false;
    const u32 before = models->Count();
    // During the drop the item's model is linked to the drop model, so only the latter is passed
    // to ModelRender.
    if (m_dropModel)
        ModelRender(m_dropModel, elapsedSeconds, models, 0);
    else if (m_model)
        ModelRender(m_model, elapsedSeconds, models, 0);
    if (m_glowModel) {
        ModelSetPosition(m_glowModel, m_position, GrVec3{1, 0, 0});
        ModelRender(m_glowModel, elapsedSeconds, models, 0);
    }
    // The manager's frame list holds a reference to each model handed to it.
    for (u32 i = before; i < models->Count(); ++i) (*models)[i] = (HGrModel)HandleDuplicate((*models)[i]);
    m_flags |= AV_AGENT_FLAG_MODEL_PICK;
    return true;
}

u32 AvItem::MatchFilter(u32 mask, f32 *score) {
    if (score) *score = 0;
    if (!(mask & m_kind) || (m_flags & AV_ITEM_FLAG_PICKUP)) return 0;
    if ((mask & AV_ITEM_FILTER_OWN_ONLY) && m_owner && AgentExists(m_owner) &&
        m_owner != ManagerGetViewAgent())
        return 0;
    return mask & m_kind;
}

void AvItem::OnTrigger(void *value) {
    const AvTrigger *trigger = (const AvTrigger *)value;
    if (trigger->type != AV_ITEM_TRIGGER_DROP_END || !m_dropModel) return;
    // With the pointer cleared, the destructor will not destroy a trigger that has already fired.
    m_dropTrigger = nullptr;
    if (m_model) ModelUnlink(m_dropModel, AV_ITEM_DROP_POINT, m_model);
    HandleClose(m_dropModel);
    m_dropModel = nullptr;
    FinishAppear(this);
}

void AvItemSetOwner(AvItem *item, u32 owner) {
    if (item->m_owner == owner) return;
    item->m_owner = owner;
    AvSelectRefreshAgent(item->m_agentId);
    // A hidden item gets its highlight later, from FinishAppear.
    if (item->m_flags & AV_ITEM_FLAG_VISIBLE) AvItemUpdateHighlight(item);
}

void AvItemUpdateHighlight(AvItem *item) {
    const ItemCliData *data = ItemCliValidate(item->m_itemId) ? ItemCliGetData(item->m_itemId) : nullptr;
    const bool quiet = (data && (data->flags & AV_ITEM_DATA_NO_NEAR_LABEL)) ||
                       (item->m_owner && item->m_owner != ManagerGetViewAgent());
    AvAgentSetFlags(item, AV_AGENT_FLAG_NO_NEAR_LABEL, quiet);
}

// There are two ways out: with an animation, the trigger finishes the appearance after the
// sequence's duration; otherwise FinishAppear runs at once. The item becomes visible either way.
void AvItemStartDrop(AvItem *item, bool animate) {
    item->m_flags |= AV_ITEM_FLAG_VISIBLE;
    if (animate && !item->m_dropModel) {
        item->m_dropModel = CreateModel(DROP_MODEL_FILE, item->m_position);
        if (item->m_dropModel) {
            const u32 s = AvSeqChooseIndex(item->m_dropModel, 0, 0);
            // Without a sequence to play or an item model to carry, the drop model is closed again
            // below and the item appears directly.
            if (s != SEQ_NONE && item->m_model) {
                ModelPlaySequenceIndex(item->m_dropModel, s, 4);
                ModelLink(item->m_dropModel, AV_ITEM_DROP_POINT, item->m_model, 0);
                item->m_dropTrigger =
                    AvTriggerCreateForAgent(AV_ITEM_TRIGGER_DROP_END, AvSeqGetDuration(item->m_dropModel, s),
                                            nullptr, item, item->m_agentId);
                return;
            }
            HandleClose(item->m_dropModel);
            item->m_dropModel = nullptr;
        }
    }
    FinishAppear(item);
}

void AvItemStartDropFor(AvAgent *agent, bool animate) {
    if (AvItem *item = AvItemFromAgent(agent)) AvItemStartDrop(item, animate);
}

// Works only before the view is created, because the constructor is what reads the list.
// Duplicates are not filtered.
void AvItemAddPendingDrop(u32 itemAgentId) {
    L().pendingDrops.Add(itemAgentId);
}

bool AvItemIsPendingDrop(u32 itemAgentId) {
    const TArray<u32> &pending = L().pendingDrops;
    for (u32 i = 0; i < pending.Count(); ++i)
        if (pending[i] == itemAgentId) return true;
    return false;
}

void AvItemAddPickup(AvItem *item, u32 picker) {
    L().pickups.Add(Pickup{item->m_agentId, picker});
    // Entry and flag go together: the flag stops updates, filter matches and AvItemRemove, and
    // tells the destructor to look for the entry.
    item->m_flags |= AV_ITEM_FLAG_PICKUP;
}

void AvItemPickupDone(u32 picker) {
    TArray<Pickup> &pickups = L().pickups;
    for (u32 i = 0; i < pickups.Count();) {
        if (pickups[i].picker != picker) {
            ++i;
            continue;
        }
        const u32 agent = pickups[i].item;
        // Deleted before the lookup, so an entry whose view is gone disappears too. The index
        // stays, because another entry may now be in this place.
        pickups.DeleteUnordered(i);
        AvItem *item = AvItemFromAgent(ManagerFindItemAgent(agent));
        if (!item) continue;
        if (picker == ManagerGetViewAgent()) {
            const u32 sound = AvItemPickupSound(ItemType(item));
            PlayFile(sound ? sound : DEFAULT_PICKUP_SOUND, item->m_position);
            FrameBroadcastMessage(UI_MSG_ITEM_PICKED_UP, (void *)(uintptr_t)item->m_itemId, nullptr);
        }
        // The entry is already deleted, so clearing the flag spares the destructor its search.
        item->m_flags &= ~AV_ITEM_FLAG_PICKUP;
        ManagerRemoveAgent(item);
    }
}

void AvItemRemove(AvAgent *agent) {
    AvItem *item = AvItemFromAgent(agent);
    // An item being picked up is left to AvItemPickupDone, which removes it; until then this
    // request is ignored.
    if (!item || (item->m_flags & AV_ITEM_FLAG_PICKUP)) return;
    ManagerRemoveAgent(item);
}

void AvItemRebuildModel(AvItem *item) {
    // The old model goes first, so if BuildModel then sets nothing the item is left without one.
    if (item->m_model) AvAgentReleaseModel(item);
    BuildModel(item);
}

void AvItemFreeLists() {
    L().pendingDrops.Clear();
    L().pickups.Clear();
    L().label.Clear();
}
