// The salvage dialog (what to recover from an item: one of its components or its materials), the upgrade
// confirmation and the pending-items panel.
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/consttitletier.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/inventory/invint.h"
#include "game/ui/uiart.h"
#include "game/ui/uiboxes.h"

#include <algorithm>

namespace {

// Shows three dialogs that turn the player's answer into requests to the item client. The salvage
// dialog lists the components and materials to choose from, keeps the current choice in its
// instance and sends it when the player confirms; moving the kit away ends it. The upgrade
// confirmation sends one answer, confirm or cancel, guarded by a flag. The pending-items panel
// mirrors one special bag, empties its slots as items leave and destroys itself when none are
// left. In each, the procedure creates the children, lays them out or leaves that to the base, and
// reacts to their notifications by child code.
constexpr u32 TITLE_SALVAGE_A = 45, TITLE_SALVAGE_B = 46;
constexpr u32 TITLE_WORD_CURRENT_TIER = 2;
constexpr u32 ITEM_FLAG_OWN_PICTURE = 0x80000;
constexpr u32 TOOL_NO_MATERIALS = 6;

enum : u32 {
    SALVAGE_BOX = 0,
    SALVAGE_CANCEL = 1,
    SALVAGE_OK = 2,
    SALVAGE_DESCRIPTION = 3,
    SALVAGE_PROMPT = 4,
    SALVAGE_LIST = 5,
    SALVAGE_PICTURE = 6,
};
constexpr u32 TEXT_CANCEL = 24, TEXT_SALVAGE = 38526, TEXT_STACK_PROMPT = 50580,
              TEXT_COMPONENT_PROMPT = 38527, TEXT_MATERIALS_PROMPT = 51162, TEXT_MATERIALS = 52136,
              TEXT_CHANCE = 38528, TEXT_CONFIRM = 44177, TEXT_YES = 25, TEXT_NO = 26,
              TEXT_ENTRY_MATERIALS = 44176;
constexpr u32 LIST_NOTIFY_CHOSEN = 8;

// The tier value of the player's current tier of a title (0 without a record).
u32 TitleTierValue(u32 title) {
    const GameCharCliProcs &chars = InvChars();
    const CharTitle *t = chars.charCliTitleGet(title);
    if (!t) return 0;
    // The title's record names a tier, which is looked up in turn. A tier that is not found also
    // counts as 0 and so takes nothing off the salvage chance.
    const ConstTitleTier *tier = chars.charCliTitleTierGet(t->data[TITLE_WORD_CURRENT_TIER]);
    return tier ? tier->rank : 0;
}

// State of one salvage dialog. choice is an index into components, or INV_SALVAGE_MATERIALS; a
// component of 0 is not on offer. While m_toolId is 0 the dialog ignores its buttons and moved
// items.
struct Salvage {
    u32 frameId;
    u32 item;
    u32 inventoryItem;
    u32 components[3];
    u32 choice;
    // True if the quantity is above 1. Such a dialog stays open after a plain salvage.
    bool stack;
    u32 m_toolId; // the salvage kit
    // Set by End, so that a second reason to finish does not destroy the frame again.
    bool ended;
};

Salvage *SalvageOf(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<Salvage>(hdr);
}

bool HasComponents(const Salvage *s) {
    return s->components[0] || s->components[1] || s->components[2];
}

// The result is never null, so it can go straight into a text parameter.
const wchar *Name(u32 item, u32 flags) {
    const wchar *name = item ? InvItems().itemCliGetName(item, flags, 0) : nullptr;
    return name ? name : u"";
}

// The texts of the multi-line labels (prompt, description).
void SetText(u32 frame, const TextCoded *text) {
    if (frame) CtlTextMlSetCodedText(frame, text);
}

void MarkChoice(const Salvage *s);

// Makes a choice current and brings everything that shows it into line: the picture, the
// description, the checked entry and the layout.
void Choose(Salvage *s, u32 choice) {
    // Refuses codes past the materials and components that are not there. With components {0, 5,
    // 0}, choice 1 is taken while 0 and 2 leave the old choice standing.
    if (choice > INV_SALVAGE_MATERIALS || (choice < 3 && !s->components[choice])) return;
    s->choice = choice;
    const u32 description = FrameGetChild(s->frameId, SALVAGE_DESCRIPTION);
    if (const u32 picture = FrameGetChild(s->frameId, SALVAGE_PICTURE))
        FrameShow(picture, choice == INV_SALVAGE_MATERIALS);
    if (choice == INV_SALVAGE_MATERIALS) {
        SetText(description, TextEncodeId(TEXT_MATERIALS));
    } else {
        // The chance depends on the kit's tool kind and two title tiers, not on the component;
        // that only supplies the name in the text.
        const u32 chance = InvSalvageChance(InvItems().itemCliGetTool(s->m_toolId),
                                            TitleTierValue(TITLE_SALVAGE_A), TitleTierValue(TITLE_SALVAGE_B));
        SetText(description, TextEncode(TEXT_CHANCE, {TextParamNumber(1, chance),
                                                      TextParamCoded(10, Name(s->components[choice], 1))}));
    }
    MarkChoice(s);
    // Showing or hiding the picture and a new description both change the heights that
    // LayoutSalvage works with, so the layout has to run again.
    FrameInvalidatePosition(s->frameId);
}

// Destroying the dialog ends the salvage once.
void End(Salvage *s) {
    // The flag is set before FrameDestroy, so a call that comes back in during the destruction
    // stops here. The instance is freed along with the frame: callers must not use s after End.
    if (s->ended) return;
    s->ended = true;
    FrameDestroy(s->frameId);
}

// Disables the dialog first, so it takes no second press while the request or the question is
// under way. Materials go through a question if components would be passed over; otherwise the
// request is sent directly.
void PressSalvage(Salvage *s) {
    FrameEnable(s->frameId, 0);
    if (s->choice == INV_SALVAGE_MATERIALS) {
        if (HasComponents(s)) {
            // The answer comes back as a notification from child SALVAGE_BOX in InvSalvageProc:
            // yes salvages, no enables the dialog again.
            if (const u32 box = UiBoxCreate(s->frameId, SALVAGE_BOX, 0x254030, TextEncodeId(TEXT_CONFIRM))) {
                DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(TEXT_YES));
                DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_NO));
            }
            return;
        }
        InvItems().itemCliSalvageDefault();
        // A stack stays (disabled) for the item client's next notice.
        if (!s->stack) End(s);
        return;
    }
    // The component's index is what the item client gets, not the component's item id.
    InvItems().itemCliSalvageChoose(s->choice);
    End(s);
}

// A choice entry: a row 48 px high, a button the list hears clicks of; on its left the item's image over the
// open slot's background (or the generic materials picture), to the right the name and the detail.
enum : u32 {
    ENTRY_IMAGE = 1,
    ENTRY_NAME = 2,
    ENTRY_DETAIL = 3,
};
constexpr f32 ENTRY_HEIGHT = 48, ENTRY_TEXT_X = INV_SLOT_WIDTH + 8, MATERIALS_PICTURE = 32,
              BUTTON_WIDTH = 100, BUTTON_HEIGHT = 24, MARGIN = 4;
constexpr u32 SLOT_SHEET_WIDTH = 512, SLOT_CELL_WIDTH = 52, SLOT_CELL_HEIGHT = 64;
constexpr i32 ENTRY_NAME_STYLE = 7;

// Sits on top of the button procedure by FrameSubclass. Its own cases add the layout and the
// pictures, and then the button handles the message too.
i32 SalvageEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Heights count from the bottom, so the name at y = half is the upper line and the detail
        // at 0 the lower one; in a row of 48 they start at 24 and 0.
        const f32 half = size.clientHeight / 2;
        if (const u32 image = FrameGetChild(hdr.frameId, ENTRY_IMAGE))
            FrameSetPosition(image, {0, 0}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        // Kept at 0 or more, because a list narrower than the image column would give a negative
        // width.
        const f32 width = std::max(0.0f, size.clientWidth - ENTRY_TEXT_X);
        if (const u32 name = FrameGetChild(hdr.frameId, ENTRY_NAME))
            FrameSetPosition(name, {ENTRY_TEXT_X, half}, {width, half});
        if (const u32 detail = FrameGetChild(hdr.frameId, ENTRY_DETAIL))
            FrameSetPosition(detail, {ENTRY_TEXT_X, 0}, {width, half});
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) break;
        const FrameRect left{0, 0, INV_SLOT_WIDTH, INV_SLOT_HEIGHT};
        // The open slot's background from the slots' sheet (five images a row of 52 x 64).
        const u32 cell = INV_SLOT_BACKGROUND_OPEN;
        // The cell number splits into column and row of the sheet: a cell of 7 would be column 2,
        // row 1, thus x = 104 and y = 64.
        FrameAddArt(hdr.frameId, left, UiArtFile(InvSlotSheetArt()), {SLOT_SHEET_WIDTH, 256},
                    {cell % 5 * SLOT_CELL_WIDTH, cell / 5 * SLOT_CELL_HEIGHT},
                    {SLOT_CELL_WIDTH, SLOT_CELL_HEIGHT}, 7, 0, 0, nullptr);
        // The image child doubles as the mark of a real item: AddEntry makes it only when it has
        // one, and a row without it gets the materials picture.
        if (!FrameGetChild(hdr.frameId, ENTRY_IMAGE))
            FrameAddArt(hdr.frameId, left, UiArtFile(INV_ART_SALVAGE), {64, 64}, {0, 0}, {64, 64}, 7, 0, 0,
                        nullptr);
        // The frame around the picture follows the checked state, which MarkChoice sets.
        UiArtDrawSelection(hdr.frameId, left, 0, CtlBtnIsChecked(hdr.frameId) != 0, false, nullptr);
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// code serves as the child code in the list and also as the choice that a click reports, so it
// must be a component index or INV_SALVAGE_MATERIALS. Item 0 makes the generic materials row,
// without image or tip.
void AddEntry(u32 list, u32 code, u32 item, bool component) {
    const u32 entry = FrameCreate(list, 0x300, code, UiCtlBtnProc, nullptr, nullptr); // no caption
    if (!entry) return;
    FrameSubclass(entry, SalvageEntryProc, 0);
    // An item with this flag keeps its own image and tip, but its row carries the materials text
    // instead of the item's name and has no detail line.
    const bool ownPicture = item && (InvItemFlags(item) & ITEM_FLAG_OWN_PICTURE);
    if (item) {
        const GmCtlItemImageCreate image{0, 0, item, 0};
        FrameCreate(entry, 0x300, ENTRY_IMAGE, GmCtlItemImageProc, (void *)&image, nullptr);
    }
    const u32 name = FrameCreate(entry, 0x300, ENTRY_NAME, CtlTextProc, nullptr, nullptr);
    if (name) {
        FrameSetTextStyle(name, ENTRY_NAME_STYLE);
        const TextCoded *text = item && !ownPicture ? InvItems().itemCliGetName(item, 1, 0) : nullptr;
        CtlTextSetCodedText(name, text ? text : TextEncodeId(TEXT_ENTRY_MATERIALS));
    }
    if (item && component && !ownPicture) {
        // Starts as null because the call may leave it unset; null and empty details both make no
        // label.
        const wchar *detail = nullptr;
        InvItems().itemCliGetNameAndDetailBasic(item, 1, 0, nullptr, &detail);
        if (detail && *detail)
            if (const u32 label = FrameCreate(entry, 0x300, ENTRY_DETAIL, CtlTextMlProc, nullptr, nullptr))
                CtlTextMlSetCodedText(label, detail);
    }
    // The tip's procedure comes from the game view and may be absent; the entry then works without
    // a tip.
    if (item && g_uiGameViewSeam.Get()->gmTipItemProc) {
        const u32 record[2] = {item, 255};
        FrameSetTip(entry, 0, g_uiGameViewSeam.Get()->gmTipItemProc, record, sizeof(record));
        FrameSetTipPlacement(entry, 12, 3, {0, 0});
    }
}

// The materials picture shown while materials are chosen.
i32 SalvagePictureProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1)
            FrameAddArt(hdr.frameId, paint.client, UiArtFile(INV_ART_SALVAGE), {64, 64}, {0, 0}, {64, 64}, 7,
                        0, 0, nullptr);
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The choice list: a click on an entry tells the dialog which choice it is; the chosen entry shows checked.
i32 SalvageListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Passes the click up with the entry's child code as value1, which InvSalvageProc hands to
        // Choose. Other notifications from the entries end here.
        if (n.notifyId == FRAME_NOTIFY_EX) FrameNotifyParent(hdr.frameId, LIST_NOTIFY_CHOSEN, n.childCode, 0);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Entries are found by probing each code, since codes may have holes: components 0 and 2
        // plus materials make 3 rows and a height of 144.
        u32 entries = 0;
        for (u32 code = 0; code <= INV_SALVAGE_MATERIALS; ++code)
            entries += FrameGetChild(hdr.frameId, code) != 0;
        if (measure.size) *measure.size = {measure.availWidth, ENTRY_HEIGHT * (f32)entries};
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_SIZE) {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Rows stack downward in code order, and a missing code leaves no gap because top moves
        // only for an entry that exists.
        f32 top = size.clientHeight;
        for (u32 code = 0; code <= INV_SALVAGE_MATERIALS; ++code)
            if (const u32 entry = FrameGetChild(hdr.frameId, code)) {
                top -= ENTRY_HEIGHT;
                FrameSetPosition(entry, {0, top}, {size.clientWidth, ENTRY_HEIGHT});
            }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// Walks all entries, so the previously checked one is cleared in the same pass. Each is repainted
// because SalvageEntryProc draws the selection from the checked state.
void MarkChoice(const Salvage *s) {
    const u32 list = FrameGetChild(s->frameId, SALVAGE_LIST);
    for (u32 code = 0; list && code <= INV_SALVAGE_MATERIALS; ++code)
        if (const u32 entry = FrameGetChild(list, code)) {
            CtlBtnSetChecked(entry, code == s->choice);
            FrameInvalidate(entry);
        }
}

// From the top: the prompt, half a line below it the choices, the materials picture when shown, the
// description (at least three and a half lines); the two buttons at the bottom left and right.
void LayoutSalvage(u32 frameId, const FrameMsgSize &size) {
    const f32 line = FrameTextStyleGetHeight(0);
    const f32 width = std::max(0.0f, size.clientWidth - 2 * MARGIN);
    f32 top = size.clientHeight - MARGIN;
    // Each call lowers the shared top edge by the height it places, so the order of the calls is
    // the order on screen. A child that does not exist takes no room.
    auto place = [&](u32 code, f32 height, f32 x, f32 w) {
        const u32 child = FrameGetChild(frameId, code);
        if (!child) return;
        top -= height;
        FrameSetPosition(child, {x, top}, {w, height});
    };
    if (const u32 prompt = FrameGetChild(frameId, SALVAGE_PROMPT))
        place(SALVAGE_PROMPT, FrameMeasure(prompt, {width, 0}).y, MARGIN, width);
    top -= line / 2;
    if (const u32 list = FrameGetChild(frameId, SALVAGE_LIST))
        place(SALVAGE_LIST, FrameMeasure(list, {width, 0}).y, MARGIN, width);
    const u32 picture = FrameGetChild(frameId, SALVAGE_PICTURE);
    // A hidden picture is left out, and the description moves up into its place.
    if (picture && FrameIsShown(picture))
        place(SALVAGE_PICTURE, MATERIALS_PICTURE, MARGIN, MATERIALS_PICTURE);
    if (const u32 description = FrameGetChild(frameId, SALVAGE_DESCRIPTION))
        place(SALVAGE_DESCRIPTION, std::max(3.5f * line, FrameMeasure(description, {width, 0}).y), MARGIN,
              width);
    // The buttons sit at fixed places along the bottom edge and do not move the running top.
    if (const u32 cancel = FrameGetChild(frameId, SALVAGE_CANCEL))
        FrameSetPosition(cancel, {MARGIN, MARGIN}, {BUTTON_WIDTH, BUTTON_HEIGHT});
    if (const u32 ok = FrameGetChild(frameId, SALVAGE_OK))
        FrameSetPosition(ok, {size.clientWidth - MARGIN - BUTTON_WIDTH, MARGIN},
                         {BUTTON_WIDTH, BUTTON_HEIGHT});
}

void OnSalvageCreate(const FrameMsgHdr &hdr, const InvSalvageCreate *create) {
    Salvage *s = CtlInstance<Salvage>::Create(hdr);
    s->frameId = hdr.frameId;
    // Materials are the starting choice, set before the early return below so that
    // INV_SALVAGE_MSG_GET_CHOICE has a value to give. The first component found replaces it.
    s->choice = INV_SALVAGE_MATERIALS;
    if (!create || !create->kit) {
        // Without its record or its kit the dialog has nothing to salvage with.
        LogPrintfA(2, "Inventory: the salvage dialog came without its item or kit");
        return;
    }
    const UiItemCliProcs &items = InvItems();
    s->item = create->item;
    std::copy(create->components, create->components + 3, s->components);
    s->inventoryItem = create->inventoryItem;
    s->m_toolId = create->kit;
    // Decides the prompt, whether the dialog stays after salvaging, and whether its end is
    // broadcast.
    s->stack = items.itemCliGetQuantity(s->inventoryItem) > 1;
    const u32 id = hdr.frameId;
    // The description exists only for an item with one of these equip slot values or one in the
    // player's own inventory. Elsewhere the child is missing, which SetText and LayoutSalvage both
    // allow for.
    const u32 slot = items.itemCliGetEquipSlot(s->inventoryItem);
    if (slot == 0 || slot == 1 || slot == ITEM_EQUIP_SLOTS ||
        items.itemCliGetInventoryId(s->inventoryItem) == items.itemCliGetPlayerInventoryId())
        FrameCreate(id, 0x300, SALVAGE_DESCRIPTION, CtlTextMlProc, nullptr, u"Description");
    FrameCreate(id, 0x20000, SALVAGE_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), u"Cancel");
    FrameCreate(id, 0x20300, SALVAGE_OK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_SALVAGE), u"Salvage");
    FrameCreate(id, 0x300, SALVAGE_PICTURE, SalvagePictureProc, nullptr, u"Picture");
    FrameCreate(id, 0x300, SALVAGE_PROMPT, CtlTextMlProc, nullptr, u"Prompt");
    const u32 list = FrameCreate(id, 0x18300, SALVAGE_LIST, SalvageListProc, nullptr, u"Choices");
    bool first = true;
    // Components keep their index as code even if earlier ones are missing: {0, 5, 9} gives
    // entries 1 and 2, with 1 chosen at first.
    for (u32 i = 0; i < 3; ++i) {
        if (!s->components[i]) continue;
        AddEntry(list, i, s->components[i], true);
        if (first) s->choice = i;
        first = false;
    }
    const u32 flags = InvItemFlags(s->item);
    // Materials are offered if neither flag bit is set, the item has a formula and the kit is not
    // of the kind that yields none.
    const bool materials = !(flags & (0x100 | 0x1000)) &&
                           items.itemCliGetFormula(s->item) != INV_NO_FORMULA &&
                           items.itemCliGetTool(s->m_toolId) != TOOL_NO_MATERIALS;
    if (materials)
        AddEntry(list, INV_SALVAGE_MATERIALS,
                 (InvItemFlags(s->inventoryItem) & ITEM_FLAG_OWN_PICTURE) ? s->inventoryItem : 0, false);
    // A stack takes precedence over components when the prompt is picked.
    const u32 prompt = s->stack           ? TEXT_STACK_PROMPT
                       : HasComponents(s) ? TEXT_COMPONENT_PROMPT
                                          : TEXT_MATERIALS_PROMPT;
    SetText(FrameGetChild(id, SALVAGE_PROMPT), TextEncode(prompt, {TextParamCoded(10, Name(s->item, 255))}));
    FrameRegisterMessage(id, UI_MSG_ITEM_MOVED);
    // Comes last, because Choose writes to the picture, the description and the entries, which
    // must all exist by now.
    Choose(s, s->choice);
}

} // namespace

// Tiers 4 and 5 give 50 - 3 * 9 = 23. Tiers 10 and 8 give -4, which is logged and returned as 0.
// The sum is formed in signed 64 bits, so large tiers cannot wrap into a high chance.
u32 InvSalvageChance(u32 toolKind, u32 tier45, u32 tier46) {
    if (toolKind == TOOL_NO_MATERIALS) return 0;
    // Whole percent: 50 less 3 per tier, never below 0.
    const i64 chance = 50 - 3 * ((i64)tier45 + (i64)tier46);
    if (chance < 0) LogPrintfA(2, "Inventory: a salvage chance of %lld%% counts as 0", (long long)chance);
    return chance < 0 ? 0 : (u32)chance;
}

i32 InvSalvageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnSalvageCreate(hdr, *(const InvSalvageCreate *const *)data); return 0;
    case FRAME_MSG_DESTROY: {
        Salvage *s = SalvageOf(hdr);
        // Unless the item was a stack, two zero words go out as the salvage item when the dialog
        // ends. This must come before the instance is destroyed, as it reads s.
        if (!s->stack) {
            const u32 none[2] = {0, 0};
            FrameBroadcastMessage(UI_MSG_SALVAGE_ITEM_SET, (void *)none, nullptr);
        }
        CtlInstance<Salvage>::Destroy(hdr);
        return 0;
    }
    case FRAME_MSG_QUERY_CLOSE: {
        // Closing is cancelling.
        Salvage *s = SalvageOf(hdr);
        InvItems().itemCliSalvageCancel();
        // From here s is freed. The query is answered directly and does not reach the base
        // procedure, since the frame is already being destroyed.
        End(s);
        if (out) *(u32 *)out = 1;
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        Salvage *s = SalvageOf(hdr);
        // A dialog created without a kit has nothing to act on, so none of its buttons send a
        // request.
        if (!s->m_toolId) return 0;
        switch (n.childCode) {
        case SALVAGE_CANCEL:
            if (n.notifyId == FRAME_NOTIFY_EX) {
                InvItems().itemCliSalvageCancel();
                End(s);
            }
            return 0;
        case SALVAGE_OK:
            if (n.notifyId == FRAME_NOTIFY_EX) PressSalvage(s);
            return 0;
        case SALVAGE_LIST:
            if (n.notifyId == LIST_NOTIFY_CHOSEN) Choose(s, n.value1);
            return 0;
        case SALVAGE_BOX:
            // Yes sends the same request as materials without components and then ends the dialog,
            // stack or not. No undoes the disabling done in PressSalvage.
            if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                InvItems().itemCliSalvageDefault();
                End(s);
            } else if (n.notifyId == DLG_MSG_NOTIFY_BTN_4) {
                FrameEnable(hdr.frameId, 1);
            }
            return 0;
        }
        return 0;
    }
    case UI_MSG_ITEM_MOVED: {
        Salvage *s = SalvageOf(hdr);
        // Word 1 is the moved item. Once the kit itself has moved, the dialog ends without sending
        // a cancel.
        if (data && s->m_toolId && ((const u32 *)data)[1] == s->m_toolId) End(s);
        return 0;
    }
    case FRAME_MSG_SIZE: LayoutSalvage(hdr.frameId, *(const FrameMsgSize *)data); break;
    case INV_SALVAGE_MSG_GET_CHOICE:
        if (out) *(u32 *)out = SalvageOf(hdr)->choice;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The upgrade confirmation.

namespace {

enum : u32 {
    UPGRADE_CANCEL,
    UPGRADE_APPLY,
    UPGRADE_PROMPT,
    UPGRADE_DESCRIPTION,
    UPGRADE_IMAGE,
    UPGRADE_NAME
};
constexpr u32 TEXT_APPLY = 39909, TEXT_UPGRADE_PROMPT = 52391;

// answered turns true as soon as confirm or cancel is sent, so the item client hears one answer
// per dialog.
struct Upgrade {
    bool answered;
};

} // namespace

i32 InvUpgradeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstance<Upgrade>::Create(hdr);
        // data points to the creation parameter, which in turn points to the words. If that is
        // null, all ids become 0 and Name supplies empty texts.
        const u32 *words = *(const u32 *const *)data;
        const u32 id = hdr.frameId;
        const u32 base = words ? words[0] : 0, upgrade = words ? words[2] : 0,
                  component = words ? words[3] : 0;
        const u32 prompt = FrameCreate(id, 0x300, UPGRADE_PROMPT, CtlTextMlProc, nullptr, u"Prompt");
        SetText(prompt, TextEncode(TEXT_UPGRADE_PROMPT, {TextParamCoded(10, Name(component, 1)),
                                                         TextParamCoded(11, Name(base, 65))}));
        const u32 description =
            FrameCreate(id, 0x300, UPGRADE_DESCRIPTION, CtlTextMlProc, nullptr, u"Description");
        const wchar *detail = nullptr;
        // detail stays null if nothing is written to it, and the description is then left empty.
        InvItems().itemCliGetNameAndDetailBasic(upgrade, 69, 0, nullptr, &detail);
        if (detail) SetText(description, detail);
        const GmCtlItemImageCreate image{0, 0, upgrade, 0};
        FrameCreate(id, 0x300, UPGRADE_IMAGE, GmCtlItemImageProc, (void *)&image, u"Image");
        const u32 name = FrameCreate(id, 0x300, UPGRADE_NAME, CtlTextProc, nullptr, u"Name");
        if (name) CtlTextSetCodedText(name, Name(upgrade, 65));
        FrameCreate(id, 0x20300, UPGRADE_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), u"Cancel");
        FrameCreate(id, 0x20300, UPGRADE_APPLY, UiCtlBtnProc, (void *)TextEncodeId(TEXT_APPLY), u"Apply");
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Upgrade>::Destroy(hdr); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        Upgrade *u = CtlInstanceFromMsg<Upgrade>(hdr);
        if (n.notifyId != FRAME_NOTIFY_EX) return 0;
        if (n.childCode == UPGRADE_APPLY && !u->answered) {
            // Set before the frame is destroyed, so that a close query arriving on the way does
            // not add a cancel to the confirm.
            u->answered = true;
            InvItems().itemCliUpgradeConfirm();
            FrameDestroy(hdr.frameId);
        } else if (n.childCode == UPGRADE_CANCEL) {
            // Only asks the frame to close. The cancel request itself is sent by the
            // FRAME_MSG_QUERY_CLOSE case, which serves other ways of closing as well.
            FrameClose(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_QUERY_CLOSE: {
        // Every way of closing cancels the upgrade, once.
        Upgrade *u = CtlInstanceFromMsg<Upgrade>(hdr);
        if (!u->answered) {
            u->answered = true;
            InvItems().itemCliUpgradeCancel();
        }
        // The base procedure still gets to answer the query, unlike in the salvage dialog, which
        // answers it itself.
        break;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The pending items.

namespace {

// The button holds child code 0, which is why the slots start at 1: item i belongs to child i + 1.
constexpr u32 AUX_ACCEPT = 0;
constexpr u32 TEXT_ACCEPT_ALL = 803;
constexpr u32 AUX_ROW = 4;

// count is the number of items still waiting. An item that leaves turns its entry in items to 0
// instead of being removed, so that the indices keep matching the child codes.
struct Aux {
    u32 count;
    u32 frameId;
    TArray<u32> items;
};

} // namespace

i32 InvAuxProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Aux *a = CtlInstance<Aux>::Create(hdr);
        a->frameId = hdr.frameId;
        // Asked for separately from the list and counted down as items leave; it decides whether
        // accepting makes sense and when the panel closes.
        a->count = InvItems().itemCliBagSlotGetItemCount(INV_BAG_PENDING);
        InvItems().itemCliBagSlotGetItems(INV_BAG_PENDING, &a->items);
        for (u32 i = 0; i < a->items.Count(); ++i) {
            const u32 slot = InvSlotCreate(hdr.frameId, 0, i + 1, nullptr);
            FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, (void *)(unsigned_ptr)a->items[i], nullptr);
            FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, (void *)(unsigned_ptr)INV_SLOT_COUNT, nullptr);
        }
        FrameCreate(hdr.frameId, 0x20000, AUX_ACCEPT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_ACCEPT_ALL),
                    u"AcceptAll");
        FrameApplyForm(hdr.frameId, u"Inventory-Aux");
        FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVED);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Aux>::Destroy(hdr); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // With nothing pending, the click sends no request.
        if (n.childCode == AUX_ACCEPT && n.notifyId == FRAME_NOTIFY_EX && CtlInstanceFromMsg<Aux>(hdr)->count)
            InvItems().itemCliAcceptAll();
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const Aux *a = CtlInstanceFromMsg<Aux>(hdr);
        // Four slots a row, from the top left. Item 5 is in column 1 of row 1, at x = 41 and y =
        // the client height - 50 - 48.
        for (u32 i = 0; i < a->items.Count(); ++i)
            if (const u32 slot = FrameGetChild(hdr.frameId, i + 1))
                FrameSetPosition(
                    slot, {41.0f * (f32)(i % AUX_ROW), size.clientHeight - 50.0f * (f32)(i / AUX_ROW) - 48},
                    {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        break;
    }
    case UI_MSG_ITEM_MOVED: {
        Aux *a = CtlInstanceFromMsg<Aux>(hdr);
        const u32 *record = (const u32 *)data;
        // Word 2 must be the pending bag and word 1 the item. Item 0 is refused because it would
        // match the entries already emptied.
        if (!record || record[2] != INV_BAG_PENDING || !record[1]) return 0;
        for (u32 i = 0; i < a->items.Count(); ++i) {
            if (a->items[i] != record[1]) continue;
            a->items[i] = 0;
            if (const u32 slot = FrameGetChild(hdr.frameId, i + 1))
                FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, nullptr, nullptr);
            // The test keeps the unsigned count from wrapping below 0 if the list holds more
            // matches than were counted.
            if (a->count) --a->count;
        }
        // The last item leaving closes the panel. The instance goes with the frame, so nothing may
        // use it after this.
        if (!a->count) FrameDestroy(hdr.frameId);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
