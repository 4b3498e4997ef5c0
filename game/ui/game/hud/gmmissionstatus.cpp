/*
 * Shows the mission's status as a score box and up to three items, which are texts with an
 * optional clock and buttons. The panel turns party and mission messages into items: it destroys
 * the one under the child code, creates a new one and sends it a single set message. After a
 * change it applies the rule that hides the score box behind certain items and asks for a new
 * layout. From then on an item runs by itself, with a timer moving its clock and rebuilding its
 * buttons when the flashing has to change. Clicks leave an item as broadcasts or as a call to the
 * party client.
 */
#include "game/ui/game/hud/gmmissionstatus.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/consttime.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures 0 by 0, so the panel's test for a box wider than high fails and the items are stacked
// downward.
i32 EmptyScoreBoxProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure *)data)->size = {0, 0};
        return 1;
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

// The panel reads this once, while it is being created; a later change does not touch the score
// box of an existing panel.
constinit TSeam<GmScoreBoxProcs> g_gmScoreBoxSeam{{EmptyScoreBoxProc}};

namespace {

constexpr u32 BUTTON_STYLES = 0x20300;
constexpr u32 BUTTON_TEXT = 1210;
constexpr u32 CANCEL_TEXT = 24;
constexpr u32 TOURNAMENT_TEXT = 63139;
constexpr u32 NO_NAME_TEXT = 3;
constexpr u32 RED_TINT = 0x40FF0000;
constexpr f32 BUTTON_WIDTH = 100;
constexpr f32 TEXT_MAX_WIDTH = 300;
constexpr f32 ITEM_GAP = 4;
constexpr f32 PANEL_GAP = 10;
// The flash is on when the countdown shows this many seconds or fewer.
constexpr f32 FLASH_SECONDS = 30;
constexpr u32 CLOCK_TIMER = 0;
// Shorter than the whole seconds shown, so that a change of second appears soon after it happens.
// Steps without such a change leave the text alone.
constexpr f32 CLOCK_TIMER_SECONDS = 0.25f;
constexpr u32 MAP_TYPE_GUILD_HALL = 4;
constexpr u32 NOTIFY_CLICK = 6;

// ---- Items -----------------------------------------------------------------------------------------------

i32 PlainSkinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The skin of an item without the tip look: it sets insets and passes everything else on.
    if (hdr.msgId == FRAME_MSG_GET_INSETS) {
        *(FrameInsets *)out = {7, 9, 7, 9};
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

constexpr u32 NO_SKIN = (u32)-1;

struct Item {
    u32 frameId;
    // The number FrameSubclass returned, needed to take the skin off again; NO_SKIN until the
    // first set message.
    u32 skinClass = NO_SKIN;
    bool tipSkin = false;
    // Not used by the item itself; it is sent along when the tournament button or button 0 is
    // clicked.
    u32 extra = 0;
    // The flags of the last set message, except that a countdown with a button turns the flash bit
    // on and off itself.
    u32 flags = 0;
    u32 timerType = TIMER_TYPE_MISSION_CLOCK;
    // Seconds left for a countdown, seconds passed for a count up, otherwise the mission clock's
    // time. The fraction is kept so that steps shorter than a second add up.
    f64 timeSec = 0;
    // Counts the passes of RebuildButtons, so a query can tell whether the buttons were made anew.
    u32 rebuilds = 0;
};

Item *ItemOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Item *)*hdr.param;
}

// A code without a child is accepted, so callers need not check first.
void Destroy(u32 parent, u32 code) {
    if (const u32 child = FrameGetChild(parent, code)) FrameDestroy(child);
}

// Removes all three buttons and creates those the flags ask for. State held by an old button, such
// as Cancel being disabled after a click, goes with it.
void RebuildButtons(Item *item) {
    const u32 id = item->frameId;
    for (u32 code : {STATUS_ITEM_CHILD_BUTTON, STATUS_ITEM_CHILD_CANCEL, STATUS_ITEM_CHILD_TOURNAMENT})
        Destroy(id, code);
    if (item->flags & STATUS_ITEM_TOURNAMENT) {
        const u32 button = FrameCreate(id, BUTTON_STYLES, STATUS_ITEM_CHILD_TOURNAMENT, UiCtlBtnProc,
                                       (void *)TextEncodeId(TOURNAMENT_TEXT), nullptr);
        // The broadcast lets listeners object by writing a nonzero value. When none answers the
        // value stays 0 and the button is enabled.
        u32 refused = 0;
        FrameBroadcastMessage(UI_MSG_MISSION_STATUS_TOURN, nullptr, &refused);
        FrameEnable(button, refused == 0);
    }
    if (item->flags & STATUS_ITEM_BUTTON) {
        const u32 button = FrameCreate(id, BUTTON_STYLES, STATUS_ITEM_CHILD_BUTTON, UiCtlBtnProc,
                                       (void *)TextEncodeId(BUTTON_TEXT), nullptr);
        if (item->flags & STATUS_ITEM_FLASH) {
            const f32 period = 0.5f;
            FrameSendMessage(button, CTL_BTN_MSG_FLASH, (void *)&period, nullptr);
        }
    }
    if (item->flags & STATUS_ITEM_CANCEL)
        FrameCreate(id, BUTTON_STYLES, STATUS_ITEM_CHILD_CANCEL, UiCtlBtnProc,
                    (void *)TextEncodeId(CANCEL_TEXT), nullptr);
    ++item->rebuilds;
    FrameInvalidatePosition(id);
}

// Moves the clock on and rewrites the text only when the rounded second changes or force is set. A
// countdown at 30.6 with 0.25 s elapsed becomes 30.35: the shown second falls from 31 to 30, which
// also starts the button flashing.
void UpdateClock(Item *item, bool force, f32 elapsed) {
    f64 t = 0;
    switch (item->timerType) {
    // Held at 0, so a late timer cannot turn the time left negative.
    case TIMER_TYPE_COUNTDOWN: t = std::max(0.0, item->timeSec - elapsed); break;
    case TIMER_TYPE_COUNT_UP: t = item->timeSec + elapsed; break;
    // The mission clock ignores the elapsed time and reads the client's milliseconds anew, so it
    // cannot drift. A reading of 1500 is 1.5 s and shows as 2.
    default: {
        u32 ms = 0;
        g_missionCliSeam.Get()->missionCliClockGetTime(&ms);
        t = ms / 1000.0;
        break;
    }
    }
    const u32 shown = (u32)std::lround(t);
    // Compares against the old time, so it has to stand before the assignment that follows.
    const bool redraw = force || (u32)std::lround(item->timeSec) != shown;
    item->timeSec = t;
    if (redraw) {
        if (item->timerType == TIMER_TYPE_COUNTDOWN && (item->flags & STATUS_ITEM_BUTTON)) {
            const u32 flags =
                shown > FLASH_SECONDS ? item->flags & ~STATUS_ITEM_FLASH : item->flags | STATUS_ITEM_FLASH;
            // Buttons are rebuilt only when the flash bit flips, not on each second, so a button
            // is not replaced while the countdown merely runs.
            if (flags != item->flags) {
                item->flags = flags;
                RebuildButtons(item);
            }
        }
        if (const u32 clock = FrameGetChild(item->frameId, STATUS_ITEM_CHILD_CLOCK))
            CtlTextSetCodedText(clock, ConstTimeFormatDuration(shown));
    }
    // Set again after each step, which keeps the clock going. A countdown that has reached 0 goes
    // on ticking and stays at 0.
    FrameTimerSet(item->frameId, CLOCK_TIMER, CLOCK_TIMER_SECONDS);
}

// Returns the text under this code, creating it when absent; the style and mouse settings are
// applied only then.
u32 MakeText(u32 parent, u32 code, u32 styles) {
    u32 text = FrameGetChild(parent, code);
    if (!text) {
        text = FrameCreate(parent, styles, code, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, 8);
        FrameSetMouseFlags(text, 0, (u32)-1);
    }
    return text;
}

// Applies a complete setting: parts the message does not ask for are destroyed. Existing text
// frames are reused and the skin is kept when its kind is unchanged.
void SetItem(Item *item, const GmMissionStatusItemSet &msg) {
    // A number of seconds makes sense only with a timer to count it.
    ASSERTMSG(msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE,
              "msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE");
    const u32 id = item->frameId;
    item->flags = msg.flags;
    item->extra = msg.extra;
    const bool tip = (msg.flags & STATUS_ITEM_TIP_SKIN) != 0;
    // The old skin has to come off before the other goes on, otherwise both would stay on the
    // frame.
    if (item->skinClass == NO_SKIN || tip != item->tipSkin) {
        if (item->skinClass != NO_SKIN) FrameUnsubclass(id, item->skinClass);
        item->skinClass = FrameSubclass(id, tip ? UiCtlTipProc : PlainSkinProc, 0);
        item->tipSkin = tip;
    }
    // The red flag works only together with the tip skin; on a plain item it changes nothing here.
    if (tip && (msg.flags & STATUS_ITEM_RED)) UiCtlDlgSetBackgroundColor(id, RED_TINT);
    FrameInvalidatePosition(id);
    // Stops the previous setting's timer before the type changes, so that an item now without a
    // clock gets no more steps.
    FrameTimerKill(id, CLOCK_TIMER);

    item->timerType = msg.timerType;
    if (msg.timerType != TIMER_TYPE_NONE) {
        // A countdown starts from the message's seconds and must be above 0. A count up starts at
        // 0, and the mission clock's time is fetched by the update below.
        item->timeSec = msg.timerType == TIMER_TYPE_COUNTDOWN ? msg.clockSeconds : 0;
        if (msg.timerType == TIMER_TYPE_COUNTDOWN) ASSERTMSG(item->timeSec > 0, "m_timeSec > 0");
        MakeText(id, STATUS_ITEM_CHILD_CLOCK, 0x80300);
        // The clock's text must exist by now, because the update looks it up. It is forced, since
        // the rounded second may equal the old one while the text is still unset.
        UpdateClock(item, true, 0);
    } else {
        Destroy(id, STATUS_ITEM_CHILD_CLOCK);
    }

    if (msg.text && *msg.text)
        CtlTextSetCodedText(MakeText(id, STATUS_ITEM_CHILD_TEXT, 0x4300), msg.text);
    else
        Destroy(id, STATUS_ITEM_CHILD_TEXT);
    // Comes last because the first clock update may already have turned the flash bit on or off.
    RebuildButtons(item);
}

// The parts of an item from the top down: the text, the clock, the tournament button, button 0, Cancel.
template <typename F> void ForEachPart(u32 itemId, f32 width, F &&f) {
    // Measuring and placing both walk the parts through here, so their sizes and gaps agree. The
    // first part has no gap, one after a text or clock has 4, and buttons touch: a text of 20, a
    // clock of 16 and a button of 24 make 20 + 4 + 16 + 4 + 24 = 68.
    f32 gap = 0;
    for (u32 code : {STATUS_ITEM_CHILD_TEXT, STATUS_ITEM_CHILD_CLOCK}) {
        const u32 child = FrameGetChild(itemId, code);
        if (!child) continue;
        FrameVec2 size = FrameMeasure(child, {std::min(width, TEXT_MAX_WIDTH), 0});
        size.x = std::min(size.x, TEXT_MAX_WIDTH);
        f(child, size, gap);
        gap = ITEM_GAP;
    }
    for (u32 code : {STATUS_ITEM_CHILD_TOURNAMENT, STATUS_ITEM_CHILD_BUTTON, STATUS_ITEM_CHILD_CANCEL}) {
        const u32 child = FrameGetChild(itemId, code);
        if (!child) continue;
        // Buttons have a fixed width; only their height is measured.
        const FrameVec2 size{BUTTON_WIDTH, FrameMeasure(child, {BUTTON_WIDTH, 0}).y};
        f(child, size, gap);
        gap = 0;
    }
}

void OnItemNotify(Item *item, const FrameNotifyData &note) {
    if (note.notifyId != NOTIFY_CLICK) return;
    switch (note.childCode) {
    // The address of the item's own field is passed, so listeners can read the value while the
    // broadcast runs.
    case STATUS_ITEM_CHILD_BUTTON: FrameBroadcastMessage(UI_MSG_FORMATION_1A2, &item->extra, nullptr); break;
    case STATUS_ITEM_CHILD_CANCEL:
        // Disabled before the request goes out, so that repeated clicks do not repeat it.
        FrameEnable(note.childId, 0);
        g_uiPartyCliSeam.Get()->partyCliRequestEnterMission();
        break;
    case STATUS_ITEM_CHILD_TOURNAMENT:
        FrameBroadcastMessage(UI_MSG_OPEN_AUTO_TOURN_BATTLE, &item->extra, nullptr);
        break;
    }
}

// ---- The panel -------------------------------------------------------------------------------------------

struct Panel {
    // The panel stores nothing about its items: whether a child frame exists under a code is the
    // whole state.
    u32 frameId;
};

Panel *PanelOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Panel *)*hdr.param;
}

// The redirect and progress items hide the score box; the clock alone leaves it visible. This has
// to run after each creation or removal of an item, and it also asks for the new layout.
void ScoreRule(u32 panel) {
    const bool items = FrameGetChild(panel, MISSION_STATUS_CHILD_REDIRECT) ||
                       FrameGetChild(panel, MISSION_STATUS_CHILD_PROGRESS);
    if (const u32 score = FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE)) FrameShow(score, !items);
    FrameInvalidatePosition(panel);
}

void CheckItems(u32 panel) {
    // The panel's sources keep at most two of the three at once; should all three come, they are shown and
    // the state is logged rather than taken for a broken program.
    const u32 redirectFrame = FrameGetChild(panel, MISSION_STATUS_CHILD_REDIRECT);
    const u32 partyWait = FrameGetChild(panel, MISSION_STATUS_CHILD_PROGRESS);
    const u32 gameClock = FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK);
    if (redirectFrame && gameClock && partyWait)
        LogPrintfA(2, "Mission status: the entry notice, the progress notice and the clock all show");
}

// Removing the old item first keeps one frame per code and lets the new one start with fresh
// clock, skin and flags.
u32 CreateItem(u32 panel, u32 code) {
    Destroy(panel, code);
    return FrameCreate(panel, 0x300, code, GmMissionStatusItemProc, nullptr, nullptr);
}

// Replaces the item under the code. The tip skin is added whatever flags the caller gives; only
// the clock item, which is not made here, can go without it.
void Place(u32 panel, u32 code, const wchar *text, u32 clockSeconds, u32 timerType, u32 flags, u32 extra) {
    const u32 item = CreateItem(panel, code);
    GmMissionStatusItemSet set{clockSeconds, 0, flags | STATUS_ITEM_TIP_SKIN, text, timerType, extra};
    FrameSendMessage(item, GM_MISSION_STATUS_ITEM_MSG_SET, &set, nullptr);
    ScoreRule(panel);
}

void Remove(u32 panel, u32 code) {
    Destroy(panel, code);
    ScoreRule(panel);
}

// Requires a party as well as the leader's role, so a player without a party does not lead.
bool Leads() {
    const UiPartyCliProcs &party = *g_uiPartyCliSeam.Get();
    return party.partyCliGetMyPartyId() && party.partyCliIsLeader();
}

// Shows or removes the line about waiting for the leader. For the leader it returns at once,
// leaving any notice already under the same code untouched.
void ReadyState(u32 panel, u32 value) {
    if (Leads()) return;
    if (!value) {
        Remove(panel, MISSION_STATUS_CHILD_REDIRECT);
        return;
    }
    const PartyPlayer *leader = g_uiPartyCliSeam.Get()->partyCliGetPlayer(0, 0);
    if (!leader) {
        LogPrintfA(2, "Mission status: the own party has no leader; no waiting line");
        return;
    }
    const TextCoded *name = g_gameCharCliSeam.Get()->charCliPlayerGetName(leader->playerId); // coded
    const TextCoded *text;
    // A missing or empty name is replaced by a fixed text, so the line always has something to
    // insert. The encoding is done inside each branch because the parameter array ends with its
    // block.
    if (name && *name) {
        const TextParam params[] = {TextParamCoded(10, name), TextParamEnd()};
        text = TextEncode(MISSION_STATUS_WAIT_TEXT, params);
    } else {
        const TextParam params[] = {TextParamCoded(10, TextEncodeId(NO_NAME_TEXT)), TextParamEnd()};
        text = TextEncode(MISSION_STATUS_WAIT_TEXT, params);
    }
    Place(panel, MISSION_STATUS_CHILD_REDIRECT, text, 0, TIMER_TYPE_NONE, 0x20, 0);
}

// Bit 0 chooses the tip skin and bit 1 leaves out the clock, so that only the caption shows.
void ClockChanged(u32 panel, const UiMsgMissionClock &msg) {
    u32 flags = msg.bit0 ? STATUS_ITEM_TIP_SKIN : 0;
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    // Cancel is offered only to a party's leader, on an outpost map that is not a guild hall.
    if (mission.missionCliGetMap() == MISSION_MAP_OUTPOST &&
        mission.missionCliGetMapType() != MAP_TYPE_GUILD_HALL && Leads())
        flags |= STATUS_ITEM_CANCEL;
    const u32 item = CreateItem(panel, MISSION_STATUS_CHILD_CLOCK);
    GmMissionStatusItemSet set{
        0, 0, flags, msg.caption, msg.bit1 ? TIMER_TYPE_NONE : TIMER_TYPE_MISSION_CLOCK, 0};
    FrameSendMessage(item, GM_MISSION_STATUS_ITEM_MSG_SET, &set, nullptr);
    ScoreRule(panel);
}

// A score box wider than high puts the items in a row along the top; otherwise they are stacked
// from the top down. The score box goes beneath them.
void LayoutPanel(u32 panel, f32 w, f32 h) {
    const u32 score = FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE);
    const FrameVec2 scoreSize = score ? FrameMeasureUnbounded(score) : FrameVec2{0, 0};
    const bool horizontal = scoreSize.x > scoreSize.y;
    const u32 redirectFrame = FrameGetChild(panel, MISSION_STATUS_CHILD_REDIRECT);
    const u32 partyWait = FrameGetChild(panel, MISSION_STATUS_CHILD_PROGRESS);
    const u32 gameClock = FrameGetChild(panel, MISSION_STATUS_CHILD_CLOCK);
    // A single item is centred; with more, they stand on either side of the middle.
    const u32 n = (redirectFrame ? 1 : 0) + (partyWait ? 1 : 0) + (gameClock ? 1 : 0);
    f32 band = 0;
    if (horizontal) {
        f32 tallest = 0;
        // Pins the item's top to the panel's top edge and records the greatest height, which
        // decides where the score box starts.
        auto place = [&](u32 item, f32 x, FrameVec2 size) {
            FrameSetPosition(item, {x, h - size.y}, size);
            tallest = std::max(tallest, size.y);
        };
        if (redirectFrame) {
            // Two items leave 10 between them: in a panel 800 wide a redirect item of 200 gets x
            // 195 and ends at 395, and the clock starts at 405.
            const FrameVec2 s = FrameMeasureUnbounded(redirectFrame);
            place(redirectFrame, n != 1 ? w / 2 - s.x - 5 : (w - s.x) / 2, s);
        }
        if (gameClock) {
            const FrameVec2 s = FrameMeasureUnbounded(gameClock);
            place(gameClock, n != 1 ? w / 2 + 5 : (w - s.x) / 2, s);
        }
        if (partyWait) {
            const FrameVec2 s = FrameMeasureUnbounded(partyWait);
            f32 x = (w - s.x) / 2;
            // Beside another item the progress item takes the right when the redirect item is
            // there, otherwise the left, as the clock then holds the right.
            if (n != 1) x = redirectFrame ? w / 2 + 5 : w / 2 - s.x - 5;
            place(partyWait, x, s);
        }
        band = tallest + PANEL_GAP;
    } else {
        // Each item takes its height plus the gap. In a panel 300 high, items of 60 and 40 get y
        // 240 and 190, top ends at 180 and the band is 120.
        f32 top = h;
        for (u32 item : {redirectFrame, gameClock, partyWait}) {
            if (!item) continue;
            const FrameVec2 s = FrameMeasureUnbounded(item);
            FrameSetPosition(item, {(w - s.x) / 2, top - s.y}, s);
            top -= s.y + PANEL_GAP;
        }
        band = h - top;
    }
    // A hidden score box gets no place, yet its size has already decided between row and stack.
    if (score && FrameIsShown(score))
        FrameSetPosition(score, {(w - scoreSize.x) / 2, h - band - scoreSize.y}, scoreSize);
    CheckItems(panel);
}

// Follows the layout's choice of row or stack: along the line sizes add up, across it the largest
// counts. The result is never smaller than what was offered.
FrameVec2 MeasurePanel(u32 panel, FrameVec2 offered) {
    const u32 score = FrameGetChild(panel, MISSION_STATUS_CHILD_SCORE);
    const FrameVec2 scoreSize = score ? FrameMeasureUnbounded(score) : FrameVec2{0, 0};
    const bool horizontal = scoreSize.x > scoreSize.y;
    FrameVec2 size{0, 0};
    u32 n = 0;
    for (u32 code :
         {MISSION_STATUS_CHILD_REDIRECT, MISSION_STATUS_CHILD_CLOCK, MISSION_STATUS_CHILD_PROGRESS}) {
        const u32 item = FrameGetChild(panel, code);
        if (!item) continue;
        const FrameVec2 s = FrameMeasureUnbounded(item);
        // The count is raised after the test, so the first item adds no gap: two items 200 and 100
        // wide in a row need 310.
        const f32 gap = n++ ? PANEL_GAP : 0;
        if (horizontal) {
            size.x += s.x + gap;
            size.y = std::max(size.y, s.y);
        } else {
            size.x = std::max(size.x, s.x);
            size.y += s.y + gap;
        }
    }
    if (score && FrameIsShown(score)) {
        size.y += scoreSize.y + PANEL_GAP;
        size.x = std::max(size.x, scoreSize.x);
    }
    CheckItems(panel);
    return {std::max(size.x, offered.x), std::max(size.y, offered.y)};
}

} // namespace

i32 GmMissionStatusItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Item{hdr.frameId};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        FrameRegisterMessage(hdr.frameId, UI_MSG_TOURNAMENT_STATUS);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete ItemOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case GM_MISSION_STATUS_ITEM_MSG_SET:
        ASSERTMSG(data, "msg");
        SetItem(ItemOf(hdr), *(const GmMissionStatusItemSet *)data);
        return 0;
    case GM_MISSION_STATUS_ITEM_MSG_QUERY: {
        const Item *item = ItemOf(hdr);
        *(GmMissionStatusItemState *)out = {item->flags, item->timerType, item->extra, item->timeSec,
                                            item->rebuilds};
        return 0;
    }
    // Only a status of 0 enables the button; a message without data disables it. An item without
    // that button ignores the message.
    case UI_MSG_TOURNAMENT_STATUS:
        if (const u32 button = FrameGetChild(hdr.frameId, STATUS_ITEM_CHILD_TOURNAMENT))
            FrameEnable(button, data && ((const UiMsgValue *)data)->value == 0);
        return 0;
    case FRAME_MSG_TIMER: {
        const FrameMsgTimer &timer = *(const FrameMsgTimer *)data;
        if (timer.code == CLOCK_TIMER) UpdateClock(ItemOf(hdr), false, timer.elapsed);
        return 0;
    }
    case FRAME_MSG_NOTIFY: OnItemNotify(ItemOf(hdr), *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Coordinates grow upward, so placing starts at the full height and works down,
        // subtracting gap and height for each part.
        f32 top = size.clientHeight;
        ForEachPart(hdr.frameId, size.clientWidth, [&](u32 child, FrameVec2 s, f32 gap) {
            top -= gap;
            FrameSetPosition(child, {(size.clientWidth - s.x) / 2, top - s.y}, s);
            top -= s.y;
        });
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        FrameVec2 total{0, 0};
        // Without an offered width the parts are measured at the greatest text width instead.
        ForEachPart(hdr.frameId, measure.availWidth > 0 ? measure.availWidth : TEXT_MAX_WIDTH,
                    [&](u32, FrameVec2 s, f32 gap) {
                        total.x = std::max(total.x, s.x);
                        total.y += gap + s.y;
                    });
        *measure.size = total;
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmMissionStatusProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Its score box and lines draw: no default quad behind them.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Panel{hdr.frameId};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        // Created once and kept for the panel's life; the item rule only shows or hides it.
        FrameCreate(hdr.frameId, 0x300, MISSION_STATUS_CHILD_SCORE, g_gmScoreBoxSeam.Get()->scoreBoxProc,
                    nullptr, nullptr);
        // Registered after the score box exists, so a message that arrives later finds the
        // children in place.
        for (u32 msg : {UI_MSG_MISSION_CLOCK_REMOVED, UI_MSG_MISSION_CLOCK_CHANGED,
                        UI_MSG_PARTY_READY_STATE_CHANGED, UI_MSG_PARTY_MISSION_STATE, UI_MSG_PARTY_MAP_STATE,
                        UI_MSG_MISSION_PROGRESS_TEXT, UI_MSG_UI_PLACEMENT_CHANGED, UI_MSG_MISSION_PANELS_1B1})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete PanelOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_MISSION_CLOCK_REMOVED: Remove(hdr.frameId, MISSION_STATUS_CHILD_CLOCK); return 0;
    case UI_MSG_MISSION_CLOCK_CHANGED:
        if (data) ClockChanged(hdr.frameId, *(const UiMsgMissionClock *)data);
        return 0;
    case UI_MSG_PARTY_MISSION_STATE: {
        const UiMsgPartyMissionState *msg = (const UiMsgPartyMissionState *)data;
        // A notice without seconds gets no timer, because an item refuses a countdown of 0. A
        // missing or empty text removes the notice.
        if (msg && msg->text && *msg->text)
            Place(hdr.frameId, MISSION_STATUS_CHILD_REDIRECT, msg->text, msg->seconds,
                  msg->seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, msg->cancel ? STATUS_ITEM_CANCEL : 0,
                  0);
        else
            Remove(hdr.frameId, MISSION_STATUS_CHILD_REDIRECT);
        return 0;
    }
    case UI_MSG_MISSION_PROGRESS_TEXT: {
        const UiMsgMissionProgressText *msg = (const UiMsgMissionProgressText *)data;
        if (msg && msg->text && *msg->text) {
            const u32 f = msg->flags;
            // Translates the message's bits: 1 gives a red item with button 0, 2 gives Cancel and
            // 4 the tournament button. A value of 5 therefore sets the tournament, red and button
            // flags.
            const u32 flags = (f & 2 ? STATUS_ITEM_CANCEL : 0) | (f & 4 ? STATUS_ITEM_TOURNAMENT : 0) |
                              (f & 1 ? STATUS_ITEM_RED | STATUS_ITEM_BUTTON : 0);
            Place(hdr.frameId, MISSION_STATUS_CHILD_PROGRESS, msg->text, msg->seconds,
                  msg->seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, flags, msg->extra);
        } else {
            Remove(hdr.frameId, MISSION_STATUS_CHILD_PROGRESS);
        }
        return 0;
    }
    case UI_MSG_PARTY_READY_STATE_CHANGED:
        if (data) ReadyState(hdr.frameId, ((const UiMsgValue *)data)->value);
        return 0;
    // Here the value is in the pointer itself, while the registered message above points at a
    // structure; both end in the same method.
    case GM_MISSION_STATUS_MSG_READY_STATE: ReadyState(hdr.frameId, (u32)(unsigned_ptr)data); return 0;
    case UI_MSG_PARTY_MAP_STATE:
        // Only a state of 0 matters here; any other value, or no data, leaves the notice as it is.
        if (!data || ((const UiMsgValue *)data)->value) return 0;
        Remove(hdr.frameId, MISSION_STATUS_CHILD_REDIRECT);
        // The old notice is removed first, because for a leader ReadyState returns without
        // touching it. A member who is still ready gets the waiting line back.
        if (g_uiPartyCliSeam.Get()->partyCliIsReady()) ReadyState(hdr.frameId, 1);
        return 0;
    case UI_MSG_UI_PLACEMENT_CHANGED: return 0;
    case UI_MSG_MISSION_PANELS_1B1:
        // Hands out the panel's own pointer without giving it away: the panel deletes it when its
        // frame is destroyed.
        if (out) *(void **)out = *hdr.param;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LayoutPanel(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = MeasurePanel(hdr.frameId, {measure.availWidth, measure.availHeight});
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
