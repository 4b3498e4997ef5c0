// The PvP equipment window and its slot pages: whose piece (the posse roster), which slot (the pages), the
// base item, upgrades and dye of each page, and the request that makes the piece.
#include <algorithm>

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/mission/account/accttemplcode.h"
#include "game/mission/account/acctcliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlcolorpick.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/hud/gmposse.h"
#include "game/ui/game/panels/pvpitem.h"
#include "game/ui/game/templates/templateshelpers.h"
#include "game/ui/uiseam.h"

namespace {

// Turns the selections of the open page into one creation request. The window reads the agent from
// its picker and drives the pages by messages: it sets their agent, has them preselect, copies the
// dye between them and fetches the open page's choice. Pages answer with notifications, after
// which the window refreshes the toggle and the Create button. Create needs both the account's
// unlocks and the equipment record of the agent's inventory, and either may come first.
constexpr u32 TEXT_CREATE = 50505, TEXT_TOGGLE = 50504, TEXT_EXPLANATION = 70165, TEXT_REPLACE = 55532;
constexpr u32 TEXT_BOUND = 70164, TEXT_CANCEL = 26, TEXT_OK = 23, TEXT_CAPTION = 50506;
constexpr u32 STYLE_BOX_REPLACE = 0x254030, STYLE_BOX_BOUND = 0x288030;
constexpr u32 PAGE_LIST_CHILDREN[4] = {PVP_PAGE_CHILD_ITEMS, PVP_PAGE_CHILD_UPGRADE_1, PVP_PAGE_CHILD_UPGRADE_2,
                                       PVP_PAGE_CHILD_UPGRADE_3};
// Index k means the same list here, in PVP_UPGRADE_MASKS and in PvpItemChoice::unlockId, so the
// three must keep one order.
constexpr u32 UPGRADE_CHILDREN[3] = {PVP_PAGE_CHILD_UPGRADE_1, PVP_PAGE_CHILD_UPGRADE_2, PVP_PAGE_CHILD_UPGRADE_3};

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}
const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}

// Gives a profession only for the controlled character and agents in the hero list. Agent 0 and
// others get PVP_PROFESSION_NONE, on which the callers leave their lists and dye picker as they
// are.
u32 Profession(u32 agent) {
    if (!agent) return PVP_PROFESSION_NONE;
    if (agent == Char().charCliAgentGetControlled()) return Char().charCliAgentGetPrimaryProfession(agent);
    TArray<u32> heroes;
    Char().charCliHeroEnum(&heroes);
    for (u32 i = 0; i < heroes.Count(); ++i)
        if (heroes[i] == agent) return Char().charCliAgentGetPrimaryProfession(agent);
    return PVP_PROFESSION_NONE;
}

// ---- the page

struct Page {
    u32 frame, page, agent;
};

u32 Child(const Page *p, u32 code) {
    return FrameGetChild(p->frame, code);
}

// Points the three upgrade lists at a new target and settles a selection in each: the first id
// whose flags match the list's mask, else what is still selected, else 0 for no upgrade. ids may
// be null only when idCount is 0.
void RetargetUpgrades(Page *p, const PvpListTarget &t, const u32 *ids, u32 idCount) {
    for (u32 k = 0; k < 3; ++k) {
        const u32 list = Child(p, UPGRADE_CHILDREN[k]);
        if (!list) {
            ASSERTMSG(false, "list");
            continue;
        }
        // An earlier target may have hidden the list, so it is shown again before its entries are
        // checked.
        FrameShow(list, 1);
        FrameSendMessage(list, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&t), nullptr);
        bool chosen = false;
        for (u32 i = 0; i < idCount && !chosen; ++i) {
            const PvpUnlockRow row = PvpUnlockGetRow(ids[i]);
            // The flags, not the position in ids, decide the list: an id flagged 0x100000 goes to
            // k = 1 even when it comes first. Id 0 means no upgrade.
            if (ids[i] && row.used && (row.flags & PVP_UPGRADE_MASKS[k])) {
                FrameSendMessage(list, PVP_LIST_MSG_SELECT, (void *)(unsigned_ptr)ids[i], nullptr);
                chosen = true;
            }
        }
        i32 selection = -1;
        FrameSendMessage(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &selection);
        if (!chosen && selection == -1) FrameSendMessage(list, PVP_LIST_MSG_SELECT, (void *)(unsigned_ptr)0, nullptr);
        u32 has = 0;
        FrameSendMessage(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
        // Hiding an empty list also takes it out of GetChoice and PageLayout, which both skip
        // hidden lists.
        if (!has) FrameShow(list, 0);
    }
    FrameInvalidatePosition(p->frame);
}

// The agent is stored even if its profession is unknown, but the dye picker then stays as it was.
// Heroes get the picker on pages 0 to 2 only, and page 3 also hides it for professions 6 and 9. So
// page 4 has it for the controlled character but not for a hero. The lists are not retargeted
// here; Preselect does that.
void PageAgentChanged(Page *p, u32 agent) {
    p->agent = agent;
    const u32 profession = Profession(agent);
    if (profession >= PVP_PROFESSION_NONE) return;
    const bool hero = agent != Char().charCliAgentGetControlled();
    const bool hide = (hero && p->page >= 3) || (p->page == 3 && (profession == 6 || profession == 9));
    FrameShow(Child(p, PVP_PAGE_CHILD_DYE), !hide);
    FrameInvalidatePosition(p->frame);
}

// Fills the page from the equipment record: retargets the item list, finds the entry for this
// slot, sets the upgrades from it and selects the item last. PVP_LIST_MSG_SELECT is silent, so the
// window must refresh its own controls afterwards.
void Preselect(Page *p) {
    const u32 profession = Profession(p->agent);
    if (profession >= PVP_PROFESSION_NONE) return;
    const u32 slot = PvpPageGetSlot(p->page);
    if (slot >= PVP_SLOT_NONE) return;
    const u32 items = Child(p, PVP_PAGE_CHILD_ITEMS);
    const PvpListTarget itemTarget{p->agent, p->page, PVP_ITEM_TYPE_ANY, profession, slot};
    FrameSendMessage(items, PVP_LIST_MSG_RETARGET, const_cast<PvpListTarget *>(&itemTarget), nullptr);
    const u32 inventory = PvpAgentInventory(p->agent);
    AccountTemplateEquipData record{};
    bool valid = Items().itemCliInventoryGetPvpEquip(inventory, &record);
    // Records from the server pass the template checks before any index is used.
    if (valid) {
        if (const u32 dropped = TemplatesPvpEquipCheck(&record))
            LogPrintfA(2, "PvpItemCreate: %u pieces of the PvP equipment record are out of range", dropped);
    }
    const AccountTemplateEquipItem *found = nullptr;
    // The slot alone does not settle a named item; its type must also be one this page accepts. An
    // entry with index 0 names no item, so the slot is enough. The first match ends the search.
    for (u32 i = 0; valid && i < record.itemCount && !found; ++i) {
        const AccountTemplateEquipItem &entry = record.item[i];
        if (entry.equipSlot != slot) continue;
        if (!entry.pvpItemIndex || PvpPageAcceptsType(p->page, PvpItemGetRow(entry.pvpItemIndex).itemType))
            found = &entry;
    }
    if (found) {
        const u32 type =
            found->pvpItemIndex ? PvpItemGetRow(found->pvpItemIndex).itemType : PvpSlotGetItemType(found->equipSlot);
        RetargetUpgrades(p, {p->agent, p->page, type, profession, found->equipSlot}, found->unlockId,
                         std::min<u32>(found->unlockCount, 3));
    }
    bool keepWorn = false;
    // A worn piece with both flags stays selected as index 0, which means keep the worn item, even
    // if the record names another. The upgrades set above are not changed by this.
    if (const u32 worn = Items().itemCliInventoryGetEquipped(inventory, slot, nullptr)) {
        const UiItemData *data = Items().itemCliGetData(worn);
        keepWorn = data && (data->flags & ITEM_FLAG_PVP) && (data->flags & PVP_ITEM_DATA_FLAG_BOUND);
    }
    const u32 select = found && !keepWorn ? found->pvpItemIndex : 0;
    FrameSendMessage(items, PVP_LIST_MSG_SELECT, (void *)(unsigned_ptr)select, nullptr);
}

// The result is cleared first, so hidden lists and a hidden dye picker read as 0. A selection of
// -1 (nothing selected) also becomes 0, while 57 stays 57.
void GetChoice(const Page *p, PvpItemChoice *choice) {
    *choice = {};
    i32 selection = -1;
    FrameSendMessage(Child(p, PVP_PAGE_CHILD_ITEMS), PVP_LIST_MSG_GET_SELECTION, nullptr, &selection);
    choice->pvpItemIndex = selection > 0 ? (u32)selection : 0;
    for (u32 k = 0; k < 3; ++k) {
        const u32 list = Child(p, UPGRADE_CHILDREN[k]);
        if (!list || !FrameIsShown(list)) continue;
        i32 id = -1;
        FrameSendMessage(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &id);
        choice->unlockId[k] = id > 0 ? (u32)id : 0;
    }
    const u32 dye = Child(p, PVP_PAGE_CHILD_DYE);
    if (dye && FrameIsShown(dye)) {
        u32 index = 0;
        FrameSendMessage(dye, GM_CTL_COLOR_PICK_MSG_GET_SELECTION, nullptr, &index);
        choice->itemValue = index < PVP_DYE_COLORS ? PVP_DYE_PALETTE[index] : 0;
    }
}

// Lays out two columns. With a client of 400 by 300 and a text height of 20, u is 10, height 280,
// w 190, h 130 and right 210, which puts the columns 20 apart.
void PageLayout(const Page *p, const FrameMsgSize &size) {
    if (size.clientWidth <= 0 || size.clientHeight <= 0) return;
    const float line = FrameGetTextHeight(p->frame), u = line / 2;
    const u32 caption = Child(p, PVP_PAGE_CHILD_CAPTION);
    const FrameVec2 cs = FrameMeasure(caption, {size.clientWidth, 0});
    FrameSetPosition(caption, {0, size.clientHeight - cs.y}, cs);
    const float height = std::max(0.f, size.clientHeight - line);
    const float w = std::max(0.f, size.clientWidth / 2 - u), h = std::max(0.f, height / 2 - u);
    const float right = size.clientWidth - w;
    const u32 dye = Child(p, PVP_PAGE_CHILD_DYE);
    const bool dyeShown = dye && FrameIsShown(dye);
    u32 shown[3], count = 0;
    // Packs the shown lists to the front, so places depend on how many are visible, not which. If
    // only the second is shown, it becomes shown[0] and fills the right column.
    for (u32 code : UPGRADE_CHILDREN)
        if (Child(p, code) && FrameIsShown(Child(p, code))) shown[count++] = Child(p, code);
    const u32 items = Child(p, PVP_PAGE_CHILD_ITEMS);
    const float dyeH = h / 10;
    if (dyeShown) FrameSetPosition(dye, {0, 0}, {w, dyeH});
    if (count == 3 || dyeShown) {
        // With fewer than three upgrade lists the item list fills what the dye strip leaves: in
        // the example dyeH is 13, so it starts at 23 and is 257 high. With three it gets the upper
        // part only, as the third upgrade list shares this column.
        if (count < 3 && dyeShown) FrameSetPosition(items, {0, dyeH + u}, {w, std::max(0.f, height - dyeH - u)});
        else FrameSetPosition(items, {0, height - h}, {w, h});
    } else {
        FrameSetPosition(items, {0, 0}, {w, height});
    }
    if (count == 1) FrameSetPosition(shown[0], {right, 0}, {w, height});
    if (count >= 2) {
        FrameSetPosition(shown[0], {right, height - h}, {w, h});
        FrameSetPosition(shown[1], {right, 0}, {w, h});
    }
    if (count == 3) FrameSetPosition(shown[2], {0, dyeShown ? dyeH + u : 0}, {w, h});
}

// ---- the window

struct Window {
    // unlocksKnown goes from 0 to 1 once and is not reset while the window lives.
    u32 frame, unlocksKnown;
};

u32 WChild(const Window *w, u32 code) {
    return FrameGetChild(w->frame, code);
}
// Gives 0 when there is no picker, as in a window opened for a character that is not a PvP
// character.
u32 PickerAgent(const Window *w) {
    u32 agent = 0;
    if (const u32 picker = WChild(w, PVP_CHILD_PICKER)) FrameSendMessage(picker, POSSE_MSG_GET_SELECTED, nullptr, &agent);
    return agent;
}
u32 PageFrame(const Window *w, u32 page) {
    return CtlPageGetPageFrame(WChild(w, PVP_CHILD_PAGES), (i32)page);
}
u32 CurrentPage(const Window *w) {
    const i32 page = CtlPageGetCurrent(WChild(w, PVP_CHILD_PAGES));
    return page >= 0 && page < (i32)PVP_PAGES ? (u32)page : 0;
}
void SendAllPages(const Window *w, u32 msg, u32 value) {
    for (u32 page = 0; page < PVP_PAGES; ++page)
        if (const u32 frame = PageFrame(w, page)) FrameSendMessage(frame, msg, (void *)(unsigned_ptr)value, nullptr);
}
bool RecordValid(const Window *w) {
    AccountTemplateEquipData record{};
    return Items().itemCliInventoryGetPvpEquip(PvpAgentInventory(PickerAgent(w)), &record);
}
void UpdateCreate(const Window *w) {
    FrameEnable(WChild(w, PVP_CHILD_CREATE), w->unlocksKnown && RecordValid(w));
}
// The toggle is for the controlled character with an item chosen; for a hero or index 0 the
// explanation replaces it. They share one corner in WindowLayout, hence the new layout.
void UpdateToggle(const Window *w) {
    PvpItemChoice choice{};
    if (const u32 page = PageFrame(w, CurrentPage(w))) FrameSendMessage(page, PVP_PAGE_MSG_GET_CHOICE, nullptr, &choice);
    const bool own = PickerAgent(w) == Char().charCliAgentGetControlled() && choice.pvpItemIndex != 0;
    FrameShow(WChild(w, PVP_CHILD_TOGGLE), own);
    FrameShow(WChild(w, PVP_CHILD_EXPLANATION), !own);
    FrameInvalidatePosition(w->frame);
}
void ChooseFirstPage(const Window *w) {
    const u32 inventory = PvpAgentInventory(PickerAgent(w));
    auto type = [&](u32 slot) {
        const u32 item = Items().itemCliInventoryGetEquipped(inventory, slot, nullptr);
        const UiItemData *data = item ? Items().itemCliGetData(item) : nullptr;
        return data ? data->itemType : 0;
    };
    FrameSendMessage(WChild(w, PVP_CHILD_PAGES), CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)PvpFirstPage(type(0), type(1)),
                     nullptr);
}
// The flag is set before the record is tested. If the record is still missing,
// UI_MSG_EQUIP_SPEC_CHANGED later finds the flag set and does the preselection; if the record came
// first, it happens here.
void UnlocksKnown(Window *w) {
    w->unlocksKnown = 1;
    if (!RecordValid(w)) return;
    SendAllPages(w, PVP_PAGE_MSG_PRESELECT, 0);
    FrameEnable(WChild(w, PVP_CHILD_CREATE), 1);
}

// An open box with the same code is destroyed first, so a new question replaces the old one. A
// msg2 of 0 leaves out the second button text.
void OpenBox(Window *w, u32 code, u32 style, u32 text, u32 msg, u32 buttonText, u32 msg2, u32 buttonText2) {
    if (const u32 old = WChild(w, code)) FrameDestroy(old);
    const u32 box = FrameCreate(w->frame, style, code, UiCtlDlgMsgProc, (void *)TextEncodeId(text), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMessage(box, msg, (void *)TextEncodeId(buttonText), nullptr);
    if (msg2) FrameSendMessage(box, msg2, (void *)TextEncodeId(buttonText2), nullptr);
}

// Lets PvpCreateDecide choose between asking and sending. confirmed is true only when the call
// comes from the replace box.
void Create(Window *w, bool confirmed) {
    const u32 page = CurrentPage(w);
    PvpItemChoice choice{};
    FrameSendMessage(PageFrame(w, page), PVP_PAGE_MSG_GET_CHOICE, nullptr, &choice);
    const u32 agent = PickerAgent(w);
    const u32 inventory = PvpAgentInventory(agent);
    const u32 toggle = WChild(w, PVP_CHILD_TOGGLE);
    PvpCreateInput in{FrameIsShown(toggle), CtlBtnIsChecked(toggle) != 0, confirmed, PvpPageGetSlot(page), 0, 0, 0,
                      choice.pvpItemIndex};
    // The worn item is not looked up when the toggle is shown but unchecked, or after a
    // confirmation. wornItem then stays 0, which stands for nothing in the slot.
    if (!(in.toggleShown && !in.toggleChecked) && !confirmed) {
        in.wornItem = Items().itemCliInventoryGetEquipped(inventory, in.pageSlot, nullptr);
        if (const UiItemData *data = in.wornItem ? Items().itemCliGetData(in.wornItem) : nullptr)
            in.wornFlags = in.wornDataFlags = data->flags;
    }
    const PvpCreateDecision d = PvpCreateDecide(in);
    if (d.step == PvpCreateStep::AskReplace) {
        OpenBox(w, PVP_CHILD_BOX_REPLACE, STYLE_BOX_REPLACE, TEXT_REPLACE, DLG_MSG_SET_BTN_6_TEXT, TEXT_CREATE,
                DLG_MSG_SET_BTN_4_TEXT, TEXT_CANCEL);
        return;
    }
    if (d.step == PvpCreateStep::AskBound) {
        // Unlike the replace box, this one does not lead back to Create: its button only refreshes
        // the Create button, and no request is sent.
        OpenBox(w, PVP_CHILD_BOX_BOUND, STYLE_BOX_BOUND, TEXT_BOUND, DLG_MSG_SET_BTN_5_TEXT, TEXT_OK, 0, 0);
        return;
    }
    u32 ids[ITEM_UPGRADE_SLOTS], count = 0;
    // The request takes a count and an array without gaps, so zeros are dropped: {0, 57, 91} goes
    // out as {57, 91} with count 2.
    for (u32 id : choice.unlockId)
        if (id && count < ITEM_UPGRADE_SLOTS) ids[count++] = id;
    Items().itemCliCreatePvpItem(inventory, choice.pvpItemIndex, count, ids, choice.itemValue, d.equipSlot, d.last);
    // Keeps a second click from sending the same request again; a later UpdateCreate can turn the
    // button back on.
    FrameEnable(WChild(w, PVP_CHILD_CREATE), 0);
}

// The picker has to be created first, because the agent for the record request and for the pages
// is read from it. For a character that is not a PvP character the window stays without children.
void WindowCreate(Window *w) {
    if (!Char().charCliIsPvpCharacter()) return;
    const u32 picker = FrameCreate(w->frame, 0x300, PVP_CHILD_PICKER, GmPosseRosterProc, nullptr, nullptr);
    FrameSetLayer(picker, 1);
    const u32 agent = PickerAgent(w);
    Items().itemCliInventoryRequestPvpEquip(PvpAgentInventory(agent));
    const u32 pages = FrameCreate(w->frame, 0x100, PVP_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
    for (u32 page = 0; page < PVP_PAGES; ++page) {
        PvpPageCreate create{agent, page};
        CtlPageAddPage(pages, {TextEncodeId(PvpPageGetTabText(page)), 0, (i32)page, PvpItemPageProc, &create});
    }
    const u32 create = FrameCreate(w->frame, 0x20100, PVP_CHILD_CREATE, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(create, TextEncodeId(TEXT_CREATE));
    FrameEnable(create, 0);
    const u32 toggle = FrameCreate(w->frame, 0x8100, PVP_CHILD_TOGGLE, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(toggle, TextEncodeId(TEXT_TOGGLE));
    CtlBtnSetChecked(toggle, 1);
    FrameEnable(toggle, agent == Char().charCliAgentGetControlled());
    const u32 explanation =
        FrameCreate(w->frame, 0x100, PVP_CHILD_EXPLANATION, CtlTextProc, (void *)TextEncodeId(TEXT_EXPLANATION), nullptr);
    CtlTextSetCodedText(explanation, TextEncodeId(TEXT_EXPLANATION));
    FrameShow(explanation, 0);
    FrameRegisterMessage(w->frame, UI_MSG_UNLOCK_PVP_ITEMS_CHANGED);
    FrameRegisterMessage(w->frame, UI_MSG_EQUIP_SPEC_CHANGED);
    // The unlocks may have arrived before the window registered for their message, so that case is
    // handled here.
    if (AccountCliPvpUnlocksReceived()) UnlocksKnown(w);
    ChooseFirstPage(w);
}

void WindowNotify(Window *w, const FrameNotifyData &n) {
    switch (n.childCode) {
    case PVP_CHILD_PICKER:
        if (n.notifyId != POSSE_NOTIFY_SELECTED) return;
        // Requests the new agent's record, then gives the pages the agent before the controls are
        // worked out again. The lists follow with the next preselection, which
        // UI_MSG_EQUIP_SPEC_CHANGED brings.
        Items().itemCliInventoryRequestPvpEquip(PvpAgentInventory(n.value1));
        SendAllPages(w, PVP_PAGE_MSG_SET_AGENT, n.value1);
        UpdateToggle(w);
        ChooseFirstPage(w);
        UpdateCreate(w);
        return;
    case PVP_CHILD_CREATE:
        if (n.notifyId == 6) Create(w, false);
        return;
    case PVP_CHILD_TOGGLE:
        if (n.notifyId == 6) UpdateCreate(w);
        return;
    case PVP_CHILD_PAGES:
        if (n.notifyId == CTL_PAGE_NOTIFY_SELECT) {
            UpdateToggle(w);
            UpdateCreate(w);
        } else if (n.notifyId == CTL_PAGE_NOTIFY_FORWARD && n.value2) {
            const CtlPageForward &f = *(const CtlPageForward *)n.value2;
            // Only the open page's dye is copied to the others. A dye notification from another
            // page is ignored, so setting their pickers cannot start a round of copying.
            if (f.notifyCode == PVP_PAGE_NOTIFY_DYE && f.pageCode == (i32)CurrentPage(w)) {
                for (u32 page = 0; page < PVP_PAGES; ++page)
                    if (page != (u32)f.pageCode)
                        FrameSendMessage(PageFrame(w, page), PVP_PAGE_MSG_SET_DYE, (void *)(unsigned_ptr)f.value1,
                                         nullptr);
            } else if (f.notifyCode == PVP_PAGE_NOTIFY_CHANGED) {
                UpdateToggle(w);
                UpdateCreate(w);
            }
        }
        return;
    case PVP_CHILD_BOX_BOUND:
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_5) UpdateCreate(w);
        return;
    case PVP_CHILD_BOX_REPLACE:
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) Create(w, true);
        return;
    }
}

// With a client of 400 by 300, a text height of 20 and a picker 40 high, top is 250; a Create
// button 30 high then leaves the pages 30 to 250. Without a picker there is nothing to place.
void WindowLayout(const Window *w, const FrameMsgSize &size) {
    if (size.clientWidth <= 0 || size.clientHeight <= 0) return;
    const u32 picker = WChild(w, PVP_CHILD_PICKER);
    if (!picker) return;
    const float u = FrameGetTextHeight(w->frame) / 2;
    const FrameVec2 ps = FrameMeasure(picker, {size.clientWidth, 0});
    FrameSetPosition(picker, {0, size.clientHeight - ps.y}, ps);
    const float top = std::max(0.f, size.clientHeight - ps.y - u);
    const u32 toggle = WChild(w, PVP_CHILD_TOGGLE);
    const u32 bottomLeft = FrameIsShown(toggle) ? toggle : WChild(w, PVP_CHILD_EXPLANATION);
    const FrameVec2 bs = FrameMeasure(bottomLeft, {std::max(0.f, size.clientWidth - u), 0});
    FrameSetPosition(bottomLeft, {u, u}, bs);
    const u32 create = WChild(w, PVP_CHILD_CREATE);
    FrameVec2 cs = FrameMeasure(create, {size.clientWidth, 0});
    cs.x = std::max(cs.x, 120.f);
    FrameSetPosition(create, {size.clientWidth - cs.x, 0}, cs);
    FrameSetPosition(WChild(w, PVP_CHILD_PAGES), {0, cs.y}, {size.clientWidth, std::max(0.f, top - cs.y)});
}

} // namespace

// The Page is owned through the frame's param slot: p is null until FRAME_MSG_CREATE stores it,
// and FRAME_MSG_DESTROY deletes it and clears the slot.
i32 PvpItemPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Page *p = hdr.param && *hdr.param ? (Page *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const PvpPageCreate *c = data ? (const PvpPageCreate *)*(void *const *)data : nullptr;
        p = new Page{hdr.frameId, c ? c->page : 0, c ? c->agent : 0};
        *hdr.param = p;
        const u32 caption =
            FrameCreate(hdr.frameId, 0x100, PVP_PAGE_CHILD_CAPTION, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(caption, TextEncodeId(TEXT_CAPTION));
        for (u32 i = 0; i < 4; ++i) {
            // The item list gets a mask with all bits set; lists 1 to 3 take upgrade masks 0 to 2.
            PvpListCreate list{p->agent, i == 0 ? 0xFFFFFFFFu : PVP_UPGRADE_MASKS[i - 1],
                               i == 0 ? PVP_LIST_MODE_ITEMS : PVP_LIST_MODE_UPGRADES};
            const u32 frame = FrameCreate(hdr.frameId, 0, PAGE_LIST_CHILDREN[i], PvpItemListProc, &list, nullptr);
            if (i == 0) FrameSetLayer(frame, 1);
        }
        GmCtlColorPickCreate dye{PVP_DYE_PALETTE, 0, 0, PVP_DYE_COLORS, 1, 0};
        FrameCreate(hdr.frameId, 0x100, PVP_PAGE_CHILD_DYE, GmCtlColorPickProc, &dye, nullptr);
        PageAgentChanged(p, p->agent);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr.param = nullptr;
        return 0;
    case PVP_PAGE_MSG_PRESELECT: Preselect(p); return 0;
    case PVP_PAGE_MSG_GET_CHOICE:
        if (out) GetChoice(p, (PvpItemChoice *)out);
        return 0;
    case PVP_PAGE_MSG_SET_AGENT: PageAgentChanged(p, (u32)(unsigned_ptr)data); return 0;
    case PVP_PAGE_MSG_SET_DYE:
        if (const u32 dye = Child(p, PVP_PAGE_CHILD_DYE))
            FrameSendMessage(dye, GM_CTL_COLOR_PICK_MSG_SELECT, data, nullptr);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == PVP_PAGE_CHILD_DYE && n.notifyId == 6) {
            // The first notification carries the colour for the other pages, the second makes the
            // window refresh its toggle and Create button.
            FrameNotifyParent(hdr.frameId, PVP_PAGE_NOTIFY_DYE, n.value1, 0);
            FrameNotifyParent(hdr.frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        } else if (n.childCode == PVP_PAGE_CHILD_ITEMS && n.notifyId == PVP_LIST_NOTIFY_SELECTED) {
            const u32 index = n.value1, profession = Profession(p->agent);
            // Index 0 (keep the worn item) and -1 (no selection) name no item to read a type from,
            // so the upgrade lists keep their target.
            if (index && index != (u32)-1 && profession < PVP_PROFESSION_NONE) {
                const u32 type = PvpItemGetRow(index).itemType;
                // Without ids, upgrades still selected after the retarget stay and empty
                // selections become 0.
                RetargetUpgrades(p, {p->agent, p->page, type, profession, Items().itemCliTypeGetEquipSlot(type)},
                                 nullptr, 0);
            }
            FrameNotifyParent(hdr.frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        } else if ((n.childCode == PVP_PAGE_CHILD_UPGRADE_1 || n.childCode == PVP_PAGE_CHILD_UPGRADE_2 ||
                    n.childCode == PVP_PAGE_CHILD_UPGRADE_3) &&
                   n.notifyId == PVP_LIST_NOTIFY_SELECTED) {
            FrameNotifyParent(hdr.frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: PageLayout(p, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

// Owns its Window through the param slot in the same way as a page. The unlock and record messages
// arrive only for a PvP character, since WindowCreate registers for them after its early return.
i32 PvpItemCreateProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Window *w = hdr.param && *hdr.param ? (Window *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        w = new Window{hdr.frameId, 0};
        *hdr.param = w;
        WindowCreate(w);
        return 0;
    case FRAME_MSG_DESTROY:
        delete w;
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_UNLOCK_PVP_ITEMS_CHANGED: UnlocksKnown(w); break;
    case UI_MSG_EQUIP_SPEC_CHANGED:
        if (w->unlocksKnown) {
            SendAllPages(w, PVP_PAGE_MSG_PRESELECT, 0);
            // Preselecting is silent, so both controls are refreshed here. The toggle must come
            // after the preselection because it reads the page's new choice.
            UpdateCreate(w);
            UpdateToggle(w);
        }
        break;
    case FRAME_MSG_NOTIFY: WindowNotify(w, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: WindowLayout(w, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}
