// The formation: the party window's body in outposts. The own roster with the invite field, the incoming
// invitations with accept and decline, the party buttons, the hard-mode choice and the enter button, whose
// action depends on the map: enter the mission, toggle the ready state for the battle guide, or ask for the
// tournament formation.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uiboxes.h"
#include "game/ui/uimsg.h"

namespace {

// Two independent bits of Formation::state; either one greys out the enter button. PENDING marks a
// request that awaits a reply and is cleared by the party text, message text, lock and tournament
// formation messages. BLOCKED outlasts those and goes away when PT_FORMATION_MSG_BLOCK_ENTER comes
// with null data or a mission is entered by message.
constexpr u32 STATE_BLOCKED = 0x1;
constexpr u32 STATE_PENDING = 0x2;
constexpr u32 START_MENU_PARTY_SEARCH = 14;
constexpr u32 TEXT_ACCEPT = 1219, TEXT_DECLINE = 1220, TEXT_WARNING = 1223;
constexpr u32 TEXT_HARD = 61769, TEXT_NORMAL = 64897;
constexpr u32 TEXT_BOX_OK = 25, TEXT_BOX_CANCEL = 26;
constexpr u32 BOX_STYLES = 0x94000;
constexpr u32 NOTICE_KIND_SILENT = 8;
constexpr u32 INVITE_INTERVAL_MS = 1000;
// Without the terminator; the name buffer in DoInvite and the edit's limit both use this plus one.
constexpr u32 INVITE_NAME_CHARS = 20;
constexpr float UNIT = 8; // half a text line

// Child codes within the invite panel; the join and hard-mode panels number their own children
// from 0 in the same way.
enum : u32 { INVITE_ROSTER = 0, INVITE_BUTTON = 1, INVITE_EDIT = 2 };
enum : u32 { JOIN_ROSTER = 0, JOIN_ACCEPT = 1, JOIN_DECLINE = 2 };
enum : u32 { MODE_HARD = 0, MODE_NORMAL = 1, MODE_CAPTION = 2 };
enum : u32 { TARGET_NONE = 0, TARGET_AGENT = 1, TARGET_PLAYER = 2 };

// Allocated on FRAME_MSG_CREATE, kept in the frame's param slot and deleted on FRAME_MSG_DESTROY.
struct Formation {
    u32 frameId;
    // Key from UI_MSG_FORMATION_1A2 that waits for the own ready state to change; 0 means none is
    // waiting, so a key of 0 cannot be stored.
    u32 tournamentKey;
    u32 state;
};

u32 Child(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

// The common condition for showing the enter button, enabling the hard-mode panel and offering the
// invite field. Members who don't lead, or whose party is locked, fail it.
bool LeadsUnlocked() {
    return PtParty().partyCliIsLeader() && !PtParty().partyCliIsMembershipLocked();
}

// Brings the enter button in line with leadership, lock, state bits and map. It has to be called
// after each change to Formation::state, because nothing else carries the bits over to the button.
void UpdateEnter(Formation *f) {
    const u32 enter = Child(f->frameId, PT_FORMATION_ENTER);
    if (!enter) return;
    const bool show = LeadsUnlocked();
    // Layout and Measure skip hidden children, so a change of visibility moves the neighbours.
    // Repositioning is requested just for a real change, not on each refresh.
    if (show != FrameIsShown(enter)) {
        FrameShow(enter, show ? 1 : 0);
        FrameInvalidatePosition(f->frameId);
    }
    FrameEnable(enter, (f->state & (STATE_BLOCKED | STATE_PENDING)) ? 0 : 1);
    if (!show) return;
    const PtMap map = PtMapGet();
    u32 caption;
    // The order decides: the tournament flag wins over everything, then maps without a ready
    // toggle, where type 9 beats the caption flag. A type 9 map with PT_MAP_FLAG_ENTER_CAPTION set
    // thus gets 36701, not 31436.
    if (map.flags & PT_MAP_FLAG_TOURNAMENT)
        caption = 1214;
    else if (!PtIsReadyToggleMap(map))
        caption = map.type == 9 ? 36701 : (map.flags & PT_MAP_FLAG_ENTER_CAPTION) ? 31436 : 31437;
    else
        caption = map.type == 15 ? 61768 : 61767;
    CtlBtnSetCodedText(enter, TextEncodeId(caption));
}

// Unlike the join panel, this one is created and destroyed instead of shown and hidden, so its
// mere existence tells Layout to reserve room. Repeated calls are harmless: without a change of
// availability they just refresh the panel.
void UpdateHardMode(Formation *f) {
    u32 panel = Child(f->frameId, PT_FORMATION_HARD_MODE);
    const bool available = PtChar().charCliGetPartyReadyValue() != 0;
    if (!available) {
        if (panel) {
            FrameDestroy(panel);
            FrameInvalidatePosition(f->frameId);
        }
        return;
    }
    if (!panel) {
        panel = FrameCreate(f->frameId, 0x300, PT_FORMATION_HARD_MODE, PtHardModeProc, nullptr, nullptr);
        FrameInvalidatePosition(f->frameId);
    }
    // Members who can't choose still see the mode; the panel is disabled for them, not removed.
    FrameEnable(panel, LeadsUnlocked() ? 1 : 0);
    FrameSendMessage(panel, PT_HARD_MODE_MSG_REFRESH, nullptr, nullptr);
}

// Shows a confirmation box as a child under the given code. An older box with that code is
// destroyed first, so a second warning or text replaces the first and OnNotify can tell the boxes
// apart by code alone.
void OpenBox(Formation *f, u32 code, const TextCoded *text) {
    if (const u32 old = Child(f->frameId, code)) FrameDestroy(old);
    const u32 box = UiBoxCreate(f->frameId, code, BOX_STYLES, text);
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(TEXT_BOX_OK));
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_BOX_CANCEL));
}

// Sends the request that fits the map. The flag matters just for partyCliRequestMissionDefault: it
// is 1 for a plain press or a confirmed size warning and 0 when the player confirmed a party text
// box.
void EnterAction(Formation *f, u32 flag) {
    const PtMap map = PtMapGet();
    const UiPartyCliProcs &party = PtParty();
    if (PtIsReadyToggleMap(map)) {
        f->state |= STATE_PENDING;
        if (party.partyCliIsReady())
            party.partyCliClearReady();
        else
            party.partyCliSetReady();
    } else if (!(map.flags & PT_MAP_FLAG_TOURNAMENT)) {
        // A party already in the mission state asks to enter; otherwise the default mission is
        // requested first, and the reply may come back as a party text that needs confirming.
        f->state |= STATE_PENDING;
        if (party.partyCliIsInMissionState())
            party.partyCliRequestEnterMission();
        else
            party.partyCliRequestMissionDefault(flag);
    } else if (party.partyCliIsInMissionState()) {
        f->state |= STATE_PENDING;
        party.partyCliRequestEnterMission();
    } else {
        // Asking for the formation sets BLOCKED, not PENDING, so an unrelated lock or text message
        // can't release the button while the formation is being dealt with.
        f->state |= STATE_BLOCKED;
        party.partyCliRequestFormation();
    }
    // Greys the button out at once, so a second press doesn't send the request again.
    UpdateEnter(f);
}

// Puts a confirmation in front of EnterAction when the party is below the map's minimum. With
// partyMin 4, a party of 3 on a flagged map gets the box, while a party of 4 enters directly.
// Confirming comes back through OnNotify, which calls EnterAction without checking the size again.
void EnterWithWarning(Formation *f) {
    const PtMap map = PtMapGet();
    const u32 n = PtPartySize(0);
    if ((map.flags & PT_MAP_FLAG_WARN_SMALL) && PtFormationAllowed(map) && n < map.partyMin) {
        OpenBox(f, PT_FORMATION_WARNING_BOX,
                TextEncode(TEXT_WARNING, {TextParamCoded(10, TextEncodeId(map.nameText)),
                                          TextParamNumber(1, map.partyMax), TextParamNumber(2, n)}));
        return;
    }
    EnterAction(f, 1);
}

// Shows or hides the join panel together with its separator. Layout looks at the visibility of the
// panel alone and places both, so the two must change together.
void ShowJoin(Formation *f, u32 show) {
    const u32 join = Child(f->frameId, PT_FORMATION_JOIN);
    const u32 separator = Child(f->frameId, PT_FORMATION_SEPARATOR);
    // Both sides are reduced to 0 or 1 because show may be any nonzero value from the roster's
    // notification. An unchanged state ends here, without a relayout or a message to the parent.
    if (!join || (FrameIsShown(join) ? 1u : 0u) == (show ? 1u : 0u)) return;
    FrameShow(join, show ? 1 : 0);
    FrameShow(separator, show ? 1 : 0);
    FrameInvalidatePosition(f->frameId);
    // The parent is told the height of panel plus separator on showing and on hiding alike. The
    // sum is cut to a whole number: 57.6 goes out as 57.
    const float h = FrameMeasureUnbounded(join).y + FrameMeasureUnbounded(separator).y;
    FrameNotifyParent(f->frameId, 7, (u32)h, 0);
}

void UpdateSearchButton(Formation *f) {
    if (const u32 button = Child(f->frameId, PT_FORMATION_SEARCH_BUTTON))
        FrameShow(button, PtParty().partyCliIsMembershipLocked() ? 0 : 1);
}

// Builds the children the map calls for, registers the messages and then runs the update
// functions, which need the children to exist. Where no formation is allowed, the invite, join,
// leave and selection children are never made, so the other functions test each child before use.
void OnCreate(Formation *f) {
    const u32 frame = f->frameId;
    const PtMap map = PtMapGet();
    const bool allowed = PtFormationAllowed(map);
    const bool hasEnter = PtHasEnterButton(map);
    if (hasEnter) FrameCreate(frame, 0x20300, PT_FORMATION_ENTER, UiCtlBtnProc, nullptr, nullptr);
    if (PtView().gmStartMenuItemIsEnabled(START_MENU_PARTY_SEARCH))
        FrameCreate(frame, 0, PT_FORMATION_SEARCH_BUTTON, PtPartyButtonProc, PtValue(PARTY_BUTTON_SEARCH),
                    nullptr);
    if (allowed) {
        const u32 invite =
            FrameCreate(frame, 0, PT_FORMATION_INVITE, PtFormationInviteProc, nullptr, nullptr);
        FrameSubclass(invite, UiCtlHighlightProc, 0);
        FrameCreate(frame, 0, PT_FORMATION_SELECTION_BUTTON, PtPartyButtonProc,
                    PtValue(PARTY_BUTTON_SELECTION), nullptr);
        FrameCreate(frame, 0, PT_FORMATION_LEAVE, PtPartyButtonProc, PtValue(PARTY_BUTTON_LEAVE), nullptr);
        const u32 join = FrameCreate(frame, 0, PT_FORMATION_JOIN, PtJoinProc, nullptr, nullptr);
        FrameSubclass(join, UiCtlHighlightProc, 0);
        // Starts hidden, as does the separator; ShowJoin compares with the current visibility and
        // would otherwise take the first invitation for no change.
        FrameShow(join, 0);
        const u32 separator =
            FrameCreate(frame, 0x2300, PT_FORMATION_SEPARATOR, UiCtlBorderProc, nullptr, nullptr);
        FrameShow(separator, 0);
        // Invitations that came before the window: the roster counted them while the panel was being made,
        // before it could be shown.
        TArray<u32> received;
        PtParty().partyCliGetInvitesReceived(&received);
        // Has to follow the creation of the separator, which ShowJoin shows and measures along
        // with the panel.
        if (received.Count()) ShowJoin(f, 1);
        UpdateHardMode(f);
    }
    if (hasEnter) {
        for (u32 msg :
             {UI_MSG_PARTY_READY_STATE_CHANGED, UI_MSG_PARTY_MESSAGE_TEXT, UI_MSG_PARTY_LOCK_CHANGED,
              UI_MSG_PARTY_TEXT, UI_MSG_TOURNAMENT_FORMATION, UI_MSG_FORMATION_1A2})
            FrameRegisterMessage(frame, msg);
    }
    if (allowed) {
        for (u32 msg : {UI_MSG_PARTY_READY_CHANGED, UI_MSG_PARTY_HARD_MODE_CHANGED, UI_MSG_PARTY_CHANGED})
            FrameRegisterMessage(frame, msg);
        PtSubscribePartySize(frame);
    }
    if (hasEnter && !Child(frame, PT_FORMATION_SEARCH_BUTTON))
        FrameRegisterMessage(frame, UI_MSG_PARTY_LOCK_CHANGED);
    UpdateSearchButton(f);
    UpdateEnter(f);
}

// Stacks the buttons upward, each centred at its measured size (at least 120 wide).
void Layout(Formation *f, const FrameMsgSize &size) {
    // Positions count from the bottom edge. If the search button is 30 high it sits at 8, and the
    // next button starts at 8 + 30 + 2 = 40. The hard-mode panel is then taken from the top, and
    // the invite panel gets whatever lies between.
    const u32 frame = f->frameId;
    const float width = size.clientWidth;
    float bottom = UNIT;
    if (const u32 join = Child(frame, PT_FORMATION_JOIN); join && FrameIsShown(join)) {
        const FrameVec2 m = FrameMeasure(join, {width, 0});
        FrameSetPosition(join, {0, bottom}, {width, m.y});
        bottom += m.y + UNIT;
        const u32 separator = Child(frame, PT_FORMATION_SEPARATOR);
        FrameSetPosition(separator, {0, bottom}, {width, 2});
        bottom += 2;
    }
    // Bottom to top: search is the lowest button and selection the highest. A missing or hidden
    // one leaves no gap.
    for (u32 code : {PT_FORMATION_SEARCH_BUTTON, PT_FORMATION_ENTER, PT_FORMATION_LEAVE,
                     PT_FORMATION_SELECTION_BUTTON}) {
        const u32 button = Child(frame, code);
        if (!button || !FrameIsShown(button)) continue;
        FrameVec2 m = FrameMeasureUnbounded(button);
        if (m.x < 120) m.x = 120;
        FrameSetPosition(button, {(width - m.x) / 2, bottom}, m);
        bottom += m.y + 2;
    }
    // With a client height of 400 this gives 392; a hard-mode panel 24 high goes to 368, and the
    // invite panel may reach up to 360.
    float top = size.clientHeight - UNIT;
    if (const u32 hard = Child(frame, PT_FORMATION_HARD_MODE)) {
        const FrameVec2 m = FrameMeasure(hard, {width, 0});
        FrameSetPosition(hard, {0, top - m.y}, {m.x > 120 ? m.x : 120, m.y});
        top -= m.y + UNIT;
    }
    if (const u32 invite = Child(frame, PT_FORMATION_INVITE))
        FrameSetPosition(invite, {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

// Adds up the visible children with 2 units of spacing after each, on top of a margin of 16. Two
// buttons of 30 give 16 + 32 + 32 = 80. The width starts at the offered one, so the result is
// never narrower than that.
FrameVec2 Measure(Formation *f, float width) {
    FrameVec2 size{width, 2 * UNIT};
    for (u32 code :
         {PT_FORMATION_HARD_MODE, PT_FORMATION_SEARCH_BUTTON, PT_FORMATION_ENTER, PT_FORMATION_LEAVE,
          PT_FORMATION_SELECTION_BUTTON, PT_FORMATION_INVITE, PT_FORMATION_JOIN}) {
        const u32 child = Child(f->frameId, code);
        if (!child || !FrameIsShown(child)) continue;
        FrameVec2 m = FrameMeasure(child, {width, 0});
        // The invite and join panels are stretched to the full width by Layout, so the 120 minimum
        // for the rest does not apply to them.
        if (code != PT_FORMATION_INVITE && code != PT_FORMATION_JOIN && m.x < 120) m.x = 120;
        if (m.x > size.x) size.x = m.x;
        size.y += m.y + 2;
    }
    return size;
}

// Routes the children's notifications, told apart by child code first because the same notify id
// means different things for different children. The cancel button of the two boxes has no case
// here: cancelling sends no request.
void OnNotify(Formation *f, const FrameNotifyData &n) {
    switch (n.childCode) {
    case PT_FORMATION_ENTER:
        if (n.notifyId == 6) EnterWithWarning(f);
        return;
    case PT_FORMATION_SELECTION_BUTTON:
    case PT_FORMATION_LEAVE:
        if (n.notifyId == 10) FrameNotifyParent(f->frameId, 8, 0, 0);
        return;
    case PT_FORMATION_INVITE:
        // value2 is the address of the selection kept in the invite panel's own state; it is
        // handed on to the selection button as a pointer, not as a copy.
        if (n.notifyId == 6 && n.value2)
            FrameSendMessage(Child(f->frameId, PT_FORMATION_SELECTION_BUTTON), PT_BUTTON_MSG_SELECTION,
                             (void *)n.value2, nullptr);
        else if (n.notifyId == 7)
            FrameNotifyParent(f->frameId, 8, 0, 0);
        return;
    case PT_FORMATION_JOIN:
        // The join panel forwards value1 from its roster unchanged, and here it acts as the flag
        // for showing the panel.
        if (n.notifyId == 6) ShowJoin(f, n.value1);
        return;
    case PT_FORMATION_TEXT_BOX:
        // Goes straight to EnterAction, so the small-party warning isn't raised after the player
        // has confirmed this text.
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) EnterAction(f, 0);
        return;
    case PT_FORMATION_WARNING_BOX:
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_6) EnterAction(f, 1);
        return;
    }
}

// A party text answers the pending request, so the button is released before any of the early
// returns; a silent, empty or missing text must not leave it grey.
void OnPartyText(Formation *f, const UiMsgPartyText *msg) {
    f->state &= ~STATE_PENDING;
    UpdateEnter(f);
    if (!msg || !PtParty().partyCliIsLeader() || msg->kind == NOTICE_KIND_SILENT) return;
    if (!msg->codedText || !msg->codedText[0]) {
        // An empty party text has nothing to show.
        LogPrintfA(2, "Party: party text %u without words", msg->notice);
        return;
    }
    OpenBox(f, PT_FORMATION_TEXT_BOX, msg->codedText);
}

} // namespace

i32 PtFormationProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Null until FRAME_MSG_CREATE has filled the slot.
    Formation *f = hdr.param ? (Formation *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        f = new Formation{hdr.frameId, 0, 0};
        *hdr.param = f;
        OnCreate(f);
        return 0;
    case FRAME_MSG_DESTROY:
        delete f;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: OnNotify(f, *(const FrameNotifyData *)data); return 0;
    // Laid out here, then still passed on to FrameDefProc, as the break leads there.
    case FRAME_MSG_SIZE: Layout(f, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = Measure(f, m.availWidth);
        return 1;
    }
    case PT_FORMATION_MSG_PLACEMENT: {
        ASSERTMSG(out, "placement");
        // The answer is 3 where no formation is allowed, otherwise 4 while the join panel is
        // visible and 2 while it isn't.
        const u32 join = Child(hdr.frameId, PT_FORMATION_JOIN);
        *(u32 *)out = PtFormationAllowed(PtMapGet()) ? (join && FrameIsShown(join) ? 4 : 2) : 3;
        return 0;
    }
    case PT_FORMATION_MSG_COLLAPSIBLE: {
        // The height of the invite panel, or 0 on maps where OnCreate made none.
        const u32 invite = Child(hdr.frameId, PT_FORMATION_INVITE);
        if (out) *(float *)out = invite ? FrameMeasureUnbounded(invite).y : 0;
        return 0;
    }
    case PT_FORMATION_MSG_ENTER_MISSION: {
        // data points to two values. The first is the mission and is checked against MISSIONS
        // before use; the second is passed on as it is.
        const u32 *msg = (const u32 *)data;
        if (!msg || msg[0] >= MISSIONS) {
            LogPrintfA(2, "Party: no mission %u to enter", msg ? msg[0] : 0);
            return 0;
        }
        // BLOCKED is swapped for PENDING: the button stays grey, but now an ordinary reply can
        // release it.
        f->state = (f->state & ~STATE_BLOCKED) | STATE_PENDING;
        PtParty().partyCliRequestMission(msg[0], msg[1], 0);
        UpdateEnter(f);
        return 0;
    }
    case PT_FORMATION_MSG_BLOCK_ENTER:
        // data is used as a plain yes or no and is never dereferenced.
        if (data)
            f->state |= STATE_BLOCKED;
        else
            f->state &= ~STATE_BLOCKED;
        UpdateEnter(f);
        return 0;
    case UI_MSG_PARTY_READY_CHANGED:
    case UI_MSG_PARTY_HARD_MODE_CHANGED: UpdateHardMode(f); return 0;
    case UI_MSG_PARTY_CHANGED:
        UpdateEnter(f);
        UpdateHardMode(f);
        return 0;
    case UI_MSG_PARTY_READY_STATE_CHANGED: {
        // The key is taken out before it is used, so it is spent once even if the join call leads
        // to another message here. With a key waiting, the message's own data is ignored.
        const u32 key = f->tournamentKey;
        f->tournamentKey = 0;
        if (key)
            PtParty().partyCliJoinBattleByTournament(key);
        else if (data && *(const u32 *)data) {
            u32 show = 1;
            FrameBroadcastMessage(UI_MSG_SHOW_PARTY_BATTLE, &show, nullptr);
        }
        return 0;
    }
    case UI_MSG_PARTY_MESSAGE_TEXT:
        f->state &= ~STATE_PENDING;
        f->tournamentKey = 0;
        UpdateEnter(f);
        return 0;
    case UI_MSG_PARTY_LOCK_CHANGED:
        f->state &= ~STATE_PENDING;
        UpdateEnter(f);
        UpdateSearchButton(f);
        return 0;
    case UI_MSG_TOURNAMENT_FORMATION:
        // The answer to partyCliRequestFormation. The request is no longer pending, but the button
        // stays blocked until the parent lifts the block or a mission is entered; the data goes up
        // to the parent untouched.
        f->state = (f->state | STATE_BLOCKED) & ~STATE_PENDING;
        UpdateEnter(f);
        FrameNotifyParent(hdr.frameId, 6, 0, (unsigned_ptr)data);
        return 0;
    case UI_MSG_PARTY_TEXT: OnPartyText(f, (const UiMsgPartyText *)data); return 0;
    // A ready player joins the battle with the key at once. Otherwise the key is stored and the
    // enter button pressed on the player's behalf; when the ready state then changes,
    // UI_MSG_PARTY_READY_STATE_CHANGED picks up the key and joins.
    case UI_MSG_FORMATION_1A2: {
        const u32 key = data ? *(const u32 *)data : 0;
        if (PtParty().partyCliIsReady()) {
            PtParty().partyCliJoinBattleByTournament(key);
            FrameBroadcastMessage(UI_MSG_SHOW_PARTY_BATTLE, nullptr, nullptr);
        } else {
            // Must be stored before the press, since the ready change it triggers looks for the
            // key.
            f->tournamentKey = key;
            if (const u32 enter = Child(hdr.frameId, PT_FORMATION_ENTER))
                FrameSendMessage(enter, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        }
        return 0;
    }
    }
    if (PtIsPartySizeMessage(hdr.msgId)) return 0;
    return FrameDefProc(hdr, data, out);
}

// ---- The invite panel.

namespace {

// State of the invite panel, owned by its frame in the same way as Formation.
struct Invite {
    u32 frameId;
    // 0 means no invitation has been sent since the target was last chosen, which lets the next
    // one through.
    u32 lastInviteMs;
    // A copy of what the roster reported. Its address goes up to the formation, so it lives here
    // and not in the roster's notification.
    PtSelection selection;
    // Says how targetId is to be read: an agent id for TARGET_AGENT, a player number for
    // TARGET_PLAYER, and 0 for TARGET_NONE.
    u32 targetKind;
    u32 targetId;
};

// Recomputes whether inviting is possible and updates button, edit and hint. Maps of type 4 skip
// the size limits. Elsewhere both must hold: with partyMax 8 and playerMax 4, a party of 5 with 4
// players hides the field, because 4 is not below 4.
void InviteRefresh(Invite *v) {
    const PtMap map = PtMapGet();
    const UiPartyCliProcs &party = PtParty();
    const bool can =
        LeadsUnlocked() &&
        (map.type == 4 || (PtPartySize(0) < map.partyMax && party.partyCliGetPlayerCount(0) < map.playerMax));
    const u32 button = Child(v->frameId, INVITE_BUTTON), edit = Child(v->frameId, INVITE_EDIT);
    // Button and edit always share their visibility; InviteLayout asserts it.
    FrameShow(button, can ? 1 : 0);
    FrameShow(edit, can ? 1 : 0);
    FrameEnable(button, can && (CtlEditGetTextLength(edit) || v->targetKind != TARGET_NONE) ? 1 : 0);
    const TextCoded *hint = nullptr;
    if (v->targetKind == TARGET_AGENT || v->targetKind == TARGET_PLAYER) {
        const wchar *name = v->targetKind == TARGET_AGENT ? PtChar().charCliAgentGetName(v->targetId)
                                                          : PtChar().charCliPlayerGetName(v->targetId);
        // A target whose name is missing or empty gets the general text 704 instead of a hint with
        // a hole in it.
        hint = name && *name ? TextEncode(8, {TextParamText(7, name)}) : TextEncodeId(704);
    }
    // Also sent when null, so the name of a former target doesn't stay behind in the field.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, (void *)hint, nullptr);
}

// Decides whether the given agent can be invited. Players already in the party or already invited,
// henchmen already in it, and all other agents leave TARGET_NONE. The interval restarts too, so a
// new target can be invited without waiting.
void ChooseTarget(Invite *v, u32 agent) {
    v->lastInviteMs = 0;
    v->targetKind = TARGET_NONE;
    v->targetId = 0;
    const UiPartyCliProcs &party = PtParty();
    if (agent) {
        u32 index = 0;
        // A nonzero player number settles the kind: a player who can't be invited isn't tried as a
        // henchman afterwards.
        if (const u32 player = PtAv().avGetPlayerNumber(agent)) {
            if (!party.partyCliFindPlayer(0, player, &index) && !party.partyCliIsPlayerInvited(player)) {
                v->targetKind = TARGET_PLAYER;
                v->targetId = player;
            }
        } else if (PtAv().avIsCharHenchman(agent) && !party.partyCliFindHenchman(0, agent, &index)) {
            v->targetKind = TARGET_AGENT;
            v->targetId = agent;
        }
    }
    InviteRefresh(v);
}

void DoInvite(Invite *v) {
    const u32 now = TimeGetMs();
    // Unsigned subtraction keeps the interval right when the clock wraps: a last time of
    // 4294967096 and a now of 200 give 400, so the press is still ignored.
    if (v->lastInviteMs && now - v->lastInviteMs < INVITE_INTERVAL_MS) return;
    // 0 is reserved for no invitation, so a clock reading of 0 is stored as 1.
    v->lastInviteMs = now ? now : 1;
    wchar name[INVITE_NAME_CHARS + 1] = {};
    CtlEditGetText(Child(v->frameId, INVITE_EDIT), INVITE_NAME_CHARS + 1, name);
    const UiPartyCliProcs &party = PtParty();
    // A typed name takes precedence over the selected target.
    if (name[0]) {
        party.partyCliInviteName(name);
    } else if (v->targetKind == TARGET_AGENT) {
        ASSERTMSG(v->targetId, "m_inviteAgentId");
        party.partyCliInviteAgent(v->targetId);
    } else if (v->targetKind == TARGET_PLAYER) {
        ASSERTMSG(v->targetId, "m_invitePlayerId");
        party.partyCliInvitePlayer(v->targetId);
    }
}

// Puts the button and edit side by side at the bottom and the roster above them. With a button 24
// high and an edit 20 high, the roster starts at 24 + 16 = 40; with the row hidden it starts at 0
// and fills the panel.
void InviteLayout(Invite *v, const FrameMsgSize &size) {
    const u32 button = Child(v->frameId, INVITE_BUTTON), edit = Child(v->frameId, INVITE_EDIT);
    float row = 0;
    if (button && FrameIsShown(button)) {
        ASSERTMSG(edit && FrameIsShown(edit), "inviteEditFrame && FrameIsShown(inviteEditFrame)");
        const FrameVec2 b = FrameMeasureUnbounded(button);
        const FrameVec2 e = FrameMeasure(edit, {size.clientWidth - b.x, 0});
        row = b.y > e.y ? b.y : e.y;
        FrameSetPosition(button, {0, 0}, b);
        FrameSetPosition(edit, {b.x, 0}, {size.clientWidth - b.x, e.y});
        row += 2 * UNIT;
    }
    FrameSetPosition(Child(v->frameId, INVITE_ROSTER), {0, row},
                     {size.clientWidth, size.clientHeight > row ? size.clientHeight - row : 0});
}

} // namespace

i32 PtFormationInviteProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Invite *v = hdr.param ? (Invite *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        v = new Invite{hdr.frameId, 0, {}, TARGET_NONE, 0};
        *hdr.param = v;
        CtlViewFrameDesc roster{0x300, PtRosterProc, nullptr};
        FrameCreate(hdr.frameId, 0x20300, INVITE_ROSTER, UiCtlViewProc, &roster, nullptr);
        FrameCreate(hdr.frameId, 0x20100, INVITE_BUTTON, PtIconButtonProc, PtValue(2), nullptr);
        const u32 edit = FrameCreate(hdr.frameId, 0x92e100, INVITE_EDIT, UiCtlEditProc, nullptr, nullptr);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, PtValue(INVITE_NAME_CHARS + 1), nullptr);
        for (u32 msg :
             {UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_PARTY_MEMBER_ADDED, UI_MSG_PARTY_MEMBER_REMOVED,
              UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED, UI_MSG_PARTY_CHANGED,
              UI_MSG_PARTY_PLAYER_JOINED, UI_MSG_PARTY_PLAYER_LEFT, UI_MSG_PARTY_LOCK_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        // Comes last because ChooseTarget ends in InviteRefresh, which works on the button and the
        // edit.
        ChooseTarget(v, PtAv().avGetTarget());
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete v;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const u32 edit = Child(hdr.frameId, INVITE_EDIT);
        if (n.childCode == INVITE_ROSTER) {
            if (n.notifyId == 7 && n.value2) {
                v->selection = *(const PtSelection *)n.value2;
                FrameNotifyParent(hdr.frameId, 6, 0, (unsigned_ptr)&v->selection);
            } else if (n.notifyId == 0x7fffffff) {
                // The roster is asked whether its size really changed, and just then is the parent
                // notified, which the formation passes further up as 8.
                u32 changed = 0;
                FrameSendMessage(n.childId, PT_ROSTER_MSG_SIZE_CHANGED, nullptr, &changed);
                if (changed) FrameNotifyParent(hdr.frameId, 7, 0, 0);
            }
        } else if (n.childCode == INVITE_BUTTON && n.notifyId == 9) {
            DoInvite(v);
        } else if (n.childCode == INVITE_EDIT) {
            switch (n.notifyId) {
            // A name that was typed but not sent is dropped, so the button falls back to the
            // selected target.
            case CTL_EDIT_NOTIFY_FOCUS_LOST:
                CtlEditSetText(edit, u"");
                FrameSetUserData(edit, 0);
                InviteRefresh(v);
                break;
            case CTL_EDIT_NOTIFY_CHANGE: InviteRefresh(v); break;
            case CTL_EDIT_NOTIFY_ENTER:
                // The press comes before the focus is given up: losing focus empties the edit, and
                // DoInvite would find no name.
                FrameSendMessage(Child(hdr.frameId, INVITE_BUTTON), PT_BUTTON_MSG_PRESS, nullptr, nullptr);
                FrameSetKeyFocus(0);
                break;
            case CTL_EDIT_NOTIFY_ESCAPE:
            case CTL_EDIT_NOTIFY_TAB: FrameSetKeyFocus(0); break;
            }
        }
        return 0;
    }
    case FRAME_MSG_SIZE: InviteLayout(v, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        FrameVec2 size = FrameMeasure(Child(hdr.frameId, INVITE_ROSTER), {m.availWidth, 0});
        const u32 button = Child(hdr.frameId, INVITE_BUTTON);
        if (button && FrameIsShown(button)) size.y += FrameMeasureUnbounded(button).y + 2 * UNIT;
        *m.size = {m.availWidth, size.y};
        return 1;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED: ChooseTarget(v, PtAv().avGetManualTarget()); return 0;
    case UI_MSG_PARTY_CHANGED:
    case UI_MSG_PARTY_LOCK_CHANGED: InviteRefresh(v); return 0;
    case UI_MSG_PARTY_MEMBER_ADDED:
    case UI_MSG_PARTY_MEMBER_REMOVED:
    case UI_MSG_PARTY_HERO_ADDED:
    case UI_MSG_PARTY_HERO_REMOVED:
    case UI_MSG_PARTY_PLAYER_JOINED:
    case UI_MSG_PARTY_PLAYER_LEFT: {
        // Changes in other parties don't touch this panel; 0 is the same party index used for the
        // counts and lookups above.
        if (PtMessageParty(data) != 0) return 0;
        // Each message carries its own payload type, so all are reduced to the agent concerned,
        // with 0 when the payload names no member. A leaving player comes as a player number and
        // must be translated, while a removed member's value already is the agent.
        u32 agent = 0;
        if (hdr.msgId == UI_MSG_PARTY_MEMBER_ADDED) {
            const UiMsgPartyHenchman *m = (const UiMsgPartyHenchman *)data;
            agent = m->henchman ? m->henchman->agentId : 0;
        } else if (hdr.msgId == UI_MSG_PARTY_MEMBER_REMOVED || hdr.msgId == UI_MSG_PARTY_PLAYER_LEFT) {
            const u32 value = ((const UiMsgPartyValue *)data)->value;
            agent = hdr.msgId == UI_MSG_PARTY_PLAYER_LEFT ? PtChar().charCliPlayerGetAgent(value) : value;
        } else if (hdr.msgId == UI_MSG_PARTY_PLAYER_JOINED) {
            const UiMsgPartyPlayer *m = (const UiMsgPartyPlayer *)data;
            agent = m->player ? PtChar().charCliPlayerGetAgent(m->player->playerId) : 0;
        } else if (hdr.msgId == UI_MSG_PARTY_HERO_ADDED) {
            const UiMsgPartyHero *m = (const UiMsgPartyHero *)data;
            agent = m->hero ? m->hero->agentId : 0;
        } else {
            agent = ((const UiMsgPartyHeroRemoved *)data)->heroAgentId;
        }
        const u32 target = PtAv().avGetManualTarget();
        // If the target itself joined or left, whether it can be invited has changed, so it is
        // chosen anew; for others just the party counts matter. The test for a nonzero agent keeps
        // an unknown member from matching an empty target.
        if (agent && agent == target)
            ChooseTarget(v, target);
        else
            InviteRefresh(v);
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The join panel.

namespace {

// Sets the two answer buttons from the roster's selection and the own leadership. The selection
// starts zeroed, so if the roster fills in nothing, the buttons are disabled.
void JoinRefresh(u32 frame) {
    PtSelection s{};
    FrameSendMessage(FrameGetChild(frame, JOIN_ROSTER), PT_ROSTER_MSG_GET_SELECTION, nullptr, &s);
    const bool leads = PtParty().partyCliIsLeader();
    for (u32 code : {JOIN_ACCEPT, JOIN_DECLINE}) {
        const u32 button = FrameGetChild(frame, code);
        // Members who don't lead see the invitations without buttons, and the size and measure
        // code below leaves no room for them.
        FrameShow(button, leads ? 1 : 0);
        FrameEnable(button, s.memberType == MEMBER_TYPE_INVITE_IN && s.id ? 1 : 0);
    }
}

// Asks the roster again for the selection instead of keeping a copy. The asserts rely on
// JoinRefresh enabling the buttons just for an incoming invitation with an id.
void JoinAnswer(u32 frame, bool accept) {
    PtSelection s{};
    FrameSendMessage(FrameGetChild(frame, JOIN_ROSTER), PT_ROSTER_MSG_GET_SELECTION, nullptr, &s);
    ASSERTMSG(s.memberType == MEMBER_TYPE_INVITE_IN, "selection.memberType == MEMBER_TYPE_INVITE_IN");
    ASSERTMSG(s.id, "selection.partyId");
    if (accept)
        PtParty().partyCliAcceptInvite(s.id);
    else
        PtParty().partyCliDeclineInvite(s.id);
    // Both stay disabled until the next JoinRefresh, so the same invitation isn't answered twice.
    FrameEnable(FrameGetChild(frame, JOIN_ACCEPT), 0);
    FrameEnable(FrameGetChild(frame, JOIN_DECLINE), 0);
}

} // namespace

i32 PtJoinProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // This panel keeps no state of its own: the selection lives in the roster, and leadership is
    // read anew on each refresh.
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameCreate(frame, 0x20100, JOIN_ACCEPT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_ACCEPT), nullptr);
        FrameCreate(frame, 0x20100, JOIN_DECLINE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_DECLINE), nullptr);
        CtlViewFrameDesc roster{ROSTER_STYLE_INCOMING_INVITES_ONLY, PtRosterProc, nullptr};
        FrameCreate(frame, 0x20200, JOIN_ROSTER, UiCtlViewProc, &roster, nullptr);
        FrameRegisterMessage(frame, UI_MSG_PARTY_CHANGED);
        // Needs the roster to exist, as the first thing JoinRefresh does is ask it for the
        // selection.
        JoinRefresh(frame);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == JOIN_ROSTER && n.notifyId == 6)
            FrameNotifyParent(frame, 6, n.value1, 0);
        else if (n.childCode == JOIN_ROSTER && n.notifyId == 7)
            JoinRefresh(frame);
        else if ((n.childCode == JOIN_ACCEPT || n.childCode == JOIN_DECLINE) && n.notifyId == 6)
            JoinAnswer(frame, n.childCode == JOIN_ACCEPT);
        return 0;
    }
    // Leadership may have changed with the party, and the buttons depend on it.
    case UI_MSG_PARTY_CHANGED: JoinRefresh(frame); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        float y = 0;
        // Decline is placed lowest and accept above it. With both 30 high they sit at 0 and 32,
        // and the roster starts at 64; with both hidden it gets the whole panel.
        for (u32 code : {JOIN_DECLINE, JOIN_ACCEPT}) {
            const u32 button = FrameGetChild(frame, code);
            if (!FrameIsShown(button)) continue;
            FrameVec2 m = FrameMeasureUnbounded(button);
            if (m.x < 100) m.x = 100;
            FrameSetPosition(button, {(size.clientWidth - m.x) / 2, y}, m);
            y += m.y + 2;
        }
        FrameSetPosition(FrameGetChild(frame, JOIN_ROSTER), {0, y},
                         {size.clientWidth, size.clientHeight > y ? size.clientHeight - y : 0});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // Has to count the same spacing of 2 per visible button as the placement above, or the
        // roster would come out too short or too tall.
        float h = FrameMeasure(FrameGetChild(frame, JOIN_ROSTER), {m.availWidth, 0}).y;
        for (u32 code : {JOIN_DECLINE, JOIN_ACCEPT})
            if (FrameIsShown(FrameGetChild(frame, code)))
                h += FrameMeasureUnbounded(FrameGetChild(frame, code)).y + 2;
        *m.size = {m.availWidth, h};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The hard-mode panel.

i32 PtHardModeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The child code and the button's value run opposite ways: hard is child 0 with value 1,
        // normal is child 1 with value 0.
        FrameCreate(frame, 0, MODE_HARD, PtModeButtonProc, PtValue(1), nullptr);
        FrameCreate(frame, 0, MODE_NORMAL, PtModeButtonProc, PtValue(0), nullptr);
        FrameCreate(frame, 0, MODE_CAPTION, CtlTextProc, nullptr, nullptr);
        FrameRegisterMessage(frame, UI_MSG_PARTY_HARD_MODE_CHANGED);
        // Creation runs on into the refresh, so the caption has its text before the panel is first
        // measured.
        [[fallthrough]];
    case PT_HARD_MODE_MSG_REFRESH:
    case UI_MSG_PARTY_HARD_MODE_CHANGED:
        CtlTextSetCodedText(FrameGetChild(frame, MODE_CAPTION),
                            TextEncodeId(PtParty().partyCliIsHardMode() ? TEXT_HARD : TEXT_NORMAL));
        // The buttons are repainted even though their own data didn't change, since the mode did.
        FrameInvalidate(FrameGetChild(frame, MODE_HARD));
        FrameInvalidate(FrameGetChild(frame, MODE_NORMAL));
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        float x = 0;
        // Normal comes first at 0, hard at 26, and the caption follows at 52, each centred
        // vertically.
        for (u32 code : {MODE_NORMAL, MODE_HARD}) {
            FrameSetPosition(FrameGetChild(frame, code), {x, (size.clientHeight - 24) / 2}, {24, 24});
            x += 26;
        }
        const FrameVec2 c = FrameMeasureUnbounded(FrameGetChild(frame, MODE_CAPTION));
        FrameSetPosition(FrameGetChild(frame, MODE_CAPTION), {x, (size.clientHeight - c.y) / 2}, c);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        // The 52 is the two buttons at 26 each and must match the steps used in the placement. A
        // caption 100 wide and 16 high gives 152 by 24.
        const FrameVec2 c = FrameMeasureUnbounded(FrameGetChild(frame, MODE_CAPTION));
        *m.size = {52 + c.x, c.y > 24 ? c.y : 24};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
