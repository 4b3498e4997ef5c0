/*
 * Lets the player combine up to four dyes, see the mix on a preview doll and apply it to an item.
 * The dialog's record is the authority on the chosen dyes and the item, while the slot and preview
 * children keep copies for display and report changes by notification. A change runs through
 * Renew, which works out the mix afresh, sends it to the preview, shows the matching warning and
 * enables Apply only when there is none. The exported helpers read an item's dye colours, judge a
 * mix and decide which items may be dropped on the preview.
 */
#include "game/ui/game/hud/gmdye.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/services/color.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/tool/constitemcolor.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/seam/cpsseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

constexpr u32 STYLE_BUTTON = 0x20000, STYLE_PREVIEW = 0x1040;
constexpr u32 TEXT_APPLY = 56283, TEXT_CANCEL = 24, TEXT_JOIN = 9;
constexpr u32 WARNING_COLOR = 0xFFFC423B;
constexpr u32 MIN_WIDTH = 400, MIN_HEIGHT = 600;
constexpr u32 COLOR_MAX = 13;
constexpr u32 ITEM_DATA_NOT_DYEABLE = 0x200, ITEM_DATA_DYED = 0x20000000;
constexpr u32 SLOT_STYLE = 0x400, SLOT_STYLE_HOVER = 0x800;
constexpr u32 MOUSE_FLAGS_SLOT = 25, MOUSE_FLAGS_PREVIEW = 9;
constexpr u32 ACCEPT_DROP = 3;
constexpr u32 STATS_VIS_SLOT7 = 0x20, STATS_VIS_SLOT8 = 0x80;
constexpr u32 PREVIEW_BACKGROUND = 0xFF808080;
const wchar *const s_slotNames[DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};

// In m_dyeId and m_itemId, 0 means empty. The mix is derived from m_dyeId and written only by
// Renew, so code that changes a dye or the item has to call Renew afterwards. It packs up to four
// colours at four bits apiece, the newest in the low bits.
struct Dye {
    u32 frameId;
    u32 mix;
    u32 m_dyeId[DYE_SLOTS];
    u32 m_itemId;
};

Dye *DyeOf(const FrameMsgHdr &hdr) {
    return CtlInstance<Dye>::Ptr(hdr);
}

// The colours of a mix, oldest first.
u32 MixColors(u32 mix, u32 colors[4]) {
    // Reads from the top four bits down and skips zeros, so 0x0035 gives {3, 5} and a count of 2.
    // Four steps can never fill more than the four entries.
    u32 count = 0;
    for (i32 shift = 12; shift >= 0; shift -= 4)
        if (const u32 c = (mix >> shift) & 0xF) colors[count++] = c;
    return count;
}

void Renew(Dye *d) {
    d->mix = 0;
    for (u32 s = 0; s < DYE_SLOTS; ++s) {
        u32 colors[8];
        const u32 count = GmDyeColors(d->m_dyeId[s], colors);
        // Each colour pushes the earlier ones up by four bits. A first dye of {3} and a second of
        // {5, 6} build 0x3, 0x35, 0x356. The mask keeps the last four, so colours 1 to 5 end as
        // 0x2345.
        for (u32 i = 0; i < count; ++i) d->mix = ((d->mix << 4) | colors[i]) & 0xFFFF;
    }
    // Sent even when the mix has not changed: the preview rebuilds on this message and relies on
    // it after a new item is dropped.
    FrameSendMessage(FrameGetChild(d->frameId, DYE_CHILD_PREVIEW), DYE_PREVIEW_MSG_MIX,
                     (void *)(unsigned_ptr)d->mix, nullptr);
    // The warning code doubles as the id of the text to show, so it is encoded directly.
    const u32 warning = GmDyeWarning(d->m_itemId, d->mix, d->m_dyeId);
    FrameSendMessage(FrameGetChild(d->frameId, DYE_CHILD_WARNING), CTLTEXT_MSG_SET_CODED_TEXT,
                     (void *)TextEncodeId(warning), nullptr);
    FrameEnable(FrameGetChild(d->frameId, DYE_CHILD_APPLY), warning == DYE_WARNING_NONE ? 1 : 0);
}

// Records the dye a slot now holds, 0 for none, and takes it away from other slots if the stack is
// too small. The slot has already updated its own picture by the time it notifies the dialog.
void TakeDye(Dye *d, u32 slot, u32 dye) {
    ASSERTMSG(slot < DYE_SLOTS, "slot < arrsize(m_dyeId)");
    if (d->m_dyeId[slot] == dye) return;
    if (dye) {
        // A stack is never used by more slots than it holds.
        const u32 quantity = g_uiItemCliSeam.Get()->itemCliGetQuantity(dye);
        // Counts the other slots that use this stack, leaving one unit for the new slot. With a
        // quantity of 2 and the dye in slots 0 and 1, putting it in slot 2 keeps slot 0 (count 1)
        // and empties slot 1 (count 2).
        u32 counted = 0;
        for (u32 s = 0; s < DYE_SLOTS; ++s) {
            if (s == slot || d->m_dyeId[s] != dye) continue;
            if (++counted >= quantity) {
                // The empty message changes only the slot's display and sends no notification
                // back, so the dialog's copy has to be cleared here as well.
                d->m_dyeId[s] = 0;
                FrameSendMessage(FrameGetChild(d->frameId, DYE_CHILD_SLOT_FIRST + s), DYE_SLOT_MSG_EMPTY,
                                 nullptr, nullptr);
            }
        }
    }
    d->m_dyeId[slot] = dye;
    Renew(d);
}

void Apply(Dye *d) {
    // Holds when called from the Apply button, since a missing item gives a warning and Renew then
    // leaves the button disabled.
    ASSERTMSG(d->m_itemId, "m_itemId");
    u32 ids[DYE_SLOTS] = {};
    u32 count = 0;
    // Closes the gaps, so dyes {7, 0, 9, 0} are sent as {7, 9} with a count of 2.
    for (u32 s = 0; s < DYE_SLOTS; ++s)
        if (d->m_dyeId[s]) ids[count++] = d->m_dyeId[s];
    g_uiItemCliSeam.Get()->itemCliDyeMix(d->m_itemId, count, ids);
    SndPlay(UiArtFile(DYE_SOUND_APPLY), 0);
    // Has to stay last: the record belongs to the frame and goes with it, so d must not be used
    // after this.
    FrameDestroy(d->frameId);
}

void Create(const FrameMsgHdr &hdr, const GmDyeOpen *open) {
    Dye *d = CtlInstance<Dye>::Create(hdr);
    const u32 f = hdr.frameId;
    d->frameId = f;
    // A null open is allowed and starts the dialog with no item and no dye.
    d->m_itemId = open ? open->itemId : 0;
    FrameCreate(f, STYLE_BUTTON, DYE_CHILD_APPLY, UiCtlBtnProc, (void *)TextEncodeId(TEXT_APPLY), u"Apply");
    FrameCreate(f, STYLE_BUTTON, DYE_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL),
                u"Cancel");
    const u32 firstDye = open ? open->dyeId : 0;
    for (u32 s = 0; s < DYE_SLOTS; ++s)
        FrameCreate(f, 0, DYE_CHILD_SLOT_FIRST + s, GmDyeSlotProc, (void *)(unsigned_ptr)(s ? 0 : firstDye),
                    s_slotNames[s]);
    d->m_dyeId[0] = firstDye;
    FrameCreate(f, STYLE_PREVIEW, DYE_CHILD_PREVIEW, GmDyePreviewProc, (void *)(unsigned_ptr)d->m_itemId,
                u"Preview");
    const u32 warning = FrameCreate(f, 0, DYE_CHILD_WARNING, CtlTextProc, nullptr, u"MixWarning");
    const u32 color = WARNING_COLOR;
    FrameSendMessage(warning, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
    FrameApplyForm(f, u"GmView-Dye");
    FrameSetMinSize(f, MIN_WIDTH, MIN_HEIGHT);
    if (open && open->dyeId) {
        FrameSendMessage(FrameGetChild(f, DYE_CHILD_SLOT_FIRST), DYE_SLOT_MSG_EMPTY, nullptr, nullptr);
        const u32 slot = FrameGetChild(f, DYE_CHILD_SLOT_FIRST);
        FrameSetUserData(slot, open->dyeId);
        const GmCtlItemImageItem item{0, open->dyeId, 0};
        FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
        d->m_dyeId[0] = open->dyeId;
    }
    // Comes last because it looks up the preview, the warning and the Apply button, which must
    // exist by then.
    Renew(d);
}

// ---- A dye slot: its dye is its user value.

void SlotShow(u32 frameId, u32 dye) {
    // Updates the user value, the picture and the tip together. It does not notify the dialog;
    // callers do that when the change began in the slot.
    FrameSetUserData(frameId, dye);
    const GmCtlItemImageItem item{0, dye, 0};
    FrameSendMessage(frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
    // Cleared before the early returns, so an emptied slot or a dye without known colours does not
    // keep the old names.
    FrameClearTip(frameId);
    if (!dye) return;
    u32 colors[8];
    const u32 count = GmDyeColors(dye, colors);
    const TextCoded *tip = nullptr;
    for (u32 i = 0; i < count; ++i) {
        const TextCoded *name = TextEncodeId(ConstItemGetColorName(colors[i]));
        // Joins names pairwise from the left: three colours become the join of the first two,
        // joined with the third. A single colour is used as it is.
        tip = tip ? TextEncode(TEXT_JOIN, {TextParamCoded(TEXT_PARAM_CODED1, tip),
                                           TextParamCoded(TEXT_PARAM_CODED1 + 1, name)})
                  : name;
    }
    if (!tip) return;
    // The coded text ends with a zero, so its length is counted by hand and the terminator is
    // added to the byte size.
    u32 chars = 0;
    while (tip[chars]) ++chars;
    FrameSetTip(frameId, 0, UiTipTextProc, tip, (chars + 1) * sizeof(wchar));
    FrameSetTipPlacement(frameId, 12, 3, {-20, -20});
}

// The drop test for slots: an item that yields no known colour cannot go into the mix.
bool IsDyeWithColors(u32 item) {
    u32 colors[8];
    return item && GmDyeColors(item, colors) > 0;
}

} // namespace

u32 GmDyeColors(u32 itemId, u32 colors[8]) {
    if (!itemId) return 0;
    u32 second = 0;
    u32 word = g_uiItemCliSeam.Get()->itemCliGetDyeColors(itemId, &second);
    u32 count = 0;
    // Reads from the low four bits up, the reverse of MixColors, and stops at the first zero. A
    // word of 0x0E53 gives {3, 5}: 0xE is 14, above COLOR_MAX, so it is skipped without ending the
    // loop.
    for (u32 i = 0; i < 8 && word; ++i, word >>= 4) {
        const u32 c = word & 0xF;
        if (!c) break;
        // A colour number outside the table comes from the server: it is left out.
        if (c > COLOR_MAX) continue;
        colors[count++] = c;
    }
    return count;
}

// Checks run in a fixed order and the first that applies is returned, so later ones may assume an
// item and at least one colour.
u32 GmDyeWarning(u32 itemId, u32 mix, const u32 dyeIds[DYE_SLOTS]) {
    if (!itemId) return DYE_WARNING_NO_ITEM;
    u32 mixColors[4];
    const u32 mixCount = MixColors(mix, mixColors);
    if (!mixCount) return DYE_WARNING_NO_MIX;
    bool multi = false, plain = false;
    for (u32 s = 0; s < DYE_SLOTS; ++s) {
        u32 colors[8];
        const u32 count = GmDyeColors(dyeIds[s], colors);
        if (count > 1) multi = true;
        if (count == 1) plain = true;
    }
    // Single-colour and multi-colour dyes may not be combined: slots with {3, 5} and {7} are
    // refused. Empty slots count 0 colours and affect neither flag.
    if (multi && plain) return DYE_WARNING_MIXED_KINDS;
    // Needs at least two colours, or a lone one would always equal itself: 0x0033 is refused here
    // and 0x0003 passes.
    if (mixCount >= 2 &&
        std::all_of(mixColors, mixColors + mixCount, [&](u32 c) { return c == mixColors[0]; }))
        return DYE_WARNING_SAME_COLORS;
    const UiItemData *data = g_uiItemCliSeam.Get()->itemCliGetData(itemId);
    if (data && (data->flags & ITEM_DATA_DYED)) {
        u32 second = 0;
        const u32 state = g_uiItemCliSeam.Get()->itemCliGetDyeColors(itemId, &second);
        // Tallies how often each colour occurs, so the order does not matter: an item at 0x0035
        // already has the mix 0x0053. Entry 0 counts unused positions and is left out of the
        // comparison. Tallies wrap at 4, but a mix of four equal colours has already returned
        // above.
        u32 have[16] = {}, want[16] = {};
        for (u32 shift = 0; shift < 16; shift += 4) {
            have[(state >> shift) & 0xF] = (have[(state >> shift) & 0xF] + 1) & 3;
            want[(mix >> shift) & 0xF] = (want[(mix >> shift) & 0xF] + 1) & 3;
        }
        if (std::equal(have + 1, have + 16, want + 1)) return DYE_WARNING_ALREADY;
    }
    return DYE_WARNING_NONE;
}

// Stricter than its name: an item that cannot be dyed, or is itself a dye, is also refused.
// Without item data those two tests are skipped and ownership alone decides. Agent 0 never counts
// as the player.
bool GmItemIsHeldByPlayer(u32 itemId) {
    if (!itemId) return false;
    const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
    const UiItemData *data = items.itemCliGetData(itemId);
    if (data && ((data->flags & ITEM_DATA_NOT_DYEABLE) || data->itemType == DYE_ITEM_TYPE)) return false;
    const u32 agent = GmItemGetInventoryAgent(items.itemCliGetInventoryId(itemId));
    return agent && agent == g_gameCharCliSeam.Get()->charCliAgentGetControlled();
}

i32 GmDyeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: Create(hdr, *(const GmDyeOpen **)data); break;
    case FRAME_MSG_DESTROY: CtlInstance<Dye>::Destroy(hdr); break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        Dye *d = DyeOf(hdr);
        if (n.childCode == DYE_CHILD_APPLY && n.notifyId == FRAME_NOTIFY_EX) {
            // The button's enabled state is Renew's verdict on the mix, so testing it keeps a mix
            // with a warning from being applied.
            if (FrameIsEnabled(n.childId)) Apply(d);
        } else if (n.childCode == DYE_CHILD_CANCEL && n.notifyId == FRAME_NOTIFY_EX) {
            FrameDestroy(hdr.frameId);
        } else if (n.childCode == DYE_CHILD_PREVIEW && n.notifyId == DYE_NOTIFY_ITEM) {
            // The value is 0 when the preview has lost its item, which makes Renew show the
            // no-item warning and disable Apply.
            d->m_itemId = n.value1;
            Renew(d);
        } else if (n.childCode >= DYE_CHILD_SLOT_FIRST && n.childCode < DYE_CHILD_SLOT_FIRST + DYE_SLOTS &&
                   n.notifyId == DYE_NOTIFY_DYE) {
            TakeDye(d, n.childCode - DYE_CHILD_SLOT_FIRST, n.value1);
        }
        return 0;
    }
    case DYE_MSG_QUERY:
        if (out) {
            const Dye *d = DyeOf(hdr);
            GmDyeState &state = *(GmDyeState *)out;
            state.mix = d->mix;
            std::copy(d->m_dyeId, d->m_dyeId + DYE_SLOTS, state.dyeIds);
            state.itemId = d->m_itemId;
            // Worked out again for the query, because the record does not store it and the item's
            // own colours may have changed since the last Renew.
            state.warning = GmDyeWarning(d->m_itemId, d->mix, d->m_dyeId);
        }
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 GmDyeSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = GmCtlItemImageProc;
        // Static because its address is handed to the caller and must stay valid after this
        // handler returns.
        static GmCtlItemImageCreate s_image{0, 0, 0, 0};
        *base.baseCreateParam = &s_image;
        return 0;
    }
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr.frameId, MOUSE_FLAGS_SLOT, 0);
        FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVED);
        FrameSendMessage(hdr.frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, (void *)(unsigned_ptr)SLOT_STYLE,
                         nullptr);
        SlotShow(hdr.frameId, (u32)(unsigned_ptr) * (void **)data);
        break;
    case DYE_SLOT_MSG_EMPTY: SlotShow(hdr.frameId, 0); return 0;
    case UI_MSG_ITEM_MOVED:
        // The second word is the moved item. The extra test for a non-zero user value keeps an
        // empty slot from reacting to item 0.
        if (data && ((const u32 *)data)[1] == FrameGetUserData(hdr.frameId) &&
            FrameGetUserData(hdr.frameId)) {
            SlotShow(hdr.frameId, 0);
            FrameNotifyParent(hdr.frameId, DYE_NOTIFY_DYE, 0, 0);
        }
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const u32 dye = FrameGetUserData(hdr.frameId);
        if (((const FrameMouseMsg *)data)->button != 0 || !dye) break;
        const GmCtlItemImageCreate image{0, 0, dye, 0};
        // The offset {26, 32} is half of the {52, 64} size, the middle of the drag picture.
        FrameCreateDragFrame(0, GmCtlItemImageProc, (void *)&image, {52, 64}, {26, 32});
        FrameDragBegin(hdr.frameId, 0, 0, DYE_DRAG_KIND_DYE, &dye, sizeof(dye));
        // The slot is emptied as soon as the drag starts, so a dye released where nothing takes it
        // is out of the mix. The id was copied to a local first, because this clears the user
        // value it came from.
        SlotShow(hdr.frameId, 0);
        FrameNotifyParent(hdr.frameId, DYE_NOTIFY_DYE, 0, 0);
        return 0;
    }
    case FRAME_MSG_DRAG_END: FrameDestroyDragFrame(); break;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        if ((drag.kind == DYE_DRAG_KIND_ITEM || drag.kind == DYE_DRAG_KIND_DYE) && IsDyeWithColors(item)) {
            if (drag.accept) *drag.accept = ACCEPT_DROP;
            // Hover style is added only for a drag the slot would take.
            FrameSendMessage(hdr.frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                             (void *)(unsigned_ptr)(SLOT_STYLE | SLOT_STYLE_HOVER), nullptr);
        }
        return 0;
    }
    case FRAME_MSG_DRAG_ENTER:
        FrameSendMessage(hdr.frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, (void *)(unsigned_ptr)SLOT_STYLE,
                         nullptr);
        return 0;
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        // Taken off before the colour test, so a refused drop also loses the hover style.
        FrameSendMessage(hdr.frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, (void *)(unsigned_ptr)SLOT_STYLE,
                         nullptr);
        if (!IsDyeWithColors(item)) return 0;
        SlotShow(hdr.frameId, item);
        // The display is already updated; the dialog may now empty other slots that share the
        // stack.
        FrameNotifyParent(hdr.frameId, DYE_NOTIFY_DYE, item, 0);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

namespace {

// The preview's own copy of the item and mix. The item is kept in step with the dialog's by
// DYE_NOTIFY_ITEM, and the mix arrives by DYE_PREVIEW_MSG_MIX.
struct Preview {
    u32 frameId;
    u32 itemId;
    u32 mix;
};

void DollBackground(u32 doll, u32 argb) {
    // Reorders the packed value into red, green, blue, alpha bytes: 0xFF102030 becomes {0x10,
    // 0x20, 0x30, 0xFF}.
    const GmDollMsgBackground background{{(u8)(argb >> 16), (u8)(argb >> 8), (u8)argb, (u8)(argb >> 24)}, 0};
    FrameSendMessage(doll, DOLL_MSG_BACKGROUND, (void *)&background, nullptr);
}

// Slots 2 and 7 share a view, as do 4 and 8. A slot above 8 is logged and gets view 0.
u32 ViewOfSlot(u32 slot) {
    switch (slot) {
    case 0: return 7;
    case 1: return 8;
    case 2:
    case 7: return 9;
    case 3: return 10;
    case 4:
    case 8: return 11;
    case 5: return 12;
    case 6: return 13;
    }
    LogPrintfA(2, "No valid case for switch variable 'slot' (%u)", slot);
    return 0;
}

void PreviewBuild(Preview *p) {
    const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
    CompositeSummary summary{};
    if (g_gameCompositeSeam.Get()->compositeGetSummary(nullptr, &summary))
        FrameSendMessage(p->frameId, DOLL_MSG_APPEARANCE, (void *)&summary.appearance, nullptr);
    const UiItemData *data = p->itemId ? items.itemCliGetData(p->itemId) : nullptr;
    // Without an item or its data this is DOLL_SLOTS, which matches no slot in the loop, so no
    // slot is skipped.
    const u32 itemSlot = data ? items.itemCliTypeGetEquipSlot(data->itemType) : DOLL_SLOTS;
    const u32 inventory = items.itemCliGetPlayerInventoryId();
    const u32 vis = g_gameCharCliSeam.Get()->charCliGetStatsVis();
    for (u32 slot = 0; slot < DOLL_SLOTS; ++slot) {
        // The slot of the previewed item is left out here, so the item the player wears there is
        // not sent.
        if (slot == itemSlot) continue;
        bool visible = false;
        u32 item = items.itemCliInventoryGetEquipped(inventory, slot, &visible);
        // Slots 7 and 8 also need their display bit set, so the preview follows the player's
        // choice to hide them.
        if (!visible || (slot == 7 && !(vis & STATS_VIS_SLOT7)) || (slot == 8 && !(vis & STATS_VIS_SLOT8)))
            item = 0;
        const GmDollMsgItem msg{slot, 0, item};
        FrameSendMessage(p->frameId, DOLL_MSG_ITEM, (void *)&msg, nullptr);
    }
    // With no item, or one that fits no doll slot, the view is left as it is.
    if (!p->itemId || itemSlot >= DOLL_SLOTS) return;
    const GmDollMsgItem msg{p->itemId, itemSlot, p->mix};
    FrameSendMessage(p->frameId, DOLL_MSG_ITEM, (void *)&msg, nullptr);
    const u32 view = ViewOfSlot(itemSlot);
    const GmDollMsgMouse mouse{1, 1, view};
    FrameSendMessage(p->frameId, DOLL_MSG_MOUSE, (void *)&mouse, nullptr);
    const GmDollMsgPreset preset{view, 0};
    FrameSendMessage(p->frameId, DOLL_MSG_PRESET, (void *)&preset, nullptr);
}

void PreviewMix(Preview *p, u32 mix) {
    // Stored before the rebuild because PreviewBuild reads the mix from the record.
    p->mix = mix;
    PreviewBuild(p);
    u32 colors[4];
    const u32 count = MixColors(mix, colors);
    if (!count) {
        DollBackground(p->frameId, PREVIEW_BACKGROUND);
        return;
    }
    u8 rgb[4 * 3];
    u32 rgbCount = 0;
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(rgbCount < 4, "rgbCount < arrsize(rgbColor)");
        const ConstColorCell *cell = ConstItemGetColorCell(colors[i], 0);
        // A colour without a cell is skipped, so rgbCount may be smaller than count and the
        // average covers only the cells found. If none is found, the grey below stays.
        if (!cell) continue;
        ConstColorCellToRgb(*cell, rgb + 3 * rgbCount++);
    }
    u8 average[3] = {0x80, 0x80, 0x80};
    // If the averaged bytes are {0x10, 0x20, 0x30}, the background is 0xFF302010.
    if (rgbCount) ColorAverageRgb(rgbCount, rgb, average);
    // The cells come as blue, green, red.
    DollBackground(p->frameId, 0xFF000000u | ((u32)average[2] << 16) | ((u32)average[1] << 8) | average[0]);
}

} // namespace

i32 GmDyePreviewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = GmDollProc; return 0;
    case FRAME_MSG_CREATE: {
        Preview *p = CtlInstance<Preview>::Create(hdr);
        p->frameId = hdr.frameId;
        p->itemId = (u32)(unsigned_ptr) * (void **)data;
        FrameSubclass(hdr.frameId, UiCtlHighlightProc, 0);
        PreviewBuild(p);
        FrameSetMouseFlags(hdr.frameId, MOUSE_FLAGS_PREVIEW, 0);
        FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVED);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Preview>::Destroy(hdr); break;
    case DYE_PREVIEW_MSG_MIX: PreviewMix(CtlInstance<Preview>::Ptr(hdr), (u32)(unsigned_ptr)data); return 0;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        // Accept is written only when the item fits; a refused drag leaves it untouched.
        if (drag.kind == DYE_DRAG_KIND_ITEM && GmItemIsHeldByPlayer(item) && drag.accept)
            *drag.accept = ACCEPT_DROP;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        if (drag.kind != DYE_DRAG_KIND_ITEM || !GmItemIsHeldByPlayer(item)) return 0;
        Preview *p = CtlInstance<Preview>::Ptr(hdr);
        // No rebuild here: the notification makes the dialog run Renew, whose mix message comes
        // back and redraws the doll with the new item.
        p->itemId = item;
        FrameNotifyParent(hdr.frameId, DYE_NOTIFY_ITEM, item, 0);
        return 0;
    }
    case UI_MSG_ITEM_MOVED: {
        Preview *p = CtlInstance<Preview>::Ptr(hdr);
        if (data && p->itemId && ((const u32 *)data)[1] == p->itemId) {
            // Cleared before the rebuild so the doll goes back to the player's own equipment. The
            // notification then clears the dialog's item too, so Apply cannot act on the one that
            // moved.
            p->itemId = 0;
            PreviewBuild(p);
            FrameNotifyParent(hdr.frameId, DYE_NOTIFY_ITEM, 0, 0);
        }
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
