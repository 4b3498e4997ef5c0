/*
 * Runs a window that commands one pet: its figure, health, effects and three mode buttons. The
 * window's Pet record holds the pet, its mode and its locked target, while each button knows just
 * its own mode and asks the window for the rest by notification. A press updates the locked target
 * in the window first and then sends target and mode to the character client. Incoming pet
 * messages bring the record up to date and redraw the buttons, whose paint reads the state afresh
 * for image and tip.
 */
#include "game/ui/game/hud/gmpetcmd.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

constexpr u32 CHAR_AI_MODES = 3, CHAR_AI_MODE_AGGRESSIVE = 0, AI_MODE_ICONS = 3;
constexpr u32 TEXT_TITLE = 63271, TEXT_NO_NAME = 704;
constexpr u32 TEXT_TIP_MODE1 = 58775, TEXT_TIP_MODE2 = 58776, TEXT_TIP_LOCKED = 56286,
              TEXT_TIP_TARGET = 56285, TEXT_TIP_NONE = 56287;
constexpr u32 STYLE_BUTTON = 0x100, STYLE_FIGURE = 0x2000, STYLE_EFFECTS = 0x4100, STYLE_HEALTH = 0xA0100,
              STYLE_UPKEEP = 0x6100;
constexpr u32 AGENT_KIND_CHARACTER = 219;
constexpr float ICON_SIZE = 26, BUTTON_SIZE = 32;

HFrameImageList sm_buttonImageList, sm_highlightImageList;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// Carries a plain number in a pointer-sized message or create argument; the receiver casts it back
// and must not dereference it.
void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

// The agent is validated before its kind and allegiance are asked for, and agent 0 is never
// hostile. Allegiances 2 and 3 both count.
bool IsHostileCharacter(u32 agentId) {
    const UiAvProcs &av = *g_uiAvSeam.Get();
    return agentId && av.avValidate(agentId) && av.avGetAgentKind(agentId) == AGENT_KIND_CHARACTER &&
           (av.avGetAllegiance(agentId) == 2 || av.avGetAllegiance(agentId) == 3);
}

// Falls back to a fixed text for agent 0, an invalid agent, one that is not a character and one
// without a name, so the result can always go into a tip.
const TextCoded *AgentName(u32 agentId) {
    if (agentId && g_uiAvSeam.Get()->avValidate(agentId) &&
        g_uiAvSeam.Get()->avGetAgentKind(agentId) == AGENT_KIND_CHARACTER)
        if (const wchar *name = Char().charCliAgentGetName(agentId)) return name;
    return TextEncodeId(TEXT_NO_NAME);
}

// ---- The dialog
// -----------------------------------------------------------------------------------------------

struct Pet {
    u32 frameId;
    u32 petAgentId;
    // The mode to return to when the target is released; it is not updated while a target is
    // locked.
    u32 aiMode;
    // Agent the pet is locked on, 0 for none.
    u32 lockedTarget;
};

Pet *PetOf(const FrameMsgHdr &hdr) {
    Pet *p = hdr.param ? (Pet *)*hdr.param : nullptr;
    ASSERTMSG(p, "ptr");
    return p;
}

// Uses the mode number directly as the child code, so the mode buttons' codes must start at 0. The
// tips are renewed as well, since painting sets them.
void RedrawButtons(const Pet &p) {
    for (u32 mode = 0; mode < CHAR_AI_MODES; ++mode) FrameInvalidate(FrameGetChild(p.frameId, mode));
}

void Retitle(const Pet &p) {
    CharPetData pet{};
    // Filled in by whoever answers the broadcast; without an answer the title shows 0.
    u32 number = 0;
    UiMsgCommanderQuery query{p.petAgentId, &number};
    FrameBroadcastMessage(UI_MSG_QUERY_PET_NUMBER, &query, nullptr);
    const wchar *name = Char().charCliPetGet(p.petAgentId, &pet) && pet.name ? pet.name : nullptr;
    TArray<wchar> copy;
    const TextCoded *shown = name ? name : TextEncodeId(TEXT_NO_NAME);
    // The title is encoded from a private copy of the name, not from memory that the pet lookup or
    // the previous encode returned.
    copy.Copy(shown, StrLen(shown) + 1);
    FrameSetTitle(p.frameId, TextEncode(TEXT_TITLE, {TextParamNumber(TEXT_PARAM_NUM1, number),
                                                     TextParamCoded(TEXT_PARAM_CODED1, copy.Ptr())}));
}

// The create parameter points to the pet's agent id, and the pet must already be known to the
// character client. The record is stored before any child is created, because the buttons'
// questions are answered from it.
void PetCreate(const FrameMsgHdr &hdr, const u32 *create) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    const u32 petAgent = create ? *create : 0;
    CharPetData pet{};
    const bool success = Char().charCliPetGet(petAgent, &pet);
    ASSERTMSG(success, "success");
    // A mode outside 0 to 2 is stored as 0, so the record always names one of the three buttons.
    Pet *p = new Pet{hdr.frameId, petAgent, pet.aiMode < CHAR_AI_MODES ? pet.aiMode : 0, pet.targetAgent};
    *hdr.param = p;
    for (u32 mode = 0; mode < CHAR_AI_MODES; ++mode)
        FrameCreate(hdr.frameId, STYLE_BUTTON, PET_COMMANDER_CHILD_MODE_FIRST + mode, PetModeButtonProc,
                    Value(mode), nullptr);
    const u32 figure =
        FrameCreate(hdr.frameId, STYLE_FIGURE, PET_COMMANDER_CHILD_FIGURE, GmAgentDollProc, nullptr, nullptr);
    GmDollMsgMouse mouse{0, 0, 14};
    FrameSendMessage(figure, GM_AGENT_DOLL_MSG_FIGURE_77, &mouse, nullptr);
    FrameSendMessage(figure, GM_AGENT_DOLL_MSG_SET_AGENT, Value(petAgent), nullptr);
    GmDollPose pose{3, 1};
    FrameSendMessage(figure, GM_AGENT_DOLL_MSG_POSE, &pose, nullptr);
    FrameCreate(hdr.frameId, STYLE_EFFECTS, PET_COMMANDER_CHILD_EFFECTS, GmEffectsProc, nullptr, nullptr);
    FrameCreate(hdr.frameId, STYLE_HEALTH, PET_COMMANDER_CHILD_HEALTH,
                g_gmViewPanelSeam.Get()->hudProcs[GMVIEW_HUD_AGENT_STATUS], nullptr, nullptr);
    FrameCreate(hdr.frameId, STYLE_UPKEEP, PET_COMMANDER_CHILD_UPKEEP, GmEffectsProc, nullptr, nullptr);
    // The health panel comes from the seam's table but is given its agent with the same message as
    // the two effect lists, so it has to understand that message.
    for (u32 code : {PET_COMMANDER_CHILD_EFFECTS, PET_COMMANDER_CHILD_HEALTH, PET_COMMANDER_CHILD_UPKEEP})
        FrameSendMessage(FrameGetChild(hdr.frameId, code), GM_EFFECTS_MSG_SET_AGENT, Value(petAgent),
                         nullptr);
    const float icon = ICON_SIZE;
    for (u32 code : {PET_COMMANDER_CHILD_EFFECTS, PET_COMMANDER_CHILD_UPKEEP})
        FrameSendMessage(FrameGetChild(hdr.frameId, code), GM_EFFECTS_MSG_SET_MAX_SIZE, (void *)&icon,
                         nullptr);
    Retitle(*p);
    for (u32 msg : {UI_MSG_PET_RENAMED, UI_MSG_PET_REMOVED, UI_MSG_PET_MODE_CHANGED, UI_MSG_PET_CHANGED,
                    UI_MSG_QUERY_PET_COMMANDER})
        FrameRegisterMessage(hdr.frameId, msg);
    u32 agent = petAgent;
    // Sent last, when the window is already registered for the commander query and can answer a
    // listener that asks at once.
    FrameBroadcastMessage(UI_MSG_PET_COMMANDER_SHOWN, &agent, nullptr);
}

void PetSize(const Pet &p, const FrameMsgSize &size) {
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    FrameMarginsInset(3, 0x4, &margins);
    // A negative width or height means "not given": its input bit stays off and the placement
    // flags decide. The health panel uses this to take what is left.
    auto place = [&](u32 code, u32 flags, float w, float h) {
        FrameMarginsParams params{};
        params.inputMask =
            (w >= 0 ? FrameMarginsParams::INPUT_WIDTH : 0) | (h >= 0 ? FrameMarginsParams::INPUT_HEIGHT : 0);
        params.width = w;
        params.height = h;
        if (const u32 child = FrameGetChild(p.frameId, code))
            FrameMarginsPlace(child, flags, &margins, &params);
    };
    const float full = margins.y1 - margins.y0;
    place(PET_COMMANDER_CHILD_FIGURE, 0x94, full, full);
    FrameMarginsInset(2, 0x1 | 0x10, &margins);
    // Buttons are square and 20 less than the client height: 52 gives 32, and anything below 20
    // gives 0.
    const float button = std::max(size.clientHeight - 20, 0.0f);
    // The buttons use up a copy of the rectangle, so the original can afterwards be cut by one
    // whole button row for the health panel.
    FrameRect row = margins;
    for (u32 mode = 0; mode < CHAR_AI_MODES; ++mode) {
        FrameMarginsParams params{};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        params.width = params.height = button;
        FrameMarginsPlace(FrameGetChild(p.frameId, mode), 0x94, &row, &params);
    }
    FrameMarginsInset(button + 2, 0x10, &margins);
    place(PET_COMMANDER_CHILD_HEALTH, 0x30, -1, -1);
    const u32 upkeep = FrameGetChild(p.frameId, PET_COMMANDER_CHILD_UPKEEP);
    const u32 effects = FrameGetChild(p.frameId, PET_COMMANDER_CHILD_EFFECTS);
    const FrameVec2 upkeepSize = FrameMeasure(upkeep, {size.clientWidth, 0});
    const FrameVec2 effectsSize = FrameMeasure(effects, {size.clientWidth, 0});
    // Both lists lie outside the client area at negative y, with the effects beyond the upkeep.
    // With heights of 26 the upkeep goes to -35 and the effects to -64, which leaves 3 between
    // them.
    FrameSetPosition(upkeep, {0, -9 - upkeepSize.y}, upkeepSize);
    FrameSetPosition(effects, {0, -9 - upkeepSize.y - 3 - effectsSize.y}, effectsSize);
}

// Answers are written through the second value; 1 means handled. Setting the target reads only the
// first value, so its sender may pass 0 as the second.
i32 PetNotify(Pet &p, const FrameNotifyData &notify) {
    u32 *answer = (u32 *)notify.value2;
    switch (notify.notifyId) {
    case PET_NOTIFY_GET_PET: *answer = p.petAgentId; return 1;
    // The first value chooses the view. With mode 2 stored and a target locked, 1 asks for the
    // mode to display and gets 0, while 0 asks for the stored mode and gets 2.
    case PET_NOTIFY_GET_MODE:
        *answer = p.lockedTarget && notify.value1 ? CHAR_AI_MODE_AGGRESSIVE : p.aiMode;
        return 1;
    case PET_NOTIFY_GET_TARGET: *answer = p.lockedTarget; return 1;
    case PET_NOTIFY_SET_TARGET: p.lockedTarget = notify.value1; return 1;
    }
    return 0;
}

// ---- The mode buttons
// ----------------------------------------------------------------------------------------

struct ModeButton {
    u32 frameId;
    u32 m_aiMode;
};

ModeButton *ButtonOf(const FrameMsgHdr &hdr) {
    ModeButton *b = hdr.param ? (ModeButton *)*hdr.param : nullptr;
    ASSERTMSG(b, "ptr");
    return b;
}

// Asks the dialog (notifications with an out value).
u32 Ask(const ModeButton &b, u32 notifyId, u32 value = 0) {
    u32 answer = 0;
    FrameNotifyParent(b.frameId, notifyId, value, (unsigned_ptr)&answer);
    return answer;
}

u32 ButtonImage(const ModeButton &b) {
    const u32 shown = Ask(b, PET_NOTIFY_GET_MODE, 1);
    ASSERTMSG(b.m_aiMode < AI_MODE_ICONS, "m_aiMode < AI_MODE_ICONS");
    // Images lie in pairs, plain then selected: mode 2 uses image 4, or 5 when it is the shown
    // mode. Asking with 1 above makes the aggressive button look selected while a target is
    // locked.
    return 2 * b.m_aiMode + (shown == b.m_aiMode ? 1 : 0);
}

// Two modes have a fixed tip. The aggressive button's tip depends on the state, in this order: the
// locked target, then a hostile selection, then neither; without a pet the tip is removed.
void ButtonTip(const ModeButton &b) {
    if (b.m_aiMode == 1 || b.m_aiMode == 2) {
        const TextCoded *tip = TextEncodeId(b.m_aiMode == 1 ? TEXT_TIP_MODE1 : TEXT_TIP_MODE2);
        // The size is in bytes and includes the terminator.
        FrameSetTip(b.frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
        return;
    }
    const u32 pet = Ask(b, PET_NOTIFY_GET_PET);
    if (!pet) {
        FrameClearTip(b.frameId);
        return;
    }
    TArray<wchar> name;
    const TextCoded *petName = AgentName(pet);
    // The pet's name is copied because more names and texts are fetched before it is used.
    name.Copy(petName, StrLen(petName) + 1);
    const u32 locked = Ask(b, PET_NOTIFY_GET_TARGET), target = g_uiAvSeam.Get()->avGetTarget();
    const TextCoded *tip =
        locked ? TextEncode(TEXT_TIP_LOCKED, {TextParamCoded(TEXT_PARAM_CODED1, name.Ptr()),
                                              TextParamCoded(TEXT_PARAM_CODED1 + 1, AgentName(locked))})
        : IsHostileCharacter(target)
            ? TextEncode(TEXT_TIP_TARGET, {TextParamCoded(TEXT_PARAM_CODED1, name.Ptr()),
                                           TextParamCoded(TEXT_PARAM_CODED1 + 1, AgentName(target))})
            : TextEncode(TEXT_TIP_NONE, {TextParamCoded(TEXT_PARAM_CODED1, name.Ptr())});
    FrameSetTip(b.frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
}

// The aggressive button works as a toggle on the current target. A new target 70 sends 70 with
// mode 0; pressing again with 70 still selected, or with nothing selected, sends target 0 and the
// stored mode. The other two buttons always send target 0 and so release a lock.
void Press(const ModeButton &b) {
    const u32 pet = Ask(b, PET_NOTIFY_GET_PET);
    if (!pet) return;
    u32 mode = b.m_aiMode, target = 0;
    if (mode == CHAR_AI_MODE_AGGRESSIVE) {
        target = g_uiAvSeam.Get()->avGetTarget();
        if (!target || target == Ask(b, PET_NOTIFY_GET_TARGET)) {
            target = 0;
            mode = Ask(b, PET_NOTIFY_GET_MODE, 0);
            ASSERTMSG(mode != CHAR_AI_MODES, "petAiMode != CHAR_AI_MODES");
        }
    }
    // Must come before the sends: once a target is locked, the window does not store a reported
    // mode, so the mode 0 sent with it cannot replace the one to return to.
    FrameNotifyParent(b.frameId, PET_NOTIFY_SET_TARGET, target, 0);
    Char().charCliSendCommanderTarget(pet, target);
    Char().charCliSendCommanderMode(pet, mode);
}

// Only the aggressive button registers for this message. It is enabled while the pet has a target,
// so the lock can be released, or while a hostile character is selected.
void OnSelectionChanged(const ModeButton &b) {
    ASSERTMSG(b.m_aiMode == CHAR_AI_MODE_AGGRESSIVE, "m_aiMode == CHAR_AI_MODE_AGGRESSIVE");
    const u32 pet = Ask(b, PET_NOTIFY_GET_PET);
    CharPetData record{};
    const bool exists = pet && Char().charCliPetGet(pet, &record);
    FrameEnable(b.frameId,
                exists && (record.targetAgent || IsHostileCharacter(g_uiAvSeam.Get()->avGetTarget())));
    ButtonTip(b);
    FrameInvalidate(b.frameId);
}

} // namespace

i32 PetCommanderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: PetCreate(hdr, *(const u32 **)data); return 0;
    case FRAME_MSG_DESTROY:
        delete PetOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case PET_COMMANDER_MSG_GET_PET:
        if (out) *(u32 *)out = PetOf(hdr)->petAgentId;
        return 0;
    case FRAME_MSG_QUERY_CLOSE: {
        u32 agent = PetOf(hdr)->petAgentId;
        // Listeners are told first; the close query then goes on to the default handling.
        FrameBroadcastMessage(UI_MSG_PET_COMMANDER_CLOSED, &agent, nullptr);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // Only the mode buttons are answered, because other children may use the same notification
        // numbers with a different meaning for the values.
        if (notify.childCode < CHAR_AI_MODES && PetNotify(*PetOf(hdr), notify)) return 0;
        break;
    }
    case UI_MSG_PET_RENAMED: {
        const Pet &p = *PetOf(hdr);
        if (data && *(const u32 *)data == p.petAgentId) Retitle(p);
        return 0;
    }
    case UI_MSG_PET_REMOVED:
        if (data && *(const u32 *)data == PetOf(hdr)->petAgentId) FrameDestroy(hdr.frameId);
        return 0;
    case UI_MSG_PET_MODE_CHANGED: {
        Pet &p = *PetOf(hdr);
        const GameMsgPair &msg = *(const GameMsgPair *)data;
        if (msg.a != p.petAgentId) return 0;
        // A mode reported during a lock is not stored, but the buttons are still redrawn.
        if (!p.lockedTarget && msg.b < CHAR_AI_MODES) p.aiMode = msg.b;
        RedrawButtons(p);
        return 0;
    }
    case UI_MSG_PET_CHANGED: {
        Pet &p = *PetOf(hdr);
        const GameMsgPair &msg = *(const GameMsgPair *)data;
        if (msg.a != p.petAgentId) return 0;
        // The second value is the pet's new target; 0 ends the lock, and later mode reports are
        // stored again.
        p.lockedTarget = msg.b;
        RedrawButtons(p);
        return 0;
    }
    case UI_MSG_QUERY_PET_COMMANDER: {
        const UiMsgCommanderQuery &query = *(const UiMsgCommanderQuery *)data;
        // The answer is written only on a match, so several of these windows can hear one
        // broadcast without overwriting each other's answer.
        if (query.answer && query.agentId == PetOf(hdr)->petAgentId) *query.answer = 1;
        return 0;
    }
    case FRAME_MSG_SIZE: PetSize(*PetOf(hdr), *(const FrameMsgSize *)data); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 PetModeButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // The image lists are made once for the class and shared by every button; the asserts
        // catch a second registration without an unregister.
        ASSERTMSG(!sm_buttonImageList, "!sm_buttonImageList");
        ASSERTMSG(!sm_highlightImageList, "!sm_highlightImageList");
        sm_buttonImageList =
            FrameImageListCreateFromArt(2, 7, 18, {32, 32}, {128, 64}, UiArtFile(PET_MODE_ART), 6);
        sm_highlightImageList = FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32},
                                                            UiArtFile(PET_MODE_HIGHLIGHT_ART), 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(sm_buttonImageList);
        HandleCloseSafe(sm_highlightImageList);
        sm_buttonImageList = sm_highlightImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        // The mode is the create argument itself, packed by Value, not a pointer to it.
        const u32 mode = (u32)(unsigned_ptr) * (void **)data;
        ASSERTMSG(mode < CHAR_AI_MODES, "m_aiMode < CHAR_AI_MODES");
        ModeButton *b = new ModeButton{hdr.frameId, mode};
        *hdr.param = b;
        if (mode == CHAR_AI_MODE_AGGRESSIVE)
            FrameRegisterMessage(hdr.frameId, UI_MSG_AGENT_SELECTION_CHANGED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete ButtonOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case PET_MODE_MSG_PRESS: Press(*ButtonOf(hdr)); return 0;
    case PET_MODE_MSG_GET_IMAGE: *(u32 *)out = ButtonImage(*ButtonOf(hdr)); return 0;
    case FRAME_MSG_MOUSE_DOWN:
        if (((const FrameMouseMsg *)data)->button == 0) Press(*ButtonOf(hdr));
        return 0;
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    case UI_MSG_AGENT_SELECTION_CHANGED: OnSelectionChanged(*ButtonOf(hdr)); return 0;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const ModeButton &b = *ButtonOf(hdr);
        // A 32 x 32 square around the centre: in a width of 40 it runs from 4 to 36.
        const FrameRect square{paint.width / 2 - 16, paint.height / 2 - 16, paint.width / 2 + 16,
                               paint.height / 2 + 16};
        if (paint.layers & 1)
            FrameAddImage(b.frameId, square, sm_buttonImageList, ButtonImage(b), 0, nullptr);
        // The highlight lies on layer 5, bit 0x20. The hover message invalidates the button so
        // that this test runs again.
        if ((paint.layers & 0x20) && FrameIsMouseOver(b.frameId))
            FrameAddImage(b.frameId, square, sm_highlightImageList, 0, 5, nullptr);
        // Set at every paint, so the tip follows each change that redraws the button.
        ButtonTip(b);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {BUTTON_SIZE, BUTTON_SIZE}; return 1;
    }
    return FrameDefProc(hdr, data, out);
}
