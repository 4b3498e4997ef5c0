/*
 * Shows a two-line label that fades in, stays and fades out, driven by three timers on the label's
 * frame. GmLabelShow and GmLabelShowMapName fill a GmLabelCreate and pass it to CreateLabel, which
 * first clears the labels in s_labels and then creates the new frame. OnCreate makes both text
 * children invisible and sets the start timer; that timer sets the other two, and the last one
 * fades the frame out and destroys it. Duration and fade are all a label needs later, so its param
 * slot holds just these two, packed into one u32.
 */
#include "game/ui/game/hud/gmlabel.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace {

constexpr u32 TEXT_STYLES = 0x24100;
constexpr u32 TIMER_START = 0, TIMER_SUB = 1, TIMER_END = 2;
constexpr f32 SUB_DELAY = 1, CLEAR_FADE = 1;
constexpr u32 FADE_DESTROY = 1;
constexpr f32 MAP_DELAY = 3, MAP_DURATION = 6, MAP_FADE = 2;
constexpr u32 TEXT_GUILD = 510, TEXT_HELD = 33061;
constexpr u32 KIND_GUILD_HALL = 4;

// OnCreate inserts in order; OnDestroy and GmLabelClearAll take labels out.
TArray<u32> s_labels; // live labels, ascending

// Whole seconds in 16 bits; what is not a number of seconds counts as 0.
u32 Round16(f32 seconds) {
    // The clamp keeps the value within 16 bits for Pack, and the finite test comes first because
    // lround has no usable result for NaN. Halves round away from zero: 2.5 gives 3.
    return std::isfinite(seconds) ? (u32)std::lround(std::clamp(seconds, 0.0f, 65535.0f)) : 0;
}
// Duration goes in the high half and fade in the low half: 6 s and 2 s give 0x60002, which
// Duration and Fade split again.
u32 Pack(f32 duration, f32 fade) {
    return Round16(duration) << 16 | Round16(fade);
}
f32 Duration(u32 packed) {
    return (f32)(packed >> 16);
}
f32 Fade(u32 packed) {
    return (f32)(packed & 0xFFFF);
}

u32 &Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return *(u32 *)*hdr.param;
}

// The child is created even for a null or empty text, since OnTimer and OnSize look up both
// children without a test.
u32 MakeText(u32 frameId, u32 code, const TextCoded *text, u32 style, u32 color) {
    const u32 id = FrameCreate(frameId, TEXT_STYLES, code, CtlTextProc, (void *)text, nullptr);
    ASSERTMSG(id, code == GM_LABEL_CHILD_MAIN ? "textId" : "subTextId");
    FrameSetTextStyle(id, (i32)style);
    FrameSetOpacity(id, 0);
    if (color) FrameSendMessage(id, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    return id;
}

void OnCreate(const FrameMsgHdr &hdr, const GmLabelCreate *create) {
    ASSERTMSG(create, "data.createParam");
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    const u32 frameId = hdr.frameId;
    u32 at = 0;
    while (at < s_labels.Count() && s_labels[at] < frameId) ++at;
    // Position at is the first entry that is not below the new id, which keeps the list ascending.
    s_labels.Insert(frameId, at);
    FrameSetMouseFlags(frameId, 0, (u32)-1);
    MakeText(frameId, GM_LABEL_CHILD_MAIN, create->main, GM_LABEL_MAIN_STYLE, create->color);
    MakeText(frameId, GM_LABEL_CHILD_SUB, create->sub, create->subStyle, create->color);
    *hdr.param = new u32(Pack(create->duration, create->fade));
    FrameTimerSet(frameId, TIMER_START, std::max(0.0f, create->startDelay));
}

void OnDestroy(const FrameMsgHdr &hdr) {
    // After GmLabelClearAll the label is no longer in the list; the loop then finds nothing, but
    // the packed value must still be freed.
    for (u32 i = 0; i < s_labels.Count(); ++i)
        if (s_labels[i] == hdr.frameId) {
            s_labels.DeleteOrdered(i);
            break;
        }
    delete &Instance(hdr);
    *hdr.param = nullptr;
}

// The end timer runs from the start of the fade-in, not from its end. For a map name (delay 3,
// duration 6, fade 2) the main text fades in from 3 to 5 s, the sub text from 4 to 6 s, and the
// whole label fades out from 9 to 11 s.
void OnTimer(const FrameMsgHdr &hdr, u32 code) {
    const u32 packed = Instance(hdr);
    switch (code) {
    case TIMER_START:
        FrameFadeOpacity(FrameGetChild(hdr.frameId, GM_LABEL_CHILD_MAIN), 0, 1, Fade(packed), 0);
        FrameTimerSet(hdr.frameId, TIMER_SUB, SUB_DELAY);
        FrameTimerSet(hdr.frameId, TIMER_END, Duration(packed));
        break;
    case TIMER_SUB:
        FrameFadeOpacity(FrameGetChild(hdr.frameId, GM_LABEL_CHILD_SUB), 0, 1, Fade(packed), 0);
        break;
    case TIMER_END: FrameFadeOpacity(hdr.frameId, 1, 0, Fade(packed), FADE_DESTROY); break;
    }
}

// Centres the two texts and the gap as one block, with the sub text at the smaller y. For h 600, a
// 40 high main and a 20 high sub text, the block is 72 high: sub at 264, main at 296, ending at
// 336.
void OnSize(u32 frameId, f32 w, f32 h) {
    const u32 main = FrameGetChild(frameId, GM_LABEL_CHILD_MAIN);
    const u32 sub = FrameGetChild(frameId, GM_LABEL_CHILD_SUB);
    const FrameVec2 mainSize = FrameMeasure(main, {w, h});
    const FrameVec2 subSize = FrameMeasure(sub, {w, h});
    const f32 subY = h / 2 - (mainSize.y + subSize.y + GM_LABEL_GAP) / 2;
    FrameSetPosition(sub, {(w - subSize.x) / 2, subY}, subSize);
    FrameSetPosition(main, {(w - mainSize.x) / 2, subY + subSize.y + GM_LABEL_GAP}, mainSize);
}

u32 CreateLabel(u32 parentId, u32 childCode, const GmLabelCreate &create) {
    // Must come before the creation: OnCreate adds the new label to s_labels, and clearing
    // afterwards would fade it out as well.
    GmLabelClearAll();
    return FrameCreate(parentId, 0, childCode, GmLabelProc, (void *)&create, nullptr);
}

// The kind's line under a map's name, or 0 for none.
u32 KindText(u32 kind) {
    switch (kind) {
    case 0: return 819;
    case 1:
    case 12:
    case 15: return 23682;
    case 2:
    case 14: return 23681;
    case 5:
    case 6: return 31435;
    case 7: return 818;
    case 8: return 1213;
    case 9: return 820;
    case 10: return 32240;
    case 11: return 31434;
    case 13: return 32241;
    case 18: return 71287;
    case 19: return 77605;
    }
    return 0;
}

// Parameters 7 and 8 of the text are the name and the tag; HolderText fills the same text in the
// same way.
const TextCoded *GuildText(u32 guildId) {
    const UiGuildCliProcs &guilds = *g_uiGuildCliSeam.Get();
    return TextEncode(TEXT_GUILD, TextParamList{TextParamText(7, guilds.guildCliGetName(guildId)),
                                                TextParamText(8, guilds.guildCliGetTag(guildId))});
}

// The holder's name and tag, which the territory record keeps in fixed rooms that a full tag fills without
// a terminator.
const TextCoded *HolderText(const UiGuildTerritory &holder) {
    // One character longer than the record's field and zeroed, so a copy of a completely filled
    // field still ends in a terminator.
    wchar name[sizeof(UiGuildTerritory::holderName) / sizeof(wchar) + 1] = {},
          tag[sizeof(UiGuildTerritory::holderTag) / sizeof(wchar) + 1] = {};
    memcpy(name, holder.holderName, sizeof(holder.holderName));
    memcpy(tag, holder.holderTag, sizeof(holder.holderTag));
    return TextEncode(TEXT_GUILD, TextParamList{TextParamText(7, name), TextParamText(8, tag)});
}

} // namespace

// Sizing and timers need no record beyond the packed value; the base class message just adds a
// style and goes on to FrameDefProc.
i32 GmLabelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= 0x80; break;
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const GmLabelCreate *const *)data); return 0;
    case FRAME_MSG_DESTROY: OnDestroy(hdr); return 0;
    case FRAME_MSG_TIMER: OnTimer(hdr, ((const FrameMsgTimer *)data)->code); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        OnSize(hdr.frameId, size.clientWidth, size.clientHeight);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

u32 GmLabelShow(u32 parentId, u32 childCode, const UiMsgShowLabel &request) {
    // The big style needs both the request's flag and a sub text that is not empty.
    const bool hasSub = request.secondLine && request.secondLine[0];
    const GmLabelCreate create{
        request.text,
        request.secondLine,
        hasSub && request.zero2 ? (u32)GM_LABEL_SUB_STYLE_BIG : (u32)GM_LABEL_SUB_STYLE,
        request.colour,
        0,
        request.seconds > 0 && std::isfinite(request.seconds) ? request.seconds : GM_LABEL_DEFAULT_SECONDS,
        2};
    return CreateLabel(parentId, childCode, create);
}

u32 GmLabelShowMapName(u32 parentId) {
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    const u32 mapId = mission.missionCliGetMapId();
    // The range is checked before the id is used for the icon kind and the table row. This and the
    // other early returns of 0 come before CreateLabel, so labels already on screen stay.
    if (mapId == GM_LABEL_MAP_NONE || mapId >= MISSIONS) return 0;
    const u32 kind = g_uiGameViewSeam.Get()->gmApiGetMissionIconKind(mapId);
    // Outposts show their name whatever their kind; other maps do so just for kinds 2, 14 and 18.
    if (mission.missionCliGetMap() != MISSION_MAP_OUTPOST && kind != 2 && kind != 14 && kind != 18) return 0;
    const ConstMissionClientData *row = ConstMissionGetClientData(mapId);
    if (!row) return 0;
    TArray<TextCoded> main, sub;
    TextEncodeIdInto(&main, row->nameText);
    u32 subStyle = GM_LABEL_SUB_STYLE;
    // A guild hall shows its guild in place of a kind line, which is why KindText has no entry for
    // kind 4.
    if (kind == KIND_GUILD_HALL) {
        const u32 guildId = g_uiGuildCliSeam.Get()->guildCliGetMarkedGuildId();
        if (!guildId) {
            LogPrintfA(2, "Map %u is a guild hall whose guild is not known yet; no name label", mapId);
            return 0;
        }
        TextAppendCoded(&sub, GuildText(guildId));
        subStyle = GM_LABEL_SUB_STYLE_BIG;
    } else if (const u32 text = KindText(kind)) {
        TextAppendId(&sub, text);
    }
    // A holdable map names its holder: the territory its row's holder word keys.
    const UiGuildTerritory *holder =
        row->sideThreshold != 0 && row->values[0] ? g_uiGuildCliSeam.Get()->guildCliTerritoryFind(row->values[0])
                                                  : nullptr;
    if (holder) {
        TArray<TextCoded> kindText;
        // The kind line has to be copied out first, because it becomes a parameter of the text
        // that is written into sub after the clear.
        kindText = sub;
        sub.Clear();
        if (kindText.Count())
            TextAppend(&sub, TEXT_HELD,
                       TextParamList{TextParamCoded(10, kindText.Ptr()), TextParamCoded(11, HolderText(*holder))});
        else
            TextAppendCoded(&sub, HolderText(*holder));
        subStyle = GM_LABEL_SUB_STYLE_BIG;
    }
    // The record points into the local arrays main and sub, so its pointers are valid just until
    // this function returns.
    const GmLabelCreate create{
        main.Ptr(), sub.Count() ? sub.Ptr() : nullptr, subStyle, 0, MAP_DELAY, MAP_DURATION, MAP_FADE};
    return CreateLabel(parentId, 0, create);
}

void GmLabelClearAll() {
    // Works on a copy with s_labels already emptied: OnDestroy can then change the list without
    // disturbing the loop, and a second call does not restart the fades.
    TArray<u32> labels;
    labels = s_labels;
    s_labels.Clear();
    for (u32 i = 0; i < labels.Count(); ++i) {
        const u32 label = labels[i];
        // A start or sub timer still pending would fade a text in during the fade-out, and the end
        // timer would begin a second fade.
        FrameTimerKill(label, TIMER_START);
        FrameTimerKill(label, TIMER_SUB);
        FrameTimerKill(label, TIMER_END);
        FrameFadeOpacity(label, 1, 0, CLEAR_FADE, FADE_DESTROY);
    }
}

u32 GmLabelCount() {
    // Labels that GmLabelClearAll is fading out are no longer counted; one that fades out by its
    // own end timer counts until it is destroyed.
    return s_labels.Count();
}
