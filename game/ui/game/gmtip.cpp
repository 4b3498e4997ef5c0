/*
 * Runs the item, unlock and element tooltips through one message handler that tells them apart by
 * a kind tag. On creation it allocates an instance from the create parameter, makes the text
 * children and fills them; the destroy message frees the instance. Measure and Layout walk the
 * same children in the same order, so a child added to one has to be added to the other. An
 * item-changed message composes the affected texts again.
 */
#include "game/ui/game/gmtip.h"

#include "base/core/assert.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/agentview/avapi.h"
#include "game/const/constitem.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/acctcliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmitem.h"

#include <algorithm>

namespace {

// Set by the exported procedure the frame was made with; it decides how the create parameter is
// read, which children exist and which call composes the texts.
enum class TipKind { Item, PvpItem, Unlock, Record, Stack, Plain, Element };

constexpr u32 CHILD_STYLES = 0x300;
constexpr u32 STACK_STYLES = 0;
constexpr u32 PLACE_STACKED = 0x114; // left, from the stacking edge 0x10, consuming the height
constexpr u32 EDGE_STACK = 0x10;
constexpr f32 BODY_GAP = 5;
constexpr u32 ELEMENT_FLAG = 0x1;

// One per tooltip frame.
struct GmTipItemInstance {
    u32 frameId;
    u32 itemId; // or the element, the PvP index, the unlock index; the first item of a pair
    u32 second; // the type word, the stack size or the second item
    u32 flags;
    TipKind kind;
};

// The pointer sits in the frame's parameter slot from OnCreate until the destroy message, so a
// layout, measure or item message outside that span fails the assertion.
GmTipItemInstance *Instance(const FrameMsgHdr &hdr) {
    GmTipItemInstance *tip = (GmTipItemInstance *)*hdr.param;
    ASSERTMSG(tip, "obj");
    return tip;
}

u32 MakeText(u32 parent, u32 code, u32 styles, bool title) {
    const u32 id = FrameCreate(parent, styles, code, CtlTextMlProc, nullptr, nullptr);
    if (styles) FrameSetMouseFlags(id, 0, (u32)-1);
    if (title) FrameSetTextStyle(id, GM_TIP_TITLE_STYLE);
    return id;
}

// A missing text is set as an empty one, so a refill also clears what the child showed before.
void SetTexts(u32 frameId, u32 titleCode, u32 bodyCode, const TextCoded *name, const TextCoded *detail) {
    CtlTextMlSetCodedText(FrameGetChild(frameId, titleCode), name ? name : TextEncodeId(GM_TIP_TEXT_EMPTY));
    CtlTextMlSetCodedText(FrameGetChild(frameId, bodyCode),
                          detail ? detail : TextEncodeId(GM_TIP_TEXT_EMPTY));
}

// The level of the agent that owns the item's inventory, for an item tooltip that asks for it.
u32 OwnerLevel(const GmTipItemInstance *tip, u32 itemId) {
    // The way leads from item to inventory to agent to its character data; a gap anywhere gives 0,
    // the value the other item kinds pass.
    if (tip->kind != TipKind::Item || !FrameTestStyles(tip->frameId, GM_TIP_STYLE_OWNER_LEVEL)) return 0;
    const u32 inventory = ItemCliGetInventoryId(itemId);
    if (!inventory) return 0;
    const u32 agent = GmItemGetInventoryAgent(inventory);
    return agent && AvHasCharData(agent) ? AvGetCharLevel(agent) : 0;
}

// Composes one pair of children for an item (or index) with the tooltip's composer.
void GmTipItemFill(const GmTipItemInstance *tip, u32 itemId, u32 titleCode, u32 bodyCode) {
    // The PvP and unlock kinds carry an index, for which 0 is accepted, so only real item ids are
    // checked.
    ASSERTMSG(itemId || tip->kind == TipKind::PvpItem || tip->kind == TipKind::Unlock, "itemId");
    const TextCoded *name = nullptr, *detail = nullptr;
    switch (tip->kind) {
    case TipKind::Item:
        ItemCliGetNameAndDetail(itemId, tip->flags, 0, OwnerLevel(tip, itemId), &name, &detail);
        break;
    case TipKind::PvpItem: ItemCliGetPvpItemName(itemId, tip->flags, &name, &detail); break;
    case TipKind::Unlock: AccountCliPvpUnlockDescribe(itemId, tip->flags, &name, &detail); break;
    case TipKind::Record: ItemCliGetNameAndDetail(itemId, tip->flags, tip->second, 0, &name, &detail); break;
    case TipKind::Stack:
    case TipKind::Plain: ItemCliGetNameAndDetail(itemId, tip->flags, 0, 0, &name, &detail); break;
    case TipKind::Element: break;
    }
    SetTexts(tip->frameId, titleCode, bodyCode, name, detail);
}

// With stacks of 250, 600 items give the stacks text with 2 and 250, and 100 items give the
// part-stack text with 250 alone. The assertion guards the division. Number parameter 1 is the
// count of stacks in one text and the stack size in the other.
void GmTipStackLine(const GmTipItemInstance *tip) {
    const u32 stackSize = tip->second;
    ASSERTMSG(stackSize, "m_stackSize");
    const u32 quantity = ItemCliGetQuantity(tip->itemId);
    // An item whose record came without a name (or lost it to a resent basic record) has none to nest.
    const TextCoded *name = ItemCliGetName(tip->itemId, tip->flags, 0);
    if (!name) name = TextEncodeId(GM_TIP_TEXT_EMPTY);
    const TextCoded *line =
        quantity / stackSize >= 1
            ? TextEncode(GM_TIP_TEXT_STACKS,
                         TextParamList{TextParamCoded(10, name), TextParamNumber(1, quantity / stackSize),
                                       TextParamNumber(2, stackSize)})
            : TextEncode(GM_TIP_TEXT_PART_STACK,
                         TextParamList{TextParamCoded(10, name), TextParamNumber(1, stackSize)});
    CtlTextMlSetCodedText(FrameGetChild(tip->frameId, GM_TIP_CHILD_STACK), line);
}

void FillElement(const GmTipItemInstance *tip) {
    const ConstItemElement *row = ConstItemGetElement(tip->itemId);
    const u32 body = row && (row->value & ELEMENT_FLAG) ? GM_TIP_TEXT_ELEMENT_FLAGGED : GM_TIP_TEXT_ELEMENT;
    SetTexts(tip->frameId, GM_TIP_CHILD_TITLE, GM_TIP_CHILD_BODY, ItemCliGetElementName(tip->itemId),
             TextEncodeId(body));
}

// Needs the children to exist. It serves both creation and item changes, so it sets each text of
// the kind anew.
void Fill(const GmTipItemInstance *tip) {
    switch (tip->kind) {
    case TipKind::Element: FillElement(tip); return;
    case TipKind::Plain:
        GmTipItemFill(tip, tip->itemId, GM_TIP_CHILD_TITLE, GM_TIP_CHILD_BODY);
        GmTipItemFill(tip, tip->second, GM_TIP_CHILD_TITLE2, GM_TIP_CHILD_BODY2);
        return;
    case TipKind::Stack:
        GmTipItemFill(tip, tip->itemId, GM_TIP_CHILD_TITLE, GM_TIP_CHILD_BODY);
        GmTipStackLine(tip);
        return;
    default: GmTipItemFill(tip, tip->itemId, GM_TIP_CHILD_TITLE, GM_TIP_CHILD_BODY); return;
    }
}

// The steps depend on their order: the instance goes into the slot, the children are made, and
// Fill then looks them up by code. Registering for item changes comes last and is left out for
// elements, which aren't items.
void OnCreate(const FrameMsgHdr &hdr, void *data, TipKind kind) {
    ASSERTMSG(!*hdr.param, "!obj");
    const u32 *param = *(const u32 *const *)data;
    if (kind != TipKind::Element) ASSERTMSG(param, "msg.createParam");
    GmTipItemInstance *tip = new GmTipItemInstance{hdr.frameId, 0, 0, 0, kind};
    *hdr.param = tip;
    // Two words are id and flags; with three, the second item, type word or stack size sits
    // between them. An element's parameter may be null, which means element 0.
    switch (kind) {
    case TipKind::Item:
    case TipKind::PvpItem:
    case TipKind::Unlock: tip->itemId = param[0], tip->flags = param[1]; break;
    case TipKind::Record:
    case TipKind::Stack:
    case TipKind::Plain: tip->itemId = param[0], tip->second = param[1], tip->flags = param[2]; break;
    case TipKind::Element: tip->itemId = param ? param[0] : 0; break;
    }
    MakeText(hdr.frameId, GM_TIP_CHILD_TITLE, CHILD_STYLES, true);
    MakeText(hdr.frameId, GM_TIP_CHILD_BODY, CHILD_STYLES, false);
    if (kind == TipKind::Plain) {
        MakeText(hdr.frameId, GM_TIP_CHILD_TITLE2, CHILD_STYLES, true);
        MakeText(hdr.frameId, GM_TIP_CHILD_BODY2, CHILD_STYLES, false);
    } else if (kind == TipKind::Stack) {
        MakeText(hdr.frameId, GM_TIP_CHILD_STACK, STACK_STYLES, false);
    }
    Fill(tip);
    if (kind != TipKind::Element) FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_CHANGED);
}

// The margins hold the space still free: each placed child takes its height from the stacking edge
// and each inset adds a gap before the next, so the calls must run in display order.
void Layout(const GmTipItemInstance *tip, f32 width, f32 height) {
    const u32 frameId = tip->frameId;
    FrameRect margins{0, 0, width, height};
    FrameMarginsPlace(FrameGetChild(frameId, GM_TIP_CHILD_TITLE), PLACE_STACKED, &margins, nullptr);
    FrameMarginsInset(BODY_GAP, EDGE_STACK, &margins);
    FrameMarginsPlace(FrameGetChild(frameId, GM_TIP_CHILD_BODY), PLACE_STACKED, &margins, nullptr);
    if (tip->kind == TipKind::Stack) {
        FrameMarginsInset(FrameGetTextHeight(frameId), EDGE_STACK, &margins);
        FrameMarginsPlace(FrameGetChild(frameId, GM_TIP_CHILD_STACK), PLACE_STACKED, &margins, nullptr);
    } else if (tip->kind == TipKind::Plain) {
        FrameMarginsInset(FrameGetTextHeight(frameId) / 2, EDGE_STACK, &margins);
        FrameMarginsPlace(FrameGetChild(frameId, GM_TIP_CHILD_TITLE2), PLACE_STACKED, &margins, nullptr);
        FrameMarginsInset(BODY_GAP, EDGE_STACK, &margins);
        FrameMarginsPlace(FrameGetChild(frameId, GM_TIP_CHILD_BODY2), PLACE_STACKED, &margins, nullptr);
    }
}

// The gap counts only when the body has height. In 200 by 100, a title of 120 by 20 and a body of
// 150 by 30 give a width of 150 and a height of 20 + 5 + 30 = 55.
FrameVec2 GmTipMeasure(u32 title, u32 body, f32 w, f32 h) {
    const FrameVec2 t = FrameMeasure(title, {w, h});
    FrameVec2 size{std::min(t.x, w), std::min(t.y, h)};
    const FrameVec2 b = FrameMeasure(body, {w, h - size.y});
    if (b.y != 0) size.y = std::min(size.y + BODY_GAP, h);
    size.x = std::min(std::max(size.x, b.x), w);
    size.y = std::min(size.y + b.y, h);
    return size;
}

FrameVec2 Measure(const GmTipItemInstance *tip, f32 w, f32 h) {
    const u32 frameId = tip->frameId;
    w = std::min(w, (f32)GM_TIP_MAX_WIDTH);
    FrameVec2 size = GmTipMeasure(FrameGetChild(frameId, GM_TIP_CHILD_TITLE),
                                  FrameGetChild(frameId, GM_TIP_CHILD_BODY), w, h);
    if (tip->kind == TipKind::Stack) {
        size.y = std::min(size.y + FrameGetTextHeight(frameId), h);
        const FrameVec2 line = FrameMeasure(FrameGetChild(frameId, GM_TIP_CHILD_STACK), {w, h - size.y});
        size.x = std::min(std::max(size.x, line.x), w);
        size.y = std::min(size.y + line.y, h);
    } else if (tip->kind == TipKind::Plain) {
        // The second pair gets the height the first left over. Pairs of 150 by 55 and 170 by 40
        // with a text height of 16 give a width of 170 and a height of 55 + 8 + 40 = 103.
        const FrameVec2 second =
            GmTipMeasure(FrameGetChild(frameId, GM_TIP_CHILD_TITLE2),
                         FrameGetChild(frameId, GM_TIP_CHILD_BODY2), w, std::max(h - size.y, 0.0f));
        size = {std::max(size.x, second.x), size.y + FrameGetTextHeight(frameId) / 2 + second.y};
    }
    return size;
}

// A plain tooltip refills just the pair that changed, with two separate tests since both may show
// the same item. Through Fill a stack tooltip also renews its line, which depends on the quantity.
void OnItemChanged(const GmTipItemInstance *tip, u32 itemId) {
    if (tip->kind == TipKind::Plain) {
        if (itemId == tip->itemId) GmTipItemFill(tip, tip->itemId, GM_TIP_CHILD_TITLE, GM_TIP_CHILD_BODY);
        if (itemId == tip->second) GmTipItemFill(tip, tip->second, GM_TIP_CHILD_TITLE2, GM_TIP_CHILD_BODY2);
        return;
    }
    if (itemId == tip->itemId) Fill(tip);
}

i32 TipProc(const FrameMsgHdr &hdr, void *data, void *out, TipKind kind) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlTipProc; break;
    case FRAME_MSG_CREATE: OnCreate(hdr, data, kind); break;
    case FRAME_MSG_DESTROY:
        delete (GmTipItemInstance *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(Instance(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = Measure(Instance(hdr), measure.availWidth, measure.availHeight);
        // The only message that ends here: the base procedure isn't called, so it can't replace
        // the size.
        return 1;
    }
    case UI_MSG_ITEM_CHANGED: OnItemChanged(Instance(hdr), *(const u32 *)data); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

// Create parameter: item id and flags. A frame procedure has no argument for a kind, so each sort
// of tooltip has its own entry that fixes it.
i32 GmTipItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return TipProc(hdr, data, out, TipKind::Item);
}
i32 GmTipItemProcMode1(const FrameMsgHdr &hdr, void *data, void *out) {
    return TipProc(hdr, data, out, TipKind::PvpItem);
}
i32 GmTipItemProcMode2(const FrameMsgHdr &hdr, void *data, void *out) {
    return TipProc(hdr, data, out, TipKind::Unlock);
}
// Create parameter: item id, type word and flags.
i32 GmTipItemRecordProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return TipProc(hdr, data, out, TipKind::Record);
}
// Create parameter: item id, stack size and flags; a stack size of 0 fails the assertion in
// GmTipStackLine.
i32 GmTipItemStackProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return TipProc(hdr, data, out, TipKind::Stack);
}
// Create parameter: first item, second item and flags; an id of 0 for either fails the assertion
// in GmTipItemFill.
i32 GmTipItemPlainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return TipProc(hdr, data, out, TipKind::Plain);
}
// Create parameter: the element alone, or null for element 0.
i32 GmTipElementProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return TipProc(hdr, data, out, TipKind::Element);
}
