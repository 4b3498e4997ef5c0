// Name tags (an agent's name and an optional description line, with a background, a status mark and a fade
// with the camera's distance) and party tags (over the leader of another party in an outpost: the lone
// player's caption, or the party icon and its member count).
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/game/hud/atint.h"
#include "game/ui/game/hud/gmagentcaption.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 CHILD_STYLE = 768;
// Top bit of the word from avGetCharFlags and of the second word of UI_MSG_AGENT_STATUS_FLAGS.
// Both places copy it into AT_FLAG_KIND, which turns on the mark at the tag's right.
constexpr u32 STATUS_BIT = 0x80000000u;
// Upper limit for the width offered to text when it is measured. NameMeasure and NameSize both
// apply it, so the size asked for and the later placement agree.
constexpr f32 MAX_WIDTH = 400;
constexpr u32 TEXT_PARTY_COUNT = 4;
// Holds AGENT_CAPTION_STYLE_PROFESSION_ONLY (0x2000) and AGENT_CAPTION_STYLE_NO_CHAR_NAME (0x8000)
// but not AGENT_CAPTION_STYLE_NO_LEVEL (0x1000), so the caption gets no name child and shows the
// professions with the level.
constexpr u32 PARTY_CAPTION_STYLE = 0xA300;
constexpr u32 PARTY_COUNT_STYLE = 0xA4000;
constexpr u32 ART_MODE = 7;

// Shared by the party tags: AtPartyInitialize creates it, tags with an icon borrow it,
// AtPartyShutdown closes it.
HFrameImageList s_iconList;

class AtName : public AtAvoid {
public:
    using AtAvoid::AtAvoid;
    // The base placement runs first because the hidden test and the edges m_x0 and m_x1 are read
    // after it.
    void Layout() override {
        AtBase::Layout();
        if (IsHidden()) return;
        // A description wider than the name widens the frame; the box stays the name's.
        m_frameWidth = std::max(m_x1 - m_x0, FrameMeasureUnbounded(m_frameId).x + 1);
    }
};

class AtParty : public AtAvoid {
public:
    using AtAvoid::AtAvoid;
    TArray<wchar> m_text;
    u32 m_color = 0;
};

// Coded text ends with a zero, so a null pointer and a leading zero both mean there is nothing to
// show.
bool HasText(const wchar *coded) {
    return coded && coded[0];
}

void SetTextLine(u32 child, const wchar *coded, u32 color, u32 style, u32 font) {
    CtlTextMlSetCodedText(child, coded);
    // A colour with a zero top byte means no change: 0x00FF0000 is not sent and the child keeps
    // its colour, while 0xFFFF0000 is sent.
    if (color >> 24) FrameSendMessage(child, CTLTEXTML_MSG_SET_COLOR, &color, nullptr);
    // The flags travel as the pointer value itself, whereas the colour goes by address. Bit 0x10
    // is added whatever the font.
    FrameSendMessage(child, CTLTEXTML_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)(font | 0x10), nullptr);
    FrameSetTextStyle(child, (i32)style);
}

// Name, colours, styles, font, description and layer as the record gives them; the flags that follow it.
void ApplyRecord(AtName *tag, const GmViewNameTag &record, bool update) {
    // Serves creation and updates alike and needs both children in place, so NameCreate builds the
    // lines before calling it.
    const u32 name = FrameGetChild(tag->m_frameId, AT_NAME_CHILD_NAME);
    const u32 description = FrameGetChild(tag->m_frameId, AT_NAME_CHILD_DESCRIPTION);
    ASSERTMSG(name, "name");
    ASSERTMSG(description, "description");
    ASSERTMSG(record.name, update ? "msg.name" : "create.name");
    SetTextLine(name, record.name, record.nameColor, record.nameStyle, record.nameFont);
    const bool described = HasText(record.description);
    if (described)
        SetTextLine(description, record.description, record.descriptionColor, record.descriptionStyle,
                    record.nameFont);
    // Without a description the child keeps its old text but is hidden. Measuring, sizing and
    // painting test whether it is shown, so the old text takes no room.
    FrameShow(description, described ? 1 : 0);
    FrameSetLayer(tag->m_frameId, record.layer);
    // The three flags are cleared together so that an update can switch them off. AT_FLAG_KIND is
    // left out because the agent's status sets it, not the record.
    tag->m_flags &= ~(AT_FLAG_DARK_BACKGROUND | AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE);
    // A layer of -2 or 0 sets the flag; -3 leaves it clear.
    if (record.layer >= -2) tag->m_flags |= AT_FLAG_DARK_BACKGROUND;
    if (record.background) tag->m_flags |= AT_FLAG_BACKGROUND;
    if (record.clickable) tag->m_flags |= AT_FLAG_CLICKABLE;
}

// Passes on the squared distance over three axes, which is what AtNameFadeOpacity takes, so no
// square root is needed.
void ApplyFade(const AtBase *tag) {
    f32 eye[3], position[3];
    g_uiGameViewSeam.Get()->gmCamGetView(eye);
    // An agent without a position leaves the opacity of the previous call in place.
    if (!g_uiAvSeam.Get()->avGetAgentPosition(tag->m_agent, position)) return;
    const f32 dx = position[0] - eye[0], dy = position[1] - eye[1], dz = position[2] - eye[2];
    FrameSetOpacity(tag->m_frameId, AtNameFadeOpacity(dx * dx + dy * dy + dz * dz));
}

void SetFade(AtBase *tag, bool on) {
    if (on) {
        FrameRegisterMessage(tag->m_frameId, FRAME_MSG_TICK);
        // Applied at once so that the tag does not wait for the next tick to get its opacity.
        ApplyFade(tag);
    } else {
        FrameUnregisterMessage(tag->m_frameId, FRAME_MSG_TICK);
        // With no more ticks to correct it, the opacity would stay at its last faded value unless
        // it is put back to full here.
        FrameSetOpacity(tag->m_frameId, 1);
    }
}

u32 CreateLine(u32 frame, u32 code) {
    const u32 child = FrameCreate(frame, CHILD_STYLE, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    return child;
}

void NameCreate(const FrameMsgHdr &hdr, const GmViewNameTag *record) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(record, "msg.createParam");
    // The frame's parameter owns this record until FRAME_MSG_DESTROY deletes it. It is stored
    // before the lines are created, so a message arriving meanwhile can find it.
    AtName *tag = new AtName(hdr.frameId, record->agentId);
    *hdr.param = tag;
    CreateLine(hdr.frameId, AT_NAME_CHILD_NAME);
    CreateLine(hdr.frameId, AT_NAME_CHILD_DESCRIPTION);
    ApplyRecord(tag, *record, false);
    // This is the starting value; later changes arrive as UI_MSG_AGENT_STATUS_FLAGS.
    if (g_uiAvSeam.Get()->avGetCharFlags(tag->m_agent) & STATUS_BIT) tag->m_flags |= AT_FLAG_KIND;
    tag->Hide();
    // The preference is a negative one: when it is set there is no fade, hence the inversion here
    // and in the change message.
    SetFade(tag, !PrefGetFlag(AT_PREF_FLAG_NO_FADE));
    FrameRegisterMessage(hdr.frameId, UI_MSG_AGENT_NAME_TAG);
    FrameRegisterMessage(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
}

// Both pieces reach outside the client area, and each is added only when its layer's bit is in
// paint.layers: 32 for the mark, 1 for the background.
void NamePaint(const FrameMsgHdr &hdr, const AtBase &tag, const FramePaintData &paint) {
    const FrameRect &c = paint.client;
    if ((tag.m_flags & AT_FLAG_KIND) && (paint.layers & 32)) {
        // The mark is a square 10 larger than the client height. At height 20 it runs from x1 - 2
        // to x1 + 28 and from y0 - 3 to y1 + 7, so 30 by 30.
        const f32 h = c.y1 - c.y0;
        FrameAddArt(hdr.frameId, {c.x1 - 2, c.y0 - 3, c.x1 + h + 8, c.y1 + 7}, UiArtFile(AT_ART_STATUS_MARK),
                    {16, 16}, {0, 0}, {16, 16}, ART_MODE, 0, 5, nullptr);
    }
    if ((tag.m_flags & AT_FLAG_BACKGROUND) && (paint.layers & 1))
        FrameAddArtGrid(hdr.frameId, {c.x0 - 7, c.y0 - 9, c.x1 + 7, c.y1 + 9}, UiArtFile(AT_ART_TAG_FRAME),
                        {16, 16}, ART_MODE, 0, 0, nullptr);
}

// A missing or hidden child counts as zero size, which lets NameMeasure leave out the
// description's spacing.
FrameVec2 Measured(u32 child, f32 width, f32 height) {
    return child && FrameIsShown(child) ? FrameMeasure(child, {width, height}) : FrameVec2{0, 0};
}

void NameMeasure(const FrameMsgHdr &hdr, const FrameMsgMeasure &measure) {
    const u32 name = FrameGetChild(hdr.frameId, AT_NAME_CHILD_NAME);
    const u32 description = FrameGetChild(hdr.frameId, AT_NAME_CHILD_DESCRIPTION);
    // The codes of the existing children are logged before the asserts, so the log shows which of
    // the two is absent.
    if (!name || !description) {
        LogPrintfA(2, "AtName with no name or desc; child codes:");
        for (u32 child = FrameGetRelative(hdr.frameId, 1, 0); child;
             child = FrameGetRelative(hdr.frameId, 5, child))
            LogPrintfA(2, "%u", FrameGetChildCode(child));
        ASSERTMSG(name, "name");
        ASSERTMSG(description, "desc");
    }
    // A width of zero or less means no limit was given: 0 yields 400, 300 stays 300, 600 is cut to
    // 400.
    const f32 width = measure.availWidth > 0 ? std::min(measure.availWidth, MAX_WIDTH) : MAX_WIDTH;
    const FrameVec2 n = FrameMeasure(name, {width, measure.availHeight});
    // A name of 120 by 14 with a description of 90 by 12 gives 122 by 32 (14 + 12 + 5 + 1);
    // without the description the height is 15. NameSize relies on these same margins.
    const FrameVec2 d = Measured(description, width, measure.availHeight);
    *measure.size = {std::max(n.x, d.x) + 2, n.y + (d.y > 0 ? d.y + 5 : 0) + 1};
}

void NameSize(const FrameMsgHdr &hdr, const FrameMsgSize &size) {
    const u32 name = FrameGetChild(hdr.frameId, AT_NAME_CHILD_NAME);
    const u32 description = FrameGetChild(hdr.frameId, AT_NAME_CHILD_DESCRIPTION);
    if (!name) return;
    const f32 w = size.clientWidth, h = size.clientHeight;
    // The name is measured again and pinned to the top edge, as y grows upwards. In a 122 by 32
    // client a name 14 high sits at y 17, and the description gets the 12 units from y 1.
    const FrameVec2 n = FrameMeasure(name, {std::min(w - 2, MAX_WIDTH), h - 1});
    FrameSetPosition(name, {1, h - n.y - 1}, n);
    if (description && FrameIsShown(description))
        FrameSetPosition(description, {1, 1}, {w - 2, h - n.y - 6});
}

i32 NameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The create data points to the create parameter, so one dereference is needed to reach the
    // record pointer.
    case FRAME_MSG_CREATE: NameCreate(hdr, *(const GmViewNameTag *const *)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (AtName *)AtRecord(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_PAINT: {
        AtName *tag = (AtName *)AtRecord(hdr);
        const u32 description = FrameGetChild(hdr.frameId, AT_NAME_CHILD_DESCRIPTION);
        const FramePaintData &paint = *(const FramePaintData *)data;
        // With a description, NamePaint draws background and mark itself and the message goes to
        // FrameDefProc. Passing it to AtBaseProc would bring in the base's own background as well.
        if (description && FrameIsShown(description)) {
            NamePaint(hdr, *tag, paint);
            return FrameDefProc(hdr, data, out);
        }
        // Without a description the base paints the background. The flag is lifted for a moment so
        // that NamePaint adds the mark alone.
        if ((tag->m_flags & AT_FLAG_KIND) && (paint.layers & 32)) {
            const u32 background = tag->m_flags & AT_FLAG_BACKGROUND;
            tag->m_flags &= ~AT_FLAG_BACKGROUND;
            NamePaint(hdr, *tag, paint);
            // Puts the saved bit back before AtBaseProc tests it; if it was clear, this changes
            // nothing.
            tag->m_flags |= background;
        }
        return AtBaseProc(hdr, data, out);
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
            ASSERTMSG(FrameIsDestroying(hdr.frameId), "FrameIsDestroying(hdr.frameId)");
        return 0;
    }
    case FRAME_MSG_SIZE: NameSize(hdr, *(const FrameMsgSize *)data); return 0;
    case FRAME_MSG_MEASURE: NameMeasure(hdr, *(const FrameMsgMeasure *)data); return 0;
    case FRAME_MSG_TICK: ApplyFade(AtRecord(hdr)); return 0;
    case UI_MSG_AGENT_STATUS_FLAGS: {
        AtBase *tag = AtRecord(hdr);
        const u32 *words = (const u32 *)data;
        // The data is two words, agent then flags. Unlike the name tag message, which skips other
        // agents, this one must already be addressed to the right tag.
        ASSERTMSG(words[0] == tag->m_agent, "msg.agentId == m_agent");
        if (words[1] & STATUS_BIT)
            tag->m_flags |= AT_FLAG_KIND;
        else
            tag->m_flags &= ~AT_FLAG_KIND;
        // 32 is the layer bit under which NamePaint draws the mark, so the background is not
        // redrawn.
        FrameInvalidateLayers(hdr.frameId, 32);
        return 0;
    }
    case UI_MSG_AGENT_NAME_TAG: {
        AtName *tag = (AtName *)AtRecord(hdr);
        const GmViewNameTag &record = *(const GmViewNameTag *)data;
        // The view forwards a label to its own tag; another agent's is not this tag's.
        if (record.agentId != tag->m_agent) return 0;
        ApplyRecord(tag, record, true);
        // 33 is 32 + 1, the mark's layer and the background's. The mark hangs on the client's
        // right edge and height, so it is redrawn when the text may have changed them.
        FrameInvalidateLayers(hdr.frameId, (tag->m_flags & AT_FLAG_KIND) ? 33 : 1);
        return 0;
    }
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefFlagChanged &changed = *(const PrefFlagChanged *)data;
        if (changed.pref == AT_PREF_FLAG_NO_FADE) SetFade(AtRecord(hdr), !changed.value);
        return 0;
    }
    }
    return AtBaseProc(hdr, data, out);
}

// ---- Party tags ---------------------------------------------------------------------------------------

void PartyCreate(const FrameMsgHdr &hdr, const AtPartyCreate *create) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(create, "msg.createParam");
    const u32 agent = g_gameCharCliSeam.Get()->charCliPlayerGetAgent(create->playerId);
    AtParty *tag = new AtParty(hdr.frameId, agent);
    *hdr.param = tag;
    ASSERTMSG(!tag->m_text.Count(), "!m_text.Count()");
    tag->m_color = create->color;
    u32 color = create->color;
    // A count of 0 or 1 takes the caption branch. PartyText depends on exactly one of the two text
    // children being created here.
    if (create->count < 2) {
        const u32 caption =
            FrameCreate(hdr.frameId, PARTY_CAPTION_STYLE, AT_PARTY_CHILD_CAPTION, GmAgentCaptionProc, nullptr, nullptr);
        FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_PLAYER, (void *)(unsigned_ptr)create->playerId, nullptr);
        FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_COLOR, (void *)(unsigned_ptr)color, nullptr);
        FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_FONT, (void *)(unsigned_ptr)16, nullptr);
    } else {
        // The tag borrows the shared list, so AtPartyInitialize has to run before a tag with two
        // or more members is created.
        CtlImageListImage image{s_iconList, 0};
        FrameCreate(hdr.frameId, CHILD_STYLE, AT_PARTY_CHILD_ICON, CtlImageListProc, &image, nullptr);
        const TextCoded *count = TextEncode(TEXT_PARTY_COUNT, {TextParamNumber(1, create->count)});
        const u32 label =
            FrameCreate(hdr.frameId, PARTY_COUNT_STYLE, AT_PARTY_CHILD_COUNT, CtlTextProc, (void *)count, nullptr);
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)16, nullptr);
    }
    FrameSetTextStyle(hdr.frameId, 0);
    tag->m_flags |= AT_FLAG_BACKGROUND | AT_FLAG_CLICKABLE | AT_FLAG_ABOVE_HEAD;
    tag->Hide();
}

// The count label is tried first; a lone player's tag has none and yields its caption.
u32 PartyText(u32 frame) {
    const u32 count = FrameGetChild(frame, AT_PARTY_CHILD_COUNT);
    return count ? count : FrameGetChild(frame, AT_PARTY_CHILD_CAPTION);
}

i32 PartyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: PartyCreate(hdr, *(const AtPartyCreate *const *)data); return 0;
    case FRAME_MSG_DESTROY:
        delete (AtParty *)AtRecord(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_PAINT: break; // nothing of its own beyond the base's background
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 text = PartyText(hdr.frameId);
        if (!text) return 0;
        const FrameVec2 t = FrameMeasure(text, {size.clientWidth, size.clientHeight});
        FrameSetPosition(text, {2, (size.clientHeight - t.y) / 2}, t);
        // The icon starts 1 unit after the text, which ends at t.x + 2. With text 12 by 14 in a 33
        // by 20 client, the text is at (2, 3) and the icon at (15, 2).
        if (const u32 icon = FrameGetChild(hdr.frameId, AT_PARTY_CHILD_ICON))
            FrameSetPosition(icon, {t.x + 3, (size.clientHeight - 16) / 2}, {16, 16});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const u32 text = PartyText(hdr.frameId);
        FrameVec2 s = text ? FrameMeasure(text, {measure.availWidth, measure.availHeight}) : FrameVec2{0, 0};
        if (FrameGetChild(hdr.frameId, AT_PARTY_CHILD_ICON)) {
            // 17 is the 16 wide icon and the 1 unit gap left when sizing. Text of 12 by 14 becomes
            // 29 by 16, then 33 by 20 with the margins.
            s.x += 17;
            s.y = std::max(s.y, 16.0f);
        }
        *measure.size = {s.x + 4, s.y + 4};
        return 0;
    }
    }
    return AtBaseProc(hdr, data, out);
}

} // namespace

// Linear in the squared distance: full opacity up to 1000 units, 0.55 from 3000 on. At 2000, e is
// 3000000 / 8000000 = 0.375 and the result is about 0.83.
f32 AtNameFadeOpacity(f32 distanceSquared) {
    const f32 e = std::clamp((distanceSquared - 1000000.0f) / 8000000.0f, 0.0f, 1.0f);
    return (1 - e) * 0.45f + 0.55f;
}

i32 AtNameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return NameProc(hdr, data, out);
}

i32 AtPartyProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PartyProc(hdr, data, out);
}

void AtPartyInitialize() {
    // A second call without AtPartyShutdown in between would lose the first list's handle.
    ASSERTMSG(!s_iconList, "!s_iconList");
    s_iconList =
        FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16}, {16, 16}, UiArtFile(AT_ART_PARTY_ICON), 1);
}

void AtPartyShutdown() {
    // A list that was never created is accepted, and clearing the handle allows a new
    // AtPartyInitialize.
    if (s_iconList) HandleClose(s_iconList);
    s_iconList = nullptr;
}
