// The HUD child "ObservedPartiesHud": while observing, the rosters of the observed game's parties side by
// side, ordered by the character client's ranking of the teams around the observed agent, as many as fit
// the width; the bar anchors itself to the screen corner nearest to the HUD.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/party/ptutil.h"

#include <cmath>

namespace {

// Shows the observed parties' rosters as columns in a bar that a HUD frame anchors to a corner.
// The HUD creates the bar on the first observed-party message; the bar starts hidden, asks the
// character client for a ranking and shows itself once one yields a party. A ranking replaces the
// party list, creates or reuses the rosters and makes the HUD measure and place the bar again.
// Resizing runs the same column step, so the shown rosters follow both the ranking and the width.
constexpr u32 CHILD_BAR = 0;
constexpr u32 BAR_STYLES = 0x300;
constexpr u32 BAR_HIGHLIGHT_FLAGS = 36;
// A roster of the bar: the party title dimmed to 0.7, status bars, only the flagged minions.
constexpr u32 ROSTER_STYLES = 0x17300;
// Roster child codes are this base plus the party id.
constexpr u32 ROSTER_CODE_BASE = 0x1000000;
// A bit in each roster's user data, meaningful within Columnize; the other bits are kept.
constexpr u32 USER_SPARE = 1;
constexpr float COLUMN_MIN = 220, COLUMN_MAX = 280, COLUMN_GAP = 4;

struct Hud {
    u32 frameId;
    // The corner the bar is anchored to, updated when the HUD moves.
    bool lower = true;
    bool left = true;
};

struct Bar {
    u32 frameId;
    // Parties in ranking order; Columns decides how many from the front are shown.
    TArray<u32> parties;
    // True while gamepad focus is on the bar or inside it; OnRanking then leaves the order alone.
    bool focus = false;
};

u32 Columns(const Bar *b, float width) {
    // The quotient rounds up, so columns can be narrower than COLUMN_MIN: 500 wide with three
    // parties gives 3 columns of about 167. A width of 0 or less gives none, which also keeps a
    // negative value out of the unsigned cast.
    const u32 fit = width > 0 ? (u32)std::ceil(width / COLUMN_MIN) : 0;
    return b->parties.Count() < fit ? b->parties.Count() : fit;
}

void Place(const Bar *b, float width, float height) {
    const u32 n = Columns(b, width);
    if (!n) return;
    const float w = width / n;
    for (u32 i = 0; i < n; ++i) {
        const u32 roster = FrameGetChild(b->frameId, b->parties[i] + ROSTER_CODE_BASE);
        if (!roster) continue;
        // Height depends on the column width, so each roster is measured at w. With y pointing up,
        // height - h lines up the tops.
        const float h = FrameMeasure(roster, {w, 0}).y;
        FrameSetPosition(roster, {i * (w + COLUMN_GAP), height - h}, {w, h});
    }
}

// Marks every roster spare, takes the first n parties' rosters back (creating the missing ones) in the
// parties' order, and shows only those.
void Columnize(Bar *b, float width, float height) {
    // Rosters that drop out are hidden, not destroyed, and are reused when their party returns.
    // With parties 5, 3, 8 and two columns, 5 and 3 are shown and a roster already made for 8 is
    // hidden.
    const u32 frame = b->frameId;
    for (u32 child = FrameGetRelative(frame, PT_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frame, PT_REL_NEXT_CHILD, child))
        FrameSetUserData(child, FrameGetUserData(child) | USER_SPARE);
    const u32 n = Columns(b, width);
    for (u32 i = 0; i < n; ++i) {
        const u32 party = b->parties[i];
        u32 roster = FrameGetChild(frame, party + ROSTER_CODE_BASE);
        if (!roster) roster = FrameCreate(frame, ROSTER_STYLES, party + ROSTER_CODE_BASE, PtRosterProc, PtValue(party), nullptr);
        FrameSetUserData(roster, FrameGetUserData(roster) & ~USER_SPARE);
        // Behind every roster placed before it: the shown rosters keep the parties' order.
        FrameSetSiblingOrder(roster, 1, 0);
    }
    for (u32 child = FrameGetRelative(frame, PT_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frame, PT_REL_NEXT_CHILD, child))
        FrameShow(child, (FrameGetUserData(child) & USER_SPARE) ? 0 : 1);
    Place(b, width, height);
}

void OnRanking(Bar *b, const GameMsgObserverParty *msg) {
    // A ranking that arrives during focus is dropped, not stored; the order changes with the next
    // one after focus leaves.
    if (b->focus) return;
    // A null token list is accepted only with a count of 0.
    if (!msg || (msg->count && !msg->teamTokens)) {
        LogPrintfA(2, "Party: an observer ranking without its teams");
        return;
    }
    TArray<u32> parties;
    for (u32 i = 0; i < msg->count; ++i) {
        const u32 party = PtMission().missionCliTeamGetParty(msg->teamTokens[i], 0);
        if (party)
            parties.Add(party);
        else
            LogPrintfA(2, "Party: team %u of the ranking has no party", msg->teamTokens[i]);
    }
    // Comes before the comparison, so the bar is shown even if the order is unchanged. An empty
    // ranking does not hide the bar frame, but Columnize then hides its rosters.
    if (parties.Count()) FrameShow(b->frameId, 1);
    bool same = parties.Count() == b->parties.Count();
    for (u32 i = 0; same && i < parties.Count(); ++i) same = parties[i] == b->parties[i];
    if (same) return;
    b->parties.Clear();
    for (u32 i = 0; i < parties.Count(); ++i) b->parties.Add(parties[i]);
    // The rosters that fit the HUD's width exist before the HUD measures the bar again.
    const FrameRect hud = FrameGetClientRect(FrameGetParent(b->frameId));
    const FrameRect r = FrameGetClientRect(b->frameId);
    Columnize(b, hud.x1 - hud.x0, r.y1 - r.y0);
    FrameInvalidatePosition(b->frameId);
    // The parent is invalidated too, because HudPlaceBar sets the bar's size and position.
    FrameInvalidatePosition(FrameGetParent(b->frameId));
}

// Measures existing rosters without creating any, so Columnize has to run first for a new party to
// count.
float TallestShown(const Bar *b, float width) {
    const u32 n = Columns(b, width);
    float h = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 roster = FrameGetChild(b->frameId, b->parties[i] + ROSTER_CODE_BASE);
        if (!roster) continue;
        const float rh = FrameMeasure(roster, {width / n, 0}).y;
        if (rh > h) h = rh;
    }
    return h;
}

void HudPlaceBar(const Hud *h, const FrameMsgSize &size) {
    const u32 bar = FrameGetChild(h->frameId, CHILD_BAR);
    if (!bar) return;
    const FrameVec2 m = FrameMeasure(bar, {size.clientWidth, size.clientHeight});
    // The right and upper sides subtract the measured size: a 560 wide bar in a 600 wide HUD
    // starts at x 40.
    const float x = h->left ? 0 : size.clientWidth - m.x;
    const float y = h->lower ? 0 : size.clientHeight - m.y;
    FrameSetPosition(bar, {x, y}, m);
}

} // namespace

i32 PtObservedPartiesHudProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Hud *h = hdr.param ? (Hud *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        h = new Hud{hdr.frameId};
        *hdr.param = h;
        FrameSetMouseFlags(hdr.frameId, 0, ~0u);
        FrameRegisterMessage(hdr.frameId, UI_MSG_PARTY_OBSERVED_CHANGED);
        return 0;
    case FRAME_MSG_DESTROY:
        delete h;
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_PARTY_OBSERVED_CHANGED:
        // The bar is created once; later messages find it and do nothing.
        if (!FrameGetChild(hdr.frameId, CHILD_BAR)) {
            const u32 bar = FrameCreate(hdr.frameId, BAR_STYLES, CHILD_BAR, PtObservedPartiesBarProc, nullptr, nullptr);
            if (bar) FrameSubclass(bar, UiCtlHighlightProc, BAR_HIGHLIGHT_FLAGS);
            FrameInvalidatePosition(hdr.frameId);
        }
        return 0;
    case FRAME_MSG_MOVED: {
        const FrameMsgMoved &moved = *(const FrameMsgMoved *)data;
        // Compares the HUD's centre with its parent's. At x0 500 and width 400 in a parent 1200
        // wide, 700 is not below 600, so the bar goes right. An exact tie counts as right or
        // upper.
        const bool lower = moved.y0 + moved.height / 2 < moved.parentHeight / 2;
        const bool left = moved.x0 + moved.width / 2 < moved.parentWidth / 2;
        if (lower != h->lower || left != h->left) {
            h->lower = lower;
            h->left = left;
            FrameInvalidatePosition(hdr.frameId);
        }
        break;
    }
    case FRAME_MSG_SIZE: HudPlaceBar(h, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 PtObservedPartiesBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Bar *b = hdr.param ? (Bar *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        b = new Bar{hdr.frameId, TArray<u32>(), false};
        *hdr.param = b;
        FrameShow(hdr.frameId, 0);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_GAMEPAD_FOCUS);
        FrameRegisterMessage(hdr.frameId, UI_MSG_OBSERVER_PARTY_CHANGED);
        // Comes after the state is stored and the messages are registered, so a ranking sent
        // during this call can already be handled.
        PtChar().charCliObserverRefresh();
        return 0;
    case FRAME_MSG_DESTROY:
        delete b;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_GAMEPAD_FOCUS: {
        const FrameGamepadFocusMsg &focus = *(const FrameGamepadFocusMsg *)data;
        // A new focus id of 0 means no frame has focus and clears the flag.
        b->focus = focus.newId && (focus.newId == hdr.frameId || FrameIsAncestor(hdr.frameId, focus.newId));
        break;
    }
    case UI_MSG_OBSERVER_PARTY_CHANGED: OnRanking(b, (const GameMsgObserverParty *)data); return 0;
    case FRAME_MSG_NOTIFY:
        // A roster's size changed: the HUD measures the bar again.
        if (((const FrameNotifyData *)data)->notifyId == 0x7fffffff) FrameInvalidatePosition(FrameGetParent(hdr.frameId));
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Columnize(b, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Caps the width at 280 per party: two parties with 1000 available take 560, three with
        // 500 available take 500.
        const float most = b->parties.Count() * COLUMN_MAX;
        const float width = m.availWidth < most ? m.availWidth : most;
        *m.size = {width, TallestShown(b, width)};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
