// The progress bar.
#include "engine/controls/ctlprogress.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr u32 LAYER_BAR = 4;
constexpr u32 LAYER_TEXT = 6;
// Bar and text have separate layers, so one can be invalidated and painted without the other.
constexpr u32 LAYER_BAR_MASK = 1u << LAYER_BAR;
constexpr u32 LAYER_TEXT_MASK = 1u << LAYER_TEXT;
constexpr u32 AUTO_TEXT_ROOM = 64;
constexpr u32 WORLD = 2;

// One record per frame, made on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. A rate of 0 means
// the bar does not count by itself; a negative rate counts down.
struct ProgressRecord {
    u32 frameId;
    u32 current;
    u32 max;
    float rate;
    float accumulator; // increments counted but not yet applied (elapsed seconds x |rate|)
    // The coded text is kept beside the decoded one so that a language change can decode it again.
    // Both arrays count their terminating zero.
    TArray<wchar> coded;
    TArray<wchar> display;
};

ProgressRecord *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<ProgressRecord>(hdr);
}

// Bits for CTL_PROGRESS_MSG_INVALIDATE: 3 redraws the bar alone, 7 the text too, because an
// automatic text changes with the value.
u32 ValueRedraw(u32 frameId) {
    return FrameTestStyles(frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) ? 7 : 3;
}

// Sent as a message instead of calling FrameInvalidateLayers directly, so that a skin can redraw
// layers of its own.
void Redraw(u32 frameId, u32 what) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_INVALIDATE, (void *)(unsigned_ptr)what, nullptr);
}

// Widens one char at a time, which is enough for the digits and signs AutoText writes. The closing
// zero is counted, as Paint expects.
void SetText(TArray<wchar> &array, const char *text) {
    array.Grow(AUTO_TEXT_ROOM, 0);
    for (const char *c = text; *c; ++c) array.Add((wchar)*c);
    array.Add(0);
}

// The automatic text, formed in 64 bits: current x 100 overflows 32 bits above 42,949,672.
void AutoText(u32 frameId, ProgressRecord *bar) {
    char text[AUTO_TEXT_ROOM];
    if (FrameTestStyles(frameId, CTL_PROGRESS_STYLE_PERCENT_TEXT)) {
        // A maximum of 0 shows 0% instead of dividing by zero. The division rounds down: 2 of 3
        // gives 200 / 3 = 66.
        const u64 percent = bar->max ? (u64)bar->current * 100 / bar->max : 0;
        snprintf(text, sizeof(text), "%llu%%", (unsigned long long)percent);
    } else if (FrameTestStyles(frameId, CTL_PROGRESS_STYLE_VALUE_TEXT)) {
        snprintf(text, sizeof(text), "%u / %u", bar->current, bar->max);
    } else {
        // Without an automatic style, display keeps the decoded text stored by FRAME_MSG_STRING.
        return;
    }
    SetText(bar->display, text);
}

// Takes (x, y) to (-y, x), which undoes the (x, y) to (y, -x) of CtlProgressRotateRect.
const float ROTATE_ROWS[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};

void TurnBack(HGrModel model) {
    // The push and pop keep the rotation to this one model; without them later drawing would be
    // turned as well.
    GrTransformPush(WORLD);
    GrTransformMultiply(WORLD, ROTATE_ROWS[0], ROTATE_ROWS[1], ROTATE_ROWS[2]);
    GrModelSetTransform(model, 0);
    GrTransformPop(WORLD, 1);
}

// A vertical bar is filled as if it were horizontal and its model is then turned upright. For {0,
// 0, 20, 100} at one half, the rotated rectangle is {0, -20, 100, 0}, the fill {0, -20, 50, 0},
// and turning it back covers x 0 to 20 and y 0 to 50, the lower half.
void DrawBar(u32 frameId, const CtlProgressDrawData &draw) {
    const bool vertical = CtlProgressRectIsVertical(draw.barRect);
    if (draw.layers & LAYER_BAR_MASK) {
        const float fraction = draw.max ? (float)draw.current / (float)draw.max : 0;
        const FrameRect r = vertical ? CtlProgressRotateRect(draw.barRect) : draw.barRect;
        const FrameRect fill{r.x0, r.y0, r.x0 + (r.x1 - r.x0) * fraction, r.y1};
        void *model = nullptr;
        FrameAddContent(frameId, 1, 0, fill, LAYER_BAR, &model);
        if (model) {
            if (vertical) TurnBack((HGrModel)model);
            // Gives up the handle received here once the transform is set.
            HandleClose((HGrModel)model);
        }
        // Adding content can run a handler that destroys the frame, so the text is not attempted
        // on a dead one.
        if (!FrameIsValid(frameId)) return;
    }
    const FrameRect &r = draw.barRect;
    // Text appears only on a horizontal bar high enough for it: with a text height of 20 the bar
    // needs at least 17.
    if ((draw.layers & LAYER_TEXT_MASK) && draw.text && !vertical &&
        r.y1 - r.y0 >= 0.85f * FrameGetTextHeight(frameId))
        FrameSendTextMessage(frameId, CTL_PROGRESS_MSG_DRAW_TEXT, draw.text, (u32)-1, r, 0x15, 0x10, 0,
                             nullptr, nullptr);
}

void Paint(u32 frameId, ProgressRecord *bar, const FramePaintData &paint) {
    AutoText(frameId, bar);
    CtlProgressDrawData draw{paint.layers, paint.client, paint.frame, bar->current, bar->max, nullptr};
    // A count of 1 is just the terminator, so text stays null for an empty string as well as for
    // none.
    if (bar->display.Count() > 1) draw.text = bar->display.Ptr();
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_DRAW_BAR, &draw, nullptr);
}

// Example: at 95 of 100 with a rate of 10, a tick of 0.25 s accumulates 2.5, moves to 97 and keeps
// 0.5; the next makes 3.0, reaches 100 and notifies the parent.
void Tick(u32 frameId, ProgressRecord *bar, float elapsed) {
    if (bar->rate == 0) return;
    if (bar->current <= bar->max) {
        // Kept in increments rather than seconds, so that whole steps come out exact (0.25 s at 10 per
        // second twice is 5, not 4 and a rounding error).
        bar->accumulator += elapsed * std::fabs(bar->rate);
        const u32 n = (u32)std::floor(bar->accumulator);
        if (n == 0) return;
        bar->accumulator -= (float)n;
        // Both steps are cut to the distance left, so the unsigned value neither passes the
        // maximum nor wraps below 0.
        if (bar->rate > 0)
            bar->current += std::min(n, bar->max - bar->current);
        else
            bar->current -= std::min(n, bar->current);
        Redraw(frameId, ValueRedraw(frameId));
        // The redraw message may have destroyed the frame and with it the record.
        if (!FrameIsValid(frameId)) return;
        if (bar->current != 0 && bar->current != bar->max) return;
    }
    // The rate is cleared before the parent hears of it, so a new rate set from within the
    // notification survives. A current value above the maximum comes straight here, unchanged.
    // Later ticks return at the rate test.
    bar->rate = 0;
    FrameNotifyParent(frameId, 6, 0, 0);
}

// Leaves rate and accumulator alone, so a running count goes on from the new value.
void SetCurrent(u32 frameId, ProgressRecord *bar, u32 value) {
    if (value == bar->current) return;
    bar->current = value;
    Redraw(frameId, ValueRedraw(frameId));
}

} // namespace

i32 CtlProgressProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_CREATE: {
        ProgressRecord *bar = CtlInstance<ProgressRecord>::Create(hdr);
        bar->frameId = frameId;
        bar->max = 100;
        FrameSetMouseFlags(frameId, 0, ~0u);
        FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<ProgressRecord>::Destroy(hdr); return 0;
    case FRAME_MSG_LANGUAGE: {
        ProgressRecord *bar = Record(hdr);
        // The new decoding comes back as FRAME_MSG_STRING, which replaces display.
        if (bar->coded.Count()) FrameDecodeString(frameId, bar->coded.Ptr(), 0);
        break;
    }
    case FRAME_MSG_STRING: {
        ProgressRecord *bar = Record(hdr);
        const wchar *text = ((const FrameStringMsgData *)data)->text;
        bar->display.Copy(text, StrLen(text) + 1);
        Redraw(frameId, 4);
        break;
    }
    case FRAME_MSG_PAINT: Paint(frameId, Record(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, 1.5f * FrameGetTextHeight(frameId)};
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        Redraw(frameId, ValueRedraw(frameId));
        // ValueRedraw leaves the text out when there is no automatic style, but a new text style
        // affects a set text too. The position update follows because the measured height depends
        // on the text height.
        Redraw(frameId, 4);
        FrameUpdatePosition(frameId);
        break;
    case FRAME_MSG_TICK: Tick(frameId, Record(hdr), ((const FrameTickData *)data)->elapsed); break;
    case CTL_PROGRESS_MSG_GET_CURRENT:
        ASSERTMSG(out, "curr");
        *(u32 *)out = Record(hdr)->current;
        break;
    case CTL_PROGRESS_MSG_GET_MAX:
        ASSERTMSG(out, "max");
        *(u32 *)out = Record(hdr)->max;
        break;
    case CTL_PROGRESS_MSG_SET_CURRENT: SetCurrent(frameId, Record(hdr), (u32)(unsigned_ptr)data); break;
    case CTL_PROGRESS_MSG_SET_RATE: {
        ASSERTMSG(data, "incrementsPerSecond");
        ProgressRecord *bar = Record(hdr);
        const float rate = *(const float *)data;
        if (rate == bar->rate) break;
        bar->rate = rate;
        // A fraction gathered at the old rate must not count towards the first step at the new
        // one.
        bar->accumulator = 0;
        FrameRegisterMessage(frameId, FRAME_MSG_TICK);
        break;
    }
    case CTL_PROGRESS_MSG_SET_MAX: {
        ProgressRecord *bar = Record(hdr);
        const u32 max = (u32)(unsigned_ptr)data;
        if (max == bar->max) break;
        bar->max = max;
        Redraw(frameId, ValueRedraw(frameId));
        break;
    }
    case CTL_PROGRESS_MSG_SET_PERCENT: {
        // p x max / 100 in 64 bits: 32 bits would wrap for large maxima.
        ProgressRecord *bar = Record(hdr);
        // Rounds down: 33 percent of 10 gives 330 / 100 = 3.
        SetCurrent(frameId, bar, (u32)((u64)(u32)(unsigned_ptr)data * bar->max / 100));
        break;
    }
    case CTL_PROGRESS_MSG_SET_TEXT: {
        ASSERTMSG(!FrameTestStyles(frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK),
                  "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
        ProgressRecord *bar = Record(hdr);
        const wchar *text = (const wchar *)data;
        if (!text) {
            bar->coded.Clear();
            bar->display.Clear();
            Redraw(frameId, 4);
            break;
        }
        // The count is tested first because there is no string to compare before the first text or
        // after a clear.
        if (bar->coded.Count() && StrCmp(bar->coded.Ptr(), text) == 0) break;
        bar->coded.Copy(text, StrLen(text) + 1);
        // No redraw here: the text on display changes only when FRAME_MSG_STRING brings the
        // decoded form.
        FrameDecodeString(frameId, text, 0);
        break;
    }
    case CTL_PROGRESS_MSG_DRAW_TEXT: {
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        FrameAddTextExData ex{text.text, text.textStyle, text.rect, text.value1, text.value2,
                              (FrameTextParams *)text.data, (TArray<HGrModel> *)text.models};
        FrameAddTextEx(frameId, ex);
        break;
    }
    case CTL_PROGRESS_MSG_DRAW_BAR: DrawBar(frameId, *(const CtlProgressDrawData *)data); break;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const u32 what = (u32)(unsigned_ptr)data;
        u32 layers = 0;
        if (what & 3) layers |= LAYER_BAR_MASK;
        if (what & 4) layers |= LAYER_TEXT_MASK;
        if (layers) FrameInvalidateLayers(frameId, layers);
        break;
    }
    }
    // A handler above may have led to the frame's destruction; the base procedure must not be
    // called for it then.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

u32 CtlProgressGetMax(u32 frameId) {
    u32 max = 0;
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_GET_MAX, nullptr, &max);
    return max;
}

void CtlProgressSetIncrementsPerSecond(u32 frameId, float incrementsPerSecond) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_RATE, &incrementsPerSecond, nullptr);
}

// A square counts as horizontal, since the height must be strictly greater.
bool CtlProgressRectIsVertical(const FrameRect &rect) {
    ASSERTMSG(MathRectIsValid(rect), "MathRectIsValid(rect)");
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

// Negating swaps the order of the x edges, so -x1 comes first to keep the lower edge below the
// upper.
FrameRect CtlProgressRotateRect(const FrameRect &rect) {
    return {rect.y0, -rect.x1, rect.y1, -rect.x0};
}

// The handles stay open and remain the caller's to close.
void CtlProgressRotateModels(u32 count, const HGrModel *models) {
    for (u32 i = 0; i < count; ++i) TurnBack(models[i]);
}
