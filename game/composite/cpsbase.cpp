/*
 * Keeps the item models that hang on a body model in step with the equip slots. SetSlotItem works
 * out a slot's item data, putting in a costume's file and colour where one applies, then only
 * marks the links that change and puts the composite on the pending list. Rebuild does the costly
 * part later: for a marked link it closes the old model, then creates, scales, links and tints the
 * new one. Until then m_linkSlot can be ahead of m_linkModels. A change in a costume slot runs
 * SetSlotItem again for the slots that costume covers.
 */
#include "game/composite/cpsbase.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/composite/cpsint.h"
#include "game/composite/cpstex.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/constcostume.h"
#include "game/const/tool/constitemcolor.h"
#include "game/mission/cli/mscliapi.h"

#include <cstring>

// Indexed by link number: RebuildLinks uses the same entry to link a model and to unlink it, so
// the order must match the results of CompositeItemTypeLink.
const u32 g_compositeActionPoints[COMPOSITE_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

namespace {

// The costume body part that replaces each body slot (slots 2, 3, 5, 6).
u32 CostumePart(u32 slot) {
    // The result picks a part of a costume set. COSTUME_BODY_SLOTS means that no body costume
    // covers the slot, and SetSlotItem tests for it before the lookup.
    switch (slot) {
    case 2: return 3;
    case 3: return 1;
    case 5: return 0;
    case 6: return 2;
    default: return COSTUME_BODY_SLOTS;
    }
}

// Linked models are scaled to the body when the body's file gives no scale of its own: a body whose
// height (world units) lies outside 48..96 takes height / 72, clamped to 0.8..1.2.
f32 LinkScale(HModel body) {
    f32 s = ModelGetBaseScale(body);
    if (s != 1.0f) return s;
    f32 radius = 0, top = 0, bottom = 0;
    ModelGetBoundingCylinder(body, 0, &radius, &top, &bottom);
    const f32 h = (top - bottom) * ModelGetScale(body);
    // Both limits lie beyond the clamp, so a height outside them ends at 0.8 or 1.2: 36 / 72 = 0.5
    // becomes 0.8, and 108 / 72 = 1.5 becomes 1.2. Heights from 48 to 96 keep 1.0.
    if (h < 48 || h > 96) {
        s = h / 72;
        s = s < 0.8f ? 0.8f : s > 1.2f ? 1.2f : s;
    }
    return s;
}

} // namespace

// A function-local static is built on the first call, so the list exists whichever code asks for
// it first.
CompositeList &CompositeAllList() {
    static CompositeList s_all;
    return s_all;
}

CompositeList &CompositePendingList() {
    static CompositeList s_pending;
    return s_pending;
}

// COMPOSITE_LINKS and COMPOSITE_LINK_BOTH are not link indexes, so callers test for them before
// indexing an array. Type 12 gives 0, type 22 gives 1, type 32 gives both, and the zeroed type of
// an empty record falls to the default.
u32 CompositeItemTypeLink(u32 type) {
    switch (type) {
    case 5: case 12: case 15: case 35: return 0;
    case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return COMPOSITE_LINK_BOTH;
    default: return COMPOSITE_LINKS;
    }
}

CIComposite::CIComposite() {
    // m_linkSlot has no initialiser in the class. Its elements are single bytes, so memset can
    // fill them with 9, meaning no slot.
    memset(m_linkSlot, COMPOSITE_SLOT_NONE, sizeof(m_linkSlot));
    m_allLink.owner = m_pendingLink.owner = this;
    CompositeAllList().LinkTail(&m_allLink);
}

// The pending node is unlinked only if it is in its list, while the other node has been linked
// since construction. The composite must leave the full list before the Head test, or the last one
// would still find itself there and the texture caches would not be cleared.
CIComposite::~CIComposite() {
    for (u32 link = 0; link < COMPOSITE_LINKS; ++link) HandleCloseSafe(m_linkModels[link]);
    HandleCloseSafe(m_model);
    if (m_pendingLink.link.IsLinked()) CompositePendingList().Unlink(&m_pendingLink);
    CompositeAllList().Unlink(&m_allLink);
    if (!CompositeAllList().Head()) CompositeCacheClear();
    ASSERTMSG(!m_refCount, "!m_refCount");
}

// The slot must hold a file id; callers that may meet an empty slot check that first.
const ItemCliData &CIComposite::GetSlotItemData(u32 slot, u32 *link) const {
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemData)");
    ASSERTMSG(m_slotItemData[slot].fileId, "GetSlotItemData(slot).fileId");
    *link = CompositeItemTypeLink(m_slotItemData[slot].type);
    return m_slotItemData[slot];
}

void CIComposite::JoinPending() {
    CompositeList &pending = CompositePendingList();
    // Unlinking first keeps a composite in the list at most once; a repeated change moves it to
    // the tail.
    if (m_pendingLink.link.IsLinked()) pending.Unlink(&m_pendingLink);
    pending.LinkTail(&m_pendingLink);
}

void CIComposite::SetLink(u32 link, u32 slot) {
    // COMPOSITE_LINK_BOTH is split before the assert and the shift, since neither works with
    // 0xFFFFFFFF as a link number.
    if (link == COMPOSITE_LINK_BOTH) {
        SetLink(0, slot);
        SetLink(1, slot);
        return;
    }
    ASSERTMSG(link < COMPOSITE_LINKS, "link < (sizeof(s_actionPoint) / sizeof((s_actionPoint)[0]))");
    m_linkSlot[link] = (u8)slot;
    // One bit per link: link 2 sets 0x4. Several changes before a rebuild collapse into one, and
    // the last slot written wins.
    m_linkInvalid |= 1u << link;
    JoinPending();
}

// Reads the flags from the linked model, not from the item data, so the result is 0 for an empty
// slot, an item type without a link, or a link that has no model at the moment.
u32 CIComposite::GetItemClassFlags(u32 slot) {
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    if (!m_slotItemData[slot].fileId) return 0;
    u32 link;
    GetSlotItemData(slot, &link);
    if (link == COMPOSITE_LINKS) return 0;
    if (link == COMPOSITE_LINK_BOTH) link = 0;
    ASSERTMSG(link < COMPOSITE_LINKS, "link < arrsize(m_linkModels)");
    return m_linkModels[link] ? ModelGetClassFlags(m_linkModels[link]) : 0;
}

void CIComposite::ApplySlot(u32 slot) {
    u32 link;
    GetSlotItemData(slot, &link);
    if (link != COMPOSITE_LINKS) SetLink(link, slot);
}

// A new colour marks the link like a new item does, because the tint is applied only when the
// model is created.
void CIComposite::RefreshSlotColor(u32 slot) {
    for (u32 link = 0; link < COMPOSITE_LINKS; ++link) {
        if (m_linkSlot[link] != slot) continue;
        m_linkInvalid |= 1u << link;
        JoinPending();
    }
}

void CIComposite::RemoveItem(u32 slot) {
    // A slot without item data (a costume piece that went away) shows nothing at any link.
    if (!m_slotItemData[slot].fileId) return;
    // The link comes from the type of the item still stored in the slot, so this must run before
    // the slot's data is overwritten.
    u32 link;
    GetSlotItemData(slot, &link);
    if (link != COMPOSITE_LINKS) SetLink(link, COMPOSITE_SLOT_NONE);
}

bool CIComposite::Rebuild() {
    return RebuildLinks();
}

bool CIComposite::AcceptLinkModel(HModel) {
    return true;
}

// 11 lies outside the range 1..10 that SetSlotItem tests, so a class that does not override this
// gets no costume substitution.
u32 CIComposite::GetProfession() {
    return COMPOSITE_NO_PROFESSION;
}

bool CIComposite::RebuildLinks() {
    for (u32 link = 0; link < COMPOSITE_LINKS; ++link) {
        if (!(m_linkInvalid & (1u << link))) continue;
        const u32 actionPoint = g_compositeActionPoints[link];
        // The old model goes first, even when the slot is now empty; that is how a removed item
        // disappears from the body.
        if (m_linkModels[link]) {
            ModelUnlink(m_model, actionPoint, m_linkModels[link]);
            HandleClose(m_linkModels[link]);
            m_linkModels[link] = nullptr;
        }
        const u32 slot = m_linkSlot[link];
        const ItemCliData *data = slot != COMPOSITE_SLOT_NONE ? &m_slotItemData[slot] : nullptr;
        wchar path[4];
        if (data && data->fileId && !(data->fileId & FILE_ID_RESERVED_BIT)) {
            CompositeDataMakePath(data->fileId, path, 4);
            if (FileExists(nullptr, path)) {
                HModel model = ModelCreate(path, {0, 0, 0}, 2, nullptr);
                ASSERTMSG(model, "*modelPtr");
                // A derived class can refuse the model. It is then closed before it was linked or
                // stored, and the link stays empty.
                if (!AcceptLinkModel(model)) {
                    HandleClose(model);
                } else {
                    m_linkModels[link] = model;
                    ModelSetScale(model, LinkScale(m_model));
                    ModelLink(m_model, actionPoint, model, 0);
                    // The texture work is needed only for a colour that changes something. Once
                    // CompositeBeginBlits has run, both outcomes below must reach
                    // CompositeEndBlits.
                    if (!ConstItemColorIsIdentity(data->color, data->flags)) {
                        HGrTexture m = nullptr;
                        ModelGetTexture(model, COMPOSITE_BLIT_MAIN, nullptr, &m);
                        CompositeBeginBlits(model);
                        HGrTexture t = CompositeGetBlitTarget(COMPOSITE_BLIT_MAIN);
                        if (!t) {
                            LogPrintfA(2,
                                       "Linked item specifies a custom color but uses a model file %xthat does not "
                                       "define an armor texture.",
                                       data->fileId);
                            HandleCloseSafe(m);
                        } else {
                            ConstColorShift shift;
                            ConstItemColorGetShift(data->color, data->flags, data->material, &shift);
                            if (m) {
                                // With a mask texture the shift is made on a copy. The copy takes
                                // its alpha from the mask and is then blended over the target, so
                                // the shifted colour shows only as far as the mask allows, and the
                                // target keeps its own alpha.
                                HGrTexture d = GrTextureDuplicate(t);
                                CompositeApplyShift(d, shift);
                                GrTextureBlt(d, {0, 0}, m, GR_BLT_PRESERVE_DEST_RGB);
                                GrTextureBlt(t, {0, 0}, d, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
                                HandleClose(d);
                                HandleClose(m);
                            } else {
                                CompositeApplyShift(t, shift);
                            }
                        }
                        CompositeEndBlits();
                    }
                }
            }
        }
        // Cleared even if no model was made: a link whose file does not exist stays empty until
        // something marks it again.
        m_linkInvalid &= ~(1u << link);
    }
    ASSERTMSG(!m_linkInvalid, "!m_linkInvalid");
    return true;
}

// For an item shown at links 0 and 1 the model at link 0 is returned if there is one. The caller
// closes the handle.
HModel CIComposite::GetSlotModel(u32 slot) const {
    for (u32 link = 0; link < COMPOSITE_LINKS; ++link)
        if (m_linkSlot[link] == slot && m_linkModels[link]) return (HModel)HandleDuplicate(m_linkModels[link]);
    return nullptr;
}

void CIComposite::SetSlotItem(u32 slot, u32 itemId, u32 colour) {
    ASSERTMSG(slot < COMPOSITE_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    // 1. Costume substitution (characters with a profession only).
    const u32 profession = GetProfession();
    u32 c = 0;
    bool costume = false;
    if (profession >= 1 && profession <= 10) {
        const u32 p = profession - 1;
        const ItemCliData *own = itemId ? ItemCliGetData(itemId) : nullptr;
        if (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HEAD) {
            c = own ? own->fileId : 0;
        } else if (CostumePart(slot) < COSTUME_BODY_SLOTS) {
            // The costume slot's stored data is read here, so the costume must be in its slot
            // before the covered slots are set again.
            const u32 set = m_slotItemId[COMPOSITE_SLOT_COSTUME_BODY]
                                ? ConstCostumeFindBody(m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId, 0)
                                : 0;
            c = set ? ConstCostumeGetBodyPart(set, CostumePart(slot), p) : 0;
        } else if (slot == COMPOSITE_SLOT_HEAD) {
            const u32 set = m_slotItemId[COMPOSITE_SLOT_COSTUME_HEAD]
                                ? ConstCostumeFindHat(m_slotItemData[COMPOSITE_SLOT_COSTUME_HEAD].fileId, 0)
                                : 0;
            c = set ? ConstCostumeGetHatItem(set, p) : 0;
        }
        // True when a costume file applies now or applied before. Going from file 0x50 to 0 counts
        // as well, so taking a costume off also brings back the pieces under it.
        costume = c != m_slotCostumeId[slot] || c != 0;
    }
    m_slotCostumeId[slot] = c;

    // 2. Emptied.
    if (!itemId && !c) {
        // Nothing was here and nothing comes, so the composite is not queued for a rebuild.
        if (!m_slotItemId[slot] && !costume) return;
        RemoveItem(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
    } else {
        // 3. The new data.
        ItemCliData data{};
        if (itemId) {
            const ItemCliData *own = ItemCliGetData(itemId);
            if (own) data = *own;
        }
        if (c) {
            data.fileId = c;
            // The costume flag 0x20000006 contains the dye bit 0x20000000, so a costume piece also
            // counts as dyed.
            data.flags |= COMPOSITE_ITEM_FLAG_COSTUME;
            if (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HEAD) {
                if (colour) data.color = (u16)colour;
            } else {
                // A covered piece takes colour and material from the costume's slot and ignores
                // its own item's colour.
                const ItemCliData &from = m_slotItemData[slot == COMPOSITE_SLOT_HEAD ? COMPOSITE_SLOT_COSTUME_HEAD
                                                                                     : COMPOSITE_SLOT_COSTUME_BODY];
                data.color = from.color;
                data.material = from.material;
            }
        } else if (colour) {
            data.color = (u16)colour;
            data.flags |= COMPOSITE_ITEM_FLAG_DYE;
        }
        // 4. The same item: only its colour may change.
        const ItemCliData &stored = m_slotItemData[slot];
        // Worked out before the slot is written, because stored refers to the slot itself.
        const bool changed =
            ((data.flags ^ stored.flags) & COMPOSITE_ITEM_FLAG_DYE) || data.color != stored.color;
        if (m_slotItemId[slot] == itemId && !costume) {
            if (!changed) return;
            m_slotItemData[slot] = data;
            RefreshSlotColor(slot);
            return;
        }
        // 5. A new item.
        if (m_slotItemId[slot] || m_slotItemData[slot].fileId) RemoveItem(slot);
        m_slotItemId[slot] = itemId;
        m_slotItemData[slot] = data;
        ApplySlot(slot);
    }
    // 6. The pieces a costume replaces follow it.
    if (!costume) return;
    // The nested calls go no deeper, since neither the head nor the body slots are costume slots.
    // Their item ids are passed on unchanged; only the substitution is worked out again.
    if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
        SetSlotItem(COMPOSITE_SLOT_HEAD, m_slotItemId[COMPOSITE_SLOT_HEAD], 0);
    } else if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        for (u32 s : {5u, 3u, 6u, 2u}) SetSlotItem(s, m_slotItemId[s], 0);
        if (MissionCliConfigGetValue("CostumeRefreshFix", 1))
            SetSlotItem(COMPOSITE_SLOT_HEAD, m_slotItemId[COMPOSITE_SLOT_HEAD], 0);
    }
}

void CIComposite::RefreshItem(u32 itemId) {
    for (u32 slot = 0; slot < COMPOSITE_EQUIP_SLOTS; ++slot) {
        if (m_slotItemId[slot] != itemId) continue;
        const ItemCliData *own = ItemCliGetData(itemId);
        if (!own) continue;
        ItemCliData &data = m_slotItemData[slot];
        // This overwrites the whole record, so a costume's file id and flag have to be put back
        // afterwards.
        data = *own;
        if (m_slotCostumeId[slot]) {
            data.fileId = m_slotCostumeId[slot];
            data.flags |= COMPOSITE_ITEM_FLAG_COSTUME;
            if (slot == COMPOSITE_SLOT_COSTUME_HEAD) {
                m_slotItemData[COMPOSITE_SLOT_HEAD].color = data.color;
                m_slotItemData[COMPOSITE_SLOT_HEAD].material = data.material;
                RefreshSlotColor(COMPOSITE_SLOT_HEAD);
            } else if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
                for (u32 s : {5u, 3u, 6u, 2u}) {
                    // The covered pieces hold copies of the costume's colour and material, so they
                    // are updated along with it.
                    m_slotItemData[s].color = data.color;
                    m_slotItemData[s].material = data.material;
                }
                for (u32 s : {5u, 3u, 6u, 2u}) RefreshSlotColor(s);
            } else {
                const ItemCliData &from = m_slotItemData[slot == COMPOSITE_SLOT_HEAD ? COMPOSITE_SLOT_COSTUME_HEAD
                                                                                     : COMPOSITE_SLOT_COSTUME_BODY];
                data.color = from.color;
                data.material = from.material;
            }
        }
        RefreshSlotColor(slot);
    }
}
