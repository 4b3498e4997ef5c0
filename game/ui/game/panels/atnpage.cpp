// The tournament page: one tournament's detail and status, the drop list of its instances, the sort menu of
// the party list (pairs or a plain list) and the party list, with back and close buttons. The window drives
// it; the page reports the user's choices back and never asks the server itself.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/consttournament.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/uiart.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

// Stands in where a sort mode has no tip text of its own, so SetSort always has something to
// encode.
constexpr u32 NO_TEXT = 100298;
constexpr u32 TEXT_BACK = 27, TEXT_CLOSE = 40, TEXT_STATUS_OPEN = 59860, TEXT_STATUS_REGISTRATION = 59858,
              TEXT_STATUS_ENTRY = 73505, TEXT_INSTANCE_OWN = 63060, TEXT_INSTANCE = 63059,
              TEXT_INSTANCE_REGISTRATION = 63454, TEXT_SORT_PAIRS_TIP = 64052, TEXT_SORT_LIST_TIP = 64054,
              TEXT_SORT_LIST = 64053, TEXT_SORT_PAIRS = 64051;
constexpr u32 ART_ICONS = 293024, ART_BACKGROUNDS = 293022, ART_HIGHLIGHT = 152636;
constexpr float BUTTON_WIDTH = 120, ENTRY_SIZE = 24;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}
void *Value(unsigned_ptr value) {
    return (void *)value;
}

struct TournPage {
    // The page's own frame; the children are looked up from it by code each time and their ids are
    // not kept here.
    u32 frameId;
    u32 instanceCount;
    // Counts from 1, with 0 meaning none chosen yet. The drop list counts its items from 0, so
    // each crossing between the two adds or subtracts one.
    u32 instance;
    // The last view state acted on. Changed compares it with a fresh one to decide whether the
    // menu and the instance list need rebuilding, so it must be stored before those helpers run.
    u32 viewState;
    u32 tournId;
};

u32 Child(const TournPage *p, u32 code) {
    return FrameGetChild(p->frameId, code);
}

// The record of the shown tournament; when it is gone the window goes back to the list, or closes when the
// page was opened on the tournament directly.
const MissionCliTournament *Existing(const TournPage *p) {
    // The notify codes are the ones Notify sends for the back and close buttons, so the window
    // handles a vanished record like a click. Callers return at once on null and leave the page
    // alone after that.
    const MissionCliTournament *r = Mission().missionCliTournamentGet(p->tournId);
    if (!r) FrameNotifyParent(p->frameId, FrameIsShown(Child(p, ATN_PAGE_BACK)) ? 6 : 7, 0, 0);
    return r;
}

void UpdateSortMenu(const TournPage *p) {
    // Asks for the record directly and not through Existing: a missing tournament only hides the
    // menu here and does not make the page leave.
    const MissionCliTournament *r = Mission().missionCliTournamentGet(p->tournId);
    // During registration the party list is always in arrival order, so a choice of sorting would
    // have no effect.
    const bool shown = p->viewState != ATN_VIEW_REGISTRATION && r && r->instanceCount != 0;
    FrameShow(Child(p, ATN_PAGE_SORT), shown ? 1 : 0);
    FrameInvalidatePosition(p->frameId);
}

// Empties and refills the drop list from the stored instanceCount and viewState; callers set both
// fields first. With no instances the list is hidden and Layout gives it no room.
void RebuildInstances(const TournPage *p) {
    const u32 list = Child(p, ATN_PAGE_INSTANCES);
    FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    FrameShow(list, p->instanceCount ? 1 : 0);
    FrameInvalidatePosition(p->frameId);
    if (!p->instanceCount) return;
    const u32 reg = Mission().missionCliTournamentGetEntryType(p->tournId);
    for (u32 i = 1; i <= p->instanceCount; ++i) {
        u32 text = TEXT_INSTANCE_REGISTRATION;
        // In registration every instance carries the same wording. Otherwise the one whose number
        // equals the entry type is worded differently: with 3 instances and an entry type of 2,
        // only the second gets TEXT_INSTANCE_OWN.
        if (p->viewState != ATN_VIEW_REGISTRATION) text = i == reg ? TEXT_INSTANCE_OWN : TEXT_INSTANCE;
        CtlDropListAddItem(list, TextEncode(text, {TextParamNumber(1, i)}), 0);
    }
    // Clearing dropped the selection, so it is put back. Instance 3 of 3 selects index 2; instance
    // 0, or one beyond a list that has shrunk, selects nothing.
    if (p->instance && p->instance - 1 < p->instanceCount)
        CtlDropListSetSelection(list, (i32)(p->instance - 1));
}

void Refresh(TournPage *p) {
    // Both the tournament and the instance must have been set; before that there are no parties to
    // list and no status to show.
    if (!p->tournId || !p->instance) return;
    const MissionCliTournament *r = Existing(p);
    if (!r) return;
    // This message is what fills the party list. Setting an instance or a sort mode only stores it
    // there, so the new rows appear with the next refresh.
    FrameSendMessage(Child(p, ATN_PAGE_PARTIES), ATN_PARTIES_MSG_REBUILD, nullptr, nullptr);
    FrameSendMessage(Child(p, ATN_PAGE_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
    const TextCoded *status;
    // Periods 0 and 5 share one text and period 1 has its own. Any other period builds the status
    // from the entry kind and the round within the round count.
    if (r->period == 0 || r->period == 5)
        status = TextEncodeId(TEXT_STATUS_OPEN);
    else if (r->period == 1)
        status = TextEncodeId(TEXT_STATUS_REGISTRATION);
    else
        status = TextEncode(
            TEXT_STATUS_ENTRY,
            {TextParamCoded(10, ConstTournamentFormatEntryText({r->entryKind, {r->roundCount, r->round}}))});
    CtlTextSetCodedText(Child(p, ATN_PAGE_STATUS), status);
    // The new status text may measure differently, and the row's height and everything below it
    // depend on that.
    FrameInvalidatePosition(p->frameId);
}

// Reacts to a changed record with as little work as possible: the detail is refreshed each time,
// the instance list only when the count or the view state moved. The party rows are not touched;
// Refresh does that.
void Changed(TournPage *p) {
    if (!p->tournId) return;
    const MissionCliTournament *r = Existing(p);
    if (!r) return;
    FrameSendMessage(Child(p, ATN_PAGE_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
    bool changed = false;
    if (r->instanceCount != p->instanceCount) {
        p->instanceCount = r->instanceCount;
        changed = true;
    }
    const u32 s = AtnGetViewState(*r);
    if (s != p->viewState) {
        // Stored before the two calls because both read it from the page: the menu's visibility
        // and the wording of the instances depend on the new state.
        p->viewState = s;
        UpdateSortMenu(p);
        RebuildInstances(p);
    } else if (changed) {
        RebuildInstances(p);
    }
}

void SetSort(TournPage *p, u32 mode) {
    // The preference keeps only the two modes of its value table; any other still reaches the list.
    if (mode <= 1)
        PrefSetValue(PrefValue::AutoTournPartySort, mode);
    else
        LogPrintfA(2, "AtnViewParties: sort mode %u is not kept", mode);
    const u32 menu = Child(p, ATN_PAGE_SORT);
    // The button shows the icon of the current mode even for a mode that was not kept as a
    // preference.
    FrameSendMessage(menu, UI_DROP_MENU_MSG_SET_BUTTON_ART, Value(mode), nullptr);
    u32 button = 0;
    FrameSendMessage(menu, UI_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    // The menu may report no button, in which case there is nothing to hang the tip on.
    if (button) {
        const TextCoded *tip = TextEncodeId(mode == 0   ? TEXT_SORT_PAIRS_TIP
                                            : mode == 1 ? TEXT_SORT_LIST_TIP
                                                        : NO_TEXT);
        FrameSetTip(button, 0, UiTipTextProc, tip, StrBytes(tip));
    }
    // The list only remembers the mode. The rows keep their old order until a refresh makes it
    // rebuild.
    FrameSendMessage(Child(p, ATN_PAGE_PARTIES), ATN_PARTIES_MSG_SORT, Value(mode), nullptr);
}

// Points the page at another tournament and renews the parts that depend on it alone. The party
// list is not told here; it learns the tournament from SetInstance, which sends both ids together.
void SetTournament(TournPage *p, u32 id) {
    p->tournId = id;
    FrameSendMessage(Child(p, ATN_PAGE_DETAIL), ATN_DETAIL_MSG_SET, Value(id), nullptr);
    const MissionCliTournament *r = Mission().missionCliTournamentGet(id);
    // A tournament without a record counts as having no instances, which hides the drop list.
    p->instanceCount = r ? r->instanceCount : 0;
    RebuildInstances(p);
    UpdateSortMenu(p);
}

void SetInstance(TournPage *p, u32 instance) {
    // Zero has no place in a list counted from 0: subtracting one would wrap to the largest u32.
    ASSERTMSG(instance, "instanceId");
    p->instance = instance;
    const u32 list = Child(p, ATN_PAGE_INSTANCES);
    // The list may hold fewer items than the instance asks for, for example before the record has
    // arrived. With 3 items, instance 3 selects index 2 and instance 4 leaves the selection as it
    // is.
    if (CtlDropListGetCount(list) > instance - 1) CtlDropListSetSelection(list, (i32)(instance - 1));
    // Uses the stored tournament, so SetTournament has to come first. The array lives on the
    // stack, and the party list copies both numbers out while it handles the message.
    const u32 set[2] = {p->tournId, instance};
    FrameSendMessage(Child(p, ATN_PAGE_PARTIES), ATN_PARTIES_MSG_SET, const_cast<u32 *>(set), nullptr);
}

void FillSortMenu(u32 menu) {
    // The two arrays run in step: value 1 is the plain list and comes first, value 0 the pairs.
    // The values are the sort modes that SetSort and AtnCollectRows test.
    const u32 values[2] = {1, 0}, texts[2] = {TEXT_SORT_LIST, TEXT_SORT_PAIRS};
    for (u32 i = 0; i < 2; ++i) {
        UiCtlDropMenuEntry entry{values[i],
                                 {AtnSortMenuEntryProc, nullptr, Value(values[i]), TextEncodeId(texts[i])}};
        FrameSendMessage(menu, UI_DROP_MENU_MSG_ADD, &entry, nullptr);
        // Sending can end with the menu frame gone, so it is checked before the next entry is
        // added.
        if (!FrameIsValid(menu)) return;
    }
}

// Turns the children's notifications into the page's own codes for its parent: 6 back, 7 close, 8
// an instance, 9 a sort mode. Nothing is changed on the page itself; a choice takes effect when
// the matching page message comes in.
void Notify(TournPage *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case ATN_PAGE_BACK:
        if (n.notifyId == 6) FrameNotifyParent(p->frameId, 6, 0, 0);
        return;
    case ATN_PAGE_CLOSE:
        if (n.notifyId == 6) FrameNotifyParent(p->frameId, 7, 0, 0);
        return;
    case ATN_PAGE_INSTANCES:
        // The list reports an index from 0 and the parent gets an instance from 1, so choosing the
        // first item sends 1.
        if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECT) FrameNotifyParent(p->frameId, 8, n.value1 + 1, 0);
        return;
    case ATN_PAGE_SORT:
        // The menu asks for its entries by notification, so they are added on request and not when
        // the page is created.
        if (n.notifyId == UI_DROP_MENU_NOTIFY_FILL)
            FillSortMenu(n.childId);
        else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN)
            FrameNotifyParent(p->frameId, 9, n.value1, 0);
        return;
    }
}

// The origin is at the bottom left, so the layout works down from the client height. With height
// 600, text height 16, a detail of 100 and a row of 24, the detail sits at y 500, the row at 460
// and the parties end at 452. Buttons 24 high leave the parties starting at 40, which makes them
// 412 high.
void Layout(const TournPage *p, const FrameMsgSize &size) {
    const float w = size.clientWidth, t = FrameGetTextHeight(p->frameId);
    float top = size.clientHeight;
    const u32 detail = Child(p, ATN_PAGE_DETAIL);
    const float dh = FrameMeasure(detail, {w, 0}).y;
    FrameSetPosition(detail, {0, top - dh}, {w, dh});
    top -= dh + t;
    // The row: status at the left; the sort menu outermost at the right with the instances to its left.
    const u32 status = Child(p, ATN_PAGE_STATUS), list = Child(p, ATN_PAGE_INSTANCES),
              menu = Child(p, ATN_PAGE_SORT);
    float right = w, rowHeight = 0;
    FrameVec2 menuSize{0, 0}, listSize{0, 0};
    if (FrameIsShown(menu)) menuSize = FrameMeasure(menu, {w, 0});
    if (FrameIsShown(list)) listSize = FrameMeasure(list, {w, 0});
    const FrameVec2 statusSize = FrameMeasure(status, {w, 0});
    // The row is as high as its tallest part and each part is centred in it. Hidden controls keep
    // a size of zero, so they neither raise the row nor push the status aside.
    rowHeight = std::max({menuSize.y, listSize.y, statusSize.y});
    const float row = top - rowHeight;
    if (FrameIsShown(menu)) {
        right -= menuSize.x;
        FrameSetPosition(menu, {right, row + (rowHeight - menuSize.y) / 2}, menuSize);
    }
    if (FrameIsShown(list)) {
        right -= listSize.x;
        FrameSetPosition(list, {right, row + (rowHeight - listSize.y) / 2}, listSize);
    }
    // The status gets whatever width the right-hand controls leave, held at zero when they need
    // more than the page has.
    FrameSetPosition(status, {0, row + (rowHeight - statusSize.y) / 2},
                     {std::max(0.0f, right), statusSize.y});
    top = row - t / 2;
    const u32 close = Child(p, ATN_PAGE_CLOSE), back = Child(p, ATN_PAGE_BACK);
    const float ch = FrameMeasure(close, {BUTTON_WIDTH, 0}).y;
    FrameSetPosition(close, {w - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, ch});
    float bh = 0;
    // Back stands to the left of close. While it is hidden its height stays 0 and close alone sets
    // the lower edge of the party list.
    if (FrameIsShown(back)) {
        bh = FrameMeasure(back, {BUTTON_WIDTH, 0}).y;
        FrameSetPosition(back, {w - 2 * BUTTON_WIDTH, 0}, {BUTTON_WIDTH, bh});
    }
    const float bottom = std::max(ch, bh) + t;
    FrameSetPosition(Child(p, ATN_PAGE_PARTIES), {0, bottom}, {w, std::max(0.0f, top - bottom)});
}

HFrameImageList s_iconImageList, s_backgroundImageList, s_highlightImageList;

} // namespace

// The tests depend on their order. Registration wins over any round number, and round 0 is tested
// before the round count, so a record with 0 of 0 rounds is not started and not finished. With 5
// rounds, round 4 is running and round 5 is finished.
u32 AtnGetViewState(const MissionCliTournament &tourn) {
    if (tourn.period == 1) return ATN_VIEW_REGISTRATION;
    if (tourn.round == 0) return ATN_VIEW_NOT_STARTED;
    if (tourn.round >= tourn.roundCount) return ATN_VIEW_FINISHED;
    return ATN_VIEW_RUNNING;
}

i32 AtnViewPartiesProc(const FrameMsgHdr &hdr, void *data, void *out) {
    TournPage *p = hdr.param ? (TournPage *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Stored in the frame's slot before the children are created, so a message reaching this
        // proc meanwhile already finds its page. The view state starts at a value AtnGetViewState
        // does not return, which makes the first Changed count as a change. The page owns this
        // object until the destroy message.
        p = new TournPage{hdr.frameId, 0, 0, ATN_VIEW_NONE, 0};
        *hdr.param = p;
        const u32 frame = hdr.frameId;
        const u32 status = FrameCreate(frame, 0x80100, ATN_PAGE_STATUS, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(status, 8);
        FrameCreate(frame, 0x100, ATN_PAGE_INSTANCES, UiCtlDropListProc, nullptr, nullptr);
        // The menu is given the same proc that its entries use, so AtnSortMenuEntryProc has to
        // tell by its parent which of the two it is drawing.
        UiCtlDropMenuParam menu{AtnSortMenuEntryProc, nullptr};
        FrameCreate(frame, 0x100, ATN_PAGE_SORT, UiCtlDropMenuProc, &menu, nullptr);
        FrameCreate(frame, 0x20100, ATN_PAGE_BACK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_BACK), nullptr);
        FrameCreate(frame, 0x20100, ATN_PAGE_CLOSE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CLOSE), nullptr);
        FrameCreate(frame, 0, ATN_PAGE_PARTIES, AtnPartyListProc, nullptr, nullptr);
        FrameCreate(frame, 0x100, ATN_PAGE_DETAIL, AtnTournamentDetailProc, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr.param = nullptr;
        return 0;
    case ATN_PAGE_MSG_SHOW_BACK:
        // Existing also reads this visibility: it decides whether a vanished tournament leads back
        // to the list or closes the window.
        FrameShow(Child(p, ATN_PAGE_BACK), data ? 1 : 0);
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    case ATN_PAGE_MSG_REFRESH: Refresh(p); return 0;
    case ATN_PAGE_MSG_INSTANCE: SetInstance(p, (u32)(unsigned_ptr)data); return 0;
    case ATN_PAGE_MSG_SORT: SetSort(p, (u32)(unsigned_ptr)data); return 0;
    case ATN_PAGE_MSG_CHANGED: Changed(p); return 0;
    case ATN_PAGE_MSG_TOURNAMENT: SetTournament(p, (u32)(unsigned_ptr)data); return 0;
    case FRAME_MSG_NOTIFY: Notify(p, *(const FrameNotifyData *)data); return 0;
    // Breaks out and does not return, so the default handling still sees the size message after
    // the children are placed.
    case FRAME_MSG_SIZE: Layout(p, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 AtnSortMenuEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The entry builds on the toggle button; messages not handled here reach that proc through
    // FrameCallBaseProc.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlToggleBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // The image lists are made once for the class and shared by its frames. The asserts catch
        // a second registration, which would overwrite open handles.
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        ASSERTMSG(!s_backgroundImageList, "!s_backgroundImageList");
        ASSERTMSG(!s_highlightImageList, "!s_highlightImageList");
        s_iconImageList =
            FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {128, 32}, UiArtFile(ART_ICONS), 4);
        s_backgroundImageList =
            FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {64, 64}, UiArtFile(ART_BACKGROUNDS), 3);
        s_highlightImageList =
            FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32}, UiArtFile(ART_HIGHLIGHT), 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_iconImageList);
        HandleCloseSafe(s_backgroundImageList);
        HandleCloseSafe(s_highlightImageList);
        // Cleared so that the asserts pass if the class is registered again.
        s_iconImageList = s_backgroundImageList = s_highlightImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The base must create the toggle first, because the art message below is addressed to it.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        // As an entry of the opened list the entry's value is the toggle's art.
        if (FrameHasClass(FrameGetParent(hdr.frameId), CtlFrameListProc) && data) {
            const auto *param = *(const UiCtlDropMenuEntryParam *const *)data;
            if (param) FrameSendMessage(hdr.frameId, UI_TOGGLE_MSG_ART, param->iconParam, nullptr);
        }
        return result;
    }
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        HGrModel *model = (HGrModel *)add.model;
        switch (add.kind) {
        case 1:
        case 2:
            ASSERTMSG(s_backgroundImageList, "imageList");
            FrameAddImage(hdr.frameId, add.rect, s_backgroundImageList, add.kind == 1 ? 2 : 1, add.layer,
                          model);
            return 1;
        case 3:
            ASSERTMSG(s_highlightImageList, "imageList");
            FrameAddImage(hdr.frameId, add.rect, s_highlightImageList, 0, add.layer, model);
            return 1;
        case 4:
        case 5: {
            ASSERTMSG(s_iconImageList, "imageList");
            // There are icons for the values 0 and 1 only; any other value is drawn without one.
            if (add.value > 1) return 1;
            // Two images for each value, picked by the kind. Value 1 gives image 1 for kind 4 and
            // image 0 for kind 5; value 0 gives 3 and 2.
            const u32 image = (add.value == 1 ? 0 : 2) + (add.kind == 4 ? 1 : 0);
            FrameAddImage(hdr.frameId, add.rect, s_iconImageList, image, add.layer, model);
            return 1;
        }
        }
        return 1;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {ENTRY_SIZE, ENTRY_SIZE}; return 0;
    case FRAME_MSG_MOUSE_UP: {
        // In the opened list a release over the entry chooses it.
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        const i32 result = FrameCallBaseProc(hdr, data, out);
        // The base may have closed the list and destroyed this entry, so the frame is checked
        // before its parent is asked for. On the menu's own button the parent is no frame list and
        // nothing is sent.
        if (mouse.button == 0 && mouse.over && FrameIsValid(hdr.frameId) &&
            FrameHasClass(FrameGetParent(hdr.frameId), CtlFrameListProc))
            FrameNotifyParent(hdr.frameId, 6, 0, 0);
        return result;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
