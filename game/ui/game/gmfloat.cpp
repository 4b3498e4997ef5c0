/*
 * Runs the game view's floating windows from one table: a dialog number picks the row, and the
 * number plus CONTROL_DIALOG_FIRST is the child code its frame lives under. GmViewShowDialog
 * creates, focuses or destroys that frame; toggling, map-entry reopening and the notification
 * handler go through it. Window preferences hold the state that outlives a frame: its placement
 * and, for flagged rows, whether it was open. Panel procedures come from two seams read at the
 * moment of use, so a module has to register its procedure before its window is created, or the
 * placeholder appears instead.
 */
#include "game/ui/game/gmfloat.h"

#include "base/core/assert.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliapi.h"
#include "game/const/programmer/constkey.h"
#include "game/const/programmer/constpref.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/uiseam.h"

#include <iterator>
#include <memory>
#include <vector>

namespace {

// These values mark an unused column. Titles and window preferences are tested with "less than",
// so real ones must stay below their marker; hot keys and start-menu items are tested for
// equality.
constexpr u32 NO_TITLE = FLOAT_NO_TITLE, NO_KEY = CONST_KEY_TERM, NO_ITEM = FLOAT_NO_START_MENU_ITEM;
constexpr u32 NO_PREF = PREF_WINDOWS;
// With 57 rows starting at child code 18, the dialogs occupy codes 18..74.
constexpr u32 FIRST_CODE = CONTROL_DIALOG_FIRST, LAST_CODE = (u32)CONTROL_DIALOG_FIRST + (u32)DLG_COUNT - 1;

// Panel messages the dialogs take from the game view.
constexpr u32 CHAT_LEAVE_INPUT = 70;
constexpr u32 PANEL_MSG_70 = 70, PANEL_MSG_71 = 71, PANEL_MSG_73 = 73;
// The inventory's notifications and the others the game view answers.
enum : u32 {
    INV_NOTIFY_CLOSE_AGGREGATE = 7,
    INV_NOTIFY_QUERY_AGGREGATE = 8,
    INV_NOTIFY_TOGGLE_EQUIP_SET = 9,
    INV_NOTIFY_TOGGLE_PVP_CREATE = 10,
    TRADE_NOTIFY_TARGET = 3,
    TRADE_NOTIFY_NOTICE = 6,
    TRADE_NOTIFY_OPEN_INVENTORY = 7,
};
// The same number as the windowPref of the InvAggregate row; the two must change together, or
// closing that view from the inventory would clear another window's open state.
constexpr u32 AGGREGATE_WINDOW_PREF = 64;

// The table stores the address of this function, not the procedure itself. That keeps the table
// constexpr and makes each call read the seam afresh, so a panel registered later is picked up
// without touching the rows.
template <FrameProc GmViewDialogProcs::*member> FrameProc Dialog() {
    return g_gmViewDialogSeam.Get()->*member;
}
template <FrameProc GmViewPanelProcs::*member> FrameProc Panel() {
    return g_gmViewPanelSeam.Get()->*member;
}
using D = GmViewDialogProcs;
using P = GmViewPanelProcs;

// Row order must match the DLG_ constants, because a row is found by index alone; a row inserted
// in the middle shifts the child codes of those after it. Rows may share a preference: both
// template load windows use 85 and so share one stored placement. In classFlags, 0x59 contains the
// width and height bits 0x8 and 0x10, while 0x41 contains neither.
constexpr FloatingDialogInfo s_floatingDialogs[DLG_COUNT] = {
    {Dialog<&D::agentCommanderProc>, u"AgentCommander0", 0x63, 0x20, 1, NO_TITLE, 220, NO_ITEM, 51},
    {Dialog<&D::agentCommanderProc>, u"AgentCommander1", 0x63, 0x20, 1, NO_TITLE, 221, NO_ITEM, 52},
    {Dialog<&D::agentCommanderProc>, u"AgentCommander2", 0x63, 0x20, 1, NO_TITLE, 222, NO_ITEM, 53},
    {Dialog<&D::agentCommanderProc>, u"AgentCommander3", 0x63, 0x20, 1, NO_TITLE, 294, NO_ITEM, 94},
    {Dialog<&D::agentCommanderProc>, u"AgentCommander4", 0x63, 0x20, 1, NO_TITLE, 295, NO_ITEM, 95},
    {Dialog<&D::agentCommanderProc>, u"AgentCommander5", 0x63, 0x20, 1, NO_TITLE, 296, NO_ITEM, 96},
    {Dialog<&D::agentCommanderProc>, u"AgentCommander6", 0x63, 0x20, 1, NO_TITLE, 297, NO_ITEM, 97},
    {Dialog<&D::announcementProc>, u"Announcement", 0x59, 0x20, 0, 823, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::attribFrameProc>, u"Attributes", 0x59, 0x20, 1, 706, 138, 1, 54},
    {Dialog<&D::atnMainProc>, u"AutoTourn", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 55},
    {Dialog<&D::deckBuilderProc>, u"DeckBuilder", 0x59, 0x20, 1, NO_TITLE, 143, 2, 56},
    {Dialog<&D::dyeProc>, u"Dye", 0x59, 0x20, 0, 56399, NO_KEY, NO_ITEM, 57},
    {Dialog<&D::featBoardProc>, u"FeatBoard", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::friendsListProc>, u"Friends", 0x59, 0x20, 1, 1343, 185, 4, 58},
    {Dialog<&D::guildPanelProc>, u"Guild", 0x59, 0x20, 1, 1344, 186, 5, 59},
    {Dialog<&D::stylistProc>, u"HairStyle", 0x41, 0x20, 0, 84433, NO_KEY, NO_ITEM, 60},
    {Dialog<&D::helpGuideProc>, u"HelpGuide", 0x59, 0x20, 1, 69097, 228, 6, 61},
    {Dialog<&D::invProc>, u"Inventory", 0x41, 0x20, 1, NO_TITLE, 139, 7, 62},
    {Dialog<&D::invAccountProc>, u"InvAccount", 0x41, 0x20, 0, 795, NO_KEY, NO_ITEM, 63},
    {Dialog<&D::invAggregateProc>, u"InvAggregate", 0x59, 0x20, 1, 843, 184, 0, 64},
    {Dialog<&D::invAuxProc>, u"InvAuxiliary", 0x41, 0x0, 32, 802, NO_KEY, NO_ITEM, 65},
    {Dialog<&D::invEquipSetProc>, u"InvEquipSet", 0x41, 0x20, 0, 1161, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::invUpgradeProc>, u"InvUpgrade", 0x41, 0x30, 0, 39909, NO_KEY, NO_ITEM, 91},
    {Panel<&P::mapWindowProc>, u"MapWindow", 0x59, 0x20, 1, NO_TITLE, 182, 9, 66},
    {Dialog<&D::mercenaryRosterProc>, u"MercenaryRoster", 0x41, 0x20, 0, 93655, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::npcProc>, u"NPCInteract", 0x1, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::observeSelectProc>, u"ObserveSelect", 0x59, 0x20, 1, 827, 194, 10, 68},
    {Panel<&P::partyBattleProc>, u"PartyBattle", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 71},
    {Dialog<&D::minionRosterProc>, u"PartyMinions", 0x59, 0x20, 3, 88052, 253, NO_ITEM, 93},
    {Panel<&P::partySearchProc>, u"PartySearch", 0x59, 0x20, 1, 52266, 191, 14, 73},
    {Dialog<&D::petCommanderProc>, u"PetCommanderPlayer", 0x63, 0x20, 0, NO_TITLE, 223, NO_ITEM, 74},
    {Dialog<&D::petCommanderProc>, u"PetCommanderHero0", 0x63, 0x20, 0, NO_TITLE, 224, NO_ITEM, 75},
    {Dialog<&D::petCommanderProc>, u"PetCommanderHero1", 0x63, 0x20, 0, NO_TITLE, 225, NO_ITEM, 76},
    {Dialog<&D::petCommanderProc>, u"PetCommanderHero2", 0x63, 0x20, 0, NO_TITLE, 226, NO_ITEM, 77},
    {Dialog<&D::petCommanderProc>, u"PetCommanderHero3", 0x63, 0x20, 0, NO_TITLE, 254, NO_ITEM, 98},
    {Dialog<&D::petCommanderProc>, u"PetCommanderHero4", 0x63, 0x20, 0, NO_TITLE, 255, NO_ITEM, 99},
    {Dialog<&D::petCommanderProc>, u"PetCommanderHero5", 0x63, 0x20, 0, NO_TITLE, 256, NO_ITEM, 100},
    {Dialog<&D::petCommanderProc>, u"PetCommanderHero6", 0x63, 0x20, 0, NO_TITLE, 257, NO_ITEM, 101},
    {Dialog<&D::pvpItemCreateProc>, u"PvpItemCreate", 0x59, 0x20, 0, 50515, 218, NO_ITEM, 78},
    {Dialog<&D::questLogProc>, u"Quest", 0x59, 0x20, 1, 1116, 142, 15, 79},
    {Dialog<&D::invSalvageProc>, u"Salvage", 0x41, 0x30, 0, 38526, NO_KEY, NO_ITEM, 80},
    {Dialog<&D::scoreChartProc>, u"ScoreChart", 0x59, 0x20, 1, 1151, 189, 16, 81},
    {Dialog<&D::selectMissionProc>, u"SelectMission", 0x59, 0x20, 0, 836, NO_KEY, NO_ITEM, 83},
    {Dialog<&D::skillCaptureProc>, u"DlgSkillCapture", 0x59, 0x20, 0, 860, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::skillPlaceProc>, u"DlgSkillPlace", 0x1, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::skillTomeProc>, u"SkillTome", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 84},
    {Panel<&P::templatesCodeProc>, u"TempltCodeEquip", 0x41, 0x20, 0, 50525, 209, NO_ITEM, NO_PREF},
    {Panel<&P::templatesCodeProc>, u"TempltCodeSkill", 0x41, 0x20, 0, 50526, 210, NO_ITEM, NO_PREF},
    {Panel<&P::templatesLoadProc>, u"TempltLoadEquip", 0x59, 0x20, 0, 50525, 209, NO_ITEM, 85},
    {Panel<&P::templatesLoadProc>, u"TempltLoadSkill", 0x59, 0x20, 0, 50526, 210, NO_ITEM, 85},
    {Panel<&P::templatesManageProc>, u"TempltManage", 0x59, 0x20, 0, 54203, 211, NO_ITEM, 87},
    {Panel<&P::templatesSaveProc>, u"TempltSaveEquip", 0x59, 0x20, 0, 50530, 212, NO_ITEM, 88},
    {Panel<&P::templatesSaveProc>, u"TempltSaveSkill", 0x59, 0x20, 0, 50531, 213, NO_ITEM, 89},
    {Dialog<&D::tradeProc>, u"DlgTrade", 0x41, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, 90},
    {Dialog<&D::vendorProc>, u"Vendor", 0x59, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::vendorProc>, u"NPCInteract", 0x41, 0x20, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {Dialog<&D::voteProc>, u"Vote", 0x0, 0x30, 0, NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
};

// Indexed by the templates dialog number, so index 2 gives 48, the equipment load window. The
// entries are plain numbers and have to follow the DLG_TEMPLATES_ constants if those move.
constexpr u32 templateToDialogMap[FLOAT_TEMPLATE_DIALOGS] = {46, 47, 48, 49, 50, 51, 52};
constexpr u32 s_npcDialogs[] = {DLG_NPC_INTERACT, DLG_NPC_INTERACT_VENDOR};

// The checked way into the table, for dialog numbers that come from callers. Loops bounded by
// DLG_COUNT index the table directly.
const FloatingDialogInfo &Row(u32 dialog) {
    ASSERTMSG(dialog < std::size(s_floatingDialogs), "dialog < arrsize(s_floatingDialogs)");
    return s_floatingDialogs[dialog];
}

// Used both at creation and after a key remap, so it sets only what the row defines: a row without
// a title leaves alone whatever title the panel gave itself.
void SetTitleAndHotKey(u32 dialogFrame, const FloatingDialogInfo &row) {
    if (row.title < NO_TITLE) FrameSetTitle(dialogFrame, TextEncodeId(row.title));
    if (row.hotKey == NO_KEY) return;
    // The enumeration starts at index 0 and is asked once, so the label shows just the first OS
    // key it returns for the game key. If it returns none, no label is set.
    u32 index = 0, osKey = 0;
    if (FrameKeyEnumOsKeys(row.hotKey, &index, &osKey))
        FrameSetHotkey(dialogFrame, ConstKeyGetDisplayName(osKey));
}

// Sends a message to the child with this code if it exists. A missing child is no error: the
// message is dropped and 0 is returned.
u32 Notify(u32 frame, u32 code, u32 msg, void *data) {
    const u32 child = FrameGetChild(frame, code);
    if (child) FrameSendMessage(child, msg, data, nullptr);
    return child;
}

} // namespace

// Constant initialisation makes the seam usable before any dynamic initialiser runs, so modules
// may register from their own static initialisers.
constinit TSeam<GmViewDialogProcs> g_gmViewDialogSeam{{}};

void GmViewDialogAdd(void (*set)(GmViewDialogProcs *procs)) {
    // Each registration keeps its table alive until the process ends, as the panel seam's do.
    static std::vector<std::unique_ptr<GmViewDialogProcs>> s_tables;
    // Starting from a copy of the table in force keeps the members set by earlier modules; where
    // two modules set the same member, the later one wins. The tables are held by pointer, so
    // growth of the vector does not move one that is already registered.
    s_tables.push_back(std::make_unique<GmViewDialogProcs>(*g_gmViewDialogSeam.Get()));
    set(s_tables.back().get());
    // Registered only after the callback has returned, so the seam does not expose a half-filled
    // copy.
    g_gmViewDialogSeam.Register(s_tables.back().get());
}

const FloatingDialogInfo &GmViewGetDialogInfo(u32 dialog) {
    return Row(dialog);
}

FrameProc GmViewDialogProc(u32 dialog) {
    FrameProc proc = Row(dialog).proc();
    return proc ? proc : GmViewPlaceholderProc;
}

// For example the inventory, dialog 17, is child 35. The number is not range-checked here.
u32 DialogGetFrame(u32 frame, u32 dialog) {
    return FrameGetChild(frame, dialog + CONTROL_DIALOG_FIRST);
}

// Returns the dialog's frame, or 0 after hiding or when creation fails. The wish is stored before
// the frame is looked at, so the preference is updated even if the dialog was already open or
// already closed.
u32 GmViewShowDialog(u32 frame, u32 dialog, u32 show, void *param) {
    const FloatingDialogInfo &row = Row(dialog);
    if (row.flags & FLOAT_FLAG_STORE_OPEN) PrefSetWindowVisible(row.windowPref, show);
    u32 existing = DialogGetFrame(frame, dialog);
    if (!show) {
        if (existing) FrameDestroy(existing);
        return 0;
    }
    // Without a parameter an open dialog is simply brought forward and keeps its state. With one
    // it is destroyed and built again below, since the parameter is handed over at creation.
    if (existing && !param) {
        FrameActivate(existing);
        FrameGamepadFocusBegin(existing);
        return existing;
    }
    if (existing) FrameDestroy(existing);
    const u32 code = dialog + CONTROL_DIALOG_FIRST;
    ASSERTMSG(code < CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    const u32 id = FrameCreate(frame, row.frameStyle, code, GmViewDialogProc(dialog), param, row.frameName);
    if (!id) return 0;
    // The view may be keeping this child code hidden. The frame is then still created, so it can
    // be found and shown later, but it gets no gamepad focus.
    if (GmViewGetState().hidden[code])
        FrameShow(id, 0);
    else
        FrameGamepadFocusBegin(id);
    FrameSubclass(id, UiCtlDlgProc, row.classFlags);
    SetTitleAndHotKey(id, row);
    FrameApplyForm(frame, u"GmView-Dialog");
    // Restored after the form has been applied, so that the user's stored placement has the last
    // word over the form's layout.
    if (row.windowPref < NO_PREF)
        GmViewRestoreDialogWindow(id, row.classFlags & FLOAT_CLASS_WIDTH_SIZABLE,
                                  row.classFlags & FLOAT_CLASS_HEIGHT_SIZABLE, row.windowPref);
    return id;
}

// What counts is whether the frame exists, not whether it is visible: a dialog that is open but
// hidden gets closed.
u32 GmViewToggleDialog(u32 frame, u32 dialog, void *param) {
    return GmViewShowDialog(frame, dialog, DialogGetFrame(frame, dialog) == 0, param);
}

void GmViewRestoreDialogWindow(u32 dialogFrame, u32 keepWidth, u32 keepHeight, u32 windowPref) {
    PrefWindow window{};
    PrefGetWindow(windowPref, &window);
    FramePlacement placement{};
    PrefWindowToPosition(window, &placement);
    FrameSetPlacement(dialogFrame, &placement);
    // The stored placement carries a size too, so a dimension the user cannot change is reset
    // after the placement is set; done earlier, the stored size would come back.
    if (!keepWidth) FrameSetWidth(dialogFrame, 0);
    if (!keepHeight) FrameSetHeight(dialogFrame, 0);
}

void GmViewSaveDialogWindow(u32 dialogFrame, u32 windowPref) {
    FramePlacement placement{};
    FrameGetPlacement(dialogFrame, &placement);
    PrefWindow window{};
    PrefWindowFromPosition(windowPref, placement, &window);
    PrefSetWindow(windowPref, window);
}

// Ignores null frames and frames that are not direct children of this view, because a child code
// means a dialog only under this parent.
void GmViewOnDialogClosed(u32 frame, u32 dialogFrame) {
    if (!dialogFrame || FrameGetParent(dialogFrame) != frame) return;
    const u32 code = FrameGetChildCode(dialogFrame);
    // The party window is not a row of the table, so it is handled before the range check that
    // would drop it.
    if (code == CONTROL_PARTY_MAIN) {
        GmViewSaveDialogWindow(dialogFrame, FLOAT_PARTY_WINDOW_PREF);
        return;
    }
    if (code < FIRST_CODE || code > LAST_CODE) return;
    const u32 dialog = code - CONTROL_DIALOG_FIRST;
    // The inventory, for example, has code 35, which gives dialog 17 and preference 62. The vendor
    // row has no preference, so its target is named here.
    const u32 pref = dialog == DLG_VENDOR ? FLOAT_VENDOR_WINDOW_PREF : Row(dialog).windowPref;
    if (pref < NO_PREF) GmViewSaveDialogWindow(dialogFrame, pref);
}

// The stored open bit alone is not enough. A row must store its state and also have a start-menu
// item or the reopen flag: PartyMinions, with flags 3 and no item, qualifies, while the agent
// commanders, with flags 1 and no item, are skipped.
void GmViewReopenDialogs(u32 frame) {
    for (u32 dialog = 0; dialog < DLG_COUNT; ++dialog) {
        const FloatingDialogInfo &row = s_floatingDialogs[dialog];
        if (!(row.flags & FLOAT_FLAG_STORE_OPEN)) continue;
        if (row.startMenuItem == NO_ITEM && !(row.flags & FLOAT_FLAG_REOPEN)) continue;
        if (!PrefIsWindowVisible(row.windowPref)) continue;
        // Compared with the marker rather than with zero, since item 0 is real and belongs to
        // InvAggregate. A dialog skipped because its item is disabled keeps its stored bit, so a
        // later map entry can still reopen it.
        if (row.startMenuItem != NO_ITEM &&
            !g_gmViewPanelSeam.Get()->gmStartMenuItemIsEnabled(row.startMenuItem))
            continue;
        GmViewShowDialog(frame, dialog, 1, nullptr);
    }
}

void GmViewRefreshDialogTitles(u32 frame) {
    for (u32 dialog = 0; dialog < DLG_COUNT; ++dialog)
        if (const u32 id = DialogGetFrame(frame, dialog)) SetTitleAndHotKey(id, s_floatingDialogs[dialog]);
}

void GmViewCloseAllDialogs(u32 frame) {
    for (u32 dialog = 0; dialog < DLG_COUNT; ++dialog) {
        // An open trade window is deliberately left alone by a general close.
        if (dialog == DLG_TRADE) continue;
        if (const u32 id = DialogGetFrame(frame, dialog)) FrameClose(id);
    }
    Notify(frame, CONTROL_CHAT, CHAT_LEAVE_INPUT, nullptr);
}

// Does for the two dialogs in s_npcDialogs, 25 and 55, what hiding through GmViewShowDialog does.
// The vendor dialog 54 is not in that list and stays open.
void GmViewCloseNpcDialogs(u32 frame) {
    for (u32 dialog : s_npcDialogs) {
        const FloatingDialogInfo &row = s_floatingDialogs[dialog];
        if (row.flags & FLOAT_FLAG_STORE_OPEN) PrefSetWindowVisible(row.windowPref, 0);
        if (const u32 id = DialogGetFrame(frame, dialog)) FrameDestroy(id);
    }
}

u32 GmViewTemplateDialog(u32 templatesDialog) {
    ASSERTMSG(templatesDialog < std::size(templateToDialogMap),
              "templatesDialog < arrsize(templateToDialogMap)");
    return templateToDialogMap[templatesDialog];
}

// Returns 0 once a notification is dealt with. An unmatched id leaves the inner switch, then the
// outer one, and reaches the frame's default handling at the end.
i32 GmViewOnDialogNotify(u32 frame, u32 dialog, const FrameNotifyData &notify, void *out) {
    // Tested before the per-dialog cases so that closing works alike for all rows; going through
    // GmViewShowDialog also clears the stored open state, which keeps the window from reopening on
    // the next map.
    if (notify.notifyId == FRAME_NOTIFY_CLOSE) {
        GmViewShowDialog(frame, dialog, 0, nullptr);
        return 0;
    }
    switch (dialog) {
    case DLG_INVENTORY:
        switch (notify.notifyId) {
        case INV_NOTIFY_CLOSE_AGGREGATE:
            // Cleared even when the view has no frame, so a leftover open state cannot bring it
            // back on map entry.
            PrefSetWindowVisible(AGGREGATE_WINDOW_PREF, 0);
            if (const u32 id = DialogGetFrame(frame, DLG_INV_AGGREGATE)) FrameDestroy(id);
            return 0;
        case INV_NOTIFY_QUERY_AGGREGATE: {
            // Whether the all-bags view is open: written where the notification's pointer says (a parent's
            // answer has no other way back to the window that asks).
            const u32 shown = DialogGetFrame(frame, DLG_INV_AGGREGATE) != 0;
            if (notify.value2) *(u32 *)notify.value2 = shown;
            if (out) *(u32 *)out = shown;
            return 0;
        }
        case INV_NOTIFY_TOGGLE_EQUIP_SET: GmViewToggleDialog(frame, DLG_INV_EQUIP_SET, nullptr); return 0;
        case INV_NOTIFY_TOGGLE_PVP_CREATE:
            // The request is answered with 0 even when the character or map type does not allow
            // the window; nothing is then toggled.
            if (CharCliIsPvpCharacter() && MissionCliGetMapType() == MISSION_MAP_OUTPOST)
                GmViewToggleDialog(frame, DLG_PVP_ITEM_CREATE, nullptr);
            return 0;
        }
        break;
    case DLG_INV_AGGREGATE:
        // Relayed to the inventory as a panel message: 2 becomes 70 and 3 becomes 71. With the
        // inventory closed, Notify drops it.
        if (notify.notifyId == 2 || notify.notifyId == 3) {
            Notify(frame, (u32)DLG_INVENTORY + (u32)CONTROL_DIALOG_FIRST,
                   notify.notifyId == 2 ? PANEL_MSG_70 : PANEL_MSG_71, nullptr);
            return 0;
        }
        break;
    case DLG_MAP_WINDOW:
        if (notify.notifyId == 6) {
            Notify(frame, CONTROL_COMPASS, PANEL_MSG_71, (void *)notify.value2);
            return 0;
        }
        break;
    case DLG_SELECT_MISSION:
        if (notify.notifyId == 3) {
            Notify(frame, CONTROL_PARTY_MAIN, PANEL_MSG_73, nullptr);
            return 0;
        }
        if (notify.notifyId == 6) {
            // The pair lives on this stack frame, so the receiver may read it only during the call
            // and must copy what it wants to keep.
            u32 words[2] = {notify.value1, (u32)notify.value2};
            Notify(frame, CONTROL_PARTY_MAIN, PANEL_MSG_71, words);
            return 0;
        }
        break;
    case DLG_TRADE:
        switch (notify.notifyId) {
        case TRADE_NOTIFY_TARGET:
            if (!GmViewCanTradeWith(g_uiAvSeam.Get()->avGetTarget()))
                GmViewSetControlHidden(frame, CONTROL_BTN_TRADE, false, SHOW_TYPE_LOGIC);
            return 0;
        case TRADE_NOTIFY_NOTICE: GmViewGetState().lastTradeNoticeMs = TimeGetMs(); return 0;
        case TRADE_NOTIFY_OPEN_INVENTORY:
            // The inventory is opened first: creating it applies the ordinary dialog form and its
            // stored placement, and the trade form has to come after both to arrange the windows
            // for trading.
            GmViewShowDialog(frame, DLG_INVENTORY, 1, nullptr);
            FrameApplyForm(frame, u"GmView-Trade");
            GmViewSetControlHidden(frame, CONTROL_BTN_TRADE, false, SHOW_TYPE_LOGIC);
            return 0;
        }
        break;
    }
    // The notification is passed on under a fresh header addressed to the view itself, with the
    // caller's data and answer pointer unchanged.
    return FrameDefProc(FrameMsgHdr{frame, FRAME_MSG_NOTIFY, nullptr, 0, 0, 0}, (void *)&notify, out);
}
