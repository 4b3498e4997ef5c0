// Item views: items lying on the ground. An item view shows the item's model with a glow marker, plays a
// drop sound when the item shows up and a pick-up sound when the view agent picks it up, labels the item
// with its name (grey when it is reserved for another player), can let the item fall out of its source (a
// chest or a character) and disappears once picked up.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avtrigger.h"

constexpr u32 AV_ITEM_FLAG_VISIBLE = 0x8000;
constexpr u32 AV_ITEM_FLAG_PICKUP = 0x10000;
// The fall: a trigger of this kind ends it.
constexpr i32 AV_ITEM_TRIGGER_DROP_END = 20;
// The item model's sequence and the action point that carries it while it falls.
constexpr u32 AV_ITEM_SEQ = 0x303E5306;
constexpr u32 AV_ITEM_DROP_POINT = 36543;
// Item flags the view tests: no glow, no label for being near.
constexpr u32 AV_ITEM_DATA_NO_GLOW = 0x2000;
constexpr u32 AV_ITEM_DATA_NO_NEAR_LABEL = 0x8;
// Items of these types still show during a cinematic.
constexpr u32 AV_ITEM_TYPE_CINEMATIC_A = 6, AV_ITEM_TYPE_CINEMATIC_B = 21;
// A filter bit: items reserved for another living agent do not match.
constexpr u32 AV_ITEM_FILTER_OWN_ONLY = 0x1000000;

class AvItem : public AvAgent {
public:
    AvItem(u32 agentId, u32 itemId);
    ~AvItem() override;

    void GetMarkerStyle(u32 state, AvMarkerStyle *style) override;
    void GetLabel(AvLabel *label, u32 extra[5]) override;
    void Update(f32 elapsedSeconds) override;
    bool HitTest(const GrVec3 &origin, const GrVec3 &direction, f32 *distance) override;
    bool Render(bool culled, f32 elapsedSeconds, TArray<HGrModel> *models) override;
    u32 MatchFilter(u32 mask, f32 *score) override;
    void OnTrigger(void *trigger) override;

    u32 m_owner = 0;
    u32 m_itemId;
    HModel m_dropModel = nullptr;
    HModel m_glowModel = nullptr;
    AvTrigger *m_dropTrigger = nullptr; // the end of the fall while it plays
};

AvItem *AvItemFromAgent(AvAgent *agent);
AvAgent *AvItemCreate(u32 agentId, u32 itemId);
void AvItemSetOwner(AvItem *item, u32 ownerAgentId);
void AvItemStartDrop(AvItem *item, bool animate);
void AvItemStartDropFor(AvAgent *item, bool animate);
void AvItemAddPendingDrop(u32 itemAgentId);
bool AvItemIsPendingDrop(u32 itemAgentId);
void AvItemAddPickup(AvItem *item, u32 pickerAgentId);
void AvItemPickupDone(u32 pickerAgentId);
void AvItemRemove(AvAgent *item);
void AvItemRebuildModel(AvItem *item);
void AvItemUpdateHighlight(AvItem *item);
void AvItemFreeLists();
// The label's detail text (the item's detailed name, and who it is reserved for), or null; valid until the
// next call.
const TextCoded *AvItemLabelText(AvItem *item);
// The drop and pick-up sound files of an item type (0 for the default).
u32 AvItemDropSound(u32 type);
u32 AvItemPickupSound(u32 type);
