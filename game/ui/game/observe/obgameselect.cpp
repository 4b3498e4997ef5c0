// The match browser "ObserveSelect": the observable games of the mission client's table in the match list,
// kept in step with the table, the selected game observed on request, and the auto switch that observes
// another game of the rotation when its countdown runs out.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/observe/observe.h"
#include "game/ui/uireconnect.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_TITLE = 831, TEXT_NO_GAMES = 832, TEXT_CLOSE = 40, TEXT_OBSERVE = 827;
constexpr u32 TEXT_AUTO_SWITCH = 50512, TEXT_SWITCH_IN = 50511, TEXT_SPACED = 8;
constexpr u32 TIMER_REFRESH = 0;
constexpr float REFRESH_SECONDS = 15;
constexpr float BUTTON_WIDTH = 120;
// Set by Observe when a request goes out and cleared by UI_MSG_OBSERVE_10B; the Observe button
// stays disabled in between.
constexpr u32 FLAG_OBSERVE_PENDING = 0x1;
constexpr u32 COUNTDOWN_TEXT_STYLE = 7;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}

// Carries an integer in a message's pointer argument. The receiver reads the pointer's own value
// and must not dereference it.
void *Value(unsigned_ptr value) {
    return (void *)value;
}

// One per browser frame, allocated on FRAME_MSG_CREATE, reached through the frame's param and
// deleted on FRAME_MSG_DESTROY.
struct Browser {
    u32 frameId;
    u32 flags;
    // Key of the selected game, 0 for none.
    u32 selected;
};

u32 Child(const Browser *b, u32 code) {
    return FrameGetChild(b->frameId, code);
}

// Must run after each change of the selection or the pending flag, since the button's state is
// derived from both and stored nowhere else.
void UpdateObserveButton(Browser *b) {
    FrameEnable(Child(b, OB_SELECT_OBSERVE), !(b->flags & FLAG_OBSERVE_PENDING) && b->selected ? 1 : 0);
}

void Select(Browser *b, u32 key) {
    if (key == b->selected) return;
    b->selected = key;
    UpdateObserveButton(b);
}

// Reached from the Observe button and from AutoSwitch. With no selection, or a game gone from the
// table, it returns before the pending flag is set, so the button isn't left waiting for an
// answer.
void Observe(Browser *b) {
    if (!b->selected) return;
    // The mission client observes only games of its table.
    if (!Mission().missionCliObserveFindGame(b->selected)) {
        LogPrintfA(2, "Observe: game %u left the table before it was observed", b->selected);
        return;
    }
    // The flag goes up before the request: an answer arriving during the call would otherwise be
    // overwritten and leave the button disabled.
    b->flags |= FLAG_OBSERVE_PENDING;
    UpdateObserveButton(b);
    Mission().missionCliObserveRequest(b->selected);
}

void Collect(const Browser *b, u32 kind, TArray<u32> *keys) {
    ObKeyQuery query{kind, keys};
    FrameSendMessage(Child(b, OB_SELECT_LIST), OB_LIST_MSG_COLLECT, &query, nullptr);
}

void SortKeys(TArray<u32> *keys) {
    if (keys->Count()) std::sort(keys->Ptr(), keys->Ptr() + keys->Count());
}

// Hands the list's collapsed groups to the rotation as excluded keys. With merge false the
// rotation's fresh and pooled keys stay as they are, which is enough when the set of listed games
// hasn't changed.
void RotationUpdate(const Browser *b, bool merge) {
    TArray<u32> keys;
    Collect(b, OB_KEYS_COLLAPSED, &keys);
    SortKeys(&keys);
    ObRotation().SetExcluded(keys.Count() ? keys.Ptr() : nullptr, keys.Count());
    if (!merge) return;
    // The array is passed on uncleared after the first collect; Merge expects every listed key,
    // those of collapsed groups included.
    Collect(b, OB_KEYS_EXPANDED, &keys);
    ObRotation().Merge(keys.Count() ? keys.Ptr() : nullptr, keys.Count());
}

// Applies only the difference between list and table, so entries of games that stay are neither
// removed nor added again.
void Rebuild(Browser *b) {
    const u32 list = Child(b, OB_SELECT_LIST);
    TArray<u32> listed;
    Collect(b, OB_KEYS_ALL, &listed);
    // ObKeyDiff walks both sides in step and needs them ascending.
    SortKeys(&listed);
    const u32 n = Mission().missionCliObserveGetCount();
    TArray<const MissionCliObserveGame *> games;
    // Null games are skipped, so games can end up shorter than n.
    for (u32 i = 0; i < n; ++i)
        if (const MissionCliObserveGame *game = Mission().missionCliObserveGetGame(i)) games.Add(game);
    if (games.Count())
        std::sort(games.Ptr(), games.Ptr() + games.Count(),
                  [](const MissionCliObserveGame *a, const MissionCliObserveGame *c) { return a->key < c->key; });
    // Keys no longer in the table leave the list, then games new to it join, by key.
    TArray<u32> keys, removed, added;
    // keys[g] belongs to games[g]. The added indexes refer to keys but are used on games below, so
    // neither array may be reordered from here on.
    for (u32 g = 0; g < games.Count(); ++g) keys.Add(games[g]->key);
    ObKeyDiff(listed.Ptr(), listed.Count(), keys.Ptr(), keys.Count(), &removed, &added);
    for (u32 i = 0; i < removed.Count(); ++i) FrameSendMessage(list, OB_LIST_MSG_REMOVE, Value(removed[i]), nullptr);
    for (u32 i = 0; i < added.Count(); ++i)
        FrameSendMessage(list, OB_LIST_MSG_ADD, const_cast<MissionCliObserveGame *>(games[added[i]]), nullptr);
    // Comes after the removals and additions because it reads the keys back from the list.
    RotationUpdate(b, true);
    // An existing selection is kept; only a browser without one takes the list's first game. The
    // key stays 0 when the list has none, and the button then stays disabled.
    if (!b->selected) {
        u32 key = 0;
        FrameSendMessage(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &key);
        b->selected = key;
        UpdateObserveButton(b);
    }
    // List and empty page share one rectangle, so exactly one of them is shown.
    FrameShow(list, n ? 1 : 0);
    FrameShow(Child(b, OB_SELECT_EMPTY), n ? 0 : 1);
}

// Runs when the panel's countdown ends. If the rotation has no key, or its key has left the table,
// nothing is observed and the panel counts down again.
void AutoSwitch(Browser *b) {
    const u32 key = ObRotation().Pick();
    if (key && Mission().missionCliObserveFindGame(key)) {
        // Observe acts on the stored selection, so the picked key has to be selected first.
        Select(b, key);
        Observe(b);
        return;
    }
    FrameSendMessage(Child(b, OB_SELECT_AUTO), OB_AUTO_MSG_RESTART, nullptr, nullptr);
}

void Create(Browser *b) {
    const u32 frame = b->frameId;
    FrameCreate(frame, 0x100, OB_SELECT_TITLE, CtlTextProc, (void *)TextEncodeId(TEXT_TITLE), nullptr);
    // Hidden until a Rebuild finds games in the table.
    FrameShow(FrameCreate(frame, 0, OB_SELECT_LIST, ObGameListProc, nullptr, nullptr), 0);
    CtlViewFrameDesc page{0x300, CtlTextProc, (void *)TextEncodeId(TEXT_NO_GAMES)};
    const u32 view = FrameCreate(frame, 0x20000, OB_SELECT_EMPTY, UiCtlViewProc, &page, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    FrameCreate(frame, 0x20100, OB_SELECT_CLOSE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CLOSE), nullptr);
    FrameCreate(frame, 0x20100, OB_SELECT_OBSERVE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_OBSERVE), nullptr);
    FrameCreate(frame, 0x100, OB_SELECT_AUTO, ObGameSelectAutoProc, nullptr, nullptr);
    // Both messages are registered before the refresh below, so that an answer to it can't be
    // missed.
    FrameRegisterMessage(frame, UI_MSG_OBSERVE_10B);
    FrameRegisterMessage(frame, UI_MSG_OBSERVE_MATCHES_CHANGED);
    b->selected = 0;
    UpdateObserveButton(b);
    FrameTimerSet(frame, TIMER_REFRESH, REFRESH_SECONDS);
    Mission().missionCliObserveRefresh();
}

// Positions count upwards from the bottom edge. Title and auto-switch panel are stacked from the
// top, the buttons sit at the bottom, and the list gets what is left. With a height of 600, a
// title of 30 and a text height of 14, the title lies at 570 and the panel's top edge at 556.
void Layout(Browser *b, const FrameMsgSize &size) {
    const float w = size.clientWidth, t = FrameGetTextHeight(b->frameId);
    float top = size.clientHeight;
    const u32 title = Child(b, OB_SELECT_TITLE);
    const float th = FrameMeasure(title, {w, 0}).y;
    FrameSetPosition(title, {0, top - th}, {w, th});
    top -= th + t;
    const u32 panel = Child(b, OB_SELECT_AUTO);
    const float ph = FrameMeasure(panel, {w, 0}).y;
    FrameSetPosition(panel, {0, top - ph}, {w, ph});
    top -= ph + t;
    const u32 close = Child(b, OB_SELECT_CLOSE), observe = Child(b, OB_SELECT_OBSERVE);
    const float ch = FrameMeasure(close, {BUTTON_WIDTH, 0}).y, oh = FrameMeasure(observe, {BUTTON_WIDTH, 0}).y;
    FrameSetPosition(close, {w - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, ch});
    FrameSetPosition(observe, {w - 2 * BUTTON_WIDTH, 0}, {BUTTON_WIDTH, oh});
    const float bottom = ch > oh ? ch : oh;
    // Clamped so that a frame too low for its fixed parts gives the list a height of 0, not a
    // negative one.
    const float h = top - bottom > 0 ? top - bottom : 0;
    FrameSetPosition(Child(b, OB_SELECT_LIST), {0, bottom}, {w, h});
    FrameSetPosition(Child(b, OB_SELECT_EMPTY), {0, bottom}, {w, h});
}

// The same notifyId means different things per child: 6 is a button press, a change that renews
// the list's excluded keys, or the panel's countdown running out. The list's 7 goes through the
// Observe button, and its 8 carries the selected key.
void Notify(Browser *b, const FrameNotifyData &n) {
    switch (n.childCode) {
    case OB_SELECT_CLOSE:
        if (n.notifyId == 6) FrameClose(b->frameId);
        return;
    case OB_SELECT_OBSERVE:
        if (n.notifyId == 6) Observe(b);
        return;
    case OB_SELECT_LIST:
        if (n.notifyId == 6)
            RotationUpdate(b, false);
        else if (n.notifyId == 7)
            FrameSendMessage(Child(b, OB_SELECT_OBSERVE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        else if (n.notifyId == 8)
            Select(b, n.value1);
        return;
    case OB_SELECT_AUTO:
        if (n.notifyId == 6) AutoSwitch(b);
        return;
    }
}

// ---- The auto-switch panel

struct AutoPanel {
    u32 frameId;
    // Runs from -OB_AUTO_SWITCH_SECONDS up to 0, so a negative value is time still left.
    float countdown;
};

const TextCoded *CountdownText(float countdown) {
    const TextCoded *text = TextConcatEncode(TextEncodeId(TEXT_SWITCH_IN), TEXT_SPACED, TextParamList{TextParamText(7, u" ")});
    return TextConcat(text, UiCountdownFormat(countdown));
}

// The countdown label's existence is the on state. A second call finds it and returns without
// resetting a running countdown.
void AutoOn(AutoPanel *p) {
    if (FrameGetChild(p->frameId, OB_AUTO_COUNTDOWN)) return;
    UiCountdownSet(&p->countdown, -OB_AUTO_SWITCH_SECONDS);
    FrameRegisterMessage(p->frameId, FRAME_MSG_TICK);
    const u32 label = FrameCreate(p->frameId, 0x24300, OB_AUTO_COUNTDOWN, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(label, COUNTDOWN_TEXT_STYLE);
    CtlTextSetCodedText(label, CountdownText(p->countdown));
    PrefSetFlag(OB_PREF_AUTO_SWITCH, 1);
    // The label changes the height AutoStack reports, so the panel has to be laid out again.
    FrameInvalidatePosition(p->frameId);
}

void AutoOff(AutoPanel *p) {
    const u32 label = FrameGetChild(p->frameId, OB_AUTO_COUNTDOWN);
    if (!label) return;
    FrameDestroy(label);
    FrameUnregisterMessage(p->frameId, FRAME_MSG_TICK);
    PrefSetFlag(OB_PREF_AUTO_SWITCH, 0);
    FrameInvalidatePosition(p->frameId);
}

void AutoTick(AutoPanel *p, float elapsed) {
    const bool changed = UiCountdownAdvance(&p->countdown, elapsed);
    const u32 label = FrameGetChild(p->frameId, OB_AUTO_COUNTDOWN);
    // The text is rebuilt only when the advance reports a change, not on each tick.
    if (changed && label) CtlTextSetCodedText(label, CountdownText(p->countdown));
    if (UiCountdownGetSeconds(p->countdown) >= 0) {
        // The tick goes before the parent is told: AutoSwitch may answer with OB_AUTO_MSG_RESTART
        // during the notification, which registers it again. In the other order that registration
        // would be lost.
        FrameUnregisterMessage(p->frameId, FRAME_MSG_TICK);
        FrameNotifyParent(p->frameId, 6, 0, 0);
    }
}

// Serves measuring (place false, height unused) and placing, so both agree. With a check of 20, a
// gap of 14 and a label of 16 it returns 50; placed in a height of 50, the check lies at 30 and
// the label at 0.
float AutoStack(u32 frame, float width, bool place, float height) {
    const u32 check = FrameGetChild(frame, OB_AUTO_CHECK), label = FrameGetChild(frame, OB_AUTO_COUNTDOWN);
    const float ch = FrameMeasure(check, {width, 0}).y;
    if (place) FrameSetPosition(check, {0, height - ch}, {width, ch});
    float used = ch;
    if (label) {
        const float gap = FrameGetTextHeight(frame), lh = FrameMeasure(label, {width, 0}).y;
        if (place) FrameSetPosition(label, {0, height - used - gap - lh}, {width, lh});
        used += gap + lh;
    }
    return used;
}

} // namespace

// For listed {3, 3, 5} and table {5, 9}, 3 is removed once, 5 matches, and index 1 (key 9) is
// added. Table keys must be unique, as a repeated one would be reported as added.
void ObKeyDiff(const u32 *listed, u32 listedCount, const u32 *table, u32 tableCount, TArray<u32> *removed,
               TArray<u32> *added) {
    removed->Clear();
    added->Clear();
    u32 i = 0, t = 0;
    while (i < listedCount || t < tableCount) {
        // The end tests come first, so neither array is read past its count.
        if (t == tableCount || (i < listedCount && listed[i] < table[t])) {
            if (!i || listed[i] != listed[i - 1]) removed->Add(listed[i]);
            ++i;
        } else if (i == listedCount || table[t] < listed[i]) {
            // Stores the index, not the key; Rebuild uses it to look up the game.
            added->Add(t++);
        } else {
            const u32 key = listed[i];
            while (i < listedCount && listed[i] == key) ++i;
            ++t;
        }
    }
}

i32 ObGameSelectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Browser *b = hdr.param ? (Browser *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // Stored in the frame's param before Create runs, so messages reaching the frame while its
        // children are made find the browser.
        b = new Browser{hdr.frameId, 0, 0};
        *hdr.param = b;
        Create(b);
        return 0;
    case FRAME_MSG_DESTROY:
        delete b;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code != TIMER_REFRESH) break;
        Mission().missionCliObserveRefresh();
        // The handler sets the timer anew after each refresh to keep the polling going.
        FrameTimerSet(hdr.frameId, TIMER_REFRESH, REFRESH_SECONDS);
        return 0;
    case UI_MSG_OBSERVE_MATCHES_CHANGED: Rebuild(b); return 0;
    case UI_MSG_OBSERVE_10B:
        b->flags &= ~FLAG_OBSERVE_PENDING;
        UpdateObserveButton(b);
        return 0;
    case FRAME_MSG_NOTIFY: Notify(b, *(const FrameNotifyData *)data); return 0;
    // Leaves the switch so that FrameDefProc sees the size message too.
    case FRAME_MSG_SIZE: Layout(b, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 ObGameSelectAutoProc(const FrameMsgHdr &hdr, void *data, void *out) {
    AutoPanel *p = hdr.param ? (AutoPanel *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        p = new AutoPanel{hdr.frameId, 0};
        *hdr.param = p;
        const u32 check =
            FrameCreate(hdr.frameId, 0x8300, OB_AUTO_CHECK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_AUTO_SWITCH), nullptr);
        // Restores the saved switch. Should checking the button also notify, the second AutoOn
        // does nothing because the label already exists.
        if (PrefGetFlag(OB_PREF_AUTO_SWITCH)) {
            FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED, Value(1), nullptr);
            AutoOn(p);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != OB_AUTO_CHECK) return 0;
        if (n.notifyId == 7) AutoOn(p);
        else if (n.notifyId == 8) AutoOff(p);
        return 0;
    }
    case OB_AUTO_MSG_RESTART: {
        UiCountdownSet(&p->countdown, -OB_AUTO_SWITCH_SECONDS);
        // AutoTick dropped the tick when the countdown ended, so it must be registered again here.
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        if (const u32 label = FrameGetChild(hdr.frameId, OB_AUTO_COUNTDOWN))
            CtlTextSetCodedText(label, CountdownText(p->countdown));
        return 0;
    }
    case FRAME_MSG_TICK: AutoTick(p, ((const FrameTickData *)data)->elapsed); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        AutoStack(hdr.frameId, size.clientWidth, true, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, AutoStack(hdr.frameId, m.availWidth, false, 0)};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
