// The battle guide: where the party readies up instead of entering (map types 4 and 15), the leader picks
// one of the party battles the party client offers, names it when it needs a name, and enters. Closing it
// ends the ready state. Beside it: the redirect dialog, which lets the leader accept a redirect.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uimsg.h"

namespace {

// Codes of the guide's children. They find a child through FrameGetChild and tell in
// FRAME_MSG_NOTIFY which child sent the notification.
enum : u32 {
    GUIDE_ENTER = 0,
    GUIDE_CANCEL = 1,
    GUIDE_TOURNAMENT = 2,
    GUIDE_BOX = 3,
    GUIDE_NAME = 4,
    GUIDE_LIST = 5,
    GUIDE_LABEL = 6,
};
enum : u32 { ENTRY_ICON = 0, ENTRY_HIGHLIGHT = 1, ENTRY_DESCRIPTION = 2, ENTRY_TITLE = 3 };
// Stored as the last chosen type when nothing is selected. It lies just past the rows of s_texts,
// which end at 10.
constexpr u32 BATTLE_TYPE_NONE = 11;
constexpr u32 BATTLE_TYPE_NAMED = 3;
constexpr u32 BATTLE_TYPE_TOURNAMENT = 6;
constexpr u32 BATTLE_TYPE_TOURNAMENT_ENTRY = 7;
constexpr u32 BATTLE_TYPE_CLOSED = 10;
// Does not count the closing zero, so each buffer for a name holds one more.
constexpr u32 BATTLE_NAME_CHARS = 32;
constexpr u32 TEXT_NO_BATTLE = 59780;
constexpr u32 TEXT_CANCEL = 24, TEXT_TOURNAMENT = 63141;
constexpr u32 TICKET_NONE = 1;

// Indexed by battle type; the value is the sort code. In ascending order of code the types run 6,
// 7, 0, 1, 3, 2, 5, 4.
const u32 s_sortCodes[8] = {2, 3, 5, 4, 7, 6, 0, 1};

// Title and description text ids by type for map type 4 and map type 15 (0: none).
struct BattleTexts {
    u32 title4, desc4, title15, desc15, icon;
};
// The row number is the battle type, so the order of the rows must not change. Rows 8 and 9 are
// blank, and Listed keeps those two types out of the list.
const BattleTexts s_texts[11] = {
    {59785, 59786, 59787, 59788, 1}, {0, 0, 59892, 59893, 0},         {59807, 59808, 59811, 59812, 0},
    {59805, 59806, 59809, 59810, 0}, {59791, 59792, 59874, 59875, 0}, {59789, 59790, 59872, 59873, 0},
    {59795, 59796, 59801, 59802, 2}, {59797, 59798, 59803, 59804, 3}, {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},                 {63135, 63136, 63137, 63138, 2},
};

// A type of 8 or more is logged and gets code 0, which type 6 has too.
u32 SortCode(u32 type) {
    if (type < 8) return s_sortCodes[type];
    LogPrintfA(2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", type);
    return 0;
}

// Id 0 stands for no battle and is not looked up. Callers test the result, as a battle can go away
// while its id is still held by an entry or the selection.
const PartyCliBattle *Battle(u32 id) {
    return id ? PtParty().partyCliBattleGet(id) : nullptr;
}

// Each walk over the party's battles applies this filter, so types 8 and 9 are neither shown,
// restored nor joined.
bool Listed(const PartyCliBattle &b) {
    return b.kind != 8 && b.kind != 9;
}

bool TournamentKnown(u32 key) {
    return key && MissionCliTournamentGet(key) != nullptr;
}

// Index into the two stored names, also used to choose between texts. Map type 15 gives 1, each
// other type 0.
u32 MapSlot() {
    return PtMapGet().type == 15 ? 1 : 0;
}

u32 List(u32 guide) {
    return FrameGetChild(guide, GUIDE_LIST);
}

// The list's item codes are battle ids, because Fill adds them so; the result can go straight to
// Battle. It is 0 when nothing is selected.
u32 Selected(u32 guide) {
    CtlFrameListSelection s{};
    FrameSendMessage(List(guide), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &s);
    return s.selected ? s.code : 0;
}

// Compares two entries through the battle id in their user data, which PtBattleEntryProc sets on
// creation. Both battles must still exist, so the list has to be refilled after a change before it
// is sorted again.
i32 SortBattles(u32 itemA, u32 itemB) {
    const PartyCliBattle *a = Battle(FrameGetUserData(itemA)), *b = Battle(FrameGetUserData(itemB));
    ASSERTMSG(a, "leftPartyBattle");
    ASSERTMSG(b, "rightPartyBattle");
    return SortCode(a->kind) >= SortCode(b->kind) ? 1 : 0;
}

// Rebuilds the list from the party's battles and keeps the selection if its battle is still there.
// It leaves the buttons alone, so callers follow it with UpdateRows.
void Fill(u32 guide) {
    const u32 list = List(guide);
    // Has to be read before the clear, which removes the selected item.
    const u32 keep = Selected(guide);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    u32 cursor = 0;
    while (const PartyCliBattle *b = PtParty().partyCliBattleGetNext(&cursor)) {
        // A battle with id 0 could not be told from an empty selection, so it is left out.
        if (!Listed(*b) || !b->battleId) continue;
        // The id serves twice: as the item's code, which Selected returns, and as the create
        // parameter from which the entry finds its battle.
        CtlFrameListAddData add{0, b->battleId, PtBattleEntryProc, PtValue(b->battleId)};
        u32 entry = 0;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &entry);
    }
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr);
    u32 item = 0;
    // The list is asked for the item first. If the battle went away, item stays 0 and nothing is
    // selected.
    if (keep) FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, PtValue(keep), &item);
    if (item) FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_SELECTION, PtValue(keep), nullptr);
}

// Derives the enter button's caption and state, and which other rows are visible, from the
// selected battle. It must run after each change of the battles, the selection or the name.
// Without a battle the button is disabled and shows TEXT_NO_BATTLE.
void UpdateRows(u32 guide) {
    const PartyCliBattle *b = Battle(Selected(guide));
    const u32 enter = FrameGetChild(guide, GUIDE_ENTER);
    const u32 edit = FrameGetChild(guide, GUIDE_NAME);
    u32 caption = TEXT_NO_BATTLE;
    bool enabled = false;
    if (b) {
        switch (b->kind) {
        case 0:
        case 1:
        case 2:
        case 4:
            caption = 59871;
            enabled = true;
            break;
        case BATTLE_TYPE_NAMED:
            caption = 63140;
            // A named battle needs at least one character, which is why each edit of the name runs
            // this function again.
            enabled = CtlEditGetTextLength(edit) > 0;
            break;
        case 5:
            caption = 63140;
            enabled = true;
            break;
        case BATTLE_TYPE_TOURNAMENT:
            caption = 59783;
            enabled = true;
            break;
        case BATTLE_TYPE_TOURNAMENT_ENTRY:
            caption = 59784;
            // A tournament the client no longer knows cannot be entered.
            enabled = TournamentKnown(b->tournamentId) &&
                      MissionCliTournamentGetEntryType(b->tournamentId) != TICKET_NONE;
            break;
        // Shares its caption with the tournament type, but enabled stays false, so it can be seen
        // and not entered.
        case BATTLE_TYPE_CLOSED: caption = 59783; break;
        default:
            // An unknown type is listed but cannot be entered.
            LogPrintfA(2, "Party: battle %u has the unknown type %u", b->battleId, b->kind);
            caption = 59871;
            break;
        }
    }
    CtlBtnSetCodedText(enter, TextEncodeId(caption));
    FrameEnable(enter, enabled ? 1 : 0);
    // Of this range only 6, 7 and 10 can be selected, as Listed drops 8 and 9.
    FrameShow(FrameGetChild(guide, GUIDE_TOURNAMENT), b && b->kind >= 6 && b->kind <= 10 ? 1 : 0);
    const bool named = b && b->kind == BATTLE_TYPE_NAMED;
    FrameShow(edit, named ? 1 : 0);
    const u32 label = FrameGetChild(guide, GUIDE_LABEL);
    FrameShow(label, named ? 1 : 0);
    if (named) CtlTextSetCodedText(label, TextEncodeId(MapSlot() ? 59814 : 59813));
    // Layout skips hidden buttons and the hidden name row, and the caption sets the button's
    // width, so the positions have to be worked out again.
    FrameInvalidatePosition(guide);
}

// Keeps the typed name in the game context, one per map slot, so that it outlives the guide. The
// array is sized to 33 first because the edit control writes straight into it. Its count stays 33
// however short the name is, so a count above 0 tells that a name was stored, not that it has
// characters.
void StoreName(u32 guide) {
    GmContext *context = PtView().gmContextGet();
    if (!context) return;
    TArray<wchar> &name = context->partyBattleNames[MapSlot()];
    name.SetCount(BATTLE_NAME_CHARS + 1);
    CtlEditGetText(FrameGetChild(guide, GUIDE_NAME), BATTLE_NAME_CHARS + 1, name.Ptr());
}

// Joins the selected battle and destroys the guide. A tournament entry only opens a confirmation
// box here; the joining then happens in OnConfirmed, and the guide stays open until then.
void Enter(u32 guide) {
    const PartyCliBattle *b = Battle(Selected(guide));
    if (!b) {
        // The battle went away between the click and now.
        LogPrintfA(2, "Party: no battle to enter");
        return;
    }
    if (b->kind == BATTLE_TYPE_TOURNAMENT_ENTRY) {
        // The box has a fixed child code, so an earlier one is removed before the next is made.
        if (const u32 old = FrameGetChild(guide, GUIDE_BOX)) FrameDestroy(old);
        const TextCoded *text = TextEncodeId(MapSlot() ? 63143 : 63142);
        const u32 box = UiBoxCreate(guide, GUIDE_BOX, 0x94000, text);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(25));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(26));
        // The box remembers which tournament it asks about. The selection may change while it is
        // open, and OnBattlesChanged uses the key to see whether the question still stands.
        FrameSetUserData(box, b->tournamentId);
        return;
    }
    wchar name[BATTLE_NAME_CHARS + 1] = {};
    // The name has to be read before the guide is destroyed along with its edit control. For other
    // types it stays empty.
    if (b->kind == BATTLE_TYPE_NAMED) CtlEditGetText(FrameGetChild(guide, GUIDE_NAME), BATTLE_NAME_CHARS + 1, name);
    PtParty().partyCliJoinBattle(b->battleId, name);
    FrameDestroy(guide);
}

// The list is refilled first, then an open confirmation box is checked, and the buttons come last
// because the refill may have dropped the selection.
void OnBattlesChanged(u32 guide) {
    Fill(guide);
    if (const u32 box = FrameGetChild(guide, GUIDE_BOX)) {
        bool found = false;
        u32 cursor = 0;
        while (const PartyCliBattle *b = PtParty().partyCliBattleGetNext(&cursor))
            if (Listed(*b) && b->tournamentId == FrameGetUserData(box)) found = true;
        // With no listed battle left for its tournament, the box has nothing to confirm.
        if (!found) FrameDestroy(box);
    }
    UpdateRows(guide);
}

// Looks the battle up by tournament key rather than by selection, and joins the first listed
// match. If it went away in the meantime, this is logged and the guide stays open.
void OnConfirmed(u32 guide, u32 key) {
    u32 cursor = 0;
    while (const PartyCliBattle *b = PtParty().partyCliBattleGetNext(&cursor)) {
        if (!Listed(*b) || b->tournamentId != key) continue;
        PtParty().partyCliJoinBattle(b->battleId, u"");
        FrameDestroy(guide);
        // The guide is destroyed at this point, so the walk must not go on.
        return;
    }
    LogPrintfA(2, "Party: the tournament battle %u went away", key);
}

// Creates the children before anything reads them: Fill needs the list with its sort handler, and
// UpdateRows needs the buttons, the edit control and the label. The choice and name from the last
// time are restored between the two.
void OnCreate(u32 guide) {
    const PtMap map = PtMapGet();
    FrameCreate(guide, 0x20100, GUIDE_ENTER, UiCtlBtnProc, nullptr, nullptr);
    FrameCreate(guide, 0x20100, GUIDE_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), nullptr);
    FrameCreate(guide, 0x20100, GUIDE_TOURNAMENT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_TOURNAMENT), nullptr);
    const u32 edit = FrameCreate(guide, 0x2c100, GUIDE_NAME, UiCtlEditProc, nullptr, nullptr);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, PtValue(BATTLE_NAME_CHARS + 1), nullptr);
    FrameSetTextStyle(edit, map.type == 4 ? 32 : 20);
    CtlViewFrameDesc list{0, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(guide, 0x20000, GUIDE_LIST, UiCtlViewProc, &list, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    CtlFrameListSortHandler sort = SortBattles;
    // Must be set before Fill, which sorts the list after adding the entries.
    FrameSendMessage(view, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (void *)sort, nullptr);
    FrameCreate(guide, 0x100, GUIDE_LABEL, CtlTextProc, nullptr, nullptr);
    Fill(guide);
    GmContext *context = PtView().gmContextGet();
    if (context) {
        const TArray<wchar> &name = context->partyBattleNames[MapSlot()];
        // A count of 0 means no name was stored for this map slot yet, so there is no text to pass
        // on.
        if (name.Count()) CtlEditSetText(edit, name.Ptr());
        // The context remembers the type of the last choice, not its id, so the first listed
        // battle of that type is selected. If there is none, the selection is left as it is.
        u32 cursor = 0;
        while (const PartyCliBattle *b = PtParty().partyCliBattleGetNext(&cursor))
            if (Listed(*b) && b->battleId && b->kind == context->partyBattleType) {
                FrameSendMessage(view, CTL_FRAMELIST_MSG_SET_SELECTION, PtValue(b->battleId), nullptr);
                break;
            }
    }
    // The general title, replaced only on outpost maps of type 4 or 15.
    u32 title = 100298;
    if (map.kind == MISSION_MAP_OUTPOST && map.type == 4) title = 61770;
    if (map.kind == MISSION_MAP_OUTPOST && map.type == 15) title = 61771;
    FrameSetTitle(guide, TextEncodeId(title));
    UpdateRows(guide);
    FrameRegisterMessage(guide, UI_MSG_PARTY_BATTLE_CHANGED);
}

// Places the buttons in a row at y 0, the name row after it when shown, and the list in the rest
// of the height.
void Layout(u32 guide, const FrameMsgSize &size) {
    float x = size.clientWidth, rowHeight = 0;
    // The buttons are placed from the right edge leftwards, each at least 100 wide. With a client
    // width of 500, a cancel button measuring 80 gets 100 and starts at 400; an enter button
    // measuring 120 starts at 280. Hidden buttons take no room.
    for (u32 code : {GUIDE_CANCEL, GUIDE_ENTER, GUIDE_TOURNAMENT}) {
        const u32 button = FrameGetChild(guide, code);
        if (!FrameIsShown(button)) continue;
        FrameVec2 m = FrameMeasureUnbounded(button);
        if (m.x < 100) m.x = 100;
        x -= m.x;
        FrameSetPosition(button, {x, 0}, m);
        if (m.y > rowHeight) rowHeight = m.y;
    }
    float bottom = rowHeight + 3 * 8;
    const u32 edit = FrameGetChild(guide, GUIDE_NAME), label = FrameGetChild(guide, GUIDE_LABEL);
    if (FrameIsShown(edit)) {
        const FrameVec2 l = FrameMeasureUnbounded(label);
        // The edit control gets the width that the label leaves: 440 of 500 beside a label of 60.
        const FrameVec2 e = FrameMeasure(edit, {size.clientWidth - l.x, 0});
        const float h = l.y > e.y ? l.y : e.y;
        // Both are centred on the taller one: with a label 14 high and an edit control 20 high,
        // the label moves by 3 and the edit control by 0.
        FrameSetPosition(label, {0, bottom + (h - l.y) / 2}, l);
        FrameSetPosition(edit, {l.x, bottom + (h - e.y) / 2}, {size.clientWidth - l.x, e.y});
        bottom += h + 8;
    }
    // In a guide too low for the other rows the list's height becomes 0 rather than negative.
    FrameSetPosition(FrameGetChild(guide, GUIDE_LIST), {0, bottom},
                     {size.clientWidth, size.clientHeight > bottom ? size.clientHeight - bottom : 0});
}

} // namespace

i32 PtBattleGuideProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 guide = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(guide); return 0;
    // Writes 0 to the flag named in the assert, which lets the closing go on, and ends the ready
    // state.
    case FRAME_MSG_QUERY_CLOSE:
        ASSERTMSG(out, "breakClose");
        *(i32 *)out = 0;
        PtParty().partyCliClearReady();
        return 0;
    case UI_MSG_PARTY_BATTLE_CHANGED: OnBattlesChanged(guide); return 0;
    case FRAME_MSG_SIZE: Layout(guide, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        switch (n.childCode) {
        case GUIDE_ENTER:
            if (n.notifyId == 6) Enter(guide);
            return 0;
        case GUIDE_CANCEL:
            if (n.notifyId == 6) {
                // Cancel destroys the guide directly, so it clears the ready state itself. Enter
                // does not clear it.
                PtParty().partyCliClearReady();
                FrameDestroy(guide);
            }
            return 0;
        case GUIDE_TOURNAMENT:
            if (n.notifyId == 6)
                if (const PartyCliBattle *b = Battle(Selected(guide))) {
                    // The message carries the address of this local copy, so a receiver must read
                    // the key during the broadcast.
                    u32 key = b->tournamentId;
                    FrameBroadcastMessage(UI_MSG_OPEN_AUTO_TOURN_BATTLE, &key, nullptr);
                }
            return 0;
        case GUIDE_BOX:
            if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) OnConfirmed(guide, FrameGetUserData(n.childId));
            return 0;
        case GUIDE_NAME:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGE) {
                StoreName(guide);
                UpdateRows(guide);
            } else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                // The enter key in the name field goes through the button's press message rather
                // than calling Enter, so it takes the same way as a press of the button.
                FrameSendMessage(FrameGetChild(guide, GUIDE_ENTER), CTL_BTN_MSG_PRESS, nullptr, nullptr);
            }
            return 0;
        case GUIDE_LIST:
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED || n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                if (GmContext *context = PtView().gmContextGet()) {
                    const PartyCliBattle *b = Battle(Selected(guide));
                    // Remembered for the next time the guide opens, when OnCreate selects a battle
                    // of this type.
                    context->partyBattleType = b ? b->kind : BATTLE_TYPE_NONE;
                }
                UpdateRows(guide);
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2 &&
                       ((const CtlFrameListItemNote *)n.value2)->code == 8) {
                FrameSendMessage(FrameGetChild(guide, GUIDE_ENTER), CTL_BTN_MSG_PRESS, nullptr, nullptr);
            }
            return 0;
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// One entry of the list. Its user data is the battle id, and its texts are set at creation only,
// so a changed battle shows its new texts once Fill has rebuilt the entries.
i32 PtBattleEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 entry = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 id = (u32)PtCreateParam(data);
        ASSERTMSG(id, "m_battleId");
        FrameSetUserData(entry, id);
        const u32 highlight = FrameCreate(entry, 0, ENTRY_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(highlight, -1);
        const u32 description = FrameCreate(entry, 0x300, ENTRY_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        const u32 title = FrameCreate(entry, 0x80300, ENTRY_TITLE, CtlTextMlProc, nullptr, nullptr);
        FrameSetTextStyle(title, 8);
        // The entry handles mouse presses itself, so the children covering it are given no mouse
        // flags.
        for (u32 child : {highlight, description, title}) FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        const PartyCliBattle *b = Battle(id);
        // If the battle is already gone, the entry stays without texts.
        if (!b) return 0;
        // The check keeps the index inside the 11 rows. A type beyond them gets no title and text
        // 3 as its description. A text id of 0 in the table leaves that control empty, as for type
        // 1 on map type 4.
        const BattleTexts *texts = b->kind < 11 ? &s_texts[b->kind] : nullptr;
        const bool slot15 = MapSlot() != 0;
        const u32 titleId = texts ? (slot15 ? texts->title15 : texts->title4) : 0;
        const u32 descId = texts ? (slot15 ? texts->desc15 : texts->desc4) : 3;
        wchar name[PARTY_BATTLE_TITLE_CHARS + 1] = {};
        StrCopy(name, b->title, PARTY_BATTLE_TITLE_CHARS + 1);
        if (titleId)
            CtlTextMlSetCodedText(title, TextEncode(titleId, {TextParamText(7, name), TextParamNumber(1, b->value1)}));
        if (descId)
            CtlTextMlSetCodedText(description,
                                  TextEncode(descId, {TextParamText(7, name), TextParamNumber(1, b->value1)}));
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0 || mouse.modifiers) return 0;
        // A double click sends 7 and then 8. The second can lead to Enter and the destruction of
        // the guide, so the entry is not used after it.
        FrameNotifyParent(entry, 7, 0, 0);
        if (mouse.doubleClick) FrameNotifyParent(entry, 8, 0, 0);
        return 0;
    }
    case PT_BATTLE_ENTRY_MSG_DESELECT:
        FrameSendMessage(FrameGetChild(entry, ENTRY_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED, PtValue(0), nullptr);
        return 0;
    case PT_BATTLE_ENTRY_MSG_SELECT:
        FrameSendMessage(FrameGetChild(entry, ENTRY_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED, PtValue(1), nullptr);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(entry, ENTRY_HIGHLIGHT), {0, 0}, {size.clientWidth, size.clientHeight});
        const float w = size.clientWidth - 16;
        const FrameVec2 t = FrameMeasure(FrameGetChild(entry, ENTRY_TITLE), {w, 0});
        const FrameVec2 d = FrameMeasure(FrameGetChild(entry, ENTRY_DESCRIPTION), {w, 0});
        // The title ends 8 short of the full height, and the description ends 8 before the title
        // starts. At a height of 64, with a title of 16 and a description of 24, they start at 40
        // and 8.
        FrameSetPosition(FrameGetChild(entry, ENTRY_TITLE), {8, size.clientHeight - 8 - t.y}, {w, t.y});
        FrameSetPosition(FrameGetChild(entry, ENTRY_DESCRIPTION), {8, size.clientHeight - 16 - t.y - d.y}, {w, d.y});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // The width must be reduced as in FRAME_MSG_SIZE, or the texts could wrap differently
        // there. The 24 added to the heights is three gaps of 8: one outside each text and one
        // between them.
        const float w = m.availWidth - 16;
        const float h = FrameMeasure(FrameGetChild(entry, ENTRY_TITLE), {w, 0}).y +
                        FrameMeasure(FrameGetChild(entry, ENTRY_DESCRIPTION), {w, 0}).y + 24;
        *m.size = {m.availWidth, h};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The redirect dialog.

i32 PtRedirectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 dialog = hdr.frameId;
    switch (hdr.msgId) {
    // Creation falls through to the party change, so the first state and later updates are set by
    // the same code. The steps needed only once test for the create message.
    case FRAME_MSG_CREATE:
        FrameCreate(dialog, 0x220000, 0, UiCtlBtnProc, (void *)TextEncodeId(1226), u"BtnRedirect");
        FrameCreate(dialog, 0x24000, 1, CtlTextProc, nullptr, u"TxtRedirect");
        [[fallthrough]];
    case UI_MSG_PARTY_CHANGED: {
        if (hdr.msgId == FRAME_MSG_CREATE) FrameRegisterMessage(dialog, UI_MSG_PARTY_CHANGED);
        // Leadership can change while the dialog is open, so it is asked again at each party
        // change. The leader gets the button and text 1224, the others text 1225 alone.
        const bool leads = PtParty().partyCliIsLeader();
        CtlTextSetCodedText(FrameGetChild(dialog, 1), TextEncodeId(leads ? 1224 : 1225));
        const u32 button = FrameGetChild(dialog, 0);
        ASSERTMSG(button, "redirBtn");
        FrameShow(button, leads ? 1 : 0);
        FrameShow(dialog, 1);
        // The form is applied last, when both named children exist.
        if (hdr.msgId == FRAME_MSG_CREATE) FrameApplyForm(dialog, u"PtRedirect");
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        if (((const FrameNotifyData *)data)->childCode == 0 && ((const FrameNotifyData *)data)->notifyId == 6)
            PtParty().partyCliAcceptRedirect();
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
