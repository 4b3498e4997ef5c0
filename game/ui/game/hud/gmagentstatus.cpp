/*
 * Shows one agent's or player's name, health and energy in a frame, with an optional status dot,
 * core action and ready mark as child frames. Create allocates one Status per frame and builds the
 * children its styles ask for. SetAgent then points the frame at an agent and rebuilds the flags,
 * and the refresh methods turn those flags plus fresh client data into messages to the children.
 * Health and energy are polled on each tick, while selection, death, view and ready changes arrive
 * as messages. The ready mark at the end is a frame class of its own, whose image list is shared
 * by its frames.
 */
#include "game/ui/game/hud/gmagentstatus.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/hud/gmagentcaption.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmcoreaction.h"
#include "game/ui/game/hud/gmstatusdot.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr u32 CHAR_STATUS_DEAD = 0x10;
// The length of a full bar in the bar control's own steps. Create hands it to each bar, and the
// fills sent later are fractions of it, so half health is 1024.
constexpr u32 BAR_RANGE = 2048;
constexpr u32 NO_COLOR_ID = 8;
// Sent only when the frame changes agent, to drop the skin of the previous one before the refresh
// picks a new one.
constexpr u32 NO_SKIN = 9;
constexpr u32 SKIN_DISABLED = 2, SKIN_ENERGY = 3, SKIN_TEAM = 5, SKIN_EMPTY = 8;
constexpr u32 BAR_STYLES = AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH;
constexpr u32 ART_MODE = 7;

// Owned by the frame through *hdr.param, from Create until the destroy message. The playerId is
// nonzero only when the frame was set by player, and it decides how a click is reported. The flags
// hold the AGENT_STATUS_FLAG bits that colours and highlights are derived from.
struct Status {
    u32 frameId;
    u32 agentId;
    u32 playerId;
    u32 flags;
};

// Valid only between Create and the destroy message; outside that span the slot is null and the
// assert fires.
Status *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Status *)*hdr.param;
}

bool Styled(const Status *s, u32 style) {
    return FrameTestStyles(s->frameId, style) != 0;
}

u32 Child(const Status *s, u32 code) {
    return FrameGetChild(s->frameId, code);
}

// Asked anew at each use, so nothing has to be updated when the map type changes.
bool Outpost() {
    return g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST;
}

// A zero frame is skipped, which lets callers pass Child() straight in for children the styles
// left out. The value travels in the data pointer itself, so it may be a number or a real pointer,
// depending on the message.
void Send(u32 frame, u32 msg, unsigned_ptr value) {
    if (frame) FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// Sends the whole state of a bar each time, so nothing from an earlier agent or skin lingers.
void SendBar(u32 bar, const GmAgentStatusFill &fill, const TextCoded *text, u32 colorId, u32 skin) {
    Send(bar, 72, fill.current);
    Send(bar, 76, (unsigned_ptr)text);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SECONDARY, fill.lowMax);
    // The pips are signed. Going through u32 first keeps the value to 32 bits, so -3 is sent as
    // 0xFFFFFFFD and is not sign-extended on a 64-bit build.
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_RATE_ARROWS, (unsigned_ptr)(u32)fill.pips);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, colorId);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, skin);
}

// The lowered maximum is the full range, so the bar is plainly empty and shows no reduced part.
// The null text removes any number left from before.
void EmptyBar(u32 bar, u32 skin) {
    SendBar(bar, {0, BAR_RANGE, -1, 0}, nullptr, NO_COLOR_ID, skin);
}

void Fill(const Status *s, u32 bar, const AgentStatusRecord &record, f32 pipUnit, f32 minimum, f32 scale,
          u32 colorId, u32 skin) {
    ASSERTMSG(bar, "progressFrame");
    const GmAgentStatusFill fill =
        GmAgentStatusComputeFill(record, Styled(s, AGENT_STATUS_STYLE_HUD), pipUnit, minimum, scale);
    // Outside the HUD style the computed value stays -1, and the null text then clears the number.
    const TextCoded *text =
        fill.value >= 0 ? TextEncode(AGENT_STATUS_TEXT_VALUE, {TextParamNumber(1, (u32)fill.value)}) : nullptr;
    SendBar(bar, fill, text, colorId, skin);
}

// The cases are tried in order: a disabled frame hides even known data, then comes a live reading,
// then the placeholder, then an empty bar.
void RefreshHealth(const Status *s) {
    if (!Styled(s, AGENT_STATUS_STYLE_SHOW_HEALTH)) return;
    const u32 bar = Child(s, AGENT_STATUS_CHILD_HEALTH);
    ASSERTMSG(bar, "healthFrame");
    const UiAvProcs &av = *g_uiAvSeam.Get();
    if (s->flags & AGENT_STATUS_FLAG_DISABLED) {
        EmptyBar(bar, SKIN_DISABLED);
    } else if (s->agentId && av.avHasCharData(s->agentId)) {
        AgentStatusRecord record{};
        av.avGetCharStatus(s->agentId, &record);
        u32 colorId = NO_COLOR_ID, skin = SKIN_TEAM;
        f32 scale = 0;
        if (Styled(s, AGENT_STATUS_STYLE_TEAM_COLOR)) {
            // An agent that fails validation has no team to ask for, so colour 7 is used. In this
            // style the skin stays SKIN_TEAM and the status bits below have no effect.
            colorId = av.avValidate(s->agentId) ? av.avGetCharTeamColor(s->agentId) : 7;
        } else {
            // Several bits can be set at once and the first match wins: 0x40 before 0x1 before
            // 0x400. A record with both 0x1 and 0x400 gets skin 0.
            skin = (record.flags & 0x40) ? 7 : (record.flags & 0x1) ? 0 : (record.flags & 0x400) ? 1 : 5;
            // A positive scale shortens the whole bar. At half health it gives 0.5 * 0.8 * 2048 =
            // 819 filled, with the maximum at 1638.
            if (record.flags & 0x20) scale = 0.8f;
        }
        Fill(s, bar, record, 2, 1, scale, colorId, skin);
    } else if (Styled(s, AGENT_STATUS_STYLE_PLACEHOLDER)) {
        // There is no agent to read, so a made-up record goes through the same path as a real one.
        Fill(s, bar, {1, 1, 0, 1, 0}, 2, 1, 0, NO_COLOR_ID, SKIN_TEAM);
    } else {
        EmptyBar(bar, SKIN_EMPTY);
    }
}

void RefreshEnergy(const Status *s) {
    if (!Styled(s, AGENT_STATUS_STYLE_SHOW_ENERGY)) return;
    const u32 bar = Child(s, AGENT_STATUS_CHILD_ENERGY);
    ASSERTMSG(bar, "energyFrame");
    const UiAvProcs &av = *g_uiAvSeam.Get();
    if (s->flags & AGENT_STATUS_FLAG_DISABLED) {
        EmptyBar(bar, SKIN_DISABLED);
    } else if (s->agentId && av.avHasCharData(s->agentId)) {
        AgentStatusRecord record{};
        av.avGetCharEnergyStatus(s->agentId, &record);
        // The minimum is 0 here and 1 for health, because an agent can truly have no energy left
        // while a living one should not read 0 health. With a rate of 0.033 and a maximum of 30,
        // the pips are 0.99 / 0.33 = 3.
        Fill(s, bar, record, 0.33f, 0, 0, NO_COLOR_ID, SKIN_ENERGY);
    } else {
        EmptyBar(bar, SKIN_EMPTY);
    }
}

void RefreshHighlight(const Status *s) {
    if (!Styled(s, AGENT_STATUS_STYLE_HIGHLIGHT)) return;
    for (u32 code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
        const u32 bar = Child(s, code);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_MARKER_0, (s->flags & AGENT_STATUS_FLAG_MOUSE_OVER) ? 1 : 0);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_MARKER_1, (s->flags & AGENT_STATUS_FLAG_TARGETED) ? 1 : 0);
    }
}

// The order is the priority: disabled hides dead, dead hides out of view, and the target colour
// shows only when none of these apply. A targeted dead agent therefore keeps the grey of the dead.
u32 CaptionColor(const Status *s) {
    if (s->flags & AGENT_STATUS_FLAG_DISABLED) return 0xFF808080;
    if (s->flags & AGENT_STATUS_FLAG_DEAD) return 0xFFA0A0A0;
    if (s->flags & AGENT_STATUS_FLAG_NO_VIEW) return 0xFFC0C0C0;
    if ((s->flags & AGENT_STATUS_FLAG_TARGETED) && Styled(s, AGENT_STATUS_STYLE_HIGHLIGHT)) return 0xFFFFEB46;
    return 0xFFFFFFFF;
}

void RefreshCaption(const Status *s) {
    u32 color = CaptionColor(s);
    if (const u32 caption = Child(s, AGENT_STATUS_CHILD_CAPTION))
        FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_COLOR, (void *)(unsigned_ptr)color, nullptr);
}

// Switching off clears all the mouse flags, not just the two that switching on sets.
void SetMouse(const Status *s, bool on) {
    if (on)
        FrameSetMouseFlags(s->frameId, 0x11, 0);
    else
        FrameSetMouseFlags(s->frameId, 0, 0xFFFFFFFF);
}

// The targeted flag follows the manual target; in an outpost a selection elsewhere leaves it as it is.
void ApplySelection(Status *s, u32 manual) {
    const u32 before = s->flags;
    if (s->agentId && s->agentId == manual)
        s->flags |= AGENT_STATUS_FLAG_TARGETED;
    else if (!Outpost())
        s->flags &= ~AGENT_STATUS_FLAG_TARGETED;
    if (before != s->flags) {
        RefreshHighlight(s);
        RefreshCaption(s);
    }
    // This stands outside the change test on purpose of order: SetAgent has already set the flag
    // when it calls here, so nothing differs, yet the parent must still be told.
    if ((s->flags & AGENT_STATUS_FLAG_TARGETED) && Outpost()) FrameNotifyParent(s->frameId, FRAME_NOTIFY_EX, 1, 0);
}

void ShowReady(const Status *s) {
    const u32 ready = Child(s, AGENT_STATUS_CHILD_READY);
    if (!ready) return;
    const UiPartyCliProcs &party = *g_uiPartyCliSeam.Get();
    FrameShow(ready, party.partyCliIsPlayerReady(party.partyCliGetMyPartyId(), s->playerId) ? 1 : 0);
    FrameInvalidate(ready);
    // The mark is a child placed by Layout, so the parent frame is the one to lay out again.
    FrameInvalidatePosition(s->frameId);
}

// Rebuilds the mark from nothing, since the new player may not qualify. It exists only for another
// member of the own party, in an outpost, when not observing; in the other cases the frame also
// stops listening for ready changes.
void ManageReady(Status *s) {
    if (const u32 ready = Child(s, AGENT_STATUS_CHILD_READY)) FrameDestroy(ready);
    const UiPartyCliProcs &party = *g_uiPartyCliSeam.Get();
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    u32 index = 0;
    if (s->playerId && party.partyCliFindPlayer(party.partyCliGetMyPartyId(), s->playerId, &index) &&
        s->playerId != mission.missionCliGetPlayerId() && Outpost() && !mission.missionCliIsObserver()) {
        const u32 ready = FrameCreate(s->frameId, 0, AGENT_STATUS_CHILD_READY, GmAgentStatusReadyProc, nullptr, nullptr);
        FrameSetLayer(ready, 1);
        FrameRegisterMessage(s->frameId, UI_MSG_PARTY_READY_STATE);
        ShowReady(s);
    } else {
        FrameUnregisterMessage(s->frameId, UI_MSG_PARTY_READY_STATE);
    }
}

// The one place where the shown agent changes. Ids and flags are stored first because the
// refreshes, ManageReady and ApplySelection all read them from the Status. A player of 0 with
// setPlayer false means the frame follows a bare agent.
void SetAgent(Status *s, u32 agent, u32 player, bool setPlayer) {
    const UiAvProcs &av = *g_uiAvSeam.Get();
    // Must run before agentId is overwritten, as it compares with the old one. Setting the same
    // agent again leaves the bars' colour and skin alone.
    if (agent != s->agentId)
        for (u32 code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
            Send(Child(s, code), UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, NO_COLOR_ID);
            Send(Child(s, code), UI_CTL_PROGRESS_STAT_MSG_SKIN, NO_SKIN);
        }
    s->agentId = agent;
    s->playerId = player;
    // All flags are derived again below except the disabled one, which is simply dropped. A caller
    // that wants the frame disabled must send the enable message after setting the agent.
    s->flags = 0;
    if (agent && av.avHasCharData(agent)) {
        AgentStatusRecord record{};
        av.avGetCharStatus(agent, &record);
        if (record.flags & CHAR_STATUS_DEAD) s->flags |= AGENT_STATUS_FLAG_DEAD;
    }
    if (agent && agent == av.avGetManualTarget()) s->flags |= AGENT_STATUS_FLAG_TARGETED;
    if (FrameIsMouseOver(s->frameId)) s->flags |= AGENT_STATUS_FLAG_MOUSE_OVER;
    // Later changes come through the created and removed messages; this only sets the starting
    // state.
    if (Styled(s, AGENT_STATUS_STYLE_TRACK_VIEW) && !av.avValidate(agent)) s->flags |= AGENT_STATUS_FLAG_NO_VIEW;
    RefreshHighlight(s);
    RefreshCaption(s);
    if (Styled(s, AGENT_STATUS_STYLE_CORE_ACTION)) Send(Child(s, AGENT_STATUS_CHILD_CORE_ACTION), 70, agent);
    if (setPlayer) {
        Send(Child(s, AGENT_STATUS_CHILD_CAPTION), GM_AGENT_CAPTION_MSG_SET_PLAYER, player);
        ManageReady(s);
    } else {
        Send(Child(s, AGENT_STATUS_CHILD_CAPTION), GM_AGENT_CAPTION_MSG_SET_AGENT, agent);
    }
    if (const u32 dot = Child(s, AGENT_STATUS_CHILD_DOT)) {
        Send(dot, GM_STATUS_DOT_MSG_SET_AGENT, agent);
        FrameShow(dot, (s->flags & AGENT_STATUS_FLAG_DISABLED) ? 0 : 1);
    }
    SetMouse(s, true);
    ApplySelection(s, av.avGetManualTarget());
    RefreshEnergy(s);
    RefreshHealth(s);
    // Layout places the caption by the agent's kind, so a new agent can move it.
    if (!setPlayer) FrameInvalidatePosition(s->frameId);
}

void Enable(Status *s, u32 on) {
    if (on)
        s->flags &= ~AGENT_STATUS_FLAG_DISABLED;
    else
        s->flags |= AGENT_STATUS_FLAG_DISABLED;
    if (const u32 dot = Child(s, AGENT_STATUS_CHILD_DOT)) FrameShow(dot, on ? 1 : 0);
    Send(Child(s, AGENT_STATUS_CHILD_CAPTION), GM_AGENT_CAPTION_MSG_FOLLOW, on);
    // In an outpost a disabled frame still takes the mouse, so it can be clicked there.
    SetMouse(s, on || Outpost());
    RefreshEnergy(s);
    RefreshHealth(s);
    RefreshCaption(s);
}

u32 BarStyle(const Status *s) {
    u32 style = Styled(s, AGENT_STATUS_STYLE_STRETCH) ? 0x18100u : 0x8100u;
    if (Styled(s, AGENT_STATUS_STYLE_TRANSLUCENT)) style |= 0x20000;
    return style;
}

// Styles decide which children exist, and the other methods find them by child code and cope with
// those left out. The HUD style has neither caption nor dot.
void Create(const FrameMsgHdr &hdr, void *data) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    // Stored in the frame before the children are made, because the message handlers reach their
    // state through this slot.
    Status *s = NEW(Status){hdr.frameId, 0, 0, 0};
    *hdr.param = s;
    const bool hud = Styled(s, AGENT_STATUS_STYLE_HUD), noDot = Styled(s, AGENT_STATUS_STYLE_NO_DOT);
    if (Styled(s, AGENT_STATUS_STYLE_CORE_ACTION))
        FrameCreate(hdr.frameId, 0x100, AGENT_STATUS_CHILD_CORE_ACTION, GmCoreActionProc, nullptr, nullptr);
    if (!hud) {
        u32 style = noDot ? 0x1100u : 0x100u;
        if (Styled(s, AGENT_STATUS_STYLE_TRANSLUCENT)) style |= 0x4000;
        if (Styled(s, AGENT_STATUS_STYLE_PLACEHOLDER)) style |= 0x8000;
        const u32 caption =
            FrameCreate(hdr.frameId, style, AGENT_STATUS_CHILD_CAPTION, GmAgentCaptionProc, nullptr, nullptr);
        Send(caption, GM_AGENT_CAPTION_MSG_SET_FONT, 0x10);
    }
    for (u32 code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
        const u32 style = code == AGENT_STATUS_CHILD_HEALTH ? AGENT_STATUS_STYLE_SHOW_HEALTH : AGENT_STATUS_STYLE_SHOW_ENERGY;
        if (!Styled(s, style)) continue;
        const u32 bar = FrameCreate(hdr.frameId, BarStyle(s), code, UiCtlProgressStatProc, nullptr, nullptr);
        // Keeps the bars beneath the caption, dot and ready mark, which Layout puts over the same
        // area.
        FrameSetLayer(bar, -1);
        Send(bar, 74, BAR_RANGE);
    }
    if (!hud && !noDot) FrameCreate(hdr.frameId, 0x100, AGENT_STATUS_CHILD_DOT, GmAgentStatusDotProc, nullptr, nullptr);
    // The tick handler asserts that a bar style is set, so a frame without bars must not register
    // for it.
    if (Styled(s, BAR_STYLES)) FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
    for (u32 msg : {UI_MSG_AGENT_CHAR_CREATED, UI_MSG_AGENT_CHAR_REMOVED, UI_MSG_AGENT_STATUS_FLAGS,
                    UI_MSG_AGENT_SELECTION_CHANGED})
        FrameRegisterMessage(hdr.frameId, msg);
    // Here data is the address of a pointer-sized slot holding the agent id, so it must not be
    // null. The later set-agent message carries the id in the data pointer itself. This comes last
    // because SetAgent sends to the children made above.
    SetAgent(s, (u32)(unsigned_ptr) * (void **)data, 0, false);
}

// Acts only on the press of button 0. A press with the call key held sends its calls and then
// still goes on to target or interact.
void MouseDown(Status *s, const FrameMouseMsg &mouse) {
    if (mouse.button != 0 || !mouse.buttonState) return;
    const bool hud = Styled(s, AGENT_STATUS_STYLE_HUD);
    u32 kind = mouse.doubleClick ? (hud ? 7u : 3u) : 6u;
    const UiAvProcs &av = *g_uiAvSeam.Get();
    // Calls need the HUD style, a visible bar and character data. A dead agent gets the single
    // call 0; a living one gets a call for each bar shown, so a frame with both sends 5 and then
    // 1.
    if (hud && Styled(s, BAR_STYLES) && GmChatIsCallKeyDown() && s->agentId && av.avHasCharData(s->agentId)) {
        const GameCharCliProcs &character = *g_gameCharCliSeam.Get();
        if (s->flags & AGENT_STATUS_FLAG_DEAD) {
            character.charCliSendTargetCall(0, s->agentId);
        } else {
            if (Styled(s, AGENT_STATUS_STYLE_SHOW_HEALTH)) character.charCliSendTargetCall(5, s->agentId);
            if (Styled(s, AGENT_STATUS_STYLE_SHOW_ENERGY)) character.charCliSendTargetCall(1, s->agentId);
        }
    }
    // A frame set by player reports the player id, which works even when that player has no agent
    // at the moment.
    if (s->playerId) {
        u32 msg[2] = {kind, s->playerId};
        FrameBroadcastMessage(UI_MSG_VIEW_INTERACT_AGENT, msg, nullptr);
    } else {
        u32 msg[2] = {kind, s->agentId};
        FrameBroadcastMessage(UI_MSG_VIEW_TARGET_AGENT, msg, nullptr);
    }
    if (Outpost()) FrameNotifyParent(s->frameId, FRAME_NOTIFY_EX, 1, 0);
}

// A height of 0 means no fixed height, and the margins call then gets no parameters.
void Place(u32 child, u32 flags, FrameRect *margins, f32 height = 0) {
    ASSERTMSG(child, "childFrame");
    FrameMarginsParams params{};
    if (height > 0) {
        params.inputMask = FrameMarginsParams::INPUT_HEIGHT;
        params.height = height;
    }
    FrameMarginsPlace(child, flags, margins, height > 0 ? &params : nullptr);
}

// Every placement works on the same shrinking rectangle, so the order of the calls is the layout.
// Changing it moves everything placed afterwards.
void Layout(const Status *s, const FrameMsgSize &size) {
    if (size.clientWidth <= 0 || size.clientHeight <= 0) return;
    FrameRect m{0, 0, size.clientWidth, size.clientHeight};
    if (const u32 core = Child(s, AGENT_STATUS_CHILD_CORE_ACTION)) Place(core, 0x86, &m);
    FrameMarginsInset(3, 4, &m);
    if (const u32 energy = Child(s, AGENT_STATUS_CHILD_ENERGY)) {
        if (Child(s, AGENT_STATUS_CHILD_HEALTH)) {
            // With both bars, energy takes a strip 12 high first and health gets what is left. The
            // measure message adds the same 12, so the two numbers must change together.
            Place(energy, 0x121, &m, 12);
        } else {
            Place(energy, 0x60, &m);
        }
    }
    if (const u32 health = Child(s, AGENT_STATUS_CHILD_HEALTH)) Place(health, 0x60, &m);
    FrameMarginsInset(3, 4, &m);
    FrameMarginsInset(4, 8, &m);
    if (const u32 ready = Child(s, AGENT_STATUS_CHILD_READY)) Place(ready, 0x86, &m);
    // A hidden dot takes no room, so the caption moves into its place.
    if (const u32 dot = Child(s, AGENT_STATUS_CHILD_DOT); dot && FrameIsShown(dot)) {
        Place(dot, 0x8a, &m);
        FrameMarginsInset(4, 8, &m);
    }
    if (const u32 caption = Child(s, AGENT_STATUS_CHILD_CAPTION)) {
        const bool left = Styled(s, AGENT_STATUS_STYLE_PLACEHOLDER) ||
                          g_uiAvSeam.Get()->avGetAgentKind(s->agentId) == AGENT_KIND_CHARACTER;
        if (left) FrameMarginsInset(2, 4, &m);
        Place(caption, left ? 0x6 : 0x2, &m);
    }
}

} // namespace

// Pure arithmetic on one record. Without the HUD style, value stays -1 and pips 0, which callers
// read as no number and no arrows.
GmAgentStatusFill GmAgentStatusComputeFill(const AgentStatusRecord &record, bool hud, f32 pipUnit, f32 minimum,
                                           f32 scale) {
    GmAgentStatusFill fill{0, 0, -1, 0};
    // The record's numbers come from the server through the agent view: a fraction outside 0..1 or not a
    // number shows as the nearest end (nothing), a lowered maximum that is none as the whole bar.
    const f32 lowered = std::isfinite(record.loweredMaximum) ? std::max(record.loweredMaximum, 0.0f) : 1.0f;
    // The fill cannot pass the lowered maximum. If the fraction is not a number, std::min returns
    // it unchanged and the next line turns it into 0.
    f32 shown = std::min(record.fraction, lowered);
    shown = std::isfinite(shown) ? std::clamp(shown, 0.0f, 1.0f) : 0.0f;
    if (hud) {
        // The 0.001 keeps float error from losing a point, so 239.9999 reads 240. The minimum of 1
        // for health makes 0.2 points read 1 while the agent lives; the dead bit on the next line
        // forces 0. A product that is not a number falls back to the minimum, because std::max
        // keeps its first argument.
        const f64 value = std::floor(std::max((f64)minimum, (f64)shown * record.maximum) + 0.001);
        fill.value = (record.flags & CHAR_STATUS_DEAD) ? 0 : (i32)std::min(value, (f64)INT32_MAX);
        // The rate is a fraction of the maximum: 0.0125 * 480 / 2 gives 3 pips. A negative rate
        // gives negative pips. Rounding and clamping happen in f64 so that the cast to i32 cannot
        // overflow.
        const f64 pips = (f64)record.rate * record.maximum / pipUnit;
        fill.pips = std::isfinite(pips) ? (i32)std::clamp(std::round(pips), (f64)INT32_MIN, (f64)INT32_MAX) : 0;
    }
    if (scale <= 0) {
        fill.current = (u32)std::lround(shown * BAR_RANGE);
        // The cap of 1e6 gives at most 2,048,000,000, which still fits the 32-bit long that lround
        // returns on some platforms. A lowered maximum of 0.8 gives 1638, and one above 1 goes
        // past BAR_RANGE.
        fill.lowMax = (u32)std::lround(std::min(lowered, 1e6f) * BAR_RANGE);
        ASSERTMSG(fill.current <= fill.lowMax, "progressCurr <= progressLowMax");
    } else {
        fill.current = (u32)std::lround(shown * scale * BAR_RANGE);
        // In this branch the lowered maximum only limits the fill, and the scale alone sets the
        // end of the bar.
        fill.lowMax = (u32)std::lround(scale * BAR_RANGE);
    }
    return fill;
}

// Returns 0 if the frame does not answer the message.
u32 GmAgentStatusGetFlags(u32 frameId) {
    u32 flags = 0;
    FrameSendMessage(frameId, FRAME_MSG_EX + 100, nullptr, &flags);
    return flags;
}

i32 GmAgentStatusProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: Create(hdr, data); return 0;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_SIZE: Layout(Instance(hdr), *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        Status *s = Instance(hdr);
        FrameVec2 size;
        if (Styled(s, AGENT_STATUS_STYLE_STRETCH)) {
            const f32 w = measure.availWidth, h = measure.availHeight;
            // The longer side is kept and the bar is 8 percent of it thick, but no less than 4 and
            // otherwise no more than the room there is. A space of 200 x 30 gives 200 x 16, and 40
            // x 30 gives 40 x 4.
            if (w >= h)
                size = {w, std::max(4.0f, std::min(w * 0.08f, h))};
            else
                size = {std::max(4.0f, std::min(h * 0.08f, w)), h};
        } else {
            size = {measure.availWidth, 22};
        }
        // Comparing with the whole mask asks for both styles, where Styled would accept either.
        // The normal height goes from 22 to 34.
        if (FrameTestStyles(hdr.frameId, BAR_STYLES) == BAR_STYLES) size.y += 12;
        *measure.size = size;
        return 0;
    }
    case FRAME_MSG_TICK: {
        Status *s = Instance(hdr);
        ASSERTMSG(Styled(s, BAR_STYLES),
                  "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))");
        RefreshEnergy(s);
        RefreshHealth(s);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: MouseDown(Instance(hdr), *(const FrameMouseMsg *)data); return 0;
    case FRAME_MSG_MOUSE_HOVER: {
        Status *s = Instance(hdr);
        const u32 before = s->flags;
        if ((u32)(unsigned_ptr)data)
            s->flags |= AGENT_STATUS_FLAG_MOUSE_OVER;
        else
            s->flags &= ~AGENT_STATUS_FLAG_MOUSE_OVER;
        if (before != s->flags) RefreshHighlight(s);
        // Unlike most cases here, hover and enable go on to the default handler after the frame's
        // own work.
        break;
    }
    case FRAME_MSG_ENABLE: SetMouse(Instance(hdr), (u32)(unsigned_ptr)data != 0); break;
    case GM_AGENT_STATUS_MSG_SET_AGENT: SetAgent(Instance(hdr), (u32)(unsigned_ptr)data, 0, false); return 0;
    case GM_AGENT_STATUS_MSG_ENABLE: Enable(Instance(hdr), (u32)(unsigned_ptr)data ? 1 : 0); return 0;
    case GM_AGENT_STATUS_MSG_SET_PLAYER: {
        const u32 player = (u32)(unsigned_ptr)data;
        // The agent is looked up once, when the message arrives. If the player's agent changes
        // later, the message has to be sent again.
        SetAgent(Instance(hdr), g_gameCharCliSeam.Get()->charCliPlayerGetAgent(player), player, true);
        return 0;
    }
    // Sets the flag as told, without comparing with the manual target and without notifying the
    // parent. A later selection message can override it.
    case GM_AGENT_STATUS_MSG_SET_TARGETED: {
        Status *s = Instance(hdr);
        if ((u32)(unsigned_ptr)data)
            s->flags |= AGENT_STATUS_FLAG_TARGETED;
        else
            s->flags &= ~AGENT_STATUS_FLAG_TARGETED;
        RefreshHighlight(s);
        RefreshCaption(s);
        return 0;
    }
    case GM_AGENT_STATUS_MSG_SET_NAME:
        Send(Child(Instance(hdr), AGENT_STATUS_CHILD_CAPTION), GM_AGENT_CAPTION_MSG_SET_NAME, (unsigned_ptr)data);
        return 0;
    case GM_AGENT_STATUS_MSG_SET_PROFESSION:
        Send(Child(Instance(hdr), AGENT_STATUS_CHILD_CAPTION), GM_AGENT_CAPTION_MSG_SET_PROFESSIONS,
             (unsigned_ptr)data);
        return 0;
    case FRAME_MSG_EX + 100: // the instance flags, for tests
        if (out) *(u32 *)out = Instance(hdr)->flags;
        return 0;
    case UI_MSG_AGENT_CHAR_CREATED:
    case UI_MSG_AGENT_CHAR_REMOVED: {
        Status *s = Instance(hdr);
        if (!Styled(s, AGENT_STATUS_STYLE_TRACK_VIEW) || (u32)(unsigned_ptr)data != s->agentId) return 0;
        if (hdr.msgId == UI_MSG_AGENT_CHAR_CREATED)
            s->flags &= ~AGENT_STATUS_FLAG_NO_VIEW;
        else
            s->flags |= AGENT_STATUS_FLAG_NO_VIEW;
        RefreshCaption(s);
        return 0;
    }
    case UI_MSG_AGENT_STATUS_FLAGS: {
        Status *s = Instance(hdr);
        const UiMsgAgentStatusFlags &msg = *(const UiMsgAgentStatusFlags *)data;
        // The flags say something about death only if the mask has that bit, so other status
        // changes are ignored here. The bars pick up such changes at the next tick.
        if (msg.agentId != s->agentId || !(msg.mask & CHAR_STATUS_DEAD)) return 0;
        if (msg.flags & CHAR_STATUS_DEAD)
            s->flags |= AGENT_STATUS_FLAG_DEAD;
        else
            s->flags &= ~AGENT_STATUS_FLAG_DEAD;
        RefreshCaption(s);
        return 0;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED:
        ApplySelection(Instance(hdr), ((const GameMsgAgentSelection *)data)->manual);
        return 0;
    case UI_MSG_PARTY_READY_STATE: {
        Status *s = Instance(hdr);
        const UiMsgPartyPlayer &msg = *(const UiMsgPartyPlayer *)data;
        const u32 mine = g_uiPartyCliSeam.Get()->partyCliGetMyPartyId();
        // Party id 0 is accepted as well as the own party. The message is only a prompt, since
        // ShowReady asks the party client for the state itself.
        if ((msg.partyId == 0 || msg.partyId == mine) && msg.player && msg.player->playerId == s->playerId)
            ShowReady(s);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The ready mark -----------------------------------------------------------------------------------

namespace {
// One list for all ready marks, made when the class is registered and closed when it is
// unregistered, so no single frame owns it.
HFrameImageList s_readyImages;
}

i32 GmAgentStatusReadyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_readyImages, "!s_imageList");
        s_readyImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {32, 32}, {128, 32},
                                                    UiArtFile(AGENT_STATUS_READY_ART), 4);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_readyImages) HandleClose(s_readyImages);
        s_readyImages = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Draws nothing if the image list could not be made.
        if ((paint.layers & 1) && s_readyImages) FrameAddImage(hdr.frameId, paint.client, s_readyImages, 1, 0, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {24, 24}; return 0;
    }
    return FrameDefProc(hdr, data, out);
}
