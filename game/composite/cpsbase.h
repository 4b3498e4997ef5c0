// The base record every composite shares: the body model, the nine equip slots with the item data of what
// lies in them, costume substitution, and the up to four item models linked to the body's action points.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/model/model.h"
#include "game/item/cli/itcliapi.h"

#include <cstddef>

constexpr u32 COMPOSITE_EQUIP_SLOTS = 9; // ITEM_EQUIP_SLOTS
constexpr u32 COMPOSITE_LINKS = 4;
constexpr u8 COMPOSITE_SLOT_NONE = 9;
constexpr u32 COMPOSITE_LINK_BOTH = 0xFFFFFFFF; // links 0 and 1
constexpr u32 COMPOSITE_ITEM_FLAG_DYE = 0x20000000;
constexpr u32 COMPOSITE_ITEM_FLAG_COSTUME = 0x20000006; // dye mode and a composite item
constexpr u32 COMPOSITE_NO_PROFESSION = 11;

// The equip slots as composites use them.
constexpr u32 COMPOSITE_SLOT_HEAD = 4;
constexpr u32 COMPOSITE_SLOT_COSTUME_BODY = 7;
constexpr u32 COMPOSITE_SLOT_COSTUME_HEAD = 8;

// Action points of the links in the body model.
extern const u32 g_compositeActionPoints[COMPOSITE_LINKS];

class CIComposite;
// A composite's place in one of the module's lists.
struct CompositeListNode {
    CIComposite *owner;
    TLink link;
};
using CompositeList = TListDeclare<CompositeListNode, offsetof(CompositeListNode, link)>;

class CIComposite : public CRefObject {
public:
    CIComposite();
    ~CIComposite() override;

    virtual u32 GetItemClassFlags(u32 slot);
    virtual void ApplySlot(u32 slot);
    virtual void RefreshSlotColor(u32 slot);
    virtual void RemoveItem(u32 slot);
    virtual bool Rebuild();
    virtual bool AcceptLinkModel(HModel model);
    virtual u32 GetProfession();

    void SetSlotItem(u32 slot, u32 itemId, u32 colour);
    // Copies the item client's data of the item into the slots that hold it.
    void RefreshItem(u32 itemId);
    HModel GetSlotModel(u32 slot) const; // a new handle or null
    void SetLink(u32 link, u32 slot);
    void JoinPending();
    bool IsPending() const { return m_pendingLink.link.IsLinked(); }
    // The link of the slot's item type: 0..3, COMPOSITE_LINK_BOTH, or COMPOSITE_LINKS for none.
    const ItemCliData &GetSlotItemData(u32 slot, u32 *link) const;

    HModel m_model = nullptr;
    u32 m_linkInvalid = 0;
    HModel m_linkModels[COMPOSITE_LINKS] = {};
    u8 m_linkSlot[COMPOSITE_LINKS];
    ItemCliData m_slotItemData[COMPOSITE_EQUIP_SLOTS] = {};
    u32 m_slotItemId[COMPOSITE_EQUIP_SLOTS] = {};
    u32 m_slotCostumeId[COMPOSITE_EQUIP_SLOTS] = {};
    CompositeListNode m_allLink;
    CompositeListNode m_pendingLink;

protected:
    bool RebuildLinks();
};

// The link of an item type (COMPOSITE_LINKS: none).
u32 CompositeItemTypeLink(u32 itemType);

// The module's lists.
CompositeList &CompositeAllList();
CompositeList &CompositePendingList();

// Monster composites: the base record with one ready-made model and no profession.
class CICompositeMonster : public CIComposite {};
HModel CompositeCreateMonsterModel(u32 modelFileId, u32 geometryFileId, const GrVec3 &position);
CICompositeMonster *CompositeMonsterNew(u32 modelFileId, u32 geometryFileId, const GrVec3 &position, f32 *scale);
CICompositeMonster *CompositeMonsterNewForAgent(u32 agentId, u32 classWord, const GrVec3 &position, f32 *scale);
void CompositeMonsterRefreshParts(CIComposite *composite, u32 agentId);
