// The slider.
#include "engine/controls/ctlslider.h"

#include "base/core/assert.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Keeps the thumb's place as a fraction from 0 to 1 of its travel and derives the integer value
// from it by rounding. Paint works out the thumb size and the travel, which the mouse handlers
// then use to turn a pointer position into a fraction. Drags, paging steps and arrow keys go
// through SetFraction, which moves the thumb and tells the parent; CTL_SLIDER_MSG_SET_VALUE writes
// the fraction directly and sends no notification. A parent may destroy the frame while it is
// being notified, so the record must not be touched after that until FrameIsValid has been
// checked.
constexpr u32 FLAG_DRAGGING = 0x1;
// Track and thumb have a layer each, so the thumb can be painted again without the track.
constexpr u32 LAYER_TRACK = 4;
constexpr u32 LAYER_THUMB = 5;
constexpr u32 LAYER_TRACK_MASK = 1u << LAYER_TRACK;
constexpr u32 LAYER_THUMB_MASK = 1u << LAYER_THUMB;
constexpr u32 PAGING_TIMER = 0;
// The wait between the first paging step, taken on the press itself, and the first repeat; later
// waits come from StepSize.
constexpr float PAGING_DELAY = 0.25f;
constexpr u32 WORLD = 2;

struct SliderRecord {
    u32 flags;
    float dragOffset;
    u32 frameId;
    CtlSliderRange range;
    // A drag can leave this between two whole steps until the release snaps it.
    float fraction;
    float pagingTarget;
    float thumbWidth, thumbHeight;
    float travelX, travelY;
    // Owned by the record: closed when the thumb is painted again and when the frame is destroyed.
    HGrModel thumbModel;
};

SliderRecord *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<SliderRecord>(hdr);
}

bool Vertical(const SliderRecord *s) {
    return FrameTestStyles(s->frameId, CTL_SLIDER_STYLE_VERTICAL) != 0;
}

// max - min in 64 bits; 0 for a range of one value, where nothing divides by it.
double Span(const SliderRecord *s) {
    return (double)((i64)s->range.max - (i64)s->range.min);
}

// Whole steps above range.min, halves rounded up: over 0 to 10 a fraction of 0.25 gives 2.5, so 3.
// The floor of 0 keeps a negative span away from the unsigned cast.
u64 Steps(const SliderRecord *s, float fraction) {
    return (u64)std::llround(std::max(0.0, (double)fraction * Span(s)));
}

// Added in 64 bits because the steps of a wide range can exceed an i32: -2000000000 to 2000000000
// has 4000000000 of them.
i32 Value(const SliderRecord *s) {
    return (i32)((i64)s->range.min + (i64)Steps(s, s->fraction));
}

// The record goes out zeroed, since the class handler takes three zeros to mean that no skin has
// answered.
CtlSliderMetrics Metrics(u32 frameId) {
    CtlSliderMetrics metrics{0, 0, 0};
    FrameSendMessage(frameId, CTL_SLIDER_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

// The thumb model stands at the rounded value.
void MoveThumb(SliderRecord *s) {
    // With no model to shift, the thumb layer is invalidated instead; Paint then makes a model and
    // calls back here.
    if (!s->thumbModel) {
        FrameInvalidateLayers(s->frameId, LAYER_THUMB_MASK);
        return;
    }
    const double span = Span(s);
    // Range 0 to 4, travel 100, fraction 0.6: 2.4 rounds to 2 steps, and 2 * 100 / 4 puts the
    // thumb at 50.
    const float offset =
        span > 0 ? (float)((double)Steps(s, s->fraction) * (Vertical(s) ? s->travelY : s->travelX) / span) : 0;
    // Paint builds the thumb at offset 0, so this shift is its whole placement along the bar. The
    // push and pop leave the caller's transform as it was.
    GrTransformPush(WORLD);
    GrTransformIdentity(WORLD);
    GrTransformTranslate(WORLD, Vertical(s) ? GrVec3{0, offset, 0} : GrVec3{offset, 0, 0});
    GrModelSetTransform(s->thumbModel, 0);
    GrTransformPop(WORLD, 1);
}

// A user's change: clamped, and notified when the value changed.
void SetFraction(SliderRecord *s, float fraction) {
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (fraction == s->fraction) return;
    // Many fractions round to one value: over 0 to 10, going from 0.31 to 0.34 stays at 3, so the
    // parent hears nothing.
    const i32 before = Value(s);
    s->fraction = fraction;
    MoveThumb(s);
    if (Value(s) != before) FrameNotifyParent(s->frameId, 7, (u32)Value(s), 0);
}

// Treats the pointer as the wanted thumb centre, hence the half thumb taken off: with travel 100
// and a thumb 8 wide, x = 54 gives 0.5. The coordinate across the bar is ignored, and without
// travel the result is 0.
float FractionAt(const SliderRecord *s, float x, float y) {
    const float f = Vertical(s) ? (s->travelY > 0 ? (y - s->thumbHeight / 2) / s->travelY : 0)
                                : (s->travelX > 0 ? (x - s->thumbWidth / 2) / s->travelX : 0);
    return std::clamp(f, 0.0f, 1.0f);
}

float StepSize(const SliderRecord *s) {
    const double span = Span(s);
    return span > 0 ? (float)(1.0 / span) : 0;
}

// One step towards the paging target; false when that would not bring the thumb nearer.
bool StepTowardsTarget(SliderRecord *s) {
    const float step = StepSize(s);
    const float candidate = s->fraction < s->pagingTarget ? s->fraction + step : s->fraction - step;
    // Range 0 to 10, fraction 0.3, target 0.52: the thumb goes to 0.4 and 0.5, then stops because
    // 0.6 would be further away. The strict comparison also ends paging when the step is 0.
    if (!(std::fabs(candidate - s->pagingTarget) < std::fabs(s->fraction - s->pagingTarget))) return false;
    SetFraction(s, candidate);
    return true;
}

void AddSolid(u32 frameId, const FrameAddContentData &add, u32 color) {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(color, 0x3E0, 0);
    FrameAddTexture(frameId, add.rect, material, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
    HandleClose(material);
}

// The sizes are refreshed whichever layers are painted, because hit tests and MoveThumb rely on
// them.
void Paint(SliderRecord *s, const FramePaintData &paint) {
    const u32 frameId = s->frameId;
    const CtlSliderMetrics metrics = Metrics(frameId);
    const float w = paint.width, h = paint.height;
    s->thumbWidth = metrics.thumbWidth;
    s->thumbHeight = metrics.thumbHeight;
    s->travelX = w - metrics.thumbWidth;
    s->travelY = h - metrics.thumbHeight;
    const bool vertical = Vertical(s);
    if (paint.layers & LAYER_THUMB_MASK) {
        HandleCloseSafe(s->thumbModel);
        // Cleared before FrameAddContent, so that a destroy during that call cannot close the same
        // model twice.
        s->thumbModel = nullptr;
        const FrameRect thumb = vertical ? FrameRect{w / 2 - s->thumbWidth / 2, 0, w / 2 + s->thumbWidth / 2, s->thumbHeight}
                                         : FrameRect{0, h / 2 - s->thumbHeight / 2, s->thumbWidth, h / 2 + s->thumbHeight / 2};
        void *model = nullptr;
        FrameAddContent(frameId, 2, 0, thumb, LAYER_THUMB, &model);
        // If the frame went away during the call, so did the record; the new model then has no
        // owner and is closed here.
        if (!FrameIsValid(frameId)) {
            if (model) HandleClose((HGrModel)model);
            return;
        }
        s->thumbModel = (HGrModel)model;
        if (s->thumbModel) MoveThumb(s);
    }
    if (paint.layers & LAYER_TRACK_MASK) {
        const float t = metrics.trackThickness;
        const FrameRect track = vertical ? FrameRect{w / 2 - t / 2, 0, w / 2 + t / 2, h} : FrameRect{0, h / 2 - t / 2, w, h / 2 + t / 2};
        FrameAddContent(frameId, 1, 0, track, LAYER_TRACK, nullptr);
    }
}

void MouseDown(SliderRecord *s, const FrameMouseMsg &mouse) {
    const u32 frameId = s->frameId;
    // Sent before anything moves, so the parent learns of the press ahead of any value change it
    // causes.
    FrameNotifyParent(frameId, 6, 0, 0);
    if (!FrameIsValid(frameId)) return;
    const bool vertical = Vertical(s);
    const float x0 = vertical ? 0 : s->fraction * s->travelX;
    const float y0 = vertical ? s->fraction * s->travelY : 0;
    const bool inside = mouse.x >= x0 && mouse.x < x0 + s->thumbWidth && mouse.y >= y0 && mouse.y < y0 + s->thumbHeight;
    if (inside) {
        // Keeps the grabbed point under the pointer: with travel 100, a thumb 8 wide and fraction
        // 0.5 the centre is at 54, so a press at 56 stores 2, and moving to 66 gives (66 - 2 - 4)
        // / 100 = 0.6.
        s->dragOffset = vertical ? mouse.y - (y0 + s->thumbHeight / 2) : mouse.x - (x0 + s->thumbWidth / 2);
        SetFraction(s, vertical ? FractionAt(s, 0, mouse.y - s->dragOffset) : FractionAt(s, mouse.x - s->dragOffset, 0));
        if (FrameIsValid(frameId)) s->flags |= FLAG_DRAGGING;
        return;
    }
    s->pagingTarget = FractionAt(s, mouse.x, mouse.y);
    if (StepTowardsTarget(s) && FrameIsValid(frameId)) FrameTimerSet(frameId, PAGING_TIMER, PAGING_DELAY);
}

float DragFraction(const SliderRecord *s, const FrameMouseMsg &mouse) {
    return Vertical(s) ? FractionAt(s, 0, mouse.y - s->dragOffset) : FractionAt(s, mouse.x - s->dragOffset, 0);
}

} // namespace

i32 CtlSliderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind == 1) {
            AddSolid(frameId, add, 0xFFC8C8C8);
            return 1;
        }
        // A disabled slider draws its thumb in the track's colour.
        if (add.kind == 2) {
            AddSolid(frameId, add, FrameIsEnabled(frameId) ? 0xFF808080 : 0xFFC8C8C8);
            return 1;
        }
        break;
    }
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_CREATE: {
        SliderRecord *s = CtlInstance<SliderRecord>::Create(hdr);
        s->frameId = frameId;
        if (const CtlSliderRange *range = *(const CtlSliderRange **)data) s->range = *range;
        break;
    }
    case FRAME_MSG_DESTROY: {
        HandleCloseSafe(Record(hdr)->thumbModel);
        CtlInstance<SliderRecord>::Destroy(hdr);
        return 0;
    }
    case FRAME_MSG_PAINT: Paint(Record(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0) MouseDown(Record(hdr), mouse);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        SliderRecord *s = Record(hdr);
        // During a drag the pointer carries the thumb; during paging it moves just the target that
        // the next timer tick steps towards.
        if (s->flags & FLAG_DRAGGING)
            SetFraction(s, DragFraction(s, mouse));
        else if (mouse.buttonState & 1)
            s->pagingTarget = FractionAt(s, mouse.x, mouse.y);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button != 0) break;
        SliderRecord *s = Record(hdr);
        if (s->flags & FLAG_DRAGGING) {
            // Snapped to the rounded value, without a further notification.
            const double span = Span(s);
            // Over 0 to 4 a release at 0.6 is 2 steps, so the fraction becomes 0.5.
            const float f = DragFraction(s, mouse);
            s->fraction = span > 0 ? (float)((double)Steps(s, f) / span) : 0;
            MoveThumb(s);
            s->flags &= ~FLAG_DRAGGING;
        } else {
            FrameTimerKill(frameId, PAGING_TIMER);
        }
        FrameNotifyParent(frameId, 8, (u32)Value(s), 0);
        break;
    }
    case FRAME_MSG_TIMER: {
        if (((const FrameMsgTimer *)data)->code != PAGING_TIMER) break;
        SliderRecord *s = Record(hdr);
        // Waits of 1 / span add up to the same time for a full track whatever the range: 100 waits
        // of 0.01 or 10 of 0.1.
        if (StepTowardsTarget(s) && FrameIsValid(frameId)) FrameTimerSet(frameId, PAGING_TIMER, StepSize(s));
        break;
    }
    case FRAME_MSG_KEY_DOWN: {
        const u32 key = ((const FrameKeyMsg *)data)->key;
        SliderRecord *s = Record(hdr);
        if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT) {
            SetFraction(s, s->fraction + StepSize(s));
            return 1;
        }
        if (key == CTL_KEY_LEFT || key == CTL_KEY_UP) {
            SetFraction(s, s->fraction - StepSize(s));
            return 1;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const CtlSliderMetrics metrics = Metrics(frameId);
        // The length grows with the range, half a thickness per step: 0 to 10 with the default
        // metrics asks for 80 by 16 when horizontal.
        const float r = (float)Span(Record(hdr));
        if (Vertical(Record(hdr))) {
            const float width = std::max(metrics.thumbWidth, metrics.trackThickness);
            *measure.size = {width, r * width * 0.5f};
        } else {
            const float height = std::max(metrics.thumbHeight, metrics.trackThickness);
            *measure.size = {r * height * 0.5f, height};
        }
        break;
    }
    case FRAME_MSG_TEXT_STYLE: FrameUpdatePosition(frameId); break;
    case CTL_SLIDER_MSG_SET_RANGE: {
        SliderRecord *s = Record(hdr);
        // The fraction is kept, so the value scales without a notification: 5 in 0 to 10 becomes
        // 50 in 0 to 100. The wanted size depends on the span, hence the position update.
        s->range = *(const CtlSliderRange *)data;
        FrameInvalidateLayers(frameId, LAYER_THUMB_MASK);
        FrameUpdatePosition(frameId);
        break;
    }
    case CTL_SLIDER_MSG_SET_VALUE: {
        SliderRecord *s = Record(hdr);
        // The value travels in the pointer itself. Over -5 to 5, a value of 0 gives 5 / 10 = 0.5.
        const i32 value = (i32)(std::intptr_t)data;
        ASSERTMSG(value >= s->range.min, "value >= m_range.min");
        ASSERTMSG(value <= s->range.max, "value <= m_range.max");
        const double span = Span(s);
        const float fraction =
            span > 0 ? std::clamp((float)(((double)value - s->range.min) / span), 0.0f, 1.0f) : 0.0f;
        if (fraction != s->fraction) {
            s->fraction = fraction;
            MoveThumb(s);
        }
        break;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        ASSERTMSG(out, "value");
        *(i32 *)out = Value(Record(hdr));
        break;
    case CTL_SLIDER_MSG_METRICS: {
        // The default, unless a skin above answered.
        CtlSliderMetrics &metrics = *(CtlSliderMetrics *)out;
        // One nonzero field counts as an answer, and the other fields then keep their zeros.
        if (metrics.trackThickness == 0 && metrics.thumbHeight == 0 && metrics.thumbWidth == 0) metrics = {4, 16, 8};
        break;
    }
    }
    // A handler above may have notified a parent that destroyed the frame; the base class must not
    // see the message then.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}
