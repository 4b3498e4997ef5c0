/*
 * Lists skill damage as lines, each holding one skill with its icon, name and hit count. The
 * monitor receives UI_MSG_AGENT_DAMAGE, asks the lines in its list for their skill and age, and
 * then picks one to count on, refill or replace, or adds a new one. It reaches existing lines
 * through the GM_DAMAGE_LINE messages, and their order matters: SET leaves the count alone, so
 * RESET or COUNT goes with it. A line ages itself on render messages, fades, and marks itself free
 * by setting its skill to 0; free lines stay in the list for a later hit.
 */
#include "game/ui/game/hud/gmdamagemon.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/seam/charseam.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/gmtipskill.h"
#include "game/ui/game/hud/gmeffectfloater.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 TEXT_COLOR = 0xFFFF8080;
constexpr i32 TEXT_STYLE = 7;
constexpr f32 ICON_SIDE = 32;
constexpr f32 COUNT_WIDTH = 25;
constexpr f32 NAME_MIN_WIDTH = 100;
constexpr f32 FREE_OPACITY = 0.05f;

// ---- Lines ---------------------------------------------------------------------------------------------

struct Line {
    u32 frameId;
    // Seconds since the last Set, which restarts both the hold and the fade.
    f32 age = 0;
    u32 count = 1;
    // Holds a single image, redrawn for each new skill. The line owns the list and closes it on
    // destroy.
    HFrameImageList imageList = nullptr;
    u32 image = 0;
    // The total for the current skill. The line just stores it; the monitor does the adding.
    i32 damage = 0;
    u32 skillId = 0; // 0: a free line
    f32 opacity = 1;
};

Line *LineOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Line *)*hdr.param;
}

// Decides whether the line is laid out mirrored, with the icon at its right end. On a screen 1600
// wide the limit is 1200: a line measuring 300 in a parent starting at 950 reaches 1250 and counts
// as right.
bool GmDamageLineIsRight(u32 lineId) {
    // The line's right edge on the screen, from its measured width and its parent's place.
    const FrameVec2 size = FrameMeasureUnbounded(lineId);
    const FrameRect parent = FrameGetClientRect(FrameGetParent(lineId));
    return size.x + parent.x0 > FrameGetScreenSize().x * 0.75f;
}

void ShowCount(Line *line) {
    const u32 countText = FrameGetChild(line->frameId, DAMAGE_LINE_CHILD_COUNT);
    const TextParam params[] = {TextParamNumber(1, line->count), TextParamEnd()};
    CtlTextSetCodedText(countText, TextEncode(DAMAGE_COUNT_TEXT, params));
}

// Hides the count but leaves its old text; the SET that the monitor sends next writes the text
// again from count 1.
void Reset(Line *line) {
    line->count = 1;
    FrameShow(FrameGetChild(line->frameId, DAMAGE_LINE_CHILD_COUNT), 0);
}

// The number becomes visible from the second hit on, since a line starts with a count of 1 and
// hidden text.
void Count(Line *line) {
    ++line->count;
    ShowCount(line);
    FrameShow(FrameGetChild(line->frameId, DAMAGE_LINE_CHILD_COUNT), 1);
}

// The icon grows to 48 pixels and settles at 32, held for 2.25 s by the position track.
const GmFloaterScalarKey ICON_OPACITY[] = {{0, GM_FLOATER_STEP, 1}};
// The ten key times add up to 2.25, the seconds named above. Each key holds the same point, half
// of the icon's 32-pixel side.
const GmFloaterPointKey ICON_POSITION[] = {
    {0, GM_FLOATER_CUBIC, 16, 16},     {0.05f, GM_FLOATER_CUBIC, 16, 16}, {0.10f, GM_FLOATER_CUBIC, 16, 16},
    {0.15f, GM_FLOATER_CUBIC, 16, 16}, {0.20f, GM_FLOATER_CUBIC, 16, 16}, {0.25f, GM_FLOATER_CUBIC, 16, 16},
    {0.30f, GM_FLOATER_CUBIC, 16, 16}, {0.35f, GM_FLOATER_CUBIC, 16, 16}, {0.40f, GM_FLOATER_CUBIC, 16, 16},
    {0.45f, GM_FLOATER_CUBIC, 16, 16},
};
const GmFloaterScalarKey ICON_SCALE[] = {
    {0, GM_FLOATER_STEP, 8}, {0.05f, GM_FLOATER_CUBIC, 48}, {0.1f, GM_FLOATER_CUBIC, 32}};

// Fills the line from a report and restarts its life at full opacity and age 0. The count is not
// touched, so one function serves repeated hits and new skills alike.
void Set(Line *line, const UiMsgAgentDamage &report) {
    line->opacity = 1;
    FrameSetOpacity(line->frameId, 1);
    line->age = 0;
    line->damage = report.damage;
    line->skillId = report.skillId;

    // The icon: the skill drawn into the line's image, shown by a new floater.
    UiIconDrawSkill(line->imageList, line->image, report.skillId, 0);
    FrameVec2 texDims{}, texPos{};
    HGrMaterial material = FrameImageListGetImage(line->imageList, line->image, &texDims, &texPos);
    HGrModel model =
        material ? GmCtlSkImageCreateQuadModel({0, 0, 1, 1}, material, texPos, texDims) : nullptr;
    HandleCloseSafe(material);
    // The new floater takes the same child code, so the old one must go first. If no model could
    // be made, the line is left without an icon.
    if (const u32 old = FrameGetChild(line->frameId, DAMAGE_LINE_CHILD_ICON)) FrameDestroy(old);
    // The numbers 1, 10 and 3 are the lengths of the three key arrays and must follow them when
    // keys are added or removed.
    const GmEffectFloaterCreate create{model, {0, 0, 1, 1},  1,  1,          ICON_OPACITY,
                                       1,     ICON_POSITION, 10, ICON_SCALE, 3};
    u32 icon = 0;
    if (model) {
        icon = FrameCreate(line->frameId, FRAME_STYLE_PARENT_UPDATE, DAMAGE_LINE_CHILD_ICON,
                           GmEffectFloaterProc, (void *)&create, nullptr);
        // The handle made above is closed here once the floater has been created.
        HandleClose(model);
    }

    // OnDamage passes on only ids from 1 to SKILLS - 1, which keeps this lookup inside the skill
    // table.
    const ConstSkill *skill = ConstSkillGet(report.skillId);
    CtlTextSetCodedText(FrameGetChild(line->frameId, DAMAGE_LINE_CHILD_NAME), TextEncodeId(skill->nameText));

    if (icon) {
        const TipSkillMsgCreate tip{report.skillId, 0, 1, 0, 0};
        FrameSetTip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
        if (GmDamageLineIsRight(line->frameId))
            FrameSetTipPlacement(icon, 12, 10, {0, 0});
        else
            FrameSetTipPlacement(icon, 10, 12, {0, 0});
        FrameSetMouseFlags(icon, 16, ~16u);
    }
    ShowCount(line);
    // LayoutLine is what places a new icon, so the line asks for its position to be worked out
    // again.
    FrameInvalidatePosition(line->frameId);
}

// Tells whether fading is held back: by the mouse over the icon, or by status flag 0x10 of the
// controlled character. Observers skip the status test, so for them just the mouse counts.
bool HoldsStill(const Line *line) {
    const u32 icon = FrameGetChild(line->frameId, DAMAGE_LINE_CHILD_ICON);
    if (icon && FrameIsMouseOver(icon)) return true;
    if (g_missionCliSeam.Get()->missionCliIsObserver()) return false;
    AgentStatusRecord status{};
    g_uiAvSeam.Get()->avGetCharStatus(g_gameCharCliSeam.Get()->charCliAgentGetControlled(), &status);
    return (status.flags & 0x10) != 0;
}

void Age(Line *line, f32 elapsed) {
    line->age += elapsed;
    if (line->skillId && line->age > DAMAGE_LINE_HOLD_SECONDS && !HoldsStill(line)) {
        // With steps of 0.05 s the opacity drops by 0.05 / 0.25 = 0.2 each time, so five steps
        // take it from 1 to 0. If HoldsStill turns true halfway, the opacity stays where it is
        // until fading resumes or a new hit restores it.
        line->opacity = std::max(0.0f, line->opacity - elapsed / DAMAGE_LINE_FADE_SECONDS);
        FrameSetOpacity(line->frameId, line->opacity);
        // Skill 0 marks the line as free for OnDamage and also stops the fade. The frame itself
        // stays in the list.
        if (line->opacity < FREE_OPACITY) line->skillId = 0;
    }
    FrameInvalidate(line->frameId);
}

// Places icon, count and name from one end of the line inwards, from the right end when mirrored.
// With a text height of 16 and a width of 300, a left line has its icon at 0 to 32, its count at
// 40 to 65 and its name from 81 to 300.
void LayoutLine(Line *line, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    const u32 id = line->frameId;
    const bool right = GmDamageLineIsRight(id);
    if (right)
        FrameSetTipPlacement(id, 12, 12, {-32, 0});
    else
        FrameSetTipPlacement(id, 10, 10, {32, 0});
    const f32 text = FrameGetTextHeight(id);
    // The margins left for the children: the bottom inset by half a text height.
    f32 x0 = 0, x1 = width;
    const f32 y0 = text / 2, y1 = height;
    const f32 iconHeight = std::max(0.0f, y1 - y0);
    if (const u32 icon = FrameGetChild(id, DAMAGE_LINE_CHILD_ICON))
        FrameSetPosition(icon, {right ? x1 - ICON_SIDE : x0, y1 - iconHeight}, {ICON_SIDE, iconHeight});
    if (right)
        x1 -= ICON_SIDE + text / 2;
    else
        x0 += ICON_SIDE + text / 2;
    FrameSetPosition(FrameGetChild(id, DAMAGE_LINE_CHILD_COUNT), {right ? x1 - COUNT_WIDTH : x0, y0},
                     {COUNT_WIDTH, y1 - y0});
    if (right)
        x1 -= COUNT_WIDTH + text;
    else
        x0 += COUNT_WIDTH + text;
    const u32 name = FrameGetChild(id, DAMAGE_LINE_CHILD_NAME);
    // A name with less than 100 pixels is hidden rather than squeezed. The show call below brings
    // it back when the line grows.
    if (x1 - x0 < NAME_MIN_WIDTH) {
        FrameShow(name, 0);
        return;
    }
    FrameShow(name, 1);
    FrameSetPosition(name, {x0, y0}, {x1 - x0, y1 - y0});
}

void OnLineCreate(const FrameMsgHdr &hdr, const UiMsgAgentDamage *report) {
    ASSERTMSG(report, "msg.createParam");
    Line *line = new Line{hdr.frameId};
    *hdr.param = line;
    line->imageList = UiIconCreateImageList(1, 0);
    // The line and its texts give up all mouse flags; Set gives one to the icon, which carries the
    // skill tip.
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    const u32 color = TEXT_COLOR;
    const u32 name = FrameCreate(hdr.frameId, FRAME_STYLE_PARENT_UPDATE, DAMAGE_LINE_CHILD_NAME, CtlTextProc,
                                 nullptr, nullptr);
    const u32 count =
        FrameCreate(hdr.frameId, CTLTEXT_STYLE_RIGHT | FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_HIDDEN,
                    DAMAGE_LINE_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
    for (u32 text : {name, count}) {
        CtlTextSetColor(text, &color);
        FrameSetTextStyle(text, TEXT_STYLE);
        FrameSetMouseFlags(text, 0, (u32)-1);
    }
    // Render messages bring the elapsed time that drives Age; without them a line would never fade
    // or become free.
    FrameRegisterMessage(hdr.frameId, FRAME_MSG_RENDER);
    // Comes last because Set uses the image list and the text children made above. The count
    // starts at 1 with its text hidden, so a new line needs no RESET.
    Set(line, *report);
}

// ---- The monitor ---------------------------------------------------------------------------------------

struct Monitor {
    u32 frameId;
    // The last positive size received; OnDamage uses the height to decide whether another line
    // fits.
    f32 width = 0, height = 0;
    // Goes up with each added line, which gives every line its own code for walking and removal.
    u32 nextCode = 0;
};

Monitor *MonitorOf(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Monitor *)*hdr.param;
}

// The list's lines in list order.
template <typename F> void ForEachLine(u32 list, F &&f) {
    // Asks for the first item, then for the one after the current code. The callback returns false
    // to stop the walk.
    u32 frameId = 0, code = 0;
    CtlFrameListRelationData first{CTL_FRAMELIST_FIRST, 0, &frameId, &code};
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM, &first, nullptr);
    while (frameId) {
        const u32 current = frameId, currentCode = code;
        // Zeroed before each request, so the loop ends when the list has no further item to
        // report.
        frameId = 0;
        CtlFrameListRelationData next{CTL_FRAMELIST_AFTER, currentCode, &frameId, &code};
        // The next item is fetched before the callback runs, so the walk does not depend on the
        // current line afterwards.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM, &next, nullptr);
        if (!f(current, currentCode)) return;
    }
}

UiMsgAgentDamage LineSkill(u32 lineId) {
    UiMsgAgentDamage value{};
    FrameSendMessage(lineId, GM_DAMAGE_LINE_MSG_GET_SKILL, nullptr, &value);
    return value;
}

void OnDamage(Monitor *m, const UiMsgAgentDamage &report) {
    // Id 0 means a free line, so a report without a skill cannot be listed.
    if (!report.skillId) return;
    if (report.skillId >= SKILLS) {
        LogPrintfA(2, "Damage monitor: skill %u is not in the skill table; the hit is not listed",
                   report.skillId);
        return;
    }
    HelpGuideFindSkillEntry(report.skillId);
    const u32 list = FrameGetChild(m->frameId, DAMAGE_MONITOR_CHILD_LIST);

    // One pass gathers all that the choice below needs: the first line with this skill, the first
    // free line, the oldest line and the number of lines.
    u32 same = 0, freeLine = 0, oldest = 0, lines = 0;
    // Starts below zero so that even a line of age 0 can become the oldest. On equal ages the
    // earlier line stays.
    f32 oldestAge = -1;
    ForEachLine(list, [&](u32 lineId, u32) {
        ++lines;
        const UiMsgAgentDamage held = LineSkill(lineId);
        if (held.skillId == report.skillId && !same) same = lineId;
        if (!held.skillId && !freeLine) freeLine = lineId;
        f32 age = 0;
        FrameSendMessage(lineId, GM_DAMAGE_LINE_MSG_GET_AGE, nullptr, &age);
        if (age > oldestAge) {
            oldestAge = age;
            oldest = lineId;
        }
        return true;
    });

    if (same) {
        // The old total is read before SET overwrites it: 30 held and 12 new are stored as 42. SET
        // also restarts the age, and COUNT then raises and shows the number.
        UiMsgAgentDamage sum{LineSkill(same).damage + report.damage, report.skillId};
        FrameSendMessage(same, GM_DAMAGE_LINE_MSG_SET, &sum, nullptr);
        FrameSendMessage(same, GM_DAMAGE_LINE_MSG_COUNT, nullptr, nullptr);
        return;
    }
    UiMsgAgentDamage copy = report;
    if (freeLine) {
        // RESET goes before SET, so that the count text is written from 1 and not from the
        // previous skill's hits.
        FrameSendMessage(freeLine, GM_DAMAGE_LINE_MSG_RESET, nullptr, nullptr);
        FrameSendMessage(freeLine, GM_DAMAGE_LINE_MSG_SET, &copy, nullptr);
        return;
    }
    if (m->height >= GmDamageMonitorLineHeight(m->frameId) * (f32)(lines + 1)) {
        CtlFrameListAddData add{0, m->nextCode++, GmDamageLineProc, &copy};
        u32 item = 0;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
        return;
    }
    ASSERTMSG(oldest, "oldest");
    FrameSendMessage(oldest, GM_DAMAGE_LINE_MSG_RESET, nullptr, nullptr);
    FrameSendMessage(oldest, GM_DAMAGE_LINE_MSG_SET, &copy, nullptr);
}

void OnMonitorSize(Monitor *m, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    m->width = width;
    m->height = height;
    const u32 list = FrameGetChild(m->frameId, DAMAGE_MONITOR_CHILD_LIST);
    FrameSetPosition(list, {0, 0}, {width, height});
    // Rounds to the nearest whole line: a height of 110 with lines of 40 gives 2.75, so three
    // lines are kept.
    const u32 fit = (u32)std::lround(height / GmDamageMonitorLineHeight(m->frameId));
    std::vector<u32> codes;
    // The codes are collected first and the removals come after, so the list does not change
    // during the walk. Lines go from the end of the list.
    ForEachLine(list, [&](u32, u32 code) { return codes.push_back(code), true; });
    while (codes.size() > fit) {
        FrameSendMessage(list, CTL_FRAMELIST_MSG_REMOVE_ITEM, (void *)(unsigned_ptr)codes.back(), nullptr);
        codes.pop_back();
    }
}

} // namespace

// The room test, the trimming and each line's own measure share this value. A text height of 16
// gives 8 + 32 = 40.
f32 GmDamageMonitorLineHeight(u32 monitorId) {
    return FrameGetTextHeight(monitorId) * 0.5f + ICON_SIDE;
}

i32 GmDamageLineProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The data points to the create parameter, which is itself a pointer to the report, hence the
    // double pointer.
    case FRAME_MSG_CREATE: OnLineCreate(hdr, *(const UiMsgAgentDamage **)data); return 0;
    case FRAME_MSG_DESTROY: {
        Line *line = LineOf(hdr);
        HandleCloseSafe(line->imageList);
        delete line;
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_RENDER: Age(LineOf(hdr), *(const f32 *)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        LayoutLine(LineOf(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The default procedure measures first; the width is then widened to what is available and
        // the height replaced by the fixed line height.
        FrameDefProc(hdr, data, out);
        measure.size->x = std::max(measure.size->x, measure.availWidth);
        // Two parents up, from the line through the list to the monitor, so that the text height
        // is taken from the same frame as in the room test.
        measure.size->y = GmDamageMonitorLineHeight(FrameGetParent(FrameGetParent(hdr.frameId)));
        return 1;
    }
    case GM_DAMAGE_LINE_MSG_RESET: Reset(LineOf(hdr)); return 0;
    case GM_DAMAGE_LINE_MSG_GET_AGE: *(f32 *)out = LineOf(hdr)->age; return 0;
    case GM_DAMAGE_LINE_MSG_GET_SKILL: {
        const Line *line = LineOf(hdr);
        *(UiMsgAgentDamage *)out = {line->damage, line->skillId};
        return 0;
    }
    case GM_DAMAGE_LINE_MSG_COUNT: Count(LineOf(hdr)); return 0;
    case GM_DAMAGE_LINE_MSG_SET:
        ASSERTMSG(data, "data");
        Set(LineOf(hdr), *(const UiMsgAgentDamage *)data);
        return 0;
    case GM_DAMAGE_LINE_MSG_GET_COUNT: *(u32 *)out = LineOf(hdr)->count; return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmDamageMonitorProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only its lines, icons and bars draw: no default quad behind them.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = new Monitor{hdr.frameId};
        FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
        const u32 list =
            FrameCreate(hdr.frameId, 0, DAMAGE_MONITOR_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(list, 0, (u32)-1);
        // Subscribes the monitor to the damage reports that OnDamage handles.
        FrameRegisterMessage(hdr.frameId, UI_MSG_AGENT_DAMAGE);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete MonitorOf(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        OnMonitorSize(MonitorOf(hdr), size.clientWidth, size.clientHeight);
        // Leaves the switch so that the default procedure also sees the new size.
        break;
    }
    case UI_MSG_AGENT_DAMAGE:
        if (data) OnDamage(MonitorOf(hdr), *(const UiMsgAgentDamage *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
