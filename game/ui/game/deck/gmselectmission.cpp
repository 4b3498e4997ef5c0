// The mission choice: one mission of the server's list (or chance) and one foe option (or chance), handed
// back to the game view.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlmissionicon.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/deck/deck.h"
#include "game/ui/game/deck/deckint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 TEXT_OK = 31436, TEXT_CANCEL = 24;
constexpr u32 TEXT_CHANCE_NAME = 841, TEXT_CHANCE_DESCRIPTION = 840;
constexpr u32 TEXT_FOE_CHANCE = 838, TEXT_FOE_CHANCE_DESCRIPTION = 839, TEXT_FOE_LABEL = 837;
constexpr u32 NAME_TEXT_STYLE = 8;
constexpr u32 NOTIFY_CLICKED = 6;
// An entry sends these codes to its parent list. The activate code reaches the dialog inside the
// note of a CTL_FRAMELIST_NOTIFY_ITEM notice, where OnNotify compares it.
constexpr u32 ENTRY_NOTIFY_SELECT = 7, ENTRY_NOTIFY_ACTIVATE = 8;
constexpr float BUTTON_MIN = 100, ENTRY_HEIGHT = 100, FOE_HEIGHT = 160;

// Packs a plain number into a pointer-sized message or create argument. It is not an address:
// receivers cast it back through unsigned_ptr to u32 and must not dereference it.
void *Pointer(u32 value) {
    return (void *)(unsigned_ptr)value;
}

// A missing child is skipped, which leaves margins and params as the caller set them. The size
// handlers therefore also work on a dialog whose children were not created.
void Place(u32 frameId, u32 code, u32 flags, FrameRect *margins, FrameMarginsParams *params = nullptr) {
    if (const u32 child = FrameGetChild(frameId, code)) FrameMarginsPlace(child, flags, margins, params);
}

// Returns null for 0 and for ids from MISSIONS upward, so the table is not read out of range.
// Callers take null to mean the chance texts.
const ConstMissionClientData *MissionRow(u32 mission) {
    return mission && mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

u32 MissionNameText(u32 mission) {
    const ConstMissionClientData *row = MissionRow(mission);
    return row ? row->nameText : TEXT_CHANCE_NAME;
}

// A dialog that cannot show what it was opened with goes on the next tick, after its creator is done
// with it.
constexpr u32 TIMER_GO = 1;
// The frame outlives this call: it is hidden now and destroyed when SelectMissionProc receives
// TIMER_GO. Until then it can still get messages, so handlers must cope with a dialog that has no
// children.
void Refuse(u32 frameId, const char *why) {
    LogPrintfA(2, "Select mission: %s", why);
    FrameShow(frameId, 0);
    FrameTimerSet(frameId, TIMER_GO, 0);
}

// ---- The dialog.

struct Dialog {
    u32 frameId;
    // Holds only ids from 1 to MISSIONS - 1, in the order received and with duplicates kept.
    // Duplicates weigh the random draw: with 5, 5, 9 the list shows 5 once, yet two of the three
    // slots yield it.
    TArray<u32> m_missionList{64};
};

// The frame list is the page of the scroll view, not a direct child of the dialog, so it takes two
// steps to reach. Returns 0 when the view was not created.
u32 ListPage(u32 dialog) {
    const u32 view = FrameGetChild(dialog, SELECT_MISSION_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

void OnCreate(const FrameMsgHdr &hdr, const UiMsgTournamentFormation *param) {
    // The frame's instance slot must be empty here. It owns the Dialog from now until
    // FRAME_MSG_DESTROY deletes it.
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Dialog *dialog = new Dialog{hdr.frameId};
    *hdr.param = dialog;
    const u32 id = hdr.frameId;
    if (param && param->values)
        for (u32 i = 0; i < param->valueCount; ++i) {
            // The list comes from the server: a map id past the table names no mission.
            if (param->values[i] && param->values[i] < MISSIONS)
                dialog->m_missionList.Add(param->values[i]);
            else
                LogPrintfA(2, "Select mission: map %u is no mission", param->values[i]);
        }
    // This test comes after the Dialog is stored, so a refused dialog is still freed by the normal
    // destroy path. It also upholds two later needs: Choose takes a remainder by the mission
    // count, and FoeCreate asserts that there are foe options.
    if (!param || !dialog->m_missionList.Count() || !param->triples || !param->tripleCount) {
        Refuse(id, "no missions or no foe options to choose from");
        return;
    }
    FrameCreate(id, 0x20100, SELECT_MISSION_CHILD_OK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_OK), u"BtnOk");
    FrameCreate(id, 0x20100, SELECT_MISSION_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL),
                u"BtnCancel");
    if (const u32 view =
            FrameCreate(id, 0x20000, SELECT_MISSION_CHILD_LIST, UiCtlViewProc, nullptr, u"Missions")) {
        CtlViewCreatePage(view, CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR | CTL_FRAMELIST_STYLE_AUTO_SELECT,
                          CtlFrameListSelectableProc, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        if (const u32 list = CtlViewGetPage(view)) {
            // The chance entry goes in first, and its item code doubles as its create argument.
            // The missions below do the same, so the code of a selected item is directly the
            // mission id.
            CtlFrameListAddItem(list, 0, SELECT_MISSION_CHANCE, SelectMissionEntryProc,
                                Pointer(SELECT_MISSION_CHANCE));
            for (u32 i = 0; i < dialog->m_missionList.Count(); ++i) {
                const u32 mission = dialog->m_missionList[i];
                // Item codes identify entries, so an id that already has a frame is not added a
                // second time.
                if (!CtlFrameListGetItemFrameId(list, mission))
                    CtlFrameListAddItem(list, 0, mission, SelectMissionEntryProc, Pointer(mission));
            }
        }
    }
    // The panel copies the triples into its own array, as the dialog did with the mission ids, so
    // neither struct keeps a pointer to param.
    FrameCreate(id, 0x100, SELECT_MISSION_CHILD_FOE, SelectMissionFoeProc, (void *)param, u"Foe");
}

void Choose(Dialog *dialog) {
    // The id is copied out because the Dialog may already be deleted once the parent has been
    // notified.
    const u32 id = dialog->frameId;
    // Zeroed so that a missing list reads as no selection and ends in the early return below.
    CtlFrameListSelection selection{};
    if (const u32 list = ListPage(id))
        FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    if (!selection.selected) {
        LogPrintfA(2, "Select mission: OK without a selection");
        return;
    }
    u32 mission = selection.code;
    // Chance is resolved here, so the parent receives a real mission id. With three missions, a
    // draw of 7 gives 7 % 3 = 1, the second in the list. The count cannot be zero, since OnCreate
    // refuses an empty list before it makes the OK button.
    if (mission == SELECT_MISSION_CHANCE)
        mission = dialog->m_missionList[RandNext() % dialog->m_missionList.Count()];
    // Stays at the all-ones value if there is no panel to answer.
    u32 foe = (u32)-1;
    if (const u32 panel = FrameGetChild(id, SELECT_MISSION_CHILD_FOE))
        FrameSendMessage(panel, SELECT_FOE_MSG_GET_VALUE, nullptr, &foe);
    FrameNotifyParent(id, SELECT_MISSION_NOTIFY_CHOSEN, mission, foe);
    // The parent may destroy this dialog while handling the notice, so the frame is checked before
    // it is destroyed here.
    if (FrameIsValid(id)) FrameDestroy(id);
}

// Choose and FrameDestroy can both free the dialog, so the branches that call them return without
// touching it again.
void OnNotify(Dialog *dialog, const FrameNotifyData &n) {
    const u32 id = dialog->frameId;
    switch (n.childCode) {
    case SELECT_MISSION_CHILD_OK:
        if (n.notifyId == NOTIFY_CLICKED) Choose(dialog);
        return;
    case SELECT_MISSION_CHILD_CANCEL:
        if (n.notifyId == NOTIFY_CLICKED) FrameDestroy(id);
        return;
    case SELECT_MISSION_CHILD_LIST:
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            // An entry's double click acts as OK.
            if (((const CtlFrameListItemNote *)n.value2)->code == ENTRY_NOTIFY_ACTIVATE)
                if (const u32 ok = FrameGetChild(id, SELECT_MISSION_CHILD_OK))
                    FrameSendMessage(ok, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // value1 is the code of the newly selected item, passed on as a number. A notice that
            // arrives while OnCreate is still filling the list finds no panel yet and is dropped.
            if (const u32 panel = FrameGetChild(id, SELECT_MISSION_CHILD_FOE))
                FrameSendMessage(panel, SELECT_FOE_MSG_SHOW_MISSION, Pointer(n.value1), nullptr);
        }
        return;
    }
}

void OnSize(u32 id, const FrameMsgSize &size) {
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    // The buttons are laid out in a copy, so that margins can afterwards be reduced once by the
    // taller button instead of once for each. With heights of 24 and 30, the inset is 30.
    FrameRect row = margins;
    float tallest = 0;
    for (u32 code : {SELECT_MISSION_CHILD_CANCEL, SELECT_MISSION_CHILD_OK}) {
        FrameMarginsParams params{};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX;
        params.width = BUTTON_MIN;
        Place(id, code, 0x89, &row, &params);
        tallest = std::max(tallest, params.outHeight);
    }
    FrameMarginsInset(tallest, 0x1, &margins);
    // The foe panel is placed before the list, and both work on the same margins, so the order of
    // these two calls matters.
    Place(id, SELECT_MISSION_CHILD_FOE, 0x121, &margins);
    Place(id, SELECT_MISSION_CHILD_LIST, 0x60, &margins);
}

// ---- An entry.

struct Entry {
    u32 frameId;
    u32 mission;
};

// The mission number arrives as the create argument itself. A number without a table row, such as
// 0, gets the chance name and description.
void EntryCreate(const FrameMsgHdr &hdr, u32 mission) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    *hdr.param = new Entry{hdr.frameId, mission};
    const u32 id = hdr.frameId;
    const ConstMissionClientData *row = MissionRow(mission);
    const u32 nameText = row ? row->nameText : TEXT_CHANCE_NAME;
    const u32 descriptionText = row ? row->descriptionText : TEXT_CHANCE_DESCRIPTION;
    if (const u32 highlight =
            FrameCreate(id, 0, SELECT_MISSION_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr)) {
        FrameSetLayer(highlight, -1);
        // The entry handles presses and hovering itself, so its children are kept out of mouse
        // input. A child added later needs the same call, or it may take the clicks meant for the
        // entry.
        FrameSetMouseFlags(highlight, 0, ~0u);
    }
    if (const u32 view = FrameCreate(id, 0x20100, SELECT_MISSION_ENTRY_CHILD_DESCRIPTION, UiCtlViewProc,
                                     nullptr, nullptr)) {
        CtlViewCreatePage(view, 0, CtlTextMlProc, (void *)TextEncodeId(descriptionText));
        FrameSetMouseFlags(view, 0, ~0u);
        // The page is a frame of its own inside the view, so it needs the call as well.
        if (const u32 page = CtlViewGetPage(view)) FrameSetMouseFlags(page, 0, ~0u);
    }
    if (const u32 name = FrameCreate(id, 0x80100, SELECT_MISSION_ENTRY_CHILD_NAME, CtlTextProc,
                                     (void *)TextEncodeId(nameText), nullptr)) {
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        FrameSetMouseFlags(name, 0, ~0u);
    }
    // Mission 0 is shown with the number MISSIONS, one past the last valid id. The icon gets the
    // address of this local, which is valid only until EntryCreate returns.
    u32 iconMap = mission ? mission : MISSIONS;
    if (const u32 icon =
            FrameCreate(id, 0x100, SELECT_MISSION_ENTRY_CHILD_ICON, UiCtlMissionIconProc, &iconMap, nullptr))
        FrameSetMouseFlags(icon, 0, ~0u);
}

void EntrySize(u32 id, const FrameMsgSize &size) {
    // Half a line of text rounded up to a whole unit: a text height of 15 gives 8.
    const float t = FrameGetTextHeight(id), h = std::ceil(t / 2);
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    // The highlight is placed in its own copy, so it takes no room from the icon and texts, which
    // share margins and depend on the order below.
    FrameRect all = margins;
    Place(id, SELECT_MISSION_ENTRY_CHILD_HIGHLIGHT, 0x60, &all);
    Place(id, SELECT_MISSION_ENTRY_CHILD_ICON, 0xc4, &margins);
    FrameMarginsInset(h, 0x14, &margins);
    FrameMarginsInset(t, 0x1, &margins);
    Place(id, SELECT_MISSION_ENTRY_CHILD_NAME, 0x114, &margins);
    FrameMarginsInset(t, 0x10, &margins);
    Place(id, SELECT_MISSION_ENTRY_CHILD_DESCRIPTION, 0x130, &margins);
}

// ---- The foe panel.

struct Foe {
    u32 frameId;
    // Option i appears in the drop list under the value i + 1, because 0 stands for chance.
    // FoeValue and FoeSetDescription both undo this shift.
    TArray<SelectMissionFoeOption> m_foeOptions{21};
};

void FoeCreate(const FrameMsgHdr &hdr, const UiMsgTournamentFormation *param) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Foe *foe = new Foe{hdr.frameId};
    *hdr.param = foe;
    ASSERTMSG(param && param->tripleCount && param->triples, "createParam.Count()");
    for (u32 i = 0; i < param->tripleCount; ++i) {
        // The options lie in one flat array, three numbers each: option 2 starts at index 6.
        const u32 *triple = param->triples + 3 * i;
        foe->m_foeOptions.Add(SelectMissionFoeOption{triple[0], triple[1], triple[2]});
    }
    const u32 id = hdr.frameId;
    if (const u32 list =
            FrameCreate(id, 0x100, SELECT_FOE_CHILD_LIST, UiCtlDropListProc, nullptr, u"FoeList")) {
        CtlDropListAddItem(list, TextEncodeId(TEXT_FOE_CHANCE), 0);
        for (u32 i = 0; i < foe->m_foeOptions.Count(); ++i)
            CtlDropListAddItem(list, TextEncodeId(foe->m_foeOptions[i].nameText), i + 1);
        // Chance is the starting choice. The description view created next begins with the
        // matching chance text, so it does not depend on a selection notice.
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, Pointer(0), nullptr);
    }
    if (const u32 view =
            FrameCreate(id, 0x20100, SELECT_FOE_CHILD_DESCRIPTION, UiCtlViewProc, nullptr, u"FoeDescription"))
        CtlViewCreatePage(view, 0, CtlTextMlProc, (void *)TextEncodeId(TEXT_FOE_CHANCE_DESCRIPTION));
    FrameCreate(id, 0x80100, SELECT_FOE_CHILD_LABEL, CtlTextProc, (void *)TextEncodeId(TEXT_FOE_LABEL),
                u"FoeLabel");
    if (const u32 name = FrameCreate(id, 0x80100, SELECT_FOE_CHILD_MISSION, CtlTextProc,
                                     (void *)TextEncodeId(TEXT_CHANCE_NAME), u"Mission"))
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
}

// The draw happens when the value is asked for, so two requests under the chance choice can give
// different foes. Callers should ask once and keep the answer.
u32 FoeValue(const Foe *foe) {
    const u32 list = FrameGetChild(foe->frameId, SELECT_FOE_CHILD_LIST);
    const i32 index = list ? CtlDropListGetSelection(list) : 0;
    const u32 count = foe->m_foeOptions.Count();
    // Covers the chance item, a missing list and a negative selection alike. The count is not
    // zero, as FoeCreate asserts.
    if (index <= 0) return foe->m_foeOptions[RandNext() % count].value;
    ASSERTMSG((u32)index - 1 < count, "foeOptionIndex < m_foeOptions.Count()");
    // Drop list value 3 is option 2.
    return foe->m_foeOptions[(u32)index - 1].value;
}

void FoeSetDescription(const Foe *foe, u32 index) {
    const u32 view = FrameGetChild(foe->frameId, SELECT_FOE_CHILD_DESCRIPTION);
    const u32 page = view ? CtlViewGetPage(view) : 0;
    if (!page) return;
    // Index 0 has to be tested first, because 0 - 1 would wrap around. With five options, index 5
    // reads option 4, while 6 or an all-ones index falls back to the chance text.
    const u32 text = index && index - 1 < foe->m_foeOptions.Count()
                         ? foe->m_foeOptions[index - 1].descriptionText
                         : TEXT_FOE_CHANCE_DESCRIPTION;
    CtlTextMlSetCodedText(page, TextEncodeId(text));
    FrameInvalidatePosition(foe->frameId);
}

void FoeSize(u32 id, const FrameMsgSize &size) {
    const float t = FrameGetTextHeight(id), h = std::ceil(t / 2);
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    FrameMarginsInset(h, 0x5, &margins);
    FrameMarginsInset(t, 0x10, &margins);
    Place(id, SELECT_FOE_CHILD_MISSION, 0x114, &margins);
    FrameMarginsInset(h, 0x14, &margins);
    // A row as high as the drop list: the label at the left, the list filling the rest.
    const u32 list = FrameGetChild(id, SELECT_FOE_CHILD_LIST);
    // Without a list, the row falls back to the height of one text line.
    const float rowHeight = list ? FrameMeasureUnbounded(list).y : t;
    // The row sits at the y1 end and is clamped so that it does not start before y0. With margins
    // from 0 to 20 and a row height of 30, it spans 0 to 20 rather than starting at -10.
    FrameRect row{margins.x0, std::max(margins.y1 - rowHeight, margins.y0), margins.x1, margins.y1};
    Place(id, SELECT_FOE_CHILD_LABEL, 0x86, &row);
    Place(id, SELECT_FOE_CHILD_LIST, 0x130, &row);
    // The description gets what the row left over. Thanks to the clamp above, this height can
    // shrink to zero but not turn negative.
    margins.y1 = row.y0;
    FrameMarginsInset(h, 0x1c, &margins);
    Place(id, SELECT_FOE_CHILD_DESCRIPTION, 0x130, &margins);
}

} // namespace

i32 SelectMissionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    // data points to the create argument, hence the extra dereference. SelectMissionEntryProc
    // reads its argument the same way, but there the value is a number rather than a pointer.
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const UiMsgTournamentFormation **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (Dialog *)*hdr.param;
        *hdr.param = nullptr;
        // The base procedure still has to see the destroy message, so this case breaks instead of
        // returning. The slot is already null by then, and the notify case below checks for that.
        break;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TIMER_GO) FrameDestroy(hdr.frameId);
        return 0;
    case FRAME_MSG_NOTIFY:
        if (*hdr.param) OnNotify((Dialog *)*hdr.param, *(const FrameNotifyData *)data);
        return 0;
    case FRAME_MSG_SIZE: OnSize(hdr.frameId, *(const FrameMsgSize *)data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 SelectMissionEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: EntryCreate(hdr, (u32)(unsigned_ptr) * (void **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (Entry *)*hdr.param;
        *hdr.param = nullptr;
        break;
    // Both messages share one path, and the flag sent to the highlight is true only for the select
    // message.
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
        if (const u32 highlight = FrameGetChild(hdr.frameId, SELECT_MISSION_ENTRY_CHILD_HIGHLIGHT))
            FrameSendMessage(highlight, GM_CTL_SELECTION_MSG_SELECTED,
                             Pointer(hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECT), nullptr);
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) break;
        const u32 id = hdr.frameId;
        // Select goes out before activate because activation presses OK, and Choose then reads the
        // list's current selection. The parent may destroy this entry during the first notice,
        // hence the validity check before the second.
        FrameNotifyParent(id, ENTRY_NOTIFY_SELECT, 0, 0);
        if (mouse.doubleClick && FrameIsValid(id)) FrameNotifyParent(id, ENTRY_NOTIFY_ACTIVATE, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER: {
        // The data is the hover flag.
        if (const u32 highlight = FrameGetChild(hdr.frameId, SELECT_MISSION_ENTRY_CHILD_HIGHLIGHT))
            FrameSendMessage(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, Pointer((u32)(unsigned_ptr)data != 0),
                             nullptr);
        // Hovering also goes on to the default procedure, unlike a press of button 0, which ends
        // here.
        break;
    }
    case FRAME_MSG_SIZE: EntrySize(hdr.frameId, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_MEASURE: {
        // An entry takes the full width on offer and a fixed height, whatever the length of its
        // description.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, ENTRY_HEIGHT};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 SelectMissionFoeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: FoeCreate(hdr, *(const UiMsgTournamentFormation **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (Foe *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case SELECT_FOE_MSG_GET_VALUE:
        // The answer is written through out, so the sender must supply a u32, as Choose does.
        ASSERTMSG(out, "selectedOptionValue");
        *(u32 *)out = FoeValue((const Foe *)*hdr.param);
        return 0;
    case SELECT_FOE_MSG_SHOW_MISSION:
        // data is the mission number itself. The chance code has no table row, so it shows the
        // chance name.
        if (const u32 name = FrameGetChild(hdr.frameId, SELECT_FOE_CHILD_MISSION))
            CtlTextSetCodedText(name, TextEncodeId(MissionNameText((u32)(unsigned_ptr)data)));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (*hdr.param && n.childCode == SELECT_FOE_CHILD_LIST && n.notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            FoeSetDescription((const Foe *)*hdr.param, n.value1);
        return 0;
    }
    case FRAME_MSG_SIZE: FoeSize(hdr.frameId, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, FOE_HEIGHT};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
