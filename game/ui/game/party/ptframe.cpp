// The party window: one body chosen at creation (the observer body, the own roster in games, the formation
// elsewhere), the dialog frame with its title and team tint, and its size following the body.
#include "base/core/assert.h"
#include "engine/controls/ctlview.h"
#include "game/const/programmer/constcolor.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptutil.h"


namespace {

constexpr u32 TEXT_NO_TITLE = 1207;
constexpr u32 TEXT_PARTY_SIZE = 52068;
constexpr u32 DLG_STYLE_GAME = 91;
constexpr u32 DLG_STYLE_FORMATION = 88;
constexpr u32 DLG_STYLE_PLAIN = 64;
constexpr u32 KEY_ACTION_PARTY = 191;
// Goes into the top byte of the tint, where 0xBE is 190 of 255, so the team colour covers the
// background about three quarters.
constexpr u32 TINT_ALPHA = 0xBE;

// Notifications to the game view.
enum : u32 {
    // These ids go up to the parent and are numbered apart from those the bodies send in. OnNotify
    // translates between them: the formation's 6 leaves as 8, while the observer's 7 leaves as 7.
    PT_NOTIFY_QUERY_CLOSE = 6,
    PT_NOTIFY_OPEN_OBSERVED = 7,
    PT_NOTIFY_FORMATION_DATA = 8,
};
constexpr u32 ROSTER_NOTIFY_SIZE = 0x7fffffff;

// Returns 0 when the window was not built with that body. The rest of the code uses this as its
// test for which body was chosen, so no separate mode is stored.
u32 Body(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

// Needs the dialog subclass in place, because the colour is sent as a dialog message. The team
// colour keeps its RGB and gets a fixed alpha: 0xFF112233 becomes 0xBE112233. A party without a
// colour sends 0.
void Tint(u32 frame, u32 partyId) {
    ASSERTMSG(FrameHasClass(frame, UiCtlDlgProc), "FrameHasClass(frame, UiCtlDlgProc)");
    const u32 color = PtMission().missionCliPartyGetColor(partyId);
    u32 argb = 0;
    if (color) argb = (ConstColorGetTeamArgb(color) & 0x00FFFFFF) | (TINT_ALPHA << 24);
    FrameSendMessage(frame, UI_DLG_MSG_SET_BACKGROUND_COLOR, &argb, nullptr);
}

// Looks at the bodies to pick the title, so it has to run after the body is created. The observed
// party is read from the observer child's user data.
void SetTitle(u32 frame) {
    const PtMap map = PtMapGet();
    const TextCoded *title = nullptr;
    if (const u32 observer = Body(frame, PT_FRAME_CHILD_OBSERVER)) {
        title = PtPartyTitle(FrameGetUserData(observer));
    } else if (PtFormationAllowed(map) && Body(frame, PT_FRAME_CHILD_FORMATION)) {
        title = TextEncode(TEXT_PARTY_SIZE, {TextParamNumber(1, PtPartySize(0)), TextParamNumber(2, map.partyMax)});
    }
    // Covers both a roster or plain window, where no title was picked, and a null result from
    // PtPartyTitle.
    FrameSetTitle(frame, title ? title : TextEncodeId(TEXT_NO_TITLE));
    if (map.kind == MISSION_MAP_GAME) {
        if (const wchar *key = PtView().gmKeyActionGetName(KEY_ACTION_PARTY))
            FrameSetHotkey(frame, key);
    }
}

// Works out the least height for PtWindowFit. With a formation or observer body it is the
// unbounded height less the part that can collapse, plus 100: a body of 300 with 120 collapsible
// gives 280. With a roster it stays 50.
void Resize(u32 frame) {
    float minHeight = 50;
    const u32 formation = Body(frame, PT_FRAME_CHILD_FORMATION);
    const u32 observer = Body(frame, PT_FRAME_CHILD_OBSERVER);
    if (formation || observer) {
        const u32 body = formation ? formation : observer;
        // Starts at 0 so that a body that writes no answer counts with its full height.
        float collapsible = 0;
        FrameSendMessage(body, formation ? PT_FORMATION_MSG_COLLAPSIBLE : PT_OBSERVE_MSG_COLLAPSIBLE, nullptr,
                         &collapsible);
        minHeight = FrameMeasureUnbounded(body).y - collapsible + 100;
    }
    PtWindowFit(frame, minHeight);
}

// The order matters: the dialog subclass comes first because Tint asserts it, then the body, which
// both Tint and SetTitle look up.
void OnCreate(u32 frame) {
    const PtMap map = PtMapGet();
    const bool observer = PtMission().missionCliIsObserver() != 0;
    u32 style = DLG_STYLE_GAME;
    // The style follows the map alone, so an observer's window gets the same style as a player's
    // on that map.
    if (map.kind != MISSION_MAP_GAME) style = PtFormationAllowed(map) ? DLG_STYLE_FORMATION : DLG_STYLE_PLAIN;
    FrameSubclass(frame, UiCtlDlgProc, style);
    if (observer) {
        FrameCreate(frame, 0x380, PT_FRAME_CHILD_OBSERVER, PtView().partyObserveProc, nullptr, nullptr);
    } else if (map.kind == MISSION_MAP_GAME) {
        CtlViewFrameDesc roster{0, PtRosterProc, nullptr};
        FrameCreate(frame, 0x20380, PT_FRAME_CHILD_ROSTER, UiCtlViewProc, &roster, nullptr);
    } else {
        // Created even where PtFormationAllowed refuses the map; the window then has the plain
        // style and SetTitle falls back to the text for no title.
        FrameCreate(frame, 0x380, PT_FRAME_CHILD_FORMATION, PtFormationProc, nullptr, nullptr);
    }
    if (observer) {
        // The user data is 0 while the observer body has no party yet. The tint is then left out
        // here and set when the body sends notification 6.
        if (const u32 party = FrameGetUserData(Body(frame, PT_FRAME_CHILD_OBSERVER))) Tint(frame, party);
    } else if (map.kind == MISSION_MAP_GAME) {
        const u32 party = PtParty().partyCliGetMyPartyId();
        ASSERTMSG(party, "partyId");
        Tint(frame, party);
    }
    SetTitle(frame);
    PtSubscribePartySize(frame);
    // The plain window starts 150 wide, with the height measured for that width. The body must
    // exist by now, since FRAME_MSG_MEASURE asserts one.
    if (style == DLG_STYLE_PLAIN) {
        FrameSetDefSize(frame, 150, 50);
        FrameSetSize(frame, FrameMeasure(frame, {150, 0}));
    }
}

// The same notifyId means different things depending on the child, so childCode is checked first:
// 6 is data to pass up from the formation, but a change of party from the observer.
void OnNotify(u32 frame, const FrameNotifyData &n) {
    switch (n.childCode) {
    case PT_FRAME_CHILD_ROSTER:
        if (n.notifyId == ROSTER_NOTIFY_SIZE) {
            // Stays 0 if nothing answers, and then the window keeps its size.
            u32 changed = 0;
            // The view passes the question on to its content.
            FrameSendMessage(n.childId, PT_ROSTER_MSG_SIZE_CHANGED, nullptr, &changed);
            if (changed) Resize(frame);
        }
        return;
    case PT_FRAME_CHILD_FORMATION:
        if (n.notifyId == 6)
            FrameNotifyParent(frame, PT_NOTIFY_FORMATION_DATA, n.value1, n.value2);
        else if (n.notifyId == 7 || n.notifyId == 8)
            Resize(frame);
        return;
    case PT_FRAME_CHILD_OBSERVER:
        if (n.notifyId == 6) {
            // Must be stored before SetTitle, which reads the party back from the user data.
            FrameSetUserData(n.childId, n.value1);
            Tint(frame, n.value1);
            SetTitle(frame);
        } else if (n.notifyId == 7) {
            FrameNotifyParent(frame, PT_NOTIFY_OPEN_OBSERVED, n.value1, n.value2);
        } else if (n.notifyId == 8) {
            Resize(frame);
        }
        return;
    }
}

} // namespace

i32 PtFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    // The out pointer travels as the second value, giving the parent access to the place for the
    // answer.
    case FRAME_MSG_QUERY_CLOSE: FrameNotifyParent(frame, PT_NOTIFY_QUERY_CLOSE, 0, (unsigned_ptr)out); return 0;
    case FRAME_MSG_CREATE: OnCreate(frame); return 0;
    case FRAME_MSG_NOTIFY: OnNotify(frame, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        u32 body = 0;
        for (u32 code : {PT_FRAME_CHILD_ROSTER, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVER})
            if (!body) body = Body(frame, code);
        ASSERTMSG(body, "childFrame");
        *measure.size = FrameMeasure(body, {measure.availWidth, measure.availHeight});
        return 1;
    }
    // The formation answers for itself. Otherwise the answer is 1 with an observer body and 0 with
    // a roster, written only if the caller gave a place for it.
    case PT_FRAME_MSG_PLACEMENT:
        if (const u32 formation = Body(frame, PT_FRAME_CHILD_FORMATION))
            FrameSendMessage(formation, PT_FORMATION_MSG_PLACEMENT, nullptr, out);
        else if (out)
            *(u32 *)out = Body(frame, PT_FRAME_CHILD_OBSERVER) ? 1 : 0;
        return 0;
    // Without a formation body the message still counts as handled, and out is left untouched.
    case PT_FRAME_MSG_ENTER_MISSION:
        if (const u32 formation = Body(frame, PT_FRAME_CHILD_FORMATION)) FrameSendMessage(formation, PT_FORMATION_MSG_ENTER_MISSION, data, out);
        return 0;
    case PT_FRAME_MSG_SHOW_PARTY:
        if (const u32 observer = Body(frame, PT_FRAME_CHILD_OBSERVER)) FrameSendMessage(observer, PT_OBSERVE_MSG_SHOW_PARTY, data, out);
        return 0;
    case PT_FRAME_MSG_BLOCK_ENTER:
        if (const u32 formation = Body(frame, PT_FRAME_CHILD_FORMATION)) FrameSendMessage(formation, PT_FORMATION_MSG_BLOCK_ENTER, data, out);
        return 0;
    }
    // These messages are asked for by PtSubscribePartySize in OnCreate. Only party 0 changes the
    // title, as that is the party whose size SetTitle shows, but a message for another party can
    // still change the height.
    if (PtIsPartySizeMessage(hdr.msgId)) {
        if (PtMessageParty(data) == 0) SetTitle(frame);
        Resize(frame);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
