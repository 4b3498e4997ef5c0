/*
 * Shows a profession and level text with an optional name to its right, inside one frame whose
 * state is a heap record kept in the frame's parameter. Setting an agent or player stores the ids
 * and then refreshes both texts; registered game messages repeat the refresh when they concern the
 * stored agent. A flag can freeze the caption so that these refreshes do nothing while texts sent
 * directly still apply. Changed text invalidates the frame's position, after which the measure and
 * size messages work out the arrangement anew.
 */
#include "game/ui/game/hud/gmagentcaption.h"

#include "base/core/assert.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "game/const/programmer/constchar.h"
#include "game/seam/charseam.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 TEXT_PRIMARY_SECONDARY = 826, TEXT_PRIMARY = 825, TEXT_LEVEL = 705, TEXT_NONE = 1;
constexpr u32 NAME_FIXED = 0x1;

// Both ids are 0 while nothing is shown. A player also fills agentId, since update messages are
// matched by agent.
struct Caption {
    u32 frameId;
    u32 agentId;
    u32 playerId;
    // NAME_FIXED is the flag in use. In spite of its name it holds back the profession text as
    // well as the name.
    u32 flags;
};

Caption *Record(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Caption *)*hdr.param;
}

bool Follows(const Caption *c) {
    return !(c->flags & NAME_FIXED);
}

// A child that was not created, such as the name in a profession-only caption, is skipped. New
// text can change the measured size, hence the invalidated position.
void SetText(const Caption *c, u32 code, const TextCoded *text) {
    if (const u32 child = FrameGetChild(c->frameId, code)) {
        CtlTextMlSetCodedText(child, text);
        FrameInvalidatePosition(c->frameId);
    }
}

void RefreshName(Caption *c) {
    if (!Follows(c) || !FrameGetChild(c->frameId, AGENT_CAPTION_CHILD_NAME)) return;
    const TextCoded *name = nullptr;
    // The player id wins over the agent id, so a player's name is found even when the player has
    // no agent.
    if (c->playerId) {
        name = g_gameCharCliSeam.Get()->charCliPlayerGetName(c->playerId);
    } else if (c->agentId) {
        const u32 kind = g_uiAvSeam.Get()->avGetAgentKind(c->agentId);
        // The style suppresses names of characters set by agent; gadgets, items and players are
        // not affected.
        if (kind == AGENT_KIND_CHARACTER && !FrameTestStyles(c->frameId, AGENT_CAPTION_STYLE_NO_CHAR_NAME))
            name = g_gameCharCliSeam.Get()->charCliAgentGetName(c->agentId);
        else if (kind == AGENT_KIND_GADGET)
            name = g_uiGadgetCliSeam.Get()->gadgetCliGetName(c->agentId);
        else if (kind == AGENT_KIND_ITEM)
            name = g_uiItemCliSeam.Get()->itemCliGetName(
                g_uiItemCliSeam.Get()->itemCliGetAgentItem(c->agentId), 255, 0);
    }
    // A null or empty name leaves the child's text as it was.
    if (name && *name) SetText(c, AGENT_CAPTION_CHILD_NAME, name);
}

void RefreshProfession(Caption *c) {
    if (!Follows(c)) return;
    // Anything but a character gets text 1, which replaces the professions of the agent shown
    // before.
    const bool character = c->agentId && g_uiAvSeam.Get()->avGetAgentKind(c->agentId) == AGENT_KIND_CHARACTER;
    SetText(c, AGENT_CAPTION_CHILD_PROFESSION,
            character ? GmEncodeAgentProfessionLevel(
                            c->agentId, !FrameTestStyles(c->frameId, AGENT_CAPTION_STYLE_NO_LEVEL))
                      : TextEncodeId(TEXT_NONE));
}

// Both ids go before a new one is set, because a player id left over would take precedence in
// RefreshName.
void Clear(Caption *c) {
    c->agentId = c->playerId = 0;
}

void Layout(u32 frameId, f32 width, f32 height) {
    (void)width;
    const u32 profession = FrameGetChild(frameId, AGENT_CAPTION_CHILD_PROFESSION);
    const u32 name = FrameGetChild(frameId, AGENT_CAPTION_CHILD_NAME);
    const FrameVec2 p = profession ? FrameMeasureUnbounded(profession) : FrameVec2{0, 0};
    if (profession) FrameSetPosition(profession, {0, (height - p.y) / 2}, p);
    if (name) {
        const FrameVec2 n = FrameMeasureUnbounded(name);
        // A profession text 40 wide puts the name at x 46; each text is centred vertically by its
        // own height.
        FrameSetPosition(name, {p.x + AGENT_CAPTION_GAP, (height - n.y) / 2}, n);
    }
}

void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    *hdr.param = new Caption{hdr.frameId, 0, 0, 0};
    const u32 frame = hdr.frameId;
    FrameCreate(frame, 0, AGENT_CAPTION_CHILD_PROFESSION, CtlTextMlProc, nullptr, nullptr);
    const bool nameShown = !FrameTestStyles(frame, AGENT_CAPTION_STYLE_PROFESSION_ONLY);
    if (nameShown) FrameCreate(frame, 0, AGENT_CAPTION_CHILD_NAME, CtlTextMlProc, nullptr, nullptr);
    if (FrameTestStyles(frame, AGENT_CAPTION_STYLE_FAINT)) FrameSetOpacity(frame, 0.5f);
    for (u32 msg : {UI_MSG_AGENT_CHAR_CREATED, UI_MSG_AGENT_LEVEL_CHANGED, UI_MSG_AGENT_PROFESSIONS_CHANGED})
        FrameRegisterMessage(frame, msg);
    // The skill bar message refreshes the name alone, so a caption without a name child has no use
    // for it.
    if (nameShown) FrameRegisterMessage(frame, UI_MSG_CHAR_SKILLBAR_CHANGED);
    FrameSetMouseFlags(frame, 0, (u32)-1);
}

} // namespace

const TextCoded *GmEncodeProfessionLevel(u32 primary, u32 secondary, i32 level) {
    // Four entries are the most needed: two professions, the level and the end mark.
    TextParam params[4];
    u32 count = 0;
    u32 text;
    // The secondary profession is tested first, so the two-part text is chosen whenever one is
    // set.
    if (secondary) {
        text = TEXT_PRIMARY_SECONDARY;
        params[count++] = TextParamCoded(10, TextEncodeId(ConstCharGetProfessionAbbrev(primary)));
        params[count++] = TextParamCoded(11, TextEncodeId(ConstCharGetProfessionAbbrev(secondary)));
    } else if (primary) {
        text = TEXT_PRIMARY;
        params[count++] = TextParamCoded(10, TextEncodeId(ConstCharGetProfessionAbbrev(primary)));
    } else {
        if (level < 0) return TextEncodeId(TEXT_NONE);
        text = TEXT_LEVEL;
    }
    // Level 0 is still a level and is added; a negative one is omitted.
    if (level >= 0) params[count++] = TextParamNumber(1, (u32)level);
    params[count] = TextParamEnd();
    return TextEncode(text, params);
}

const TextCoded *GmEncodeAgentProfessionLevel(u32 agentId, bool withLevel) {
    u32 primary = 0, secondary = 0;
    g_uiAvSeam.Get()->avGetProfessions(agentId, &primary, &secondary);
    const i32 level = withLevel ? (i32)g_uiAvSeam.Get()->avGetCharLevel(agentId) : -1;
    return GmEncodeProfessionLevel(primary, secondary, level);
}

i32 GmAgentCaptionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete (Caption *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, size.clientWidth, size.clientHeight);
        // Placement is followed by the default processing, unlike most cases here, which return.
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const u32 profession = FrameGetChild(hdr.frameId, AGENT_CAPTION_CHILD_PROFESSION);
        const u32 name = FrameGetChild(hdr.frameId, AGENT_CAPTION_CHILD_NAME);
        const FrameVec2 p = profession ? FrameMeasureUnbounded(profession) : FrameVec2{0, 0};
        const FrameVec2 n = name ? FrameMeasureUnbounded(name) : FrameVec2{0, 0};
        *measure.size = {p.x + AGENT_CAPTION_GAP + n.x, p.y > n.y ? p.y : n.y};
        return 1;
    }
    case GM_AGENT_CAPTION_MSG_SET_AGENT: {
        Caption *c = Record(hdr);
        Clear(c);
        c->agentId = (u32)(unsigned_ptr)data;
        RefreshName(c);
        RefreshProfession(c);
        return 0;
    }
    case GM_AGENT_CAPTION_MSG_SET_PLAYER: {
        Caption *c = Record(hdr);
        Clear(c);
        c->playerId = (u32)(unsigned_ptr)data;
        // The agent is looked up once, at this moment, and then serves the profession text and the
        // matching of updates.
        c->agentId = c->playerId ? g_gameCharCliSeam.Get()->charCliPlayerGetAgent(c->playerId) : 0;
        RefreshName(c);
        RefreshProfession(c);
        return 0;
    }
    case GM_AGENT_CAPTION_MSG_SET_COLOR:
    case GM_AGENT_CAPTION_MSG_SET_FONT: {
        const u32 value = (u32)(unsigned_ptr)data;
        for (u32 code : {AGENT_CAPTION_CHILD_NAME, AGENT_CAPTION_CHILD_PROFESSION}) {
            const u32 child = FrameGetChild(hdr.frameId, code);
            if (!child) continue;
            // The value arrives in the pointer itself, while CtlTextMlSetColor takes an address,
            // so it is given the local copy.
            if (hdr.msgId == GM_AGENT_CAPTION_MSG_SET_COLOR)
                CtlTextMlSetColor(child, &value);
            else
                FrameSetTextStyle(child, (i32)value);
        }
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    case GM_AGENT_CAPTION_MSG_FOLLOW: {
        Caption *c = Record(hdr);
        const bool follow = data != nullptr;
        // A repeated request changes nothing. Turning following back on refreshes both texts,
        // which may have missed updates while frozen.
        if (follow == Follows(c)) return 0;
        c->flags = follow ? c->flags & ~NAME_FIXED : c->flags | NAME_FIXED;
        if (follow) {
            RefreshName(c);
            RefreshProfession(c);
        }
        return 0;
    }
    case GM_AGENT_CAPTION_MSG_SET_NAME:
        // Applied whether or not the caption is frozen; while it still follows, a later refresh
        // can overwrite this name.
        SetText(Record(hdr), AGENT_CAPTION_CHILD_NAME, (const TextCoded *)data);
        return 0;
    case GM_AGENT_CAPTION_MSG_SET_PROFESSIONS: {
        const GmAgentCaptionProfessions *p = (const GmAgentCaptionProfessions *)data;
        if (p)
            SetText(Record(hdr), AGENT_CAPTION_CHILD_PROFESSION,
                    GmEncodeProfessionLevel(p->primary, p->secondary, p->level));
        return 0;
    }
    case UI_MSG_AGENT_CHAR_CREATED:
    case UI_MSG_AGENT_LEVEL_CHANGED:
    case UI_MSG_AGENT_PROFESSIONS_CHANGED:
    case UI_MSG_CHAR_SKILLBAR_CHANGED: {
        Caption *c = Record(hdr);
        // The first word of the data is the agent. The zero test keeps an empty caption from
        // matching a message about agent 0.
        if (!data || !c->agentId || *(const u32 *)data != c->agentId) return 0;
        // Creation refreshes both texts, level and profession changes only the second, and a skill
        // bar change only the name.
        if (hdr.msgId != UI_MSG_AGENT_LEVEL_CHANGED && hdr.msgId != UI_MSG_AGENT_PROFESSIONS_CHANGED)
            RefreshName(c);
        if (hdr.msgId != UI_MSG_CHAR_SKILLBAR_CHANGED) RefreshProfession(c);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
