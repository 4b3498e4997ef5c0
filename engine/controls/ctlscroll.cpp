// The scroll bar. The vertical bar is the base class; the horizontal bar overrides its geometry operations.
#include "engine/controls/ctlscroll.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/grbuild.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr u32 LAYER_TRACK = 4;
constexpr u32 LAYER_THUMB = 5;
constexpr u32 LAYER_TRACK_MASK = 1u << LAYER_TRACK;
constexpr u32 LAYER_THUMB_MASK = 1u << LAYER_THUMB;
constexpr float MIN_THUMB = 32;
// A held arrow or track part repeats first after the delay, then once per period.
constexpr float REPEAT_DELAY = 0.5f;
constexpr float REPEAT_PERIOD = 0.1f;
constexpr float GLIDE_SECONDS = 0.25f;
constexpr u32 REPEAT_TIMER = 0;

enum : u32 {
    KEY_PAGE_DOWN = 26,
    KEY_PAGE_UP = 27,
};

// A glide in progress: the whole distance in positions, and the seconds run so far, capped at
// GLIDE_SECONDS.
struct CtlScrollGlideState {
    i32 amount;
    float elapsed;
};

// Example for a vertical bar 12 wide and 224 high with default metrics, range 0 to 99, page 20 and
// position 10: f = 12, b = 212, thumbLength = 40, step = 2, t0 = 192, t1 = 152. "Back" is the end
// of the first position, "forward" the end of the last.
struct Geometry {
    float f, b;              // where the forward and the back arrow begin
    float thumbLength, step; // step: track units per position
    float t0, t1;            // leading and trailing edge of the thumb
};

struct Rect {
    float x0, y0, x1, y1;
};

// The vertical bar. Positions grow downward, towards smaller y.
class CtlScroll {
public:
    virtual ~CtlScroll() { delete m_glide; }

    virtual Rect ForwardArrowRect(float b) const { return {0, 0, m_dims.x, b}; }
    virtual Rect BackArrowRect(float b) const { return {0, b, m_dims.x, m_dims.y}; }
    virtual Rect SpanRect(float c1, float c2) const { return {0, c1, m_dims.x, c2}; }
    // True when a lies nearer the back end than b. HitTest needs only this to work along either
    // axis.
    virtual bool IsBefore(float a, float b) const { return a > b; }
    // A bar too short for two arrows is split in half between them, which leaves a track of length
    // 0.
    virtual float ForwardBoundary() const { return std::min(ArrowLength(), m_dims.y / 2); }
    virtual float BackBoundary(float f) const { return m_dims.y - f; }
    virtual float Advance(float c, float d) const { return c - d; }
    virtual float ThumbEdge(float back, float forward, float step, float thumbLength) const {
        // While the thumb is held it follows the mouse, not m_pos, so it glides between positions
        // instead of jumping. The limits keep both of its edges within the track.
        if (m_element == CTL_SCROLL_ELEMENT_THUMB)
            return std::min(back, std::max(forward + thumbLength, m_mouse + m_grabOffset));
        return Advance(back, step * (float)ThumbSteps());
    }
    virtual float Thickness() const { return m_dims.x; }
    virtual float Length() const { return m_dims.y; }
    virtual float DragDistance(float b, float x) const { return b - x; }

    // The part pressed by the mouse, NONE while nothing is held. It also decides in ThumbEdge
    // whether the thumb follows the mouse.
    u32 m_element = CTL_SCROLL_ELEMENT_NONE;
    u32 m_frame = 0;
    // Set by Paint alone, so until the first paint there is no length and hit tests find nothing
    // beyond coordinate 0.
    FrameVec2 m_dims{0, 0};
    float m_mouse = 0;
    u32 m_pageSize = 0;
    // Changes only through the set messages. Mouse, keys and glide merely notify the parent, which
    // has to answer with CTL_SCROLL_MSG_SET_POS for the bar to move.
    i32 m_pos = 0;
    CtlScrollRange m_range{0, 0};
    u32 m_axis = 1;
    // Owned by the bar; null when no glide is running.
    CtlScrollGlideState *m_glide = nullptr;
    // Distance from the thumb's leading edge to the point where it was grabbed, kept so that the
    // thumb does not jump to the mouse.
    float m_grabOffset = 0;

    // Positions in the range, in 64 bits: a full 32-bit range holds 2^32 of them.
    u64 Positions() const { return (u64)((i64)m_range.max - (i64)m_range.min + 1); }
    // Range 0 to 19 with a page of 20 does not scroll; 0 to 20 does.
    bool Scrolls() const { return (u64)m_pageSize < Positions(); }
    // The first position of the page in reverse order, mirrored.
    i64 Mirror(i64 pos) const { return (i64)m_range.max + m_range.min - m_pageSize + 1 - pos; }

    // The last allowed position is the one whose page ends at the maximum: 99 - 20 + 1 = 80 for
    // range 0 to 99 and page 20. The early return also guarantees low <= high, which std::clamp
    // requires.
    i32 Clamp(i64 pos) const {
        if (!Scrolls()) return m_range.min;
        i64 high = (i64)m_range.max - m_pageSize + 1;
        return (i32)std::clamp(pos, (i64)m_range.min, high);
    }

    // Steps between the back end and the thumb. In the reverse style position 10 of the range
    // above becomes 99 - 20 + 1 - 10 = 70, and mirroring 70 gives 10 again, so PosFromCoord can
    // use the same function to go back.
    i64 ThumbSteps() const {
        i64 k = FrameTestStyles(m_frame, CTL_SCROLL_STYLE_REVERSE) ? Mirror(m_pos) : m_pos;
        return k - m_range.min;
    }

    // An arrow length of 0 means square arrows, as long as the bar is thick.
    float ArrowLength() const {
        CtlScrollMetrics metrics = Metrics();
        return metrics.arrowLength != 0 ? metrics.arrowLength : Thickness();
    }

    CtlScrollMetrics Metrics() const {
        // Starts at zero so that values no handler fills in select the defaults.
        CtlScrollMetrics metrics{0, 0};
        FrameSendMessage(m_frame, CTL_SCROLL_MSG_METRICS, &metrics, nullptr);
        return metrics;
    }

    // The thumb's length and the track units per position: proportional to the page, at least 32 (or half
    // a track shorter than 64); the whole track and no step when the page covers the range.
    void CtlScrollThumbStep(float f, float b, float *thumbLength, float *step) const {
        const float track = std::fabs(b - f);
        if (!Scrolls()) {
            *thumbLength = track;
            *step = 0;
            return;
        }
        // With a track of 200, a page of 20 in 100 positions gives a thumb of 40 and a step of 160
        // / 80 = 2. A page of 10 in 1000 would give 2, so the thumb becomes 32 and the step 168 /
        // 990. The divisor is not 0 because the page is smaller than the range here.
        const u64 n = Positions();
        *thumbLength = track * (float)((double)m_pageSize / (double)n);
        if (*thumbLength < MIN_THUMB) *thumbLength = std::min(track * 0.5f, MIN_THUMB);
        *step = (track - *thumbLength) / (float)(n - m_pageSize);
    }

    // The order matters: the back boundary mirrors the forward one, and the thumb's edges need its
    // length and step.
    Geometry Compute() const {
        Geometry g;
        g.f = ForwardBoundary();
        g.b = BackBoundary(g.f);
        CtlScrollThumbStep(g.f, g.b, &g.thumbLength, &g.step);
        g.t0 = ThumbEdge(g.b, g.f, g.step, g.thumbLength);
        g.t1 = Advance(g.t0, g.thumbLength);
        return g;
    }

    // The element under a coordinate along the axis; for the thumb, the grab offset too.
    u32 HitTest(float x, float *grabOffset) const {
        // The negated comparison rejects a NaN coordinate as well as a negative one.
        if (!(x >= 0) || x > Length()) return CTL_SCROLL_ELEMENT_NONE;
        const Geometry g = Compute();
        if (IsBefore(x, g.b)) return CTL_SCROLL_ELEMENT_ARROW_BACK;
        if (IsBefore(g.f, x)) return CTL_SCROLL_ELEMENT_ARROW_FORWARD;
        if (IsBefore(x, g.t0)) return CTL_SCROLL_ELEMENT_PAGE_BACK;
        if (IsBefore(g.t1, x)) return CTL_SCROLL_ELEMENT_PAGE_FORWARD;
        if (grabOffset) *grabOffset = std::fabs(g.t0 - x);
        return CTL_SCROLL_ELEMENT_THUMB;
    }

    // Inverse of ThumbEdge: takes the grab offset off to get the thumb's leading edge, then rounds
    // to the nearest step. With b = 212, step 2, the mouse at 182 and an offset of 10, (212 - 182
    // - 10) / 2 gives position 10. A step of 0 means that nothing scrolls and yields the minimum.
    i32 PosFromCoord(float x, float b, float step) const {
        i64 d = step > 0 ? (i64)std::llround((DragDistance(b, x) - m_grabOffset) / step) : 0;
        i64 candidate = (i64)m_range.min + d;
        if (FrameTestStyles(m_frame, CTL_SCROLL_STYLE_REVERSE)) candidate = Mirror(candidate);
        return Clamp(candidate);
    }
};

// The horizontal bar. Positions grow to the right.
class CtlScrollHorz : public CtlScroll {
public:
    Rect ForwardArrowRect(float b) const override { return {b, 0, m_dims.x, m_dims.y}; }
    Rect BackArrowRect(float b) const override { return {0, 0, b, m_dims.y}; }
    // Callers pass the end nearer the forward arrow first, which here is the larger x, so the two
    // are exchanged: a thumb from 32 to 72 arrives as (72, 32).
    Rect SpanRect(float c1, float c2) const override { return {c2, 0, c1, m_dims.y}; }
    bool IsBefore(float a, float b) const override { return a < b; }
    float ForwardBoundary() const override { return std::max(m_dims.x - ArrowLength(), m_dims.x / 2); }
    float BackBoundary(float f) const override { return m_dims.x - f; }
    float Advance(float c, float d) const override { return c + d; }
    float ThumbEdge(float back, float forward, float step, float thumbLength) const override {
        if (m_element == CTL_SCROLL_ELEMENT_THUMB)
            return std::max(back, std::min(forward - thumbLength, m_mouse - m_grabOffset));
        return Advance(back, step * (float)ThumbSteps());
    }
    float Thickness() const override { return m_dims.y; }
    float Length() const override { return m_dims.x; }
    float DragDistance(float b, float x) const override { return x - b; }
};

// Valid only between FRAME_MSG_CREATE, which fills the frame's slot, and FRAME_MSG_DESTROY, which
// clears it.
CtlScroll *Bar(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    ASSERTMSG(*hdr.param, "*hdr.param");
    return (CtlScroll *)*hdr.param;
}

// In the reverse style the forward arrow leads to smaller positions, so forward and back trade
// places. Only the four step and page codes may be passed: in that style anything else would come
// out as PAGE_FORWARD.
u32 Swapped(const CtlScroll *bar, u32 code) {
    if (!FrameTestStyles(bar->m_frame, CTL_SCROLL_STYLE_REVERSE)) return code;
    return code == CTL_SCROLL_NOTIFY_STEP_FORWARD   ? CTL_SCROLL_NOTIFY_STEP_BACK
           : code == CTL_SCROLL_NOTIFY_STEP_BACK    ? CTL_SCROLL_NOTIFY_STEP_FORWARD
           : code == CTL_SCROLL_NOTIFY_PAGE_FORWARD ? CTL_SCROLL_NOTIFY_PAGE_BACK
                                                    : CTL_SCROLL_NOTIFY_PAGE_FORWARD;
}

// A negative position travels as its unsigned bit pattern; the receiver has to convert it back to
// i32.
void Notify(const CtlScroll *bar, u32 code, i32 value) {
    FrameNotifyParent(bar->m_frame, code, (u32)value, 0);
}

// One notification for the pressed arrow or track part, while the mouse is still over it.
void Step(CtlScroll *bar) {
    u32 code;
    switch (bar->m_element) {
    case CTL_SCROLL_ELEMENT_ARROW_FORWARD: code = CTL_SCROLL_NOTIFY_STEP_FORWARD; break;
    case CTL_SCROLL_ELEMENT_ARROW_BACK: code = CTL_SCROLL_NOTIFY_STEP_BACK; break;
    case CTL_SCROLL_ELEMENT_PAGE_FORWARD: code = CTL_SCROLL_NOTIFY_PAGE_FORWARD; break;
    case CTL_SCROLL_ELEMENT_PAGE_BACK: code = CTL_SCROLL_NOTIFY_PAGE_BACK; break;
    default: FATAL("No valid case for switch variable 'm_element'"); return;
    }
    // Tested anew at each repeat. When paging has brought the thumb under the mouse, the hit is no
    // longer the pressed track part and the paging stops.
    if (bar->HitTest(bar->m_mouse, nullptr) != bar->m_element) return;
    Notify(bar, Swapped(bar, code), 0);
}

// Arrows and track do not depend on position, page or range values, so the thumb's layer is
// enough.
void Changed(const CtlScroll *bar) {
    FrameInvalidateLayers(bar->m_frame, LAYER_THUMB_MASK);
}

void AddDefaultLook(u32 frameId, const FrameAddContentData &add) {
    // Indexed by the content kinds Paint requests: 1 forward arrow, 2 back arrow, 3 track, 4
    // thumb. CtlScrollProc lets only these through.
    static const u32 colors[] = {0, 0xFF606060, 0xFF606060, 0xFFC8C8C8, 0xFF808080};
    HGrMaterial material = GrMaterialCreateSolidColorFlags(colors[add.kind], 0x3E0, 0);
    FrameAddTexture(frameId, add.rect, material, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
    HandleClose(material);
}

void AddPart(u32 frameId, u32 kind, const Rect &rect, u32 layer) {
    // Skips parts without area, such as the track of a bar that its arrows fill.
    if (!(rect.x1 > rect.x0) || !(rect.y1 > rect.y0)) return;
    FrameAddContent(frameId, kind, 0, {rect.x0, rect.y0, rect.x1, rect.y1}, layer, nullptr);
}

void Paint(CtlScroll *bar, const FramePaintData &paint) {
    const u32 frameId = bar->m_frame;
    // The size must be stored before Compute, which works from it; later mouse messages use the
    // same size.
    bar->m_dims = {paint.width, paint.height};
    const Geometry g = bar->Compute();
    const bool arrowsOnly = FrameTestStyles(frameId, CTL_SCROLL_STYLE_ARROWS_ONLY);
    if ((paint.layers & LAYER_THUMB_MASK) && !arrowsOnly) AddPart(frameId, 4, bar->SpanRect(g.t1, g.t0), LAYER_THUMB);
    // Each part added may run a handler that destroys the frame and the bar with it, so the frame
    // is tested before the bar is used again.
    if (!FrameIsValid(frameId) || !(paint.layers & LAYER_TRACK_MASK)) return;
    if (!arrowsOnly) AddPart(frameId, 3, bar->SpanRect(g.f, g.b), LAYER_TRACK);
    if (!FrameIsValid(frameId)) return;
    AddPart(frameId, 2, bar->BackArrowRect(g.b), LAYER_TRACK);
    if (!FrameIsValid(frameId)) return;
    AddPart(frameId, 1, bar->ForwardArrowRect(g.f), LAYER_TRACK);
}

FrameVec2 Measure(const CtlScroll *bar, const FrameMsgMeasure &measure) {
    const CtlScrollMetrics metrics = bar->Metrics();
    const float across = metrics.thickness != 0 ? metrics.thickness : 12;
    float along = metrics.arrowLength != 0 ? 2 * metrics.arrowLength : 24;
    const bool horizontal = bar->m_axis == 0;
    // With a track the bar takes all the length available, but never less than its two arrows;
    // with arrows only it is just as long as those.
    if (!FrameTestStyles(bar->m_frame, CTL_SCROLL_STYLE_ARROWS_ONLY))
        along = std::max(along, horizontal ? measure.availWidth : measure.availHeight);
    return horizontal ? FrameVec2{along, across} : FrameVec2{across, along};
}

float AlongAxis(const CtlScroll *bar, const FrameMouseMsg &mouse) {
    return bar->m_axis == 0 ? mouse.x : mouse.y;
}

void MouseDown(CtlScroll *bar, const FrameMouseMsg &mouse) {
    // Starts a press only when bit 0 is the sole one set, so a press with another button held is
    // ignored.
    if (mouse.buttonState != 1) return;
    // A glide still running would keep moving the content against the user's hand.
    delete bar->m_glide;
    bar->m_glide = nullptr;
    bar->m_mouse = AlongAxis(bar, mouse);
    float grab = 0;
    bar->m_element = bar->HitTest(bar->m_mouse, &grab);
    if (bar->m_element == CTL_SCROLL_ELEMENT_THUMB) bar->m_grabOffset = grab;
    FrameInvalidate(bar->m_frame);
    // Relies on the two arrow and two track elements having consecutive codes; those are the ones
    // Step accepts.
    if (bar->m_element >= CTL_SCROLL_ELEMENT_ARROW_FORWARD && bar->m_element <= CTL_SCROLL_ELEMENT_PAGE_BACK) {
        // Step notifies the parent, which may destroy the bar, so the id is copied first and the
        // timer is set only on a living frame.
        const u32 frameId = bar->m_frame;
        Step(bar);
        if (FrameIsValid(frameId)) FrameTimerSet(frameId, REPEAT_TIMER, REPEAT_DELAY);
    }
}

void MouseMove(CtlScroll *bar, const FrameMouseMsg &mouse) {
    if (!(mouse.buttonState & 1)) return;
    // Nothing is dragged, but the coordinate is kept so that the next repeat can tell whether the
    // mouse is still over the pressed part.
    if (bar->m_element != CTL_SCROLL_ELEMENT_THUMB) {
        bar->m_mouse = AlongAxis(bar, mouse);
        return;
    }
    const Geometry g = bar->Compute();
    // Both positions come from the same geometry, before and after the mouse moves, so the parent
    // is notified only when the drag crosses into another position. The thumb is redrawn either
    // way, since it follows the mouse in between.
    const i32 before = bar->PosFromCoord(bar->m_mouse, g.b, g.step);
    bar->m_mouse = AlongAxis(bar, mouse);
    const i32 after = bar->PosFromCoord(bar->m_mouse, g.b, g.step);
    const u32 frameId = bar->m_frame;
    if (before != after) Notify(bar, CTL_SCROLL_NOTIFY_POSITION, after);
    if (FrameIsValid(frameId)) FrameInvalidateLayers(frameId, LAYER_THUMB_MASK);
}

// Both pairs of arrow keys work on either bar. True tells the caller that the key is used up and
// must not go to the base class.
bool Key(CtlScroll *bar, u32 key) {
    u32 code;
    switch (key) {
    case KEY_PAGE_DOWN: code = CTL_SCROLL_NOTIFY_PAGE_FORWARD; break;
    case KEY_PAGE_UP: code = CTL_SCROLL_NOTIFY_PAGE_BACK; break;
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT: code = CTL_SCROLL_NOTIFY_STEP_FORWARD; break;
    case CTL_KEY_LEFT:
    case CTL_KEY_UP: code = CTL_SCROLL_NOTIFY_STEP_BACK; break;
    default: return false;
    }
    Notify(bar, Swapped(bar, code), 0);
    return true;
}

// One tick of the glide: the share of the eased curve covered by this tick, relative to the position the
// parent has applied so far.
void GlideTick(CtlScroll *bar, float dt) {
    CtlScrollGlideState *glide = bar->m_glide;
    // The tick after a glide has ended or been cancelled ends up here and stops further ticks.
    if (!glide) {
        FrameUnregisterMessage(bar->m_frame, FRAME_MSG_TICK);
        return;
    }
    // Rises from 0 at 0 s to 1 at 0.25 s, slowing towards the end. An amount of 100 in two ticks
    // of 0.125 s moves 75, then 25. Past 0.25 s the curve would fall again, hence the cap on
    // elapsed.
    auto eased = [](float t) { return 1 - (1 - 4 * t) * (1 - 4 * t); };
    const float e0 = eased(glide->elapsed);
    glide->elapsed = std::min(glide->elapsed + dt, GLIDE_SECONDS);
    const float e1 = eased(glide->elapsed);
    const i64 delta = std::llround((e1 - e0) * (float)glide->amount);
    const i32 target = bar->Clamp((i64)bar->m_pos + delta);
    // Released before the notification, because the parent may start a new glide or destroy the
    // bar while handling it.
    if (glide->elapsed >= GLIDE_SECONDS) {
        delete glide;
        bar->m_glide = nullptr;
    }
    Notify(bar, CTL_SCROLL_NOTIFY_POSITION, target);
}

// Moves no further than needed. At position 10 with page 20, range 40 to 45 lies below and leads
// to 45 - 20 = 25, while 5 to 8 lies above and leads to 5. A range larger than the page is shown
// from its nearer end: 12 to 50 leads to 12, and 0 to 25 to 5.
void ShowRange(CtlScroll *bar, const CtlScrollRange &range) {
    ASSERTMSG(range.max >= range.min, "range.max >= range.min");
    const bool above = range.min < bar->m_pos;
    const bool below = (i64)range.max > (i64)bar->m_pos + bar->m_pageSize;
    // Either the range is already in view or it sticks out at both ends, and then no move would
    // show more of it.
    if (above == below) return;
    const bool fits = (i64)range.max - range.min <= (i64)bar->m_pageSize;
    const i64 target = above == fits ? (i64)range.min : (i64)range.max - bar->m_pageSize;
    Notify(bar, CTL_SCROLL_NOTIFY_POSITION, bar->Clamp(target));
}

} // namespace

i32 CtlScrollProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        // Other kinds are left to the base class, and the test also guards the color table's
        // index.
        if (add.kind < 1 || add.kind > 4) break;
        AddDefaultLook(hdr.frameId, add);
        return 1;
    }
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_PAINT: Paint(Bar(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
        const bool horizontal = FrameTestStyles(hdr.frameId, CTL_SCROLL_STYLE_HORIZONTAL);
        // The class is picked once, at creation; a later change of the horizontal style would not
        // alter the geometry.
        CtlScroll *bar = horizontal ? NEW(CtlScrollHorz) : NEW(CtlScroll);
        bar->m_frame = hdr.frameId;
        bar->m_axis = horizontal ? 0 : 1;
        *hdr.param = bar;
        break;
    }
    case FRAME_MSG_DESTROY:
        delete Bar(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_KEY_DOWN:
        if (Key(Bar(hdr), ((const FrameKeyMsg *)data)->key)) return 1;
        break;
    case FRAME_MSG_MOUSE_DOWN: MouseDown(Bar(hdr), *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_MOUSE_MOVE: MouseMove(Bar(hdr), *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_MOUSE_UP: {
        if (((const FrameMouseMsg *)data)->button != 0) break;
        // With nothing held, the thumb goes back from the mouse to the place m_pos gives it, so a
        // redraw is needed. The timer must be killed too, because Step does not accept NONE.
        Bar(hdr)->m_element = CTL_SCROLL_ELEMENT_NONE;
        FrameInvalidate(hdr.frameId);
        FrameTimerKill(hdr.frameId, REPEAT_TIMER);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = Measure(Bar(hdr), measure);
        break;
    }
    case FRAME_MSG_TIMER: {
        if (((const FrameMsgTimer *)data)->code != REPEAT_TIMER) break;
        Step(Bar(hdr));
        // Set again even when Step sent nothing, so repeating resumes if the mouse returns to the
        // pressed part.
        if (FrameIsValid(hdr.frameId)) FrameTimerSet(hdr.frameId, REPEAT_TIMER, REPEAT_PERIOD);
        break;
    }
    case FRAME_MSG_TICK: GlideTick(Bar(hdr), ((const FrameTickData *)data)->elapsed); break;
    case CTL_SCROLL_MSG_GET_ELEMENT:
        ASSERTMSG(out, "element");
        *(u32 *)out = Bar(hdr)->m_element;
        break;
    case CTL_SCROLL_MSG_GET_PAGE_SIZE:
        ASSERTMSG(out, "size");
        *(u32 *)out = Bar(hdr)->m_pageSize;
        break;
    case CTL_SCROLL_MSG_GET_POS:
        ASSERTMSG(out, "pos");
        *(i32 *)out = Bar(hdr)->m_pos;
        break;
    case CTL_SCROLL_MSG_GET_RANGE:
        ASSERTMSG(out, "range");
        *(CtlScrollRange *)out = Bar(hdr)->m_range;
        break;
    case CTL_SCROLL_MSG_GLIDE: {
        CtlScroll *bar = Bar(hdr);
        // A second glide replaces the first: the state is reused, the time starts over and what
        // was left of the old amount is dropped.
        if (!bar->m_glide) bar->m_glide = NEW(CtlScrollGlideState){0, 0};
        bar->m_glide->amount = (i32)(std::intptr_t)data;
        bar->m_glide->elapsed = 0;
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
        break;
    }
    case CTL_SCROLL_MSG_SHOW_RANGE: ShowRange(Bar(hdr), *(const CtlScrollRange *)data); break;
    case CTL_SCROLL_MSG_SET_PAGE_SIZE: {
        CtlScroll *bar = Bar(hdr);
        // A page holds at least one position. A larger page lowers the last allowed position, so
        // the current one is clamped again: from 80 to 50 when the page grows from 20 to 50 in
        // range 0 to 99.
        bar->m_pageSize = std::max((u32)(unsigned_ptr)data, 1u);
        bar->m_pos = bar->Clamp(bar->m_pos);
        Changed(bar);
        break;
    }
    case CTL_SCROLL_MSG_SET_POS: {
        CtlScroll *bar = Bar(hdr);
        // The parent is not notified of positions it sets, so it can call this while handling a
        // notification without causing another.
        bar->m_pos = bar->Clamp((i32)(std::intptr_t)data);
        Changed(bar);
        break;
    }
    case CTL_SCROLL_MSG_SET_RANGE: {
        const CtlScrollRange &range = *(const CtlScrollRange *)data;
        ASSERTMSG(range.max >= range.min, "range.max >= range.min");
        // An inverted range leaves the old one in force; Positions and Clamp depend on max >= min.
        if (range.max < range.min) break;
        CtlScroll *bar = Bar(hdr);
        bar->m_range = range;
        bar->m_pos = bar->Clamp(bar->m_pos);
        Changed(bar);
        break;
    }
    }
    // The parent may have destroyed the frame during a notification, and the base procedure must
    // not see it then.
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

u32 CtlScrollGetElement(u32 frameId) {
    u32 element = 0;
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
    return element;
}

u32 CtlScrollGetPageSize(u32 frameId) {
    u32 size = 0;
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_PAGE_SIZE, nullptr, &size);
    return size;
}

i32 CtlScrollGetPos(u32 frameId) {
    i32 pos = 0;
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
    return pos;
}

// Fills the caller's structure and returns the same pointer; the range stays 0 to 0 if nothing
// answers.
CtlScrollRange *CtlScrollGetRange(CtlScrollRange *out, u32 frameId) {
    *out = {0, 0};
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, out);
    return out;
}

void CtlScrollGlide(u32 frameId, i32 amount) {
    // The cast through intptr_t keeps the sign, so negative amounts reach the handler intact.
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GLIDE, (void *)(std::intptr_t)amount, nullptr);
}

void CtlScrollShowRange(u32 frameId, const CtlScrollRange &range) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SHOW_RANGE, (void *)&range, nullptr);
}

void CtlScrollSetPageSize(u32 frameId, u32 size) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_PAGE_SIZE, (void *)(unsigned_ptr)size, nullptr);
}

void CtlScrollSetPos(u32 frameId, i32 pos) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_POS, (void *)(std::intptr_t)pos, nullptr);
}

void CtlScrollSetRange(u32 frameId, const CtlScrollRange &range) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
}

// The same test as Scrolls, made through messages so that it works from outside with just the
// frame's id. The count is formed in 64 bits because a full range has 2^32 positions.
bool CtlScrollIsNeeded(u32 frameId) {
    CtlScrollRange range;
    CtlScrollGetRange(&range, frameId);
    return (u64)CtlScrollGetPageSize(frameId) < (u64)((i64)range.max - range.min + 1);
}
