/*
 * Builds a command window for one agent, normally a hero, with behaviour buttons, a target button,
 * a doll, a skill bar, status bars and effect rows. The window creates its children without an
 * agent; a later set-agent message stores the id, retitles the window and passes the id on to the
 * children. Each button keeps its own agent id and reads the hero's current state when it paints
 * or is clicked, so the shown state comes from the character data rather than a copy. Clicks send
 * commands, and the buttons redraw when the game messages report the change. Button pictures are
 * shared per class and exist between class registration and unregistration.
 */
#include "game/ui/game/hud/gmagentcmd.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmagentcaption.h"
#include "game/ui/game/hud/gmdoll.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmherocmd.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

constexpr u32 CHAR_AI_MODES = 3;
constexpr u32 TEXT_HERO_TITLE = 50497, TEXT_AGENT_TITLE = 44155, TEXT_NO_NAME = 704;
// Indexed by behaviour mode, in the same order as the buttons' child codes.
constexpr u32 s_modeTips[CHAR_AI_MODES] = {44156, 44157, 44158};
constexpr u32 TEXT_TIP_BUNDLE = 57912, TEXT_TIP_OUTPOST = 56288, TEXT_TIP_LOCKED = 56286,
              TEXT_TIP_TARGET = 56285, TEXT_TIP_NONE = 56287;
constexpr u32 STYLE_BUTTON = 0x100, STYLE_DOLL = 0x2000, STYLE_EFFECTS = 0x4100, STYLE_UPKEEP = 0x6100;
constexpr u32 STYLE_SKILLS_OUTPOST = 0x16100, STYLE_SKILLS = 0x14100, STYLE_ENERGY = 0x90100,
              STYLE_HEALTH = 0xA0100;
constexpr u32 AGENT_KIND_CHARACTER = 219;
// These are layer numbers; paint.layers holds bits, so they are shifted before the test: layer 5
// is bit 32.
constexpr u32 LAYER_IMAGE = 0, LAYER_HIGHLIGHT = 5;
constexpr float BUTTON_SIZE = 32, UPKEEP_MAX_ICON = 26;

// One pair per button class, shared by its frames, so no single button may close it.
struct ImageLists {
    HFrameImageList buttons = nullptr, highlight = nullptr;
};
ImageLists s_aiLists, s_targetLists;

// The asserts demand an empty pair, since overwriting live handles would lose them.
// UnregisterLists empties it again, which permits another registration.
void RegisterLists(ImageLists *lists, u32 art, FrameImageDims artDims, u32 count) {
    ASSERTMSG(!lists->buttons, "!sm_buttonImageList");
    ASSERTMSG(!lists->highlight, "!sm_highlightImageList");
    lists->buttons = FrameImageListCreateFromArt(2, 7, 18, {32, 32}, artDims, UiArtFile(art), count);
    lists->highlight = FrameImageListCreateFromArt(21, 14, 0x100000, {32, 32}, {32, 32},
                                                   UiArtFile(AGENT_COMMANDER_HIGHLIGHT_ART), 1);
}

void UnregisterLists(ImageLists *lists) {
    ASSERTMSG(lists->buttons, "sm_buttonImageList");
    ASSERTMSG(lists->highlight, "sm_highlightImageList");
    HandleCloseSafe(lists->buttons);
    HandleCloseSafe(lists->highlight);
    *lists = {};
}

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}

// Null for agent 0 and for an agent that is no hero; callers use the result as their test for a
// hero.
const CharHeroActivation *Hero(u32 agentId) {
    return agentId ? Char().charCliHeroGetActivation(agentId) : nullptr;
}

// Packs a number into the message's data pointer; the receiver casts it back and must not
// dereference it.
void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

// A character's name, else text 704.
const TextCoded *AgentName(u32 agentId) {
    // A character whose name is not available also falls through to text 704, so the result can go
    // straight into TextParamCoded.
    if (agentId && g_uiAvSeam.Get()->avGetAgentKind(agentId) == AGENT_KIND_CHARACTER)
        if (const wchar *name = Char().charCliAgentGetName(agentId)) return name;
    return TextEncodeId(TEXT_NO_NAME);
}

// The agent is validated before its kind and allegiance are asked for. Allegiance 2 or 3
// qualifies, and only for characters.
bool IsAttackable(u32 agentId) {
    return agentId && g_uiAvSeam.Get()->avValidate(agentId) &&
           g_uiAvSeam.Get()->avGetAgentKind(agentId) == AGENT_KIND_CHARACTER &&
           (g_uiAvSeam.Get()->avGetAllegiance(agentId) == 2 ||
            g_uiAvSeam.Get()->avGetAllegiance(agentId) == 3);
}

void SetTip(u32 frameId, const TextCoded *tip) {
    if (!tip) {
        FrameClearTip(frameId);
        return;
    }
    // The size is in bytes and counts the terminating zero: 5 characters give 6 *
    // sizeof(TextCoded).
    FrameSetTip(frameId, 0, UiTipTextProc, tip, (StrLen(tip) + 1) * sizeof(TextCoded));
}

void PaintImage(u32 frameId, const FramePaintData &paint, const ImageLists &lists, u32 image) {
    // The picture keeps its 32 units and is centred whatever the frame's size: in a frame 40 wide
    // it covers x 4 to 36.
    const float cx = paint.width / 2, cy = paint.height / 2, half = BUTTON_SIZE / 2;
    const FrameRect square{cx - half, cy - half, cx + half, cy + half};
    if (paint.layers & (1u << LAYER_IMAGE))
        FrameAddImage(frameId, square, lists.buttons, image, LAYER_IMAGE, nullptr);
    // The highlight depends on the mouse position at paint time, so both button classes invalidate
    // themselves on FRAME_MSG_MOUSE_HOVER.
    if ((paint.layers & (1u << LAYER_HIGHLIGHT)) && FrameIsMouseOver(frameId))
        FrameAddImage(frameId, square, lists.highlight, 0, LAYER_HIGHLIGHT, nullptr);
}

// ---- Behaviour buttons ------------------------------------------------------------------------------------

struct AiButton {
    // m_aiMode is the mode this button selects, not the mode the hero is in; AiImage compares the
    // two.
    u32 frameId, agentId, m_aiMode;
};

AiButton *AiOf(const FrameMsgHdr &hdr) {
    AiButton *b = hdr.param ? (AiButton *)*hdr.param : nullptr;
    ASSERTMSG(b, "ptr");
    return b;
}

u32 AiImage(const AiButton &b) {
    const CharHeroActivation *hero = Hero(b.agentId);
    // Two pictures per mode, the second for the active one: mode 1 gives 2, or 3 while the hero is
    // in mode 1. Without a hero no button looks active.
    return 2 * b.m_aiMode + (hero && hero->aiMode == b.m_aiMode ? 1 : 0);
}

void AiTip(const AiButton &b) {
    // Keeps the lookup inside s_modeTips; the old tip stays in that case.
    if (b.m_aiMode >= CHAR_AI_MODES) {
        LogPrintfA(2, "No valid case for switch variable 'm_aiMode'");
        return;
    }
    SetTip(b.frameId, TextEncodeId(s_modeTips[b.m_aiMode]));
}

// ---- Target button
// ------------------------------------------------------------------------------------------

struct TargetButton {
    u32 frameId, agentId;
};

TargetButton *TargetOf(const FrameMsgHdr &hdr) {
    TargetButton *b = hdr.param ? (TargetButton *)*hdr.param : nullptr;
    ASSERTMSG(b, "ptr");
    return b;
}

// Outside MISSION_MAP_GAME the button is off. There it needs something to act on: a carried
// bundle, a target already locked, or an attackable current target.
bool TargetEnabled(const TargetButton &b) {
    const CharHeroActivation *hero = Hero(b.agentId);
    if (!hero || g_missionCliSeam.Get()->missionCliGetMap() != MISSION_MAP_GAME) return false;
    return Char().charCliAgentGetBundle(b.agentId) || hero->targetAgent ||
           IsAttackable(g_uiAvSeam.Get()->avGetTarget());
}

u32 TargetImage(const TargetButton &b) {
    // The enabled state comes first and a bundle hides a locked target. TargetClick gives the
    // bundle the same precedence.
    if (!FrameIsEnabled(b.frameId)) return TARGET_IMAGE_DISABLED;
    if (Char().charCliAgentGetBundle(b.agentId)) return TARGET_IMAGE_BUNDLE;
    const CharHeroActivation *hero = Hero(b.agentId);
    return hero && hero->targetAgent ? TARGET_IMAGE_LOCKED : TARGET_IMAGE_FREE;
}

// The first matching case wins: bundle, outpost, locked target, attackable current target, none.
// An agent that is no hero gives null, which makes SetTip remove the tip.
const TextCoded *TargetTip(const TargetButton &b) {
    const CharHeroActivation *hero = Hero(b.agentId);
    if (!hero) return nullptr;
    const TextCoded *name = AgentName(b.agentId);
    if (const u32 bundle = Char().charCliAgentGetBundle(b.agentId)) {
        // An item without a name is shown as text 704.
        const wchar *item = g_uiItemCliSeam.Get()->itemCliGetName(bundle, 0, 1);
        return TextEncode(TEXT_TIP_BUNDLE,
                          {TextParamCoded(TEXT_PARAM_CODED1, name),
                           TextParamCoded(TEXT_PARAM_CODED1 + 1, item ? item : TextEncodeId(TEXT_NO_NAME))});
    }
    // Tested before the targets, so in an outpost the tip does not mention one even if it is set.
    if (g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST)
        return TextEncode(TEXT_TIP_OUTPOST, {TextParamCoded(TEXT_PARAM_CODED1, name)});
    if (hero->targetAgent)
        return TextEncode(TEXT_TIP_LOCKED,
                          {TextParamCoded(TEXT_PARAM_CODED1, name),
                           TextParamCoded(TEXT_PARAM_CODED1 + 1, AgentName(hero->targetAgent))});
    const u32 target = g_uiAvSeam.Get()->avGetTarget();
    if (IsAttackable(target))
        return TextEncode(TEXT_TIP_TARGET, {TextParamCoded(TEXT_PARAM_CODED1, name),
                                            TextParamCoded(TEXT_PARAM_CODED1 + 1, AgentName(target))});
    return TextEncode(TEXT_TIP_NONE, {TextParamCoded(TEXT_PARAM_CODED1, name)});
}

void TargetRefresh(const TargetButton &b) {
    // TargetImage reads the frame's enabled state when painting, so it has to be brought up to
    // date along with the repaint request.
    FrameEnable(b.frameId, TargetEnabled(b));
    SetTip(b.frameId, TargetTip(b));
    FrameInvalidate(b.frameId);
}

void TargetClick(const TargetButton &b) {
    if (!b.agentId) return;
    if (Char().charCliAgentGetBundle(b.agentId)) {
        // The controlled character drops its bundle directly; for another agent the request goes
        // through the commander.
        if (b.agentId == Char().charCliAgentGetControlled())
            Char().charCliDropBundle();
        else
            Char().charCliSendCommanderClear(b.agentId);
    } else {
        const CharHeroActivation *hero = Hero(b.agentId);
        if (!hero) {
            LogPrintfA(2, "Agent commander: agent %u is no hero", b.agentId);
            return;
        }
        // Works as a toggle: with a target locked, 0 is sent to release it, otherwise the player's
        // current target is sent.
        Char().charCliSendCommanderTarget(b.agentId, hero->targetAgent ? 0 : g_uiAvSeam.Get()->avGetTarget());
    }
    // Only a repaint is requested here; the tip and the enabled state follow when
    // UI_MSG_HERO_TARGET_CHANGED arrives.
    FrameInvalidate(b.frameId);
}

// ---- The commander
// ------------------------------------------------------------------------------------------

struct Commander {
    u32 frameId, agentId;
};

Commander *CommanderOf(const FrameMsgHdr &hdr) {
    Commander *c = hdr.param ? (Commander *)*hdr.param : nullptr;
    ASSERTMSG(c, "ptr");
    return c;
}

void Retitle(const Commander &c) {
    // A null title, for agent 0 or a hero without a commander, leaves the window's title
    // unchanged.
    if (const TextCoded *title = GmAgentCommanderTitle(c.agentId)) FrameSetTitle(c.frameId, title);
}

void SetAgent(Commander &c, u32 agentId) {
    // The same agent again does nothing, so the opened message is not broadcast twice.
    if (agentId == c.agentId) return;
    // Stored before Retitle, which reads the id from the record.
    c.agentId = agentId;
    Retitle(c);
    // These children share one message. The codes 0, 1 and 2 reach the behaviour buttons as long
    // as AGENT_COMMANDER_CHILD_AI_FIRST is 0; absent children are skipped.
    for (u32 code : {(u32)AGENT_COMMANDER_CHILD_EFFECTS, (u32)AGENT_COMMANDER_CHILD_ENERGY,
                     (u32)AGENT_COMMANDER_CHILD_HEALTH, (u32)AGENT_COMMANDER_CHILD_UPKEEP,
                     (u32)AGENT_COMMANDER_CHILD_TARGET, 0u, 1u, 2u})
        if (const u32 child = FrameGetChild(c.frameId, code))
            FrameSendMessage(child, AGENT_COMMANDER_MSG_SET_AGENT, Value(agentId), nullptr);
    // The skill bar and the doll have set-agent messages of their own, so they stay out of the
    // loop above.
    FrameSendMessage(FrameGetChild(c.frameId, AGENT_COMMANDER_CHILD_SKILL_BAR), GM_SKILL_BAR_MSG_SET_AGENT,
                     Value(agentId), nullptr);
    const u32 doll = FrameGetChild(c.frameId, AGENT_COMMANDER_CHILD_DOLL);
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, Value(agentId), nullptr);
    GmDollPose pose{3, 1};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_POSE, &pose, nullptr);
    u32 agent = agentId;
    // Sent for agent 0 too, when the window is emptied, so receivers have to expect that value.
    FrameBroadcastMessage(UI_MSG_AGENT_COMMANDER_OPENED, &agent, nullptr);
}

void CommanderCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    // Starts with agent 0; the children stay without an agent until AGENT_COMMANDER_MSG_SET_AGENT
    // arrives.
    Commander *c = new Commander{hdr.frameId, 0};
    *hdr.param = c;
    const GmViewPanelProcs &view = *g_gmViewPanelSeam.Get();
    for (u32 mode = 0; mode < CHAR_AI_MODES; ++mode) {
        const u32 button = FrameCreate(hdr.frameId, STYLE_BUTTON, AGENT_COMMANDER_CHILD_AI_FIRST + mode,
                                       GmAgentCommanderAiModeBtnProc, nullptr, nullptr);
        // A new button starts in mode 0, so it must be told its own mode before it can show the
        // right picture and tip.
        FrameSendMessage(button, AGENT_COMMANDER_MSG_SET_MODE, Value(mode), nullptr);
    }
    const u32 doll =
        FrameCreate(hdr.frameId, STYLE_DOLL, AGENT_COMMANDER_CHILD_DOLL, GmAgentDollProc, nullptr, nullptr);
    GmDollMsgMouse mouse{0, 0, 14};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_FIGURE_77, &mouse, nullptr);
    FrameCreate(hdr.frameId, STYLE_EFFECTS, AGENT_COMMANDER_CHILD_EFFECTS, GmEffectsProc, nullptr, nullptr);
    // Decided once, at creation; the skill bar's style is not changed afterwards in this window.
    const bool outpost = g_missionCliSeam.Get()->missionCliGetMap() == MISSION_MAP_OUTPOST;
    FrameCreate(hdr.frameId, outpost ? STYLE_SKILLS_OUTPOST : STYLE_SKILLS, AGENT_COMMANDER_CHILD_SKILL_BAR,
                GmSkillBarProc, nullptr, nullptr);
    // The status bars are the HUD's (a placeholder until they are built).
    const FrameProc status = view.hudProcs[GMVIEW_HUD_AGENT_STATUS];
    // Both bars run the same procedure and are told apart by style and child code.
    FrameCreate(hdr.frameId, STYLE_ENERGY, AGENT_COMMANDER_CHILD_ENERGY, status, nullptr, nullptr);
    FrameCreate(hdr.frameId, STYLE_HEALTH, AGENT_COMMANDER_CHILD_HEALTH, status, nullptr, nullptr);
    FrameCreate(hdr.frameId, STYLE_BUTTON, AGENT_COMMANDER_CHILD_TARGET, GmAgentCommanderTargetBtnProc,
                nullptr, nullptr);
    FrameCreate(hdr.frameId, STYLE_UPKEEP, AGENT_COMMANDER_CHILD_UPKEEP, GmEffectsProc, nullptr, nullptr);
    for (u32 msg :
         {UI_MSG_AGENT_LEVEL_CHANGED, UI_MSG_AGENT_PROFESSIONS_CHANGED, UI_MSG_CHAR_SKILLBAR_CHANGED,
          UI_MSG_HERO_COMMANDER_CHANGED, UI_MSG_AGENT_COMMANDER_QUERY_OPEN})
        FrameRegisterMessage(hdr.frameId, msg);
    // Sent last, so the parent can answer with an agent and reach the children already created.
    FrameNotifyParent(hdr.frameId, AGENT_COMMANDER_NOTIFY_CREATED, 0, 0);
}

FrameRect Place(u32 child, u32 flags, FrameRect *margins, float width, float height) {
    FrameMarginsParams params{};
    // A negative width or height means the caller gives none: its input bit stays clear, so -1
    // leaves that dimension to the margins.
    params.inputMask = (width >= 0 ? FrameMarginsParams::INPUT_WIDTH : 0) |
                       (height >= 0 ? FrameMarginsParams::INPUT_HEIGHT : 0);
    params.width = width;
    params.height = height;
    // FrameMarginsPlace gets the margins by address, so one placement can affect the next. An
    // absent child leaves them as they are.
    if (child) FrameMarginsPlace(child, flags, margins, &params);
    return {params.outX, params.outY, params.outX + params.outWidth, params.outY + params.outHeight};
}

// Works inwards from the client area, each step using what the earlier ones left in margins, so
// the order of the calls decides the layout.
void CommanderSize(const Commander &c, const FrameMsgSize &size) {
    auto child = [&](u32 code) { return FrameGetChild(c.frameId, code); };
    FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
    Place(child(AGENT_COMMANDER_CHILD_TARGET), 0x85, &margins, BUTTON_SIZE, BUTTON_SIZE);
    FrameMarginsInset(2, 0x4, &margins);
    const u32 bar = child(AGENT_COMMANDER_CHILD_SKILL_BAR);
    const float barHeight = bar ? FrameMeasure(bar, {margins.x1 - margins.x0, 0}).y : 0;
    // The bar is placed in a copy because the row it shares with the target button is taken off
    // the common margins separately.
    FrameRect barMargins = margins;
    Place(bar, 0x21, &barMargins, -1, barHeight);
    // The row is as high as the taller of bar and target button: a bar of 20 takes 32, a bar of 50
    // takes 50. The minimum keeps y0 from passing y1 in a low window.
    margins.y0 = std::min(margins.y1, margins.y0 + std::max(barHeight, BUTTON_SIZE));
    FrameMarginsInset(3, 0x1, &margins);
    FrameMarginsInset(3, 0x4, &margins);
    // The doll is a square as high as the remaining space, never negative.
    const float side = std::max(0.0f, margins.y1 - margins.y0);
    Place(child(AGENT_COMMANDER_CHILD_DOLL), 0x94, &margins, side, side);
    FrameMarginsInset(2, 0x1 | 0x10, &margins);
    const float button = std::max(0.0f, margins.y1 - margins.y0 - 4);
    // Placed in reverse order because each button takes space from the same side, which leaves
    // mode 0 furthest in.
    for (u32 mode : {2u, 1u, 0u})
        Place(child(AGENT_COMMANDER_CHILD_AI_FIRST + mode), 0x8a, &margins, button, button);
    FrameMarginsInset(4, 0x4, &margins);
    FrameMarginsInset(2, 0x8, &margins);
    // y grows upwards, so the part above the middle holds health and the part below it energy.
    const float half = (margins.y1 - margins.y0) / 2;
    FrameRect upper = margins, lower = margins;
    upper.y0 = margins.y0 + half;
    lower.y1 = margins.y0 + half;
    Place(child(AGENT_COMMANDER_CHILD_HEALTH), 0x60, &upper, -1, -1);
    Place(child(AGENT_COMMANDER_CHILD_ENERGY), 0x60, &lower, -1, -1);
    // A bar 50 high gives limits of 50 and 26, a bar 20 high gives 20 for both. Without a bar the
    // limit is 1, not 0.
    const float effectsMax = std::max(barHeight, 1.0f), upkeepMax = std::min(effectsMax, UPKEEP_MAX_ICON);
    const u32 effects = child(AGENT_COMMANDER_CHILD_EFFECTS), upkeep = child(AGENT_COMMANDER_CHILD_UPKEEP);
    // The limits are sent before the two rows are measured, since they bear on the sizes measured
    // below.
    FrameSendMessage(effects, GM_EFFECTS_MSG_SET_MAX_SIZE, (void *)&effectsMax, nullptr);
    FrameSendMessage(upkeep, GM_EFFECTS_MSG_SET_MAX_SIZE, (void *)&upkeepMax, nullptr);
    // Both rows hang below the window: the upkeep row 9 units under its bottom edge, the effects 3 below it.
    const FrameVec2 upkeepSize = FrameMeasure(upkeep, {size.clientWidth, 0});
    const FrameVec2 effectsSize = FrameMeasure(effects, {size.clientWidth, 0});
    // With an upkeep row 20 high, upkeepY is -29 and its top is at -9. Effects 30 high then go to
    // -62, with their top at -32.
    const float upkeepY = -9 - upkeepSize.y;
    FrameSetPosition(upkeep, {0, upkeepY}, upkeepSize);
    FrameSetPosition(effects, {0, upkeepY - 3 - effectsSize.y}, effectsSize);
}

} // namespace

const wchar *GmAgentCommanderTitle(u32 agentId) {
    if (!agentId) return nullptr;
    const TextCoded *profession = GmEncodeAgentProfessionLevel(agentId, true);
    // Both texts are copied so that the final TextEncode does not depend on the returned pointers
    // lasting through the calls in between.
    TArray<wchar> professionCopy;
    professionCopy.Copy(profession, StrLen(profession) + 1);
    TArray<wchar> nameCopy;
    const TextCoded *name = Char().charCliAgentGetName(agentId);
    if (!name) name = TextEncodeId(TEXT_NO_NAME);
    nameCopy.Copy(name, StrLen(name) + 1);
    if (const CharHeroActivation *hero = Hero(agentId)) {
        // The commander is looked up only when a game context exists; without one the hero is
        // treated as having no commander and the title is null.
        const GmHeroCommanderRecord *commander =
            g_gmViewPanelSeam.Get()->gmContextGet() ? GmHeroCommanderFind(hero->hero) : nullptr;
        if (!commander) {
            LogPrintfA(2, "Agent commander: hero %u has no commander", hero->hero);
            return nullptr;
        }
        // Slots count from 0 but are shown from 1, so slotIndex 2 appears as 3.
        return TextEncode(TEXT_HERO_TITLE, {TextParamNumber(TEXT_PARAM_NUM1, commander->slotIndex + 1),
                                            TextParamCoded(TEXT_PARAM_CODED1, professionCopy.Ptr()),
                                            TextParamCoded(TEXT_PARAM_CODED1 + 1, nameCopy.Ptr())});
    }
    return TextEncode(TEXT_AGENT_TITLE, {TextParamCoded(TEXT_PARAM_CODED1, professionCopy.Ptr()),
                                         TextParamCoded(TEXT_PARAM_CODED1 + 1, nameCopy.Ptr())});
}

i32 GmAgentCommanderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: CommanderCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete CommanderOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case AGENT_COMMANDER_MSG_SET_AGENT: SetAgent(*CommanderOf(hdr), (u32)(unsigned_ptr)data); return 0;
    case FRAME_MSG_QUERY_CLOSE: {
        // Copied to a local because the broadcast takes an address. The record itself lives on
        // until FRAME_MSG_DESTROY.
        u32 agent = CommanderOf(hdr)->agentId;
        FrameBroadcastMessage(UI_MSG_AGENT_COMMANDER_CLOSED, &agent, nullptr);
        FrameNotifyParent(hdr.frameId, AGENT_COMMANDER_NOTIFY_CLOSED, 0, 0);
        return 0;
    }
    case UI_MSG_AGENT_LEVEL_CHANGED:
    case UI_MSG_AGENT_PROFESSIONS_CHANGED:
    case UI_MSG_CHAR_SKILLBAR_CHANGED:
    case UI_MSG_HERO_COMMANDER_CHANGED: {
        const Commander &c = *CommanderOf(hdr);
        // The last test keeps a window without an agent from reacting to a message that carries 0.
        if (data && *(const u32 *)data == c.agentId && c.agentId) Retitle(c);
        return 0;
    }
    case UI_MSG_AGENT_COMMANDER_QUERY_OPEN: {
        const UiMsgCommanderQuery &query = *(const UiMsgCommanderQuery *)data;
        ASSERTMSG(query.answer, "isOpen");
        // The answer is raised to 1 and never lowered, so several windows can receive one query;
        // whoever asks has to preset the value.
        if (query.agentId && query.agentId == CommanderOf(hdr)->agentId) *query.answer = 1;
        return 0;
    }
    case FRAME_MSG_SIZE: CommanderSize(*CommanderOf(hdr), *(const FrameMsgSize *)data); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmAgentCommanderAiModeBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Six pictures, matching the indices 0 to 5 that AiImage yields for three modes in two states.
    case FRAME_MSG_CLASS_REGISTER: RegisterLists(&s_aiLists, AGENT_COMMANDER_AI_ART, {128, 64}, 6); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: UnregisterLists(&s_aiLists); return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        AiButton *b = new AiButton{hdr.frameId, 0, 0};
        *hdr.param = b;
        FrameRegisterMessage(hdr.frameId, UI_MSG_HERO_AI_MODE_CHANGED);
        // Set here because a following SET_MODE with mode 0 counts as no change and would leave
        // the first button without a tip.
        AiTip(*b);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete AiOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case AGENT_COMMANDER_MSG_SET_AGENT: {
        AiButton &b = *AiOf(hdr);
        if (b.agentId != (u32)(unsigned_ptr)data) {
            b.agentId = (u32)(unsigned_ptr)data;
            FrameInvalidate(b.frameId);
        }
        return 0;
    }
    case AGENT_COMMANDER_MSG_SET_MODE: {
        AiButton &b = *AiOf(hdr);
        const u32 mode = (u32)(unsigned_ptr)data;
        // The mode indexes both the tips and the pictures, so a value of 3 or more is refused
        // here.
        ASSERTMSG(mode < CHAR_AI_MODES, "aiMode < CHAR_AI_MODES");
        if (mode != b.m_aiMode) {
            b.m_aiMode = mode;
            AiTip(b);
            FrameInvalidate(b.frameId);
        }
        return 0;
    }
    case AGENT_COMMANDER_MSG_GET_IMAGE: *(u32 *)out = AiImage(*AiOf(hdr)); return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const AiButton &b = *AiOf(hdr);
        // Button 0 alone counts, and only for a hero. The picture changes when
        // UI_MSG_HERO_AI_MODE_CHANGED reports the new mode, not on the click.
        if (((const FrameMouseMsg *)data)->button == 0 && Hero(b.agentId))
            Char().charCliSendCommanderMode(b.agentId, b.m_aiMode);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    case UI_MSG_HERO_AI_MODE_CHANGED: {
        const AiButton &b = *AiOf(hdr);
        // Here the data is a whole activation record. The hero's buttons all repaint, as one loses
        // the active picture and another gains it.
        if (data && ((const CharHeroActivation *)data)->agent == b.agentId) FrameInvalidate(b.frameId);
        return 0;
    }
    case FRAME_MSG_PAINT:
        PaintImage(hdr.frameId, *(const FramePaintData *)data, s_aiLists, AiImage(*AiOf(hdr)));
        return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {BUTTON_SIZE, BUTTON_SIZE}; return 1;
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmAgentCommanderTargetBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // Four pictures, one for each of the states disabled, bundle, locked and free that
        // TargetImage can return.
        RegisterLists(&s_targetLists, AGENT_COMMANDER_TARGET_ART, {128, 32}, 4);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER: UnregisterLists(&s_targetLists); return 0;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new TargetButton{hdr.frameId, 0};
        for (u32 msg : {UI_MSG_AGENT_CHAR_CREATED, UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_CHAR_PROP_CHANGED,
                        UI_MSG_CHAR_PROP_REMOVED, UI_MSG_HERO_TARGET_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        // Off until an agent is set, at which point TargetRefresh decides.
        FrameEnable(hdr.frameId, 0);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete TargetOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case AGENT_COMMANDER_MSG_SET_AGENT: {
        TargetButton &b = *TargetOf(hdr);
        if (b.agentId != (u32)(unsigned_ptr)data) {
            b.agentId = (u32)(unsigned_ptr)data;
            TargetRefresh(b);
        }
        return 0;
    }
    case AGENT_COMMANDER_MSG_GET_IMAGE: *(u32 *)out = TargetImage(*TargetOf(hdr)); return 0;
    case FRAME_MSG_MOUSE_DOWN:
        if (((const FrameMouseMsg *)data)->button == 0) TargetClick(*TargetOf(hdr));
        return 0;
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    case UI_MSG_AGENT_CHAR_CREATED: {
        const TargetButton &b = *TargetOf(hdr);
        const CharHeroActivation *hero = Hero(b.agentId);
        // The locked target's name may become available only when its character is created. That
        // affects the tip alone, so no full refresh is made.
        if (hero && data && hero->targetAgent == *(const u32 *)data) SetTip(b.frameId, TargetTip(b));
        return 0;
    }
    // The current target takes part in the enabled state and the tip whatever the agent, so no id
    // is compared.
    case UI_MSG_AGENT_SELECTION_CHANGED: TargetRefresh(*TargetOf(hdr)); return 0;
    case UI_MSG_CHAR_PROP_CHANGED:
    case UI_MSG_CHAR_PROP_REMOVED: {
        const TargetButton &b = *TargetOf(hdr);
        // The first word is the agent whose property changed.
        if (data && *(const u32 *)data == b.agentId) TargetRefresh(b);
        return 0;
    }
    case UI_MSG_HERO_TARGET_CHANGED: {
        const TargetButton &b = *TargetOf(hdr);
        // In this message the hero's agent is the second word, unlike the property messages, where
        // it is the first.
        if (data && ((const u32 *)data)[1] == b.agentId) TargetRefresh(b);
        return 0;
    }
    case FRAME_MSG_PAINT:
        PaintImage(hdr.frameId, *(const FramePaintData *)data, s_targetLists, TargetImage(*TargetOf(hdr)));
        return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {BUTTON_SIZE, BUTTON_SIZE}; return 1;
    }
    return FrameDefProc(hdr, data, out);
}
