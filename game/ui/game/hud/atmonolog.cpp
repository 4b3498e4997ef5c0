// Speech bubbles: what an agent says, in a bubble whose tail points at the agent, above its head. The text is
// cleaned before it shows (template links lose their code, paragraph tags go, the chat filter runs, short
// bubbles are cut), and the bubble fades out after a time that grows with its length.
#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_STYLE = 0x100001; // a model-style label that only decodes
constexpr f32 MAX_WIDTH = 256;
constexpr u32 ART_MODE = 7;
constexpr u32 BUBBLE_ART = 64; // the bubble art's side in pixels

// m_source keeps the decoded text as it came and m_display the cleaned one. Cleaning loses
// characters, so a new filter level has to start again from the source.
class AtMonolog final : public AtAvoid {
public:
    using AtAvoid::AtAvoid;
    TLink m_link;
    TArray<wchar> m_display{128};
    TArray<wchar> m_source{128};
};

AtMonolog *Record(const FrameMsgHdr &hdr) {
    return (AtMonolog *)AtRecord(hdr);
}

// The count is tested first, as an array without elements has no first character to read.
bool Empty(const TArray<wchar> &text) {
    return !text.Count() || !text[0];
}

// Cleaning works in place, hence the copy; m_source is left untouched for the next rebuild.
void Rebuild(AtMonolog *bubble, u32 level) {
    bubble->m_display.Copy(bubble->m_source.Ptr(), bubble->m_source.Count());
    AtSpeechClean(&bubble->m_display, level, (bubble->m_flags & AT_FLAG_SHORT) != 0);
}

void Create(const FrameMsgHdr &hdr, const GmViewSpeech *speech) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(speech, "msg.createParam");
    // Stored before the label is made, because the label's notification is handled with this
    // record.
    AtMonolog *bubble = new AtMonolog(hdr.frameId, speech->agentId);
    *hdr.param = bubble;
    if (speech->flag) bubble->m_flags |= AT_FLAG_SHORT;
    // A given duration starts counting at creation, 2500 giving 2.5 seconds. The flag tells
    // OnDecoded not to replace it with one based on the text.
    if (speech->durationMs > 0) {
        FrameTimerSet(hdr.frameId, 0, (f32)speech->durationMs / 1000);
        bubble->m_flags |= AT_FLAG_KIND;
    }
    const wchar *coded = speech->text;
    const u32 label = FrameCreate(hdr.frameId, TEXT_STYLE, AT_MONOLOG_CHILD_TEXT, CtlTextProc, (void *)coded, nullptr);
    u32 white = 0xFFFFFFFF;
    FrameSendMessage(label, CTLTEXT_MSG_SET_MODEL_COLOR, &white, nullptr);
    FrameRegisterMessage(hdr.frameId, UI_MSG_CUSTOMIZE_CHANGED);
    FrameEnable(hdr.frameId, 0);
    bubble->m_flags |= AT_FLAG_ABOVE_HEAD;
    // Stays hidden until OnDecoded has a text to show.
    bubble->Hide();
}

void OnDecoded(const FrameMsgHdr &hdr, AtMonolog *bubble) {
    CtlTextGetDecodedText(FrameGetChild(hdr.frameId, AT_MONOLOG_CHILD_TEXT), &bubble->m_source);
    // Makes sure the source holds at least a terminator, so that Rebuild copies a proper empty
    // string.
    if (!bubble->m_source.Count()) bubble->m_source.Add(0);
    Rebuild(bubble, PrefGetChatFilterLevel());
    // The time comes from the cleaned text, so it must follow Rebuild; a bubble that was cut short
    // also fades sooner if the time depends on length.
    if (!(bubble->m_flags & AT_FLAG_KIND))
        FrameTimerSet(hdr.frameId, 0, GmApiGetTextDisplayTime(bubble->m_display.Ptr()));
    bubble->Show();
    FrameInvalidate(hdr.frameId);
}

void Paint(const FrameMsgHdr &hdr, const AtMonolog &bubble, const FramePaintData &paint) {
    if (paint.layers & 1) {
        const FrameRect &c = paint.client;
        // The tail's cell: under the anchor, kept inside the bubble's straight edge.
        const f32 o = std::max(0.0f, std::min(bubble.m_anchorX - bubble.m_placedX, bubble.m_x1 - bubble.m_x0)) - 4;
        // The tail cell is 8 wide and centred on the anchor, at least 4 from the left edge and
        // ending 4 before the right. In a bubble 100 wide with the anchor at 50 it spans 46..54;
        // with the anchor at the far right it stops at 88..96.
        const f32 t = std::max(4.0f, std::min(o, c.x1 - c.x0 - 12));
        const f32 xs[6] = {c.x0, c.x0 + 4, c.x0 + t, c.x0 + t + 8, c.x1 - 4, c.x1};
        // Runs from y1 to y0 to match the art's v order. The last row is 10 high in both and holds
        // the tail.
        const f32 ys[4] = {c.y1, c.y1 - 4, c.y0 + 10, c.y0};
        const u32 us[6] = {0, 4, 28, 36, 60, 64}; // u 0, 0.0625, 0.4375, 0.5625, 0.9375, 1 of 64 pixels
        const u32 vs[4] = {0, 4, 54, 64};         // v 0, 0.0625, 0.84375, 1
        for (u32 row = 0; row < 3; ++row)
            for (u32 col = 0; col < 5; ++col) {
                // A tail at either end leaves no straight piece on that side, and a narrow bubble
                // can even turn a cell's edges round; such cells are not drawn.
                if (xs[col + 1] <= xs[col] || ys[row] <= ys[row + 1]) continue;
                FrameAddArt(hdr.frameId, {xs[col], ys[row + 1], xs[col + 1], ys[row]}, UiArtFile(AT_ART_BUBBLE),
                            {BUBBLE_ART, BUBBLE_ART}, {us[col], vs[row]}, {us[col + 1] - us[col], vs[row + 1] - vs[row]},
                            ART_MODE, 0, 0, nullptr);
            }
    }
    if ((paint.layers & (1u << 6)) && !Empty(bubble.m_display))
        FrameAddText(hdr.frameId, bubble.m_display.Ptr(), (u32)-1, paint.client, 0, -1, 0, 0xFFFFFFFF, nullptr,
                     nullptr, 6);
}

} // namespace

i32 AtMonologProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Adds its style bit, then breaks so that AtBaseProc also handles the message.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= 0x1; break;
    case FRAME_MSG_CREATE: Create(hdr, *(const GmViewSpeech *const *)data); return 0;
    case FRAME_MSG_DESTROY:
        delete Record(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_PAINT: Paint(hdr, *Record(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_GET_INSETS:
        // The same 4 and 10 pixel borders that Paint draws, which keep the text off the edge and
        // the tail.
        if (out) *(FrameInsets *)out = {4, 10, 4, 4};
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        // Only the decoding label's notification counts; it is what first fills and shows the
        // bubble.
        if (notify.childCode == AT_MONOLOG_CHILD_TEXT && notify.notifyId == FRAME_NOTIFY_EX)
            OnDecoded(hdr, Record(hdr));
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const AtMonolog &bubble = *Record(hdr);
        // An available width of 0 or less sets no limit, so 256 applies; 180 gives 180 and 400
        // gives 256.
        const f32 width = measure.availWidth > 0 ? std::min(measure.availWidth, MAX_WIDTH) : MAX_WIDTH;
        FrameVec2 size{0, 0};
        // Before the text is decoded the measured size stays zero, and the result is 2 by 2.
        if (!Empty(bubble.m_display))
            size = FrameMeasureText(hdr.frameId, bubble.m_display.Ptr(), (u32)-1, {0, 0, width, measure.availHeight},
                                    0, -1, 0, nullptr);
        *measure.size = {size.x + 2, size.y + 2};
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (*(const u32 *)data == 0) FrameFadeOpacity(hdr.frameId, 1, 0, 1, 1);
        return 0;
    case UI_MSG_CUSTOMIZE_CHANGED: {
        AtMonolog *bubble = Record(hdr);
        // Before decoding there is nothing to redo, and OnDecoded will read the level itself.
        if (Empty(bubble->m_display) || Empty(bubble->m_source)) return 0;
        // The level comes with the message. The fade timer is left running, so a new filter level
        // does not prolong the bubble.
        Rebuild(bubble, *(const u32 *)data);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    }
    return AtBaseProc(hdr, data, out);
}

// Gives an empty string for an unknown frame or another kind of text. The pointer leads into the
// bubble's own array, so it must not be kept past a rebuild or the bubble's end.
const wchar *AtMonologGetText(u32 frameId) {
    const AtBase *text = AtFind(frameId);
    const AtMonolog *bubble = text ? dynamic_cast<const AtMonolog *>(text) : nullptr;
    return bubble && bubble->m_display.Count() ? bubble->m_display.Ptr() : u"";
}

