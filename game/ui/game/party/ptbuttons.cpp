// The formation's small buttons: the party buttons (act on the roster's selection, leave, open the party
// search), the normal and hard mode buttons and the invite icon button.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uitip.h"

namespace {

// Fallback text id: UpdateTip starts from it, so a type without a case there keeps it, and the
// base class query uses it as the caption where s_captions holds 0.
constexpr u32 TIP_NONE = 100298;
constexpr u32 NOTIFY_PRESSED = 9;
// Sent to the parent after UpdateSelection or UpdateLeave has set the visibility, whether or not
// it changed, so the parent can place the buttons again.
constexpr u32 NOTIFY_RESIZE = 10;
constexpr u32 BUTTON_MSG_SELECTION = PT_BUTTON_MSG_SELECTION;
constexpr u32 BUTTON_MSG_PRESS = PT_BUTTON_MSG_PRESS;

// One per button frame: allocated on FRAME_MSG_CREATE, kept through *hdr.param and deleted on
// FRAME_MSG_DESTROY.
struct PartyButton {
    u32 frameId;
    // 1 from a left press on the button until the next left release; a release without it is
    // ignored.
    u32 pushed;
    u32 m_type;
    // A copy of what the roster last sent with BUTTON_MSG_SELECTION. ActOnSelection clears it once
    // it has acted.
    PtSelection m_selection;
    // Text id of the tip last set. It starts at 0, which UpdateTip never picks, so the first
    // SetTip goes through.
    u32 tip;
};

// Indexed by button type. 0 means no caption of its own; it stands at index 2, the type that
// FRAME_MSG_CREATE refuses.
const u32 s_captions[PARTY_BUTTON_TYPES] = {1209, 1212, 0, 57810};

// Sets the frame's tip unless the same text id is already set, so the update functions may call it
// as often as they like.
void SetTip(u32 frame, u32 *current, u32 text) {
    if (*current == text) return;
    *current = text;
    const TextCoded *tip = TextEncodeId(text);
    // The size is in bytes and counts the terminator: a coded text of 5 elements passes 6 *
    // sizeof(TextCoded).
    FrameSetTip(frame, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
}

bool Locked() {
    return PtParty().partyCliIsMembershipLocked();
}

u32 LocalPlayer() {
    return PtMission().missionCliGetPlayerId();
}

// Picks the tip from the button's type and, for the selection button, from its enabled state. It
// reads that state from the frame, so it has to run after FrameEnable. Example: another player's
// hero is selected, the button is disabled, and the tip becomes 51805.
void UpdateTip(PartyButton *b) {
    u32 tip = TIP_NONE;
    switch (b->m_type) {
    case PARTY_BUTTON_SELECTION:
        if (FrameIsEnabled(b->frameId))
            tip = b->m_selection.memberType == MEMBER_TYPE_INVITE_OUT ? 1211 : 1209;
        else if (b->m_selection.selected)
            tip = b->m_selection.memberType == MEMBER_TYPE_HERO                                     ? 51805
                  : b->m_selection.memberType == MEMBER_TYPE_PLAYER && PtParty().partyCliIsLeader() ? 1209
                                                                                                    : 51806;
        else
            tip = 1209;
        break;
    case PARTY_BUTTON_LEAVE: tip = 39942; break;
    case PARTY_BUTTON_SEARCH: tip = 52266; break;
    }
    SetTip(b->frameId, &b->tip, tip);
}

// Works out visibility, enabled state and tip from the lock, the selection and who leads. The
// other button types return at once, so message handlers can call it for any button.
void UpdateSelection(PartyButton *b) {
    if (b->m_type != PARTY_BUTTON_SELECTION) return;
    const bool locked = Locked();
    FrameShow(b->frameId, locked ? 0 : 1);
    // Without a selection or under a lock the member type is not looked at and the button ends up
    // disabled.
    bool enable = !locked && b->m_selection.selected;
    if (enable) {
        const bool leads = PtParty().partyCliIsLeader();
        switch (b->m_selection.memberType) {
        // A hero's selection id is a key that holds both the owner and the agent. The owner alone
        // decides here: a player may act on an own hero without leading the party.
        case MEMBER_TYPE_HERO: enable = PtHeroKeyPlayer(b->m_selection.id) == LocalPlayer(); break;
        // The leader may act on other players but not on the own entry; leaving has its own
        // button.
        case MEMBER_TYPE_PLAYER: enable = b->m_selection.id != LocalPlayer() && leads; break;
        // Henchmen and outgoing invitations land here and need the leader.
        default: enable = leads;
        }
    }
    FrameEnable(b->frameId, enable ? 1 : 0);
    // Has to follow FrameEnable, since UpdateTip asks the frame whether it is enabled.
    UpdateTip(b);
    FrameNotifyParent(b->frameId, NOTIFY_RESIZE, 0, 0);
}

// Shows the leave button while the party has at least two members and is not locked. Other button
// types return at once.
void UpdateLeave(PartyButton *b) {
    if (b->m_type != PARTY_BUTTON_LEAVE) return;
    const UiPartyCliProcs &party = PtParty();
    // Henchmen and heroes count as members too: one player with one henchman gives 2 and shows the
    // button, a lone player gives 1 and hides it.
    const u32 members =
        party.partyCliGetHenchmanCount(0) + party.partyCliGetPlayerCount(0) + party.partyCliGetHeroCount(0);
    FrameShow(b->frameId, members >= 2 && !Locked() ? 1 : 0);
    UpdateTip(b);
    FrameNotifyParent(b->frameId, NOTIFY_RESIZE, 0, 0);
}

// Sends the request that fits the selected member and then drops the selection. The id means
// something else for each type: an agent for a henchman, a packed key for a hero, a party for an
// invitation, a player for a player.
void ActOnSelection(PartyButton *b) {
    // A copy, so type and id stay the same through the switch even if a new selection message
    // replaces the field meanwhile.
    const PtSelection s = b->m_selection;
    if (!s.selected) return;
    switch (s.memberType) {
    case MEMBER_TYPE_HENCHMAN:
        ASSERTMSG(s.id, "m_selection.agentId");
        PtParty().partyCliSendLeaderValue1(s.id);
        break;
    case MEMBER_TYPE_HERO: {
        // The key is split back into owner and agent. UpdateSelection enables the button for own
        // heroes alone, and the asserts below hold the press to the same rule.
        const u32 player = PtHeroKeyPlayer(s.id), agent = PtHeroKeyAgent(s.id);
        ASSERTMSG(player, "playerId");
        ASSERTMSG(agent, "heroAgentId");
        ASSERTMSG(player == LocalPlayer(), "playerId == MissionCliGetPlayerId()");
        // The kick wants the hero id while the key carries the agent id, so it is looked up here;
        // 0 means the agent is no hero now.
        const u32 hero = PtChar().charCliHeroGetByAgent(agent);
        if (!hero) {
            // The hero left between the click and the press: nothing to remove.
            LogPrintfA(2, "Party: hero agent %u is not a hero any more", agent);
            break;
        }
        PtChar().charCliSendHeroKick(hero);
        break;
    }
    case MEMBER_TYPE_INVITE_OUT:
        ASSERTMSG(s.id, "m_selection.partyId");
        PtParty().partyCliCancelInvite(s.id);
        break;
    case MEMBER_TYPE_PLAYER:
        ASSERTMSG(s.id, "m_selection.playerId");
        PtParty().partyCliSendLeaderValue2(s.id);
        break;
    }
    // Reached also when the hero was already gone. With the selection empty the button is
    // disabled, and a second press returns at the top of this function until the roster sends a
    // new selection.
    b->m_selection = PtSelection{};
    UpdateSelection(b);
}

// Common end of a mouse click and of BUTTON_MSG_PRESS. The parent hears of the press before the
// action runs.
void Press(PartyButton *b) {
    FrameNotifyParent(b->frameId, NOTIFY_PRESSED, 0, 0);
    switch (b->m_type) {
    case PARTY_BUTTON_SELECTION: ActOnSelection(b); break;
    case PARTY_BUTTON_LEAVE:
        PtParty().partyCliLeave();
        // PT_HEROES takes the place of a single hero id, so this kick does not depend on the
        // selection.
        PtChar().charCliSendHeroKick(PT_HEROES);
        break;
    case PARTY_BUTTON_SEARCH: FrameBroadcastMessage(UI_MSG_TOGGLE_PARTY_SEARCH, nullptr, nullptr); break;
    }
}

} // namespace

i32 PtPartyButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Null until FRAME_MSG_CREATE has stored the state; the base class query comes earlier and
    // must not touch it.
    PartyButton *b = hdr.param ? (PartyButton *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    // The create parameter holds the button type. The base button would take it for its caption,
    // so it is swapped here for the encoded caption text, while FRAME_MSG_CREATE below still reads
    // the type.
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        const u32 type = (u32)(unsigned_ptr)base.createParam;
        ASSERTMSG(type < PARTY_BUTTON_TYPES, "m_type < PARTY_BUTTON_TYPES");
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= UI_BTN_STYLE_FRAMED;
        *base.baseFlags = 3;
        *base.baseCreateParam = (void *)TextEncodeId(s_captions[type] ? s_captions[type] : TIP_NONE);
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const u32 type = (u32)PtCreateParam(data);
        ASSERTMSG(type < PARTY_BUTTON_TYPES && type != 2, "m_type < PARTY_BUTTON_TYPES");
        // In field order: frame, not pushed, type, no selection, no tip yet.
        b = new PartyButton{hdr.frameId, 0, type, {}, 0};
        *hdr.param = b;
        // Every type registers for the whole set; the update functions sort out by type which
        // messages matter.
        for (u32 msg : {UI_MSG_PARTY_SEARCH_1A5, UI_MSG_PARTY_BUTTONS_1A7, UI_MSG_PARTY_MEMBER_ADDED,
                        UI_MSG_PARTY_MEMBER_REMOVED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
                        UI_MSG_PARTY_CHANGED, UI_MSG_PARTY_PLAYER_JOINED, UI_MSG_PARTY_PLAYER_LEFT,
                        UI_MSG_PARTY_LOCK_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        // The first two calls return at once for other types. The third is there for the search
        // button, which has no update of its own; for the others SetTip finds the same id and does
        // nothing.
        UpdateLeave(b);
        UpdateSelection(b);
        UpdateTip(b);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The base proc still runs after this, so the stored pointer is nulled and a later message
        // cannot reach the freed state.
        delete b;
        *hdr.param = nullptr;
        break;
    case BUTTON_MSG_SELECTION:
        // Without data the old selection stays and only the button's state is worked out again.
        if (data) b->m_selection = *(const PtSelection *)data;
        UpdateSelection(b);
        return 0;
    case BUTTON_MSG_PRESS: Press(b); return 0;
    case FRAME_MSG_MOUSE_DOWN:
        if (((const FrameMouseMsg *)data)->button == 0) b->pushed = 1;
        return 0;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // A release counts only if the left press began on this button.
        if (mouse.button != 0 || !b->pushed) return 0;
        b->pushed = 0;
        // Letting go outside the button cancels the click; pushed is already cleared by then.
        if (mouse.over) Press(b);
        return 0;
    }
    // Joining and leaving change the member count, on which the leave button's visibility rests.
    case UI_MSG_PARTY_MEMBER_ADDED:
    case UI_MSG_PARTY_MEMBER_REMOVED:
    case UI_MSG_PARTY_HERO_ADDED:
    case UI_MSG_PARTY_HERO_REMOVED:
    case UI_MSG_PARTY_PLAYER_JOINED:
    case UI_MSG_PARTY_PLAYER_LEFT: UpdateLeave(b); return 0;
    // UpdateSelection asks again who leads, so the enabled state follows a change in the party.
    case UI_MSG_PARTY_CHANGED: UpdateSelection(b); return 0;
    case UI_MSG_PARTY_LOCK_CHANGED:
        UpdateLeave(b);
        UpdateSelection(b);
        return 0;
    case UI_MSG_PARTY_SEARCH_1A5:
    case UI_MSG_PARTY_BUTTONS_1A7: FrameInvalidate(hdr.frameId); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The ready menu's button: the local player's ready state, and the menu's two entries.

namespace {

constexpr u32 READY_STATE_BUTTON = 0, READY_STATE_READY = 1, READY_STATE_NOT_READY = 2;
constexpr u32 TEXT_READY = 65933, TEXT_NOT_READY = 68603;
// Three 24 x 24 backgrounds in 64 x 64 art, 22 x 22 faces in 256 x 64 art, one 32 x 32 highlight. The faces
// are the art's whole two rows of eleven: the not-ready face (19 + 2) is the 22nd, past a list of 21.
constexpr u32 ART_READY_BACKGROUND = 151354, ART_READY_FACES = 151356, ART_HIGHLIGHT = 151350;
constexpr u32 READY_FACE_FIRST = 19, READY_FACES = 22;

// Shared by all ready buttons: filled when the class is registered, closed when it is
// unregistered.
HFrameImageList sm_backgroundImageList, sm_buttonImageList, sm_highlightImageList;

bool LocalReady() {
    return PtParty().partyCliIsPlayerReady(0, LocalPlayer());
}

} // namespace

// Serves both the menu's button and its two entries. The value that comes with the content request
// tells them apart: 0 follows the local player's state, 1 and 2 are fixed faces.
i32 PtReadyButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiCtlToggleBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // A second registration without an unregister would overwrite live handles, so each list
        // must be empty here.
        ASSERTMSG(!sm_backgroundImageList, "!sm_backgroundImageList");
        ASSERTMSG(!sm_buttonImageList, "!sm_buttonImageList");
        ASSERTMSG(!sm_highlightImageList, "!sm_highlightImageList");
        sm_backgroundImageList =
            FrameImageListCreateFromArt(19, 7, 18, {24, 24}, {64, 64}, UiArtFile(ART_READY_BACKGROUND), 3);
        sm_buttonImageList = FrameImageListCreateFromArt(19, 7, 18, {22, 22}, {256, 64},
                                                         UiArtFile(ART_READY_FACES), READY_FACES);
        sm_highlightImageList =
            FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32}, UiArtFile(ART_HIGHLIGHT), 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(sm_backgroundImageList);
        HandleCloseSafe(sm_buttonImageList);
        HandleCloseSafe(sm_highlightImageList);
        // Nulled so that the asserts of a later registration hold.
        sm_backgroundImageList = sm_buttonImageList = sm_highlightImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: FrameRegisterMessage(hdr.frameId, UI_MSG_PARTY_READY_STATE); break;
    case UI_MSG_PARTY_READY_STATE: {
        const UiMsgPartyPlayer *msg = (const UiMsgPartyPlayer *)data;
        // Other players' changes do not alter this button. The repaint makes FRAME_MSG_ADD_CONTENT
        // read the new state.
        if (msg && msg->player && msg->player->playerId == LocalPlayer()) FrameInvalidate(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        HGrModel *model = (HGrModel *)add.model;
        switch (add.kind) {
        case 1:
        case 2: {
            // Background by state: 0 when disabled, otherwise image 2 for kind 1 and image 1 for
            // kind 2.
            const u32 image = FrameIsEnabled(hdr.frameId) ? (add.kind == 1 ? 2 : 1) : 0;
            FrameAddImage(hdr.frameId, add.rect, sm_backgroundImageList, image, add.layer, model);
            return 1;
        }
        case 3: FrameAddImage(hdr.frameId, add.rect, sm_highlightImageList, 0, add.layer, model); return 1;
        case 4:
        case 5: {
            // Marks "no face chosen"; a value outside the three states keeps it and trips the
            // assert below.
            u32 offset = (unsigned)-1;
            switch (add.value) {
            case READY_STATE_BUTTON: {
                // The tip is set while drawing, so one invalidate brings both face and tip up to
                // date. The menu's entries leave the tip alone.
                const bool ready = LocalReady();
                offset = ready ? 1 : 2;
                const TextCoded *tip = TextEncodeId(ready ? TEXT_READY : TEXT_NOT_READY);
                FrameSetTip(hdr.frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
                break;
            }
            case READY_STATE_READY: offset = 1; break;
            case READY_STATE_NOT_READY: offset = 2; break;
            }
            ASSERTMSG(offset != (unsigned)-1, "offset != (unsigned)-1");
            // Ready gives 19 + 1 = 20, not ready 19 + 2 = 21, the last index in a list of 22.
            FrameAddImage(hdr.frameId, add.rect, sm_buttonImageList, READY_FACE_FIRST + offset, add.layer,
                          model);
            return 1;
        }
        }
        break;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {23, 23}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The hard-mode panel's buttons and the invite icon button: faces of the buttons' art, the highlight
// under the mouse.

namespace {

// Six 22 x 22 mode faces in 128 x 64 art (normal: chosen, open, not ours to choose; then the same for hard);
// the icon button's faces are the ready faces' art (6 up, 7 pushed, 8 disabled).
constexpr u32 ART_MODE_FACES = 151358;
constexpr u32 MODE_FACES = 6, ICON_FACES = 21;
// Offsets within one mode's three faces; 0 is the open face, and MODE_FACES_HARD moves to the
// second three.
constexpr u32 MODE_FACE_CHOSEN = 1, MODE_FACE_LOCKED = 2, MODE_FACES_HARD = 3;
constexpr u32 ICON_FACE_UP = 6, ICON_FACE_PUSHED = 7, ICON_FACE_DISABLED = 8;

// The image lists of one button class, shared by its frames. ArtCreate and ArtRelease must come in
// pairs.
struct ButtonArt {
    HFrameImageList faces, highlight;
};
ButtonArt s_modeArt, s_iconArt;

void ArtCreate(ButtonArt *art, FrameImageDims artSize, u32 faceFile, u32 faces) {
    // Both handles must be empty, or the lists they hold would be lost.
    ASSERTMSG(!art->faces, "!sm_buttonImageList");
    ASSERTMSG(!art->highlight, "!sm_highlightImageList");
    art->faces = FrameImageListCreateFromArt(19, 7, 18, {22, 22}, artSize, UiArtFile(faceFile), faces);
    art->highlight =
        FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32}, UiArtFile(ART_HIGHLIGHT), 1);
}

void ArtRelease(ButtonArt *art) {
    HandleCloseSafe(art->faces);
    HandleCloseSafe(art->highlight);
    *art = {};
}

// The face, and over it the highlight while the mouse is over the button (and it may be used).
void ArtDraw(u32 frame, const ButtonArt &art, const FrameAddContentData &add, u32 face, bool highlight) {
    FrameAddImage(frame, add.rect, art.faces, face, add.layer, (HGrModel *)add.model);
    // Added after the face and on the same layer. The mouse is asked for at draw time, which is
    // why the hover messages invalidate the frame.
    if (highlight && FrameIsMouseOver(frame))
        FrameAddImage(frame, add.rect, art.highlight, 0, add.layer, (HGrModel *)add.model);
}

// Face index for a mode button, 0 normal and 1 hard. While normal mode is on, the hard button gets
// 0 + 3 = 3 for an unlocked leader and 2 + 3 = 5 for anyone else; the normal button gets 1.
u32 ModeFace(u32 mode) {
    const UiPartyCliProcs &party = PtParty();
    u32 face = 0;
    // Tested first, so the mode in force looks chosen to members who may not change it.
    if ((party.partyCliIsHardMode() ? 1u : 0u) == mode)
        face = MODE_FACE_CHOSEN;
    else if (!party.partyCliIsLeader() || party.partyCliIsMembershipLocked())
        face = MODE_FACE_LOCKED;
    return face + (mode ? MODE_FACES_HARD : 0);
}

} // namespace

i32 PtModeButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Class messages come with frame id 0 and have no user data to read.
    const u32 mode = hdr.frameId ? FrameGetUserData(hdr.frameId) : 0;
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: ArtCreate(&s_modeArt, {128, 64}, ART_MODE_FACES, MODE_FACES); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: ArtRelease(&s_modeArt); return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind != 0) return 1; // the face is the whole button
        ArtDraw(hdr.frameId, s_modeArt, add, ModeFace(mode), true);
        return 1;
    }
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= UI_BTN_STYLE_FRAMED;
        *base.baseCreateParam = nullptr; // the mode, not a caption
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // Brought down to 0 or 1, because ModeFace compares it with exactly those values.
        const u32 m = (u32)PtCreateParam(data) ? 1 : 0;
        FrameSetUserData(hdr.frameId, m);
        const TextCoded *tip = TextEncodeId(m ? 61769 : 64897);
        FrameSetTip(hdr.frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
        // A lock turns the open face into the locked one, so the button has to be redrawn.
        FrameRegisterMessage(hdr.frameId, UI_MSG_PARTY_LOCK_CHANGED);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        // The request goes out on the press itself; the release plays no part.
        if (((const FrameMouseMsg *)data)->button == 0) PtParty().partyCliSetHardMode(mode);
        return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {24, 24}; return 1;
    case UI_MSG_PARTY_LOCK_CHANGED: FrameInvalidate(hdr.frameId); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The frame's user data is the pushed flag: 1 from the left press to the left release. There is no
// other state, so nothing is allocated.
i32 PtIconButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER: ArtCreate(&s_iconArt, {256, 64}, ART_READY_FACES, ICON_FACES); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: ArtRelease(&s_iconArt); return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind != 0) return 1;
        const bool enabled = FrameIsEnabled(hdr.frameId) != 0;
        // Disabled wins over pushed, and a disabled button gets no highlight either.
        const u32 face = !enabled                        ? ICON_FACE_DISABLED
                         : FrameGetUserData(hdr.frameId) ? ICON_FACE_PUSHED
                                                         : ICON_FACE_UP;
        ArtDraw(hdr.frameId, s_iconArt, add, face, enabled);
        return 1;
    }
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.baseCreateParam = nullptr; // the icon's kind, not a caption
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const TextCoded *tip = TextEncodeId(68602);
        FrameSetTip(hdr.frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (((const FrameMouseMsg *)data)->button == 0) {
            FrameSetUserData(hdr.frameId, 1);
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    case FRAME_MSG_MOUSE_UP:
        // The flag shows that the press began here. It is cleared and the frame marked for redraw
        // before the parent hears of the press.
        if (((const FrameMouseMsg *)data)->button == 0 && FrameGetUserData(hdr.frameId)) {
            FrameSetUserData(hdr.frameId, 0);
            FrameInvalidate(hdr.frameId);
            FrameNotifyParent(hdr.frameId, NOTIFY_PRESSED, 0, 0);
        }
        return 0;
    // A press sent by code notifies the parent at once, without passing through the pushed face.
    case BUTTON_MSG_PRESS: FrameNotifyParent(hdr.frameId, NOTIFY_PRESSED, 0, 0); return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {22, 22}; return 1;
    }
    return FrameCallBaseProc(hdr, data, out);
}
