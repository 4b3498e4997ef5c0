/*
 * Shows the effects on one agent as a grid of icon frames inside a panel. The panel hears of new
 * effects through broadcast messages, or by walking the agent's lists when the agent is set, and
 * creates one child per effect, whose child code says which effect it stands for. From then on an
 * icon follows its own messages and talks back by two notifications: activate, which moves it to
 * the end of its sort group and plays its pop-in, and remove, which makes the panel destroy it.
 * The sort group is kept in the icon frame's user data. Skill and upkeep icons pop in through an
 * effect floater that stands in for their image while it runs.
 */
#include "game/ui/game/hud/gmeffects.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/cli/chclibuff.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmeffectfloater.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/game/hud/gmupkeeptip.h"
#include "game/ui/uiart.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr u32 ICON_STYLES = 0x300, BIG_ICON_STYLES = 0x1300;
constexpr u32 FLOATER_STYLES = GM_EFFECT_FLOATER_STYLE_RELATIVE | 0x80;
constexpr u32 PREF_FLAG_NO_EFFECT_TIPS = 51;
// Both the dim half of a blink and the look of an icon whose time is up. Tick compares a frame's
// opacity with it by ==, which works because 0.25 is exact in binary and is set from this same
// constant.
constexpr f32 EXPIRED_OPACITY = 0.25f;
constexpr u32 TEXT_VALUE = 4;
constexpr u32 COUNT_TIP_OWN = 50499, COUNT_TIP_OTHER = 50498;
constexpr u32 MORALE_TIP_OWN_UP = 50501, MORALE_TIP_OWN_DOWN = 50503;
constexpr u32 MORALE_TIP_OTHER_UP = 50500, MORALE_TIP_OTHER_DOWN = 50502;
constexpr u32 MISSION_TIP_COUNTER = 64879, MISSION_TIP_COUNTER_A = 64880, MISSION_TIP_NO_COMPLETION = 64878,
              MISSION_TIP_COMPLETE = 64875, MISSION_TIP_MEDALS = 64876, MISSION_TIP_OPEN = 64877;
constexpr u32 MISSION_MAP_FLAG_COUNTER = 0x10000000;

// ---- Shared helpers ------------------------------------------------------------------------------------

template <typename T> T *Of(const FrameMsgHdr &hdr) {
    // The param is empty before create has stored the state and after destroy has cleared it, so a
    // handler that needs the state must not run outside that span.
    ASSERTMSG(*hdr.param, "obj");
    return (T *)*hdr.param;
}

bool TipsHidden() {
    return PrefGetFlag(PREF_FLAG_NO_EFFECT_TIPS) != 0;
}

// Reads the style of the icon's parent, so the icon must be a direct child of the panel.
bool PanelIsHud(u32 iconId) {
    return FrameTestStyles(FrameGetParent(iconId), GM_EFFECTS_STYLE_HUD) != 0;
}

void SetCorners(u32 iconId, u32 corners) {
    u32 anchor = 0, align = 0;
    GmEffectTipPlacement(corners, &anchor, &align);
    FrameSetTipPlacement(iconId, anchor, align, {0, 0});
}

// The pop-in: the picture of the icon's image grows out of the icon's centre.
const GmFloaterScalarKey POP_OPACITY[] = {{0, GM_FLOATER_STEP, 0}, {0.2f, GM_FLOATER_CUBE_ROOT, 1}};
// A single key gives a track of length 0: the picture stays at the middle of the icon, as
// fractions of its size, while the other two tracks run.
const GmFloaterPointKey POP_POSITION[] = {{0, GM_FLOATER_STEP, 0.5f, 0.5f}};
// The scale track is the longest and sets the length of the pop-in: 0.2 + 0.3 = 0.5 seconds. The
// picture overshoots to 1.6 times the icon's size, then settles at exactly 1, so the change back
// to the plain image does not jump.
const GmFloaterScalarKey POP_SCALE_HUD[] = {
    {0, GM_FLOATER_STEP, 0.25f}, {0.2f, GM_FLOATER_CUBE_ROOT, 1.6f}, {0.3f, GM_FLOATER_CUBIC, 1.0f}};
// The same timing as on the HUD, but with an overshoot to 4 times the icon's size.
const GmFloaterScalarKey POP_SCALE[] = {
    {0, GM_FLOATER_STEP, 0.25f}, {0.2f, GM_FLOATER_CUBE_ROOT, 4.0f}, {0.3f, GM_FLOATER_CUBIC, 1.0f}};

// Starts the pop-in of an icon whose image is the child imageCode; the floater becomes floaterCode.
void StartPopIn(u32 iconId, u32 imageCode, u32 floaterCode) {
    // A pop-in that is still running goes on; being activated again does not restart it.
    if (FrameGetChild(iconId, floaterCode)) return;
    const u32 image = FrameGetChild(iconId, imageCode);
    if (!image) return;
    GmCtlSkImageIconModel icon{};
    HGrModel model = nullptr;
    // The message number belongs to this image class, so it is sent only to a frame of that class.
    // For another class the model stays null and there is no pop-in.
    if (FrameHasClass(image, GmCtlSkImageProc)) {
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_GET_ICON_MODEL, nullptr, &icon);
        model = icon.model;
    }
    if (!model) return; // nothing to show: the image stays as it is
    // Hidden while the floater draws the same picture, or both would be seen at once. EndPopIn
    // shows it again.
    FrameShow(image, 0);
    const bool hud = PanelIsHud(iconId);
    const GmEffectFloaterCreate create{model,
                                       {0, 0, 1, 1},
                                       1,
                                       1,
                                       POP_OPACITY,
                                       2,
                                       POP_POSITION,
                                       1,
                                       hud ? POP_SCALE_HUD : POP_SCALE,
                                       3};
    const u32 floater = FrameCreate(iconId, FLOATER_STYLES, floaterCode, GmEffectFloaterProc, (void *)&create,
                                    nullptr);
    // The floater duplicated the handle in its create, so the reference obtained from the image is
    // given back here, whether or not the floater came into being.
    HandleClose(model);
    if (floater) {
        FrameSetLayer(floater, 1);
        FrameSetMouseFlags(floater, 0, (u32)-1);
    } else {
        // Without a floater no end notification will come, so the image has to be shown again at
        // once.
        FrameShow(image, 1);
    }
}

// The floater finished: the image shows again.
bool EndPopIn(u32 iconId, const FrameNotifyData &note, u32 imageCode, u32 floaterCode) {
    // False means the notification was something else, and the caller then passes it on to the
    // default procedure.
    if (note.childCode != floaterCode || note.notifyId != GM_EFFECT_FLOATER_NOTIFY_DONE) return false;
    if (const u32 image = FrameGetChild(iconId, imageCode)) {
        FrameShow(image, 1);
        FrameInvalidate(image);
    }
    // This also frees the child code, which StartPopIn tests: as long as the floater exists, no
    // new pop-in can start.
    FrameDestroy(note.childId);
    return true;
}

// ---- Skill effect icon ---------------------------------------------------------------------------------

struct EffectRecord {
    // The level is the buff's value as it was sent; ShownLevel does the conversion for display.
    // The source agent is kept for the click on the icon.
    u32 effectId, sourceAgent, level;
};

// All effects of the same skill on the agent share one icon, and each of them is one record. The
// level here is the one the tip shows now, not that of a single record.
struct SkillIcon {
    u32 frameId;
    TArray<EffectRecord> records{4};
    u32 agentId = 0, skillId = 0, level = 0;
    // Seconds. Elapsed and duration belong to the latest start of the timer, and nextBlink is
    // measured on the same clock as elapsed. Total is the longest duration started so far and
    // serves as the full span of the countdown.
    f32 total = 0, elapsed = 0, duration = 0, nextBlink = 0;
    // Whether the tick message is registered, so that a restarted timer does not register it
    // twice.
    bool ticking = false;
};

// The highest level of all records, with levels above 99 shown less 100: records of 5 and 112 give
// 12. It looks at each record rather than taking the last, because an extended effect changes its
// level in place. Without records the result is 0.
u32 ShownLevel(const SkillIcon *icon) {
    u32 level = 0;
    for (u32 i = 0; i < icon->records.Count(); ++i) level = std::max(level, icon->records[i].level);
    return level > 99 ? level - 100 : level;
}

// The level is part of the tip's data, so the tip has to be set anew whenever the level or the
// preference changes.
void RefreshSkillTip(SkillIcon *icon) {
    if (TipsHidden()) {
        FrameClearTip(icon->frameId);
        return;
    }
    const TipSkillMsgCreate tip{icon->skillId, 0, 2, 0, icon->level};
    FrameSetTip(icon->frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
}

void UpdateLevel(SkillIcon *icon) {
    const u32 level = ShownLevel(icon);
    // A new icon starts at level 0 and its tip was made with 0, so a first record of level 0 needs
    // no new tip.
    if (level == icon->level) return;
    icon->level = level;
    RefreshSkillTip(icon);
}

void SetImageOpacity(SkillIcon *icon, f32 opacity) {
    if (const u32 image = FrameGetChild(icon->frameId, GM_EFFECT_ICON_CHILD_SKILL_IMAGE))
        FrameSetOpacity(image, opacity);
}

// Restarts the timer only when the new time is longer than what is left. With 4 of 10 seconds
// gone, 5 seconds are ignored, while 8 restart the clock with elapsed 0, duration 8 and total
// still 10. A new icon has 0 left, so here a time of 0 starts nothing.
void StartTimer(SkillIcon *icon, f32 seconds) {
    if (!(seconds > icon->duration - icon->elapsed)) return;
    icon->total = std::max(icon->total, seconds);
    icon->elapsed = 0;
    icon->duration = seconds;
    // The icon may have been dimmed by a blink or by an earlier expiry.
    SetImageOpacity(icon, 1);
    // Blinking starts shortly before the end: 10 seconds have a lead of 2 and blink from 8 on, 60
    // have a lead of 4 and blink from 56 on. For 1 second the lead is longer than the time itself,
    // so the maximum with 0 makes it blink from the start.
    icon->nextBlink = std::max(0.0f, seconds - GmEffectBlinkLead(seconds));
    const f32 countdown[2] = {seconds, icon->total};
    if (const u32 image = FrameGetChild(icon->frameId, GM_EFFECT_ICON_CHILD_SKILL_IMAGE))
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_COUNTDOWN, (void *)countdown, nullptr);
    if (!icon->ticking) {
        icon->ticking = true;
        FrameRegisterMessage(icon->frameId, FRAME_MSG_TICK);
    }
}

// Running out only dims the icon and stops the ticks. The records stay until the removal messages
// arrive, and a longer time given before that can start the timer again.
void Tick(SkillIcon *icon, f32 seconds) {
    icon->elapsed += seconds;
    if (icon->elapsed > icon->duration) {
        SetImageOpacity(icon, EXPIRED_OPACITY);
        icon->ticking = false;
        FrameUnregisterMessage(icon->frameId, FRAME_MSG_TICK);
        return;
    }
    // A long tick may span several blinks, so each one due is carried out and its time moved on.
    while (icon->elapsed > icon->nextBlink) {
        const u32 image = FrameGetChild(icon->frameId, GM_EFFECT_ICON_CHILD_SKILL_IMAGE);
        if (image) FrameSetOpacity(image, FrameGetOpacity(image) == EXPIRED_OPACITY ? 1 : EXPIRED_OPACITY);
        // The step is an eighth of the time left, so blinking speeds up towards the end: 4 seconds
        // left give 0.333 after the clamp, 2 give 0.25, 0.4 give 0.0625. The lower bound also
        // makes the loop end, since without it the steps would shrink towards nothing close to the
        // duration.
        icon->nextBlink += std::clamp((icon->duration - icon->nextBlink) / 8, 0.0625f, 0.333f);
    }
}

void AddRecord(SkillIcon *icon, const BuffTarget &buff) {
    ASSERTMSG(buff.skill == icon->skillId, "targetBuff.skill == m_skillId");
    // The record goes in before the first one whose level is not lower, so higher levels come
    // later in the list. A click searches from the back for that reason.
    u32 at = 0;
    while (at < icon->records.Count() && icon->records[at].level < buff.value) ++at;
    icon->records.Insert(EffectRecord{buff.buffId, buff.sourceAgent, buff.value}, at);
    // A duration of 0 or less starts no timer, and the icon then stays as it is until it is
    // removed.
    if (buff.duration > 0) {
        // The buff may have begun some time ago, for instance when the panel changes to another
        // agent. A 10 second buff that started 3500 ms ago has 6.5 seconds left.
        const f32 remaining = buff.duration - (f32)(TimeGetMs() - buff.startMs) / 1000.0f;
        if (remaining > 0) StartTimer(icon, remaining);
    }
    UpdateLevel(icon);
    // Sent even when neither level nor timer changed, so that a renewed effect still moves forward
    // in the panel.
    FrameNotifyParent(icon->frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
}

i32 FindRecord(const SkillIcon *icon, u32 effectId) {
    for (u32 i = 0; i < icon->records.Count(); ++i)
        if (icon->records[i].effectId == effectId) return (i32)i;
    return -1;
}

// A click with button 0 shows an agent that caused the effect and, with the call key held, also
// calls the effect to the party. The two parts are independent: the call goes out even if none of
// the source agents is valid any more.
void OnSkillIconMouse(SkillIcon *icon, const FrameMouseMsg &mouse) {
    if (mouse.button != 0) return;
    // Runs from the last record to the first and stops at the first source that is still valid;
    // with no records the body does not run.
    for (u32 i = icon->records.Count(); i--;) {
        const EffectRecord &record = icon->records[i];
        if (!g_uiAvSeam.Get()->avValidate(record.sourceAgent)) continue;
        const u32 target[2] = {(mouse.modifiers & 2) ? 7u : 6u, record.sourceAgent};
        FrameBroadcastMessage(UI_MSG_VIEW_TARGET_AGENT, (void *)target, nullptr);
        break;
    }
    if (!GmChatIsCallKeyDown()) return;
    // This one skill is called as a target call of kind 8, without its skill id; other skills name
    // both agent and skill.
    if (icon->skillId == 2854)
        g_gameCharCliSeam.Get()->charCliSendTargetCall(8, icon->agentId);
    else
        g_gameCharCliSeam.Get()->charCliSendEffectCall(icon->agentId, icon->skillId);
}

// ---- Upkeep icon ---------------------------------------------------------------------------------------

struct UpkeepIcon {
    // Left at 0 in the create parameter that AddUpkeep builds; the icon fills in its own frame
    // when it copies the rest.
    u32 frameId;
    u32 sourceAgent;
    // Held by value, so the icon does not depend on the list entry or message it came from.
    BuffSource buff;
};

// ---- Mission, count and morale icons -----------------------------------------------------------------

struct SimpleIcon {
    u32 frameId;
    u32 agentId;
};

// One list per icon class, shared by all icons of that class. They are null until the class
// registers, which therefore has to come before the first icon is created.
HFrameImageList s_missionImages, s_countImages, s_moraleImages;

void MakeSimpleChildren(u32 iconId, HFrameImageList images, bool missionText) {
    const CtlImageListImage image{images, 0};
    const u32 picture =
        FrameCreate(iconId, 0x300, GM_EFFECT_ICON_CHILD_IMAGE, CtlImageListProc, (void *)&image, nullptr);
    FrameSetMouseFlags(picture, 0, (u32)-1);
    if (missionText) {
        FrameCreate(iconId, 0x300, GM_EFFECT_ICON_CHILD_BAR, UiCtlProgressRectProc, nullptr, nullptr);
        const u32 text = FrameCreate(iconId, 0x100, GM_EFFECT_ICON_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
        const u32 white = 0xFFFFFFFF;
        CtlTextSetColor(text, &white);
        FrameSetTextStyle(text, 0);
        FrameSetLayer(text, 1);
        FrameSetMouseFlags(text, 0, (u32)-1);
        return;
    }
    // Count and morale icons have no bar: their label sits under the bar's child code.
    // RefreshCount, RefreshMorale and LayoutSimple reach it by that code, so changing it here
    // means changing it there.
    const u32 text = FrameCreate(iconId, 0x94080, GM_EFFECT_ICON_CHILD_BAR, CtlTextProc, nullptr, nullptr);
    if (!PanelIsHud(iconId)) FrameSetTextStyle(text, 8);
    FrameSetLayer(text, 1);
    FrameSetMouseFlags(text, 0, (u32)-1);
}

// The index travels in the message pointer itself, not behind it.
void SetImageIndex(u32 iconId, u32 index) {
    FrameSendMessage(FrameGetChild(iconId, GM_EFFECT_ICON_CHILD_IMAGE), CTL_IMAGELIST_MSG_SET_INDEX,
                     (void *)(unsigned_ptr)index, nullptr);
}

// A null text hides the label and leaves its old text in place; a text sets it and shows the
// label.
void SetText(u32 iconId, u32 code, const TextCoded *text) {
    const u32 label = FrameGetChild(iconId, code);
    if (text) CtlTextSetCodedText(label, text);
    FrameShow(label, text ? 1 : 0);
}

void SetTextTip(u32 iconId, const TextCoded *text) {
    if (TipsHidden() || !text) {
        FrameClearTip(iconId);
        return;
    }
    // The tip takes its size in bytes, so the codes are counted by copying them and the closing 0
    // is included: three codes give 4 * 2 = 8 bytes.
    TArray<wchar> copy;
    for (const TextCoded *c = text; *c; ++c) copy.Add(*c);
    copy.Add(0);
    FrameSetTip(iconId, 0, UiTipTextProc, copy.Ptr(), copy.Count() * sizeof(wchar));
}

bool IsControlled(u32 agentId) {
    return agentId == g_gameCharCliSeam.Get()->charCliAgentGetControlled();
}

// Turns a null name into an empty text, so the callers can hand the result on without a test.
const wchar *AgentName(u32 agentId) {
    const wchar *name = g_gameCharCliSeam.Get()->charCliAgentGetName(agentId);
    return name ? name : u"";
}

void RefreshCount(SimpleIcon *icon) {
    const u32 *value = g_gameCharCliSeam.Get()->charCliEffectGetValue(icon->agentId);
    // No value means the agent no longer has this effect. The icon asks to be removed and returns
    // at once, because the panel destroys its frame in answer.
    if (!value) {
        FrameNotifyParent(icon->frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
        return;
    }
    SetText(icon->frameId, GM_EFFECT_ICON_CHILD_BAR, TextEncode(TEXT_VALUE, {TextParamNumber(1, *value)}));
    if (IsControlled(icon->agentId))
        SetTextTip(icon->frameId, TextEncode(COUNT_TIP_OWN, {TextParamNumber(1, *value)}));
    else
        SetTextTip(icon->frameId, TextEncode(COUNT_TIP_OTHER, {TextParamNumber(1, *value),
                                                                TextParamText(7, AgentName(icon->agentId))}));
    FrameNotifyParent(icon->frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
}

void RefreshMorale(SimpleIcon *icon) {
    // 100 is the neutral value and has no icon. 85 shows "-15%" with the second picture, 110 shows
    // "+10%" with the first.
    const u32 morale = g_gameCharCliSeam.Get()->moraleGet(icon->agentId);
    if (morale == 100) {
        FrameNotifyParent(icon->frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
        return;
    }
    SetImageIndex(icon->frameId, morale > 100 ? 0 : 1);
    wchar text[16];
    // The output is plain ASCII and snprintf ends it within 16 characters, so it can be widened
    // one by one into a text of the same length.
    char narrow[16];
    snprintf(narrow, sizeof(narrow), "%+i%%", (i32)morale - 100);
    u32 n = 0;
    for (; narrow[n]; ++n) text[n] = (wchar)narrow[n];
    text[n] = 0;
    const u32 label = FrameGetChild(icon->frameId, GM_EFFECT_ICON_CHILD_BAR);
    CtlTextSetCodedText(label, TextEncode(8, {TextParamText(7, text)}));
    FrameShow(label, 1);
    const bool up = morale > 100;
    if (IsControlled(icon->agentId))
        SetTextTip(icon->frameId, TextEncodeId(up ? MORALE_TIP_OWN_UP : MORALE_TIP_OWN_DOWN));
    else
        SetTextTip(icon->frameId, TextEncode(up ? MORALE_TIP_OTHER_UP : MORALE_TIP_OTHER_DOWN,
                                             {TextParamText(7, AgentName(icon->agentId))}));
    FrameNotifyParent(icon->frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
}

// Tests one bit in an array of 32 bit words: bit 70 is bit 6 of word 2. A number past the last
// word is false, so a null array with count 0 can be passed.
bool InWords(const u32 *words, u32 count, u32 bit) {
    return bit / 32 < count && (words[bit / 32] >> (bit % 32) & 1);
}

// The current map's mission: whether it can be completed, whether it uses medals and whether it is complete.
struct MissionState {
    bool completable, medals, complete;
};
MissionState GetMissionState() {
    MissionState state{};
    const u32 mapId = g_missionCliSeam.Get()->missionCliGetMapId();
    // An id outside the mission table must not reach the table lookup; such a map counts as not
    // completable, without medals and not complete.
    if (mapId >= MISSIONS) return state;
    const ConstMissionClientData *row = ConstMissionGetClientData(mapId);
    state.completable = row->kind == 5 || row->kind == 6;
    // The map type decides where completion is read from. For type 0 the map's bit has to be set
    // in both lists; for types 2, 4, 5 and 6 a status of 3 means complete. Another type is logged
    // and leaves only completable filled in.
    const u32 type = g_missionCliSeam.Get()->missionCliGetMapType();
    if (type == 0) {
        const u32 *a = nullptr, *b = nullptr;
        u32 na = 0, nb = 0;
        g_gameCharCliSeam.Get()->charCliMissionsCompleted(&a, &na);
        g_gameCharCliSeam.Get()->charCliMissionsBonus(&b, &nb);
        state.complete = InWords(a, na, mapId) && InWords(b, nb, mapId);
    } else if (type == 2 || type == 4 || type == 5 || type == 6) {
        state.medals = true;
        state.complete = g_gameCharCliSeam.Get()->charCliMissionGetStatus(mapId) == 3;
    } else {
        LogPrintfA(2, "Effects: map %u of type %u has no mission state", mapId, type);
    }
    return state;
}

// Unlike the count and morale icons, this one neither asks to be removed nor activates itself. Two
// counters, a and b, drive the number and the bar, while the mission state and the map's flag
// decide the picture and the tip.
void RefreshMission(SimpleIcon *icon) {
    const u32 a = g_gameCharCliSeam.Get()->charCliMissionCountA();
    const u32 b = g_gameCharCliSeam.Get()->charCliMissionCountB();
    const MissionState state = GetMissionState();
    const u32 mapId = g_missionCliSeam.Get()->missionCliGetMapId();
    const bool counterMap = mapId < MISSIONS && (ConstMissionGetClientData(mapId)->flags & MISSION_MAP_FLAG_COUNTER);
    // Both halves must hold: on a counter map a has to be down to 0, and a completable mission has
    // to be complete. A map that has neither the counter flag nor a completable mission therefore
    // counts as done.
    const bool done = (!counterMap || a == 0) && (!state.completable || state.complete);
    SetImageIndex(icon->frameId, done ? 1 : 0);
    // The number shown is b, but it is a that decides whether it shows at all; at a = 0 the label
    // is hidden.
    SetText(icon->frameId, GM_EFFECT_ICON_CHILD_TEXT, a ? TextEncode(TEXT_VALUE, {TextParamNumber(1, b)}) : nullptr);
    const u32 bar = FrameGetChild(icon->frameId, GM_EFFECT_ICON_CHILD_BAR);
    FrameShow(bar, a + b ? 1 : 0);
    if (a + b) {
        // Read before the bar gets its new values, because the highlight below is for growth only.
        // With a = 6 and b = 4 the bar stands at 4 of 10, and it lights up if it stood lower
        // before.
        u32 old = 0;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &old);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)(a + b), nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(unsigned_ptr)b, nullptr);
        if (b > old) FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_HIGHLIGHT, nullptr, nullptr);
        const u32 color = done ? 0xFFCCAA00 : 0xFFCC0000;
        FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_COLOR, (void *)&color, nullptr);
    }
    u32 tip;
    // The order is the priority: a counter map gets a counter tip whatever its mission state, and
    // completion goes before medals.
    if (counterMap)
        tip = a ? MISSION_TIP_COUNTER_A : MISSION_TIP_COUNTER;
    else if (!state.completable)
        tip = MISSION_TIP_NO_COMPLETION;
    else if (state.complete)
        tip = MISSION_TIP_COMPLETE;
    else if (state.medals)
        tip = MISSION_TIP_MEDALS;
    else
        tip = MISSION_TIP_OPEN;
    // Of these tips only the two for counter maps take the number b; the others are fixed texts.
    SetTextTip(icon->frameId, counterMap ? TextEncode(tip, {TextParamNumber(1, b)}) : TextEncodeId(tip));
}

void LayoutMission(u32 iconId, f32 w, f32 h) {
    FrameSetPosition(FrameGetChild(iconId, GM_EFFECT_ICON_CHILD_IMAGE), {0, 0}, {w, h});
    const u32 bar = FrameGetChild(iconId, GM_EFFECT_ICON_CHILD_BAR);
    const f32 barHeight = FrameMeasure(bar, {0.85f * w, h}).y;
    const f32 pixel = FrameGetPixelSize();
    // The distance of 4% of the height is rounded down to whole pixels, which keeps the bar's
    // edges sharp: at h = 64 and a pixel of 0.5, 2.56 becomes 2.5. Without a usable pixel size it
    // is rounded to whole units.
    const f32 y = pixel > 0 ? std::floor(0.04f * h / pixel) * pixel : std::floor(0.04f * h);
    FrameSetPosition(bar, {(w - 0.85f * w) / 2, y}, {0.85f * w, barHeight});
    const u32 text = FrameGetChild(iconId, GM_EFFECT_ICON_CHILD_TEXT);
    const FrameVec2 size = FrameMeasureUnbounded(text);
    // Aligned by its right edge at 89% of the width, so a longer number grows to the left: at w =
    // 100 a text 20 wide starts at 69.
    FrameSetPosition(text, {0.89f * w - size.x, 0.125f * h}, size);
}

void LayoutSimple(u32 iconId, f32 w, f32 h) {
    FrameSetPosition(FrameGetChild(iconId, GM_EFFECT_ICON_CHILD_IMAGE), {0, 0}, {w, h});
    FrameSetPosition(FrameGetChild(iconId, GM_EFFECT_ICON_CHILD_BAR), {0, 0}, {w, h});
}

// The shared image lists, made when a class registers and closed when it unregisters.
void ClassImages(u32 msgId, HFrameImageList *list, HFrameImageList (*make)()) {
    if (msgId == FRAME_MSG_CLASS_REGISTER) {
        ASSERTMSG(!*list, "!sm_imageList");
        *list = make();
    } else {
        // Register and unregister have to alternate; a list still there at register would be lost
        // without being closed.
        ASSERTMSG(*list, "sm_imageList");
        HandleCloseSafe(*list);
        *list = nullptr;
    }
}

HFrameImageList MakeMissionImages() {
    return FrameImageListCreateFromArt(0, 0, 0, {56, 56}, {128, 64}, UiArtFile(GM_EFFECT_MISSION_ART).path, 2);
}
// File i becomes image i, so the order of the files is the meaning of the index given to
// SetImageIndex.
HFrameImageList MakeIconImages(u32 count, const u32 *files) {
    HFrameImageList list = UiIconCreateImageList(count, 0);
    for (u32 i = 0; i < count; ++i) UiIconDrawFile(list, i, UiArtFile(files[i]).path);
    return list;
}

// ---- The panel -----------------------------------------------------------------------------------------

struct Panel {
    u32 frameId;
    // 0 stands for no agent: the panel is then empty and ignores the effect messages.
    u32 agentId = 0;
    f32 maxSize = GM_EFFECTS_MAX_ICON_SIZE;
    // Counts up with each icon created or activated, so the latest one has the highest layer.
    i32 layer = 0;
    // The bits last worked out by OnMoved. New icons get them on creation, and the others hear of
    // a change only.
    u32 corners = 0;
};

// The end of the range is exclusive. The loops over the panel's children use this to pass over
// frames that are not icons.
bool IsIconCode(u32 code) {
    return code >= CTL_EFFECT_MISSION && code < CTL_EFFECT_UPKEEP_TERM;
}

// The style splits panels into two kinds: one lists the buffs the agent is the source of, the
// other the effects on the agent. No panel shows both.
bool Upkeep(const Panel *p) {
    return FrameTestStyles(p->frameId, GM_EFFECTS_STYLE_UPKEEP) != 0;
}

// Moves an icon to the end of its sort group, then raises it and starts its pop-in. CreateIcon
// calls it for a new icon, and the activate notification for one that exists.
void ActivateEffect(Panel *p, u32 iconId, u32 code) {
    u32 group = FrameGetUserData(iconId);
    // The mark set by CreateIcon. If no group can be found for the code, the mark stays and the
    // icon counts as fresh the next time as well.
    const bool fresh = group == GM_EFFECT_SORT_NONE;
    if (fresh) {
        if (GmEffectSortGroup(code, &group)) FrameSetUserData(iconId, group);
        group = FrameGetUserData(iconId);
    }
    // The first other icon of a higher group, or 0 for the end of the row. Among groups 4, 4, 7,
    // activating the first icon gives the 7, so the icon moves behind the second 4.
    u32 before = 0;
    for (u32 child = FrameGetRelative(p->frameId, 1, 0); child; child = FrameGetRelative(p->frameId, 5, child)) {
        if (child == iconId || !IsIconCode(FrameGetChildCode(child))) continue;
        if (FrameGetUserData(child) > group) {
            before = child;
            break;
        }
    }
    // The icon that follows this one now (icons only).
    u32 next = FrameGetRelative(p->frameId, 5, iconId);
    while (next && !IsIconCode(FrameGetChildCode(next))) next = FrameGetRelative(p->frameId, 5, next);
    // Already in the right place means no move. A fresh icon still goes on to its pop-in, while an
    // existing one that is last of its group stays quiet.
    if (next != before) {
        FrameSetSiblingOrder(iconId, 1, before);
        FrameInvalidatePosition(p->frameId);
    } else if (!fresh) {
        return;
    }
    FrameSendMessage(iconId, GM_EFFECT_ICON_MSG_ACTIVATE, nullptr, nullptr);
    FrameSetLayer(iconId, p->layer++);
}

u32 CreateIcon(Panel *p, u32 code, FrameProc proc, void *param) {
    // The child code identifies the effect, so callers have to look for an existing icon first.
    ASSERTMSG(!FrameGetChild(p->frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
    const u32 styles = FrameTestStyles(p->frameId, GM_EFFECTS_STYLE_BIG_ICONS) ? BIG_ICON_STYLES : ICON_STYLES;
    const u32 icon = FrameCreate(p->frameId, styles, code, proc, param, nullptr);
    if (!icon) return 0;
    FrameSetLayer(icon, p->layer++);
    // The icon needs the corners for placing its tip, and OnMoved sends them again only when they
    // change.
    FrameSendMessage(icon, GM_EFFECT_ICON_MSG_CORNERS, (void *)(unsigned_ptr)p->corners, nullptr);
    // Has to come before ActivateEffect, which takes this mark as the sign of a new icon. Without
    // it an icon that already stands in the right place would get no group and no pop-in.
    FrameSetUserData(icon, GM_EFFECT_SORT_NONE);
    FrameSetSiblingOrder(icon, 1, 0);
    FrameInvalidatePosition(p->frameId); // a new cell of the grid
    ActivateEffect(p, icon, code);
    return icon;
}

// Only adds a missing icon. One that exists is registered for the same message and refreshes
// itself.
void EnsureCount(Panel *p) {
    if (FrameGetChild(p->frameId, CTL_EFFECT_COUNT)) return;
    if (!g_gameCharCliSeam.Get()->charCliEffectGetValue(p->agentId)) return;
    CreateIcon(p, CTL_EFFECT_COUNT, GmEffectCountIconProc, (void *)(unsigned_ptr)p->agentId);
}

void EnsureMorale(Panel *p) {
    if (FrameGetChild(p->frameId, CTL_EFFECT_MORALE)) return;
    if (g_gameCharCliSeam.Get()->moraleGet(p->agentId) == 100) return;
    CreateIcon(p, CTL_EFFECT_MORALE, GmEffectMoraleIconProc, (void *)(unsigned_ptr)p->agentId);
}

void AddSkill(Panel *p, const BuffTarget &buff) {
    // The mission is announced as an effect with a skill id of its own, but gets the mission icon,
    // which keeps no records and reads its state elsewhere.
    if (buff.skill == GM_EFFECT_MISSION_SKILL) {
        if (!FrameGetChild(p->frameId, CTL_EFFECT_MISSION))
            CreateIcon(p, CTL_EFFECT_MISSION, GmEffectMissionIconProc, (void *)(unsigned_ptr)p->agentId);
        return;
    }
    // Skill ids come from the server: one outside the skill table is logged and ignored.
    if (buff.skill >= SKILLS) {
        LogPrintfA(2, "Effects: skill %u of effect %u is not in the skill table; ignored", buff.skill, buff.buffId);
        return;
    }
    if (!FrameGetChild(p->frameId, CTL_EFFECT_SKILL_FIRST + buff.skill)) {
        // The buff is a reference to data owned elsewhere, while creating an icon runs other
        // frames' handlers. The copy makes sure that the record is added with the values that led
        // to the icon.
        const BuffTarget copy = buff;
        // The icon reads these by position: the agent first, then the skill.
        const u32 create[2] = {p->agentId, buff.skill};
        if (const u32 icon = CreateIcon(p, CTL_EFFECT_SKILL_FIRST + buff.skill, GmEffectSkillIconProc, (void *)create))
            FrameSendMessage(icon, GM_EFFECT_ICON_MSG_ADD, (void *)&copy, nullptr);
    }
    // Done for an effect whose icon already exists too; skills of type 8 are left out.
    if (ConstSkillGet(buff.skill)->type != 8) HelpGuideFindSkillEntry(buff.skill);
}

void AddUpkeep(Panel *p, const BuffSource &buff) {
    // The buff id is added to the first upkeep code, so an id as large as the range would give a
    // code that IsIconCode rejects, and the panel would lose sight of the icon.
    if (buff.buffId >= CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST || buff.skill >= SKILLS) {
        LogPrintfA(2, "Effects: buff %u (skill %u) is out of range; ignored", buff.buffId, buff.skill);
        return;
    }
    if (FrameGetChild(p->frameId, CTL_EFFECT_UPKEEP_FIRST + buff.buffId)) return;
    const UpkeepIcon create{0, p->agentId, buff};
    CreateIcon(p, CTL_EFFECT_UPKEEP_FIRST + buff.buffId, GmEffectUpkeepIconProc, (void *)&create);
}

void DestroyIcons(Panel *p) {
    for (u32 child = FrameGetRelative(p->frameId, 1, 0); child;) {
        // Taken before the icon is destroyed, as its sibling link cannot be followed afterwards.
        const u32 next = FrameGetRelative(p->frameId, 5, child);
        if (IsIconCode(FrameGetChildCode(child))) FrameDestroy(child);
        child = next;
    }
}

// Rebuilds the panel for another agent: the old icons go, then the new agent's effects are read
// from the character client. Later changes come by message. Setting the same agent again does
// nothing, and 0 leaves the panel empty.
void SetAgent(Panel *p, u32 agentId) {
    if (agentId == p->agentId) return;
    DestroyIcons(p);
    p->agentId = agentId;
    if (!agentId) return;
    const GameCharCliProcs *cli = g_gameCharCliSeam.Get();
    u32 cursor = 0;
    if (Upkeep(p)) {
        while (const BuffSource *buff = cli->buffSourceEnum(agentId, &cursor)) AddUpkeep(p, *buff);
        return;
    }
    // The order of these calls does not decide the order on screen, because each new icon is
    // sorted into its group.
    EnsureCount(p);
    EnsureMorale(p);
    while (const BuffTarget *buff = cli->buffTargetEnum(agentId, &cursor)) AddSkill(p, *buff);
}

u32 IconCount(const Panel *p) {
    u32 n = 0;
    for (u32 child = FrameGetRelative(p->frameId, 1, 0); child; child = FrameGetRelative(p->frameId, 5, child))
        if (IsIconCode(FrameGetChildCode(child))) ++n;
    return n;
}

// Lines run along the longer side. With an icon size of 50, a panel of 200 by 110 fits 4 icons in
// a line and 2 lines, so the fifth icon starts the second line.
void Layout(Panel *p, f32 w, f32 h) {
    if (w <= 0 || h <= 0) return;
    const f32 s = std::max(1.0f, std::min({p->maxSize, w, h}));
    const bool wide = w >= h;
    const u32 nLong = (u32)std::floor((wide ? w : h) / s);
    const u32 nShort = (u32)std::floor((wide ? h : w) / s);
    const bool right = p->corners & GM_EFFECTS_CORNER_RIGHT, lower = p->corners & GM_EFFECTS_CORNER_LOWER;
    // The first icon sits in the corner that the bits name, and the rest run away from it. The y
    // axis points up here: the lower corner starts at 0 and the upper one at h - s.
    const f32 x0 = right ? w - s : 0, y0 = lower ? 0 : h - s;
    const f32 dx = right ? -s : s, dy = lower ? s : -s;
    f32 x = x0, y = y0;
    u32 inLine = 0;
    for (u32 child = FrameGetRelative(p->frameId, 1, 0); child; child = FrameGetRelative(p->frameId, 5, child)) {
        if (!IsIconCode(FrameGetChildCode(child))) continue;
        // Lines break only if a second one fits. Otherwise the single line goes on past the edge.
        if (inLine == nLong && nLong && nShort >= 2) {
            inLine = 0;
            if (wide) {
                x = x0;
                y += dy;
            } else {
                y = y0;
                x += dx;
            }
        }
        FrameSetPosition(child, {x, y}, {s, s});
        ++inLine;
        if (wide)
            x += dx;
        else
            y += dy;
    }
}

// A HUD panel takes all the space it is offered; another one asks for what its icons need. With
// 200 by 100 available, icons of 50 and 5 of them, 2 fit across, so it takes ceil(5 / 2) = 3 steps
// along: 150 by 100.
void Measure(Panel *p, const FrameMsgMeasure &measure) {
    if (FrameTestStyles(p->frameId, GM_EFFECTS_STYLE_HUD)) {
        *measure.size = {measure.availWidth, measure.availHeight};
        return;
    }
    const f32 w = measure.availWidth, h = measure.availHeight;
    const f32 s = std::max(1.0f, std::min({p->maxSize, w, h}));
    const bool wide = w >= h;
    const u32 nLong = (u32)std::floor((wide ? w : h) / s);
    const u32 nShort = std::max(1u, (u32)std::floor((wide ? h : w) / s));
    const u32 n = IconCount(p);
    // Fewer icons than fit across make the panel narrower, and with no icons this side is 0.
    const f32 across = s * (f32)std::min(n, nShort);
    const f32 along = nLong < 2 ? s : s * std::ceil((f32)n / (f32)nShort);
    *measure.size = wide ? FrameVec2{along, across} : FrameVec2{across, along};
}

// Works out which corner of the screen the panel is nearest to, from its centre in root
// coordinates. On a screen of 800 by 600 a centre at 700, 100 gives right and lower. Layout and
// tips both depend on the result.
void OnMoved(Panel *p) {
    const FrameRect rect = FrameGetClientRect(p->frameId);
    const FrameVec2 screen = FrameGetScreenSize();
    const FrameVec2 centre = FrameMapPoint(p->frameId, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2},
                                           FrameGetRootId());
    u32 corners = 0;
    if (centre.x >= screen.x / 2) corners |= GM_EFFECTS_CORNER_RIGHT;
    if (centre.y < screen.y / 2) corners |= GM_EFFECTS_CORNER_LOWER;
    if (rect.x1 - rect.x0 < rect.y1 - rect.y0) corners |= GM_EFFECTS_CORNER_TALL;
    // As long as the panel stays in the same quarter and keeps its shape, a move costs neither
    // messages nor a new layout.
    if (corners == p->corners) return;
    p->corners = corners;
    for (u32 child = FrameGetRelative(p->frameId, 1, 0); child; child = FrameGetRelative(p->frameId, 5, child))
        if (IsIconCode(FrameGetChildCode(child)))
            FrameSendMessage(child, GM_EFFECT_ICON_MSG_CORNERS, (void *)(unsigned_ptr)corners, nullptr);
    FrameInvalidatePosition(p->frameId);
}

} // namespace

// Lower groups stand earlier in the panel. On failure the group is left untouched, which is why
// ActivateEffect stores it only on true.
bool GmEffectSortGroup(u32 code, u32 *group) {
    ASSERTMSG(code && code < CTL_EFFECT_UPKEEP_TERM, "an effect icon's code");
    switch (code) {
    case CTL_EFFECT_MISSION: *group = 0; return true;
    case CTL_EFFECT_MORALE: *group = 1; return true;
    case CTL_EFFECT_COUNT: *group = 2; return true;
    }
    if (code >= CTL_EFFECT_UPKEEP_FIRST) {
        *group = 3;
        return true;
    }
    const u32 skillId = code - CTL_EFFECT_SKILL_FIRST;
    // A code past the skill table gets type 0, which matches no entry below and ends in the log
    // line.
    const u32 type = skillId < SKILLS ? ConstSkillGet(skillId)->type : 0;
    // Pairs of skill type and group. The types from 1 to 29 that are not listed share group 13,
    // behind all the others.
    static const u32 s_groups[][2] = {{8, 4},  {4, 5},   {22, 6},  {5, 7}, {10, 8},
                                      {3, 9},  {19, 10}, {12, 11}, {6, 12}};
    for (const auto &entry : s_groups)
        if (entry[0] == type) {
            *group = entry[1];
            return true;
        }
    if (type >= 1 && type <= 29) {
        *group = 13;
        return true;
    }
    LogPrintfA(2,
               "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. (Skill: "
               "%u) \n PLEASE REPORT THIS ERROR IN THE FORUMS!",
               type, skillId);
    return false;
}

// Anchor and align use the same bits: 1 or 8 for the vertical side, 2 or 4 for the horizontal. In
// a wide panel they differ in the vertical bit only, in a tall one in the horizontal only. The
// right corner alone gives anchor 3 and align 10, and with the tall bit align 5.
void GmEffectTipPlacement(u32 corners, u32 *anchor, u32 *align) {
    const bool right = corners & GM_EFFECTS_CORNER_RIGHT, lower = corners & GM_EFFECTS_CORNER_LOWER;
    *anchor = (right ? 2u : 4u) | (lower ? 8u : 1u);
    if (corners & GM_EFFECTS_CORNER_TALL)
        *align = (right ? 4u : 2u) | (lower ? 8u : 1u);
    else
        *align = (right ? 2u : 4u) | (lower ? 1u : 8u);
}

// A fifth of the time, but from 2 to 4 seconds: 5 gives 2, 15 gives 3 and 60 gives 4.
f32 GmEffectBlinkLead(f32 seconds) {
    return std::clamp(0.2f * seconds, 2.0f, 4.0f);
}

i32 GmEffectsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its lines, icons and bars draw: no default quad behind them.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Panel{hdr.frameId};
        // Both kinds of panel register for the same messages; the handlers sort out by style and
        // agent which ones concern them.
        for (u32 msg : {UI_MSG_EFFECT_ADDED, UI_MSG_MORALE_EFFECT_CHANGED, UI_MSG_BUFF_TARGET_ADDED,
                        UI_MSG_BUFF_SOURCE_ADDED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Of<Panel>(hdr);
        *hdr.param = nullptr;
        return 0;
    case GM_EFFECTS_MSG_SET_AGENT: SetAgent(Of<Panel>(hdr), (u32)(unsigned_ptr)data); return 0;
    case GM_EFFECTS_MSG_SET_MAX_SIZE: {
        Panel *p = Of<Panel>(hdr);
        // A null pointer keeps the present size, and a size of 0 or less is ignored.
        const f32 size = data ? *(const f32 *)data : p->maxSize;
        if (size != p->maxSize && size > 0) {
            p->maxSize = size;
            FrameInvalidatePosition(hdr.frameId);
        }
        return 0;
    }
    case GM_EFFECTS_MSG_GET_CORNERS: *(u32 *)out = Of<Panel>(hdr)->corners; return 0;
    case UI_MSG_EFFECT_ADDED:
    case UI_MSG_MORALE_EFFECT_CHANGED: {
        Panel *p = Of<Panel>(hdr);
        // The messages are broadcast for any agent, so one about another agent is dropped here, as
        // are all of them in an upkeep panel.
        if (!data || Upkeep(p) || !p->agentId || *(const u32 *)data != p->agentId) return 0;
        if (hdr.msgId == UI_MSG_EFFECT_ADDED)
            EnsureCount(p);
        else
            EnsureMorale(p);
        return 0;
    }
    case UI_MSG_BUFF_TARGET_ADDED: {
        Panel *p = Of<Panel>(hdr);
        const BuffTargetAdded *msg = (const BuffTargetAdded *)data;
        if (!msg || !msg->buff || Upkeep(p) || !p->agentId || msg->agent != p->agentId) return 0;
        AddSkill(p, *msg->buff);
        return 0;
    }
    case UI_MSG_BUFF_SOURCE_ADDED: {
        Panel *p = Of<Panel>(hdr);
        const BuffSourceAdded *msg = (const BuffSourceAdded *)data;
        // The opposite of the target case: only an upkeep panel takes these.
        if (!msg || !msg->buff || !Upkeep(p) || !p->agentId || msg->agent != p->agentId) return 0;
        AddUpkeep(p, *msg->buff);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Notifications from children that are not icons go to the default procedure.
        if (!IsIconCode(note.childCode)) break;
        if (note.notifyId == GM_EFFECT_NOTIFY_ACTIVATE) {
            ActivateEffect(Of<Panel>(hdr), note.childId, note.childCode);
            return 0;
        }
        if (note.notifyId == GM_EFFECT_NOTIFY_REMOVE) {
            FrameDestroy(note.childId);
            // The grid has a gap now, so the remaining icons need a new layout.
            FrameInvalidatePosition(hdr.frameId);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MOVED: OnMoved(Of<Panel>(hdr)); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(Of<Panel>(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: Measure(Of<Panel>(hdr), *(const FrameMsgMeasure *)data); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmEffectSkillIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 *create = *(const u32 *const *)data;
        ASSERTMSG(create, "createParam");
        SkillIcon *icon = new SkillIcon{hdr.frameId};
        icon->agentId = create[0];
        icon->skillId = create[1];
        *hdr.param = icon;
        const u32 image = FrameCreate(hdr.frameId, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAMES,
                                      GM_EFFECT_ICON_CHILD_SKILL_IMAGE, GmCtlSkImageProc,
                                      nullptr, nullptr);
        FrameSetMouseFlags(image, 0, (u32)-1);
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)icon->skillId, nullptr);
        // Registered in create, so the icon also receives the message that made the panel create
        // it, if the broadcast still reaches it; FindRecord below keeps that effect from being
        // added twice.
        FrameRegisterMessage(hdr.frameId, UI_MSG_BUFF_TARGET_ADDED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_BUFF_TARGET_EXTENDED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_BUFF_TARGET_REMOVED);
        FrameRegisterMessage(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
        RefreshSkillTip(icon);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Of<SkillIcon>(hdr);
        *hdr.param = nullptr;
        return 0;
    case GM_EFFECT_ICON_MSG_ACTIVATE:
        // A skill icon has its image under the skill image code and its floater under the image
        // code; an upkeep icon has them the other way round. EndPopIn below must get them in the
        // same order.
        StartPopIn(hdr.frameId, GM_EFFECT_ICON_CHILD_SKILL_IMAGE, GM_EFFECT_ICON_CHILD_IMAGE);
        return 0;
    case GM_EFFECT_ICON_MSG_CORNERS: SetCorners(hdr.frameId, (u32)(unsigned_ptr)data); return 0;
    case GM_EFFECT_ICON_MSG_ADD: AddRecord(Of<SkillIcon>(hdr), *(const BuffTarget *)data); return 0;
    case GM_EFFECT_ICON_MSG_STATE: {
        const SkillIcon *icon = Of<SkillIcon>(hdr);
        const u32 image = FrameGetChild(hdr.frameId, GM_EFFECT_ICON_CHILD_SKILL_IMAGE);
        *(GmEffectIconState *)out = {icon->records.Count(), icon->level,    icon->total,
                                     icon->elapsed,         icon->duration, icon->nextBlink,
                                     image ? FrameGetOpacity(image) : 0, icon->ticking};
        return 0;
    }
    case UI_MSG_BUFF_TARGET_ADDED: {
        SkillIcon *icon = Of<SkillIcon>(hdr);
        const BuffTargetAdded *msg = (const BuffTargetAdded *)data;
        // A new icon got its first record from the panel already.
        if (msg && msg->buff && msg->agent == icon->agentId && msg->buff->skill == icon->skillId &&
            FindRecord(icon, msg->buff->buffId) < 0)
            AddRecord(icon, *msg->buff);
        return 0;
    }
    case UI_MSG_BUFF_TARGET_EXTENDED: {
        SkillIcon *icon = Of<SkillIcon>(hdr);
        const BuffTargetExtended *msg = (const BuffTargetExtended *)data;
        // The message carries only an effect id and reaches every skill icon, so one that has no
        // such record ignores it.
        const i32 at = msg ? FindRecord(icon, msg->buffId) : -1;
        if (at < 0) return 0;
        icon->records[(u32)at].level = msg->value;
        // The duration counts from now, and StartTimer ignores it if more time than that is left
        // already.
        StartTimer(icon, msg->duration);
        UpdateLevel(icon);
        FrameNotifyParent(hdr.frameId, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
        return 0;
    }
    case UI_MSG_BUFF_TARGET_REMOVED: {
        SkillIcon *icon = Of<SkillIcon>(hdr);
        // Here the message data is the effect id itself and not a pointer to a structure.
        const i32 at = FindRecord(icon, (u32)(unsigned_ptr)data);
        if (at < 0) return 0;
        // The ordered delete keeps the records in their sequence for the search in
        // OnSkillIconMouse.
        icon->records.DeleteOrdered((u32)at);
        UpdateLevel(icon);
        // While other records remain, the icon stays and its timer runs on unchanged.
        if (!icon->records.Count()) FrameNotifyParent(hdr.frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED: RefreshSkillTip(Of<SkillIcon>(hdr)); return 0;
    case FRAME_MSG_TICK: Tick(Of<SkillIcon>(hdr), *(const f32 *)data); return 0;
    case FRAME_MSG_MOUSE_DOWN: OnSkillIconMouse(Of<SkillIcon>(hdr), *(const FrameMouseMsg *)data); return 0;
    case FRAME_MSG_NOTIFY:
        if (EndPopIn(hdr.frameId, *(const FrameNotifyData *)data, GM_EFFECT_ICON_CHILD_SKILL_IMAGE,
                     GM_EFFECT_ICON_CHILD_IMAGE))
            return 0;
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(hdr.frameId, GM_EFFECT_ICON_CHILD_SKILL_IMAGE), {0, 0},
                         {size.clientWidth, size.clientHeight});
        // The floater exists only during a pop-in, and has to follow the icon's size like the
        // image it stands in for.
        if (const u32 floater = FrameGetChild(hdr.frameId, GM_EFFECT_ICON_CHILD_IMAGE))
            FrameSetPosition(floater, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmEffectUpkeepIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const UpkeepIcon *create = *(const UpkeepIcon *const *)data;
        ASSERTMSG(create, "createParam");
        // Copied, because the create parameter lives on the stack of AddUpkeep and is gone after
        // the creation.
        UpkeepIcon *icon = new UpkeepIcon{hdr.frameId, create->sourceAgent, create->buff};
        *hdr.param = icon;
        const u32 image =
            FrameCreate(hdr.frameId, 0x80, GM_EFFECT_ICON_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
        FrameSetLayer(image, 0);
        FrameSetMouseFlags(image, 0, (u32)-1);
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)icon->buff.skill, nullptr);
        const GmUpkeepInfo tip{icon->buff.buffId, icon->buff.skill, icon->buff.targetAgent};
        FrameSetTip(hdr.frameId, 0, GmUpkeepInfoProc, &tip, sizeof(tip));
        FrameRegisterMessage(hdr.frameId, UI_MSG_BUFF_SOURCE_REMOVED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Of<UpkeepIcon>(hdr);
        *hdr.param = nullptr;
        return 0;
    case GM_EFFECT_ICON_MSG_ACTIVATE:
        StartPopIn(hdr.frameId, GM_EFFECT_ICON_CHILD_IMAGE, GM_EFFECT_ICON_CHILD_SKILL_IMAGE);
        return 0;
    case GM_EFFECT_ICON_MSG_CORNERS: SetCorners(hdr.frameId, (u32)(unsigned_ptr)data); return 0;
    case UI_MSG_BUFF_SOURCE_REMOVED: {
        const GameMsgPair *msg = (const GameMsgPair *)data;
        // Every upkeep icon gets this message, and the second value of the pair, the buff id,
        // picks the one that goes.
        if (msg && msg->b == Of<UpkeepIcon>(hdr)->buff.buffId)
            FrameNotifyParent(hdr.frameId, GM_EFFECT_NOTIFY_REMOVE, 0, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        const UpkeepIcon *icon = Of<UpkeepIcon>(hdr);
        if (mouse.button != 0) return 0;
        // With modifier bit 2 a click ends the buff. Otherwise it selects the buff's target, and
        // only a target that is still valid can also be called to the party.
        if (mouse.modifiers & 2) {
            g_gameCharCliSeam.Get()->charCliDropBuff(icon->buff.buffId);
        } else if (g_uiAvSeam.Get()->avValidate(icon->buff.targetAgent)) {
            g_uiAvSeam.Get()->avSelectAgent(icon->buff.targetAgent);
            if (GmChatIsCallKeyDown()) g_gameCharCliSeam.Get()->charCliSendBuffCall(icon->sourceAgent, icon->buff.buffId);
        }
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        if (EndPopIn(hdr.frameId, *(const FrameNotifyData *)data, GM_EFFECT_ICON_CHILD_IMAGE,
                     GM_EFFECT_ICON_CHILD_SKILL_IMAGE))
            return 0;
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // One of these codes is the image and the other the floater, which may not exist at the
        // moment.
        for (u32 code : {GM_EFFECT_ICON_CHILD_IMAGE, GM_EFFECT_ICON_CHILD_SKILL_IMAGE})
            if (const u32 child = FrameGetChild(hdr.frameId, code))
                FrameSetPosition(child, {0, 0}, {size.clientWidth, size.clientHeight});
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// What the three simple icons share; each differs in its images, its refresh and its party call.
i32 SimpleIconProc(const FrameMsgHdr &hdr, void *data, void *out, HFrameImageList *images,
                   HFrameImageList (*make)(), void (*refresh)(SimpleIcon *), u32 callKind, bool mission) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER: ClassImages(hdr.msgId, images, make); return 0;
    case FRAME_MSG_CREATE: {
        // The agent id is the create parameter itself, passed by value in the pointer.
        SimpleIcon *icon = new SimpleIcon{hdr.frameId, (u32)(unsigned_ptr) * (void **)data};
        *hdr.param = icon;
        MakeSimpleChildren(hdr.frameId, *images, mission);
        // The mission icon listens for other events than the count and morale icons. Those two
        // share one set and sort the messages out below.
        for (u32 msg : {UI_MSG_PREF_FLAG_CHANGED, mission ? UI_MSG_EXPERIENCE_BONUS_CHANGED : UI_MSG_EFFECT_ADDED,
                        mission ? UI_MSG_QUEST_COMPLETE_BONUS : UI_MSG_MORALE_EFFECT_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        refresh(icon);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Of<SimpleIcon>(hdr);
        *hdr.param = nullptr;
        return 0;
    // These icons have no pop-in. The panel still sorts and raises them when they are activated.
    case GM_EFFECT_ICON_MSG_ACTIVATE: return 0;
    case GM_EFFECT_ICON_MSG_CORNERS: SetCorners(hdr.frameId, (u32)(unsigned_ptr)data); return 0;
    case UI_MSG_PREF_FLAG_CHANGED:
    case UI_MSG_EXPERIENCE_BONUS_CHANGED:
    case UI_MSG_QUEST_COMPLETE_BONUS: refresh(Of<SimpleIcon>(hdr)); return 0;
    case UI_MSG_EFFECT_ADDED:
    case UI_MSG_MORALE_EFFECT_CHANGED:
        // Lets the count icon react to an added effect and the morale icon to a morale change. For
        // the morale icon an added effect compares true with false and is dropped.
        if (data && *(const u32 *)data == Of<SimpleIcon>(hdr)->agentId &&
            (hdr.msgId == UI_MSG_EFFECT_ADDED) == (refresh == RefreshCount))
            refresh(Of<SimpleIcon>(hdr));
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        if (GmChatIsCallKeyDown())
            g_gameCharCliSeam.Get()->charCliSendTargetCall(callKind, Of<SimpleIcon>(hdr)->agentId);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        if (mission)
            LayoutMission(hdr.frameId, size.clientWidth, size.clientHeight);
        else
            LayoutSimple(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

HFrameImageList MakeCountImages() {
    const u32 files[] = {GM_EFFECT_COUNT_ART};
    return MakeIconImages(1, files);
}
HFrameImageList MakeMoraleImages() {
    // Index 0 has to be the picture for raised morale, as RefreshMorale picks 0 above 100 and 1
    // below.
    const u32 files[] = {GM_EFFECT_MORALE_UP_ART, GM_EFFECT_MORALE_DOWN_ART};
    return MakeIconImages(2, files);
}

} // namespace

// The number before the last argument is the kind of target call a click sends: 4 for the mission,
// 6 for the count and 7 for morale.
i32 GmEffectMissionIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return SimpleIconProc(hdr, data, out, &s_missionImages, MakeMissionImages, RefreshMission, 4, true);
}
i32 GmEffectCountIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return SimpleIconProc(hdr, data, out, &s_countImages, MakeCountImages, RefreshCount, 6, false);
}
i32 GmEffectMoraleIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return SimpleIconProc(hdr, data, out, &s_moraleImages, MakeMoraleImages, RefreshMorale, 7, false);
}
