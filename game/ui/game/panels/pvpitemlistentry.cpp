// An entry of a PvP list: the image, the name and the detail line of a base item, of the piece worn, or of
// an upgrade; greyed and unselectable while the upgrade is locked.
#include <algorithm>

#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/acctcliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/panels/pvpitem.h"
#include "game/ui/uiapi.h"

namespace {

// Shows one selectable entry with image, name and detail line, and reports clicks and finished
// text decoding to its list. Creation takes the identity from the list's data, asks the list for
// its mode and builds the child frames. UpdateTexts then requests the strings, whose decoding
// comes back as string messages collected in stringBits. Later messages about unlocks, equipment
// or attributes run through UpdateTexts and Refresh, which bring colours, the enabled state and
// image flags up to date.
constexpr u32 TEXT_NOTHING = 410;
constexpr u32 CHILD_IMAGE = 0, CHILD_NAME = 1, CHILD_DETAIL = 2, CHILD_SELECTION = 3; // the frame art behind
constexpr u32 NAME_COLOR = 0xFFFFEAB8, DETAIL_COLOR = 0xFFF0F0F0, DETAIL_BELOW_COLOR = 0xFFACACAC;
constexpr u32 LOCKED_NAME_COLOR = 0xFFB4B4B4, LOCKED_DETAIL_COLOR = 0xFFA0A0A0;
constexpr u32 IMAGE_FLAGS = 2, IMAGE_FLAGS_LOCKED = 0x202;
constexpr u32 CLICK_SOUND = 175330;
// The decode parameters serve as bit numbers, so name and detail together make 2 | 4 = 6.
constexpr u32 DECODE_NAME = 1, DECODE_DETAIL = 2, DECODED_BOTH = (1u << DECODE_NAME) | (1u << DECODE_DETAIL);

// A nonzero index names a table row of the list's mode. With index 0, itemId is the worn piece,
// and if that is 0 too the entry stands for nothing.
struct Entry {
    u32 belowRequirement, frame, index, itemId, stringBits, selected, equipSlot, mode;
    u32 agent, list, hover, enabled, nameColor, detailColor;
};

// Index 0, the no-upgrade choice, does not count as locked.
bool Locked(const Entry *e) {
    return e->mode == PVP_LIST_MODE_UPGRADES && e->index && PvpUnlockIsLocked(e->index);
}

// An attribute of 8 against a rank of 9 is below; 9 against 9 is not. An item that yields no
// attribute is not below.
bool BelowRequirement(const Entry *e) {
    if (e->mode != PVP_LIST_MODE_ITEMS || !e->index) return false;
    u32 attribute = 0, rank = 0;
    if (!ItemCliPvpItemGetAttribute(e->index, &attribute, &rank)) return false;
    return g_gameCharCliSeam.Get()->charCliAgentGetAttribute(e->agent, attribute) < (i32)rank;
}

void SetText(Entry *e, u32 child, const TextCoded *text, u32 color, u32 param) {
    const u32 frame = FrameGetChild(e->frame, child);
    CtlTextSetCodedText(frame, text ? text : u"");
    CtlTextSetColor(frame, &color);
    // The answer arrives at the entry's frame as a string message carrying param. Empty text is
    // not requested, so it sets no bit.
    if (text && *text) FrameDecodeString(e->frame, text, param);
}

void UpdateTexts(Entry *e) {
    const TextCoded *name = nullptr, *detail = nullptr;
    const bool locked = Locked(e);
    if (e->mode == PVP_LIST_MODE_ITEMS) {
        if (e->index) ItemCliGetPvpItemName(e->index, 0, &name, &detail);
        else if (e->itemId) ItemCliGetNameAndDetailBasic(e->itemId, 256, 0, &name, &detail);
    } else if (e->index) {
        AccountCliPvpUnlockDescribe(e->index, 0, &name, &detail);
    }
    // Covers both modes: an empty slot and the no-upgrade entry get the same placeholder name and
    // no detail line.
    if (!e->index && !e->itemId) name = TextEncodeId(TEXT_NOTHING), detail = nullptr;
    e->enabled = !locked;
    FrameEnable(e->frame, !locked);
    e->nameColor = locked ? LOCKED_NAME_COLOR : NAME_COLOR;
    e->detailColor = locked ? LOCKED_DETAIL_COLOR : e->belowRequirement ? DETAIL_BELOW_COLOR : DETAIL_COLOR;
    // Bits from earlier texts must go before the new requests, or the entry could report ready
    // while a new string is still outstanding.
    e->stringBits = 0;
    // The detail line's presence first: a decode may answer at once and ask whether there is one.
    FrameShow(FrameGetChild(e->frame, CHILD_DETAIL), detail != nullptr);
    SetText(e, CHILD_NAME, name, e->nameColor, DECODE_NAME);
    if (detail) SetText(e, CHILD_DETAIL, detail, e->detailColor, DECODE_DETAIL);
}

void Refresh(Entry *e) {
    if (const u32 image = FrameGetChild(e->frame, CHILD_IMAGE)) {
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                         (void *)(unsigned_ptr)(Locked(e) ? IMAGE_FLAGS_LOCKED : IMAGE_FLAGS), nullptr);
        FrameInvalidate(image);
    }
    if (e->mode != PVP_LIST_MODE_ITEMS) return;
    const u32 below = BelowRequirement(e);
    // Texts are redone only when the state flips, because each pass decodes them again and makes
    // the entry report ready again.
    if (below != e->belowRequirement) {
        e->belowRequirement = below;
        UpdateTexts(e);
    }
}

void Notify(const Entry *e, u32 code) {
    // The index travels as value1, which the list uses as the new selection on a click. The note
    // goes straight to the list's frame, and an entry without a list sends nothing.
    FrameNotifyData n{e->frame, FrameGetChildCode(e->frame), code, e->index, 0};
    if (e->list) FrameSendMessage(e->list, PVP_LIST_MSG_ENTRY_NOTE, &n, nullptr);
}

// Used for both measuring and placing, so the two agree. Upgrade images are half the item size in
// each direction.
float ImageWidth(const Entry *e) {
    return e->mode == PVP_LIST_MODE_ITEMS ? 52.f : 26.f;
}
float ImageHeight(const Entry *e) {
    return e->mode == PVP_LIST_MODE_ITEMS ? 64.f : 32.f;
}

} // namespace

i32 PvpItemListEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Entry *e = hdr.param && *hdr.param ? (Entry *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const PvpEntryCreate *c = data ? (const PvpEntryCreate *)*(void *const *)data : nullptr;
        e = new Entry{};
        *hdr.param = e;
        e->frame = hdr.frameId;
        if (c) {
            e->agent = c->agent, e->index = c->index, e->itemId = c->itemId, e->equipSlot = c->equipSlot;
            e->list = c->list;
        }
        // Item entries and upgrade entries differ by their list's mode.
        u32 mode = PVP_LIST_MODE_ITEMS;
        // Without a list the preset item mode stands. Everything below depends on the mode, so it
        // has to be known before the children are made.
        if (e->list) FrameSendMessage(e->list, PVP_LIST_MSG_GET_MODE, nullptr, &mode);
        e->mode = mode;
        const u32 selection = FrameCreate(hdr.frameId, 0, CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(selection, -1);
        FrameCreate(hdr.frameId, 0x20300, CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameCreate(hdr.frameId, 0x40300, CHILD_DETAIL, CtlTextProc, nullptr, nullptr);
        GmCtlItemImageCreate image{IMAGE_FLAGS, 0, e->index, 2};
        if (e->mode == PVP_LIST_MODE_UPGRADES) {
            if (Locked(e)) image.flags = IMAGE_FLAGS_LOCKED;
        } else {
            // The last field goes with the kind of number before it: 0 for an item id, 1 for a PvP
            // item index, 2 for an unlock index.
            image = e->itemId ? GmCtlItemImageCreate{IMAGE_FLAGS, 0, e->itemId, 0}
                              : GmCtlItemImageCreate{IMAGE_FLAGS, 0, e->index, 1};
            // Has to precede UpdateTexts, which picks the detail colour from it.
            e->belowRequirement = BelowRequirement(e);
        }
        const u32 img = FrameCreate(hdr.frameId, 0, CHILD_IMAGE, GmCtlItemImageProc, &image, nullptr);
        FrameSetMouseFlags(img, 0, (u32)-1);
        UpdateTexts(e);
        FrameRegisterMessage(hdr.frameId, UI_MSG_UNLOCK_BLURB_PVP);
        if (e->mode == PVP_LIST_MODE_ITEMS) {
            FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIPMENT_CHANGED);
            FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVED);
            FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_UNEQUIPPED);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete e;
        *hdr.param = nullptr;
        return 0;
    case PVP_ENTRY_MSG_GET_INDEX:
        if (out) *(u32 *)out = e->index;
        return 0;
    case PVP_ENTRY_MSG_GET_AGENT:
        if (out) *(u32 *)out = e->agent;
        return 0;
    case PVP_ENTRY_MSG_GET_STATE:
        if (out)
            *(PvpEntryState *)out = {e->index,   e->itemId,    e->selected,   e->enabled,
                                     e->belowRequirement, e->nameColor, e->detailColor};
        return 0;
    case PVP_ENTRY_MSG_SET_SELECTED:
        if (Locked(e)) return 0;
        // Data serves only as a yes or no here: any non-null pointer selects.
        e->selected = data != nullptr;
        FrameSendMessage(FrameGetChild(hdr.frameId, CHILD_SELECTION), GM_CTL_SELECTION_MSG_SELECTED, data, nullptr);
        return 0;
    case PVP_ENTRY_MSG_REFRESH: Refresh(e); return 0;
    case FRAME_MSG_STRING: {
        const FrameStringMsgData &s = *(const FrameStringMsgData *)data;
        if (s.param != DECODE_NAME && s.param != DECODE_DETAIL) break;
        e->stringBits |= 1u << s.param;
        // Ready once every text it shows is decoded. An entry without a detail line (the empty slot) is
        // ready with its name, so that a list awaiting it still scrolls to its selection; the no-upgrade
        // entry is not awaited by its list and does not report.
        const bool detail = FrameIsShown(FrameGetChild(hdr.frameId, CHILD_DETAIL));
        if (!detail && e->mode == PVP_LIST_MODE_UPGRADES) return 0;
        // With a detail line shown, the name alone gives 2 and the entry waits until the bits
        // reach 6; without one, 2 is enough.
        if (e->stringBits == (detail ? DECODED_BOTH : 1u << DECODE_NAME)) Notify(e, PVP_ENTRY_NOTIFY_READY);
        return 0;
    }
    case UI_MSG_UNLOCK_BLURB_PVP:
        // An unlock can change the name's colour and the enabled state, which are set here, and
        // the image flags, which Refresh sets.
        UpdateTexts(e);
        Refresh(e);
        break;
    case UI_MSG_EQUIPMENT_CHANGED: {
        const u32 *m = (const u32 *)data; // {inventory, item, equip slot, visible}
        const u32 image = FrameGetChild(hdr.frameId, CHILD_IMAGE);
        // Only the worn piece's entry, index 0, follows this, and only for its own agent's
        // inventory and slot.
        if (!m || e->index || !image || m[0] != PvpAgentInventory(e->agent) || m[2] != e->equipSlot) break;
        // Set before UpdateTexts, which reads the name through itemId.
        e->itemId = m[1];
        GmCtlItemImageItem item{0, m[1], 0};
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
        UpdateTexts(e);
        Refresh(e);
        break;
    }
    case UI_MSG_ITEM_MOVED:       // {inventory, item, bag slot, slot}: the item left its bag
    case UI_MSG_ITEM_UNEQUIPPED: { // {inventory, item, equip slot}
        const u32 *m = (const u32 *)data;
        const u32 image = FrameGetChild(hdr.frameId, CHILD_IMAGE);
        // Both messages carry the item id in second place, so one test serves both; entries
        // showing another item leave their image alone.
        if (!m || !image || m[1] != e->itemId) break;
        GmCtlItemImageItem item{0, 0, 0};
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        // Only a press of button 0 counts; releases and other buttons end here without a sound or
        // a note.
        if (m.button != 0 || !m.buttonState) return 0;
        UiSoundCreate(CLICK_SOUND, nullptr);
        Notify(e, m.doubleClick ? PVP_ENTRY_NOTIFY_DOUBLE_CLICK : PVP_ENTRY_NOTIFY_CLICK);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        e->hover = data != nullptr;
        FrameSendMessage(FrameGetChild(hdr.frameId, CHILD_SELECTION), GM_CTL_SELECTION_MSG_HIGHLIGHT, data, nullptr);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (size.clientWidth <= 0 || size.clientHeight <= 0) break;
        const float line = FrameGetTextHeight(hdr.frameId), u = line / 2;
        // Y grows upwards and a quarter line stays free at the top. With a text height of 16 and
        // an entry height of 72, top is 68, so a 64 high item image starts at 4.
        float top = size.clientHeight - line / 4, left = 0;
        const float iw = ImageWidth(e), ih = ImageHeight(e);
        FrameSetPosition(FrameGetChild(hdr.frameId, CHILD_SELECTION), {0, 0}, {size.clientWidth, size.clientHeight});
        FrameSetPosition(FrameGetChild(hdr.frameId, CHILD_IMAGE), {0, top - ih}, {iw, ih});
        left = iw + u;
        // Clamped because an entry narrower than its image would otherwise give the texts a
        // negative width.
        const float w = std::max(0.f, size.clientWidth - left);
        const u32 name = FrameGetChild(hdr.frameId, CHILD_NAME), detail = FrameGetChild(hdr.frameId, CHILD_DETAIL);
        const float nh = FrameMeasure(name, {w, 0}).y;
        FrameSetPosition(name, {left, top - nh}, {w, nh});
        // The detail line hangs directly below the name, however many lines the name wraps to.
        top -= nh;
        const float dh = FrameMeasure(detail, {w, 0}).y;
        FrameSetPosition(detail, {left, top - dh}, {w, dh});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const float u = FrameGetTextHeight(hdr.frameId) / 2;
        // The same width the size handler gives the texts, so wrapped heights measured here hold
        // when they are placed.
        const float w = std::max(0.f, m.availWidth - ImageWidth(e) - u);
        const FrameVec2 n = FrameMeasure(FrameGetChild(hdr.frameId, CHILD_NAME), {w, 0});
        // A hidden detail line takes no room, though the size handler still places it.
        const FrameVec2 d = FrameIsShown(FrameGetChild(hdr.frameId, CHILD_DETAIL))
                                ? FrameMeasure(FrameGetChild(hdr.frameId, CHILD_DETAIL), {w, 0})
                                : FrameVec2{0, 0};
        *m.size = {ImageWidth(e) + u + std::max(n.x, d.x), std::max(ImageHeight(e), n.y + d.y) + u};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
