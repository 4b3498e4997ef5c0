/*
 * Animates one picture: a track turns a list of timed keys into values at a given time, and the
 * window procedure plays three such tracks against a clock. Create copies the keys, duplicates the
 * model handle and works out the first values; each tick moves the clock on and evaluates again;
 * paint turns the current values into a transform and a colour for the model. When the clock
 * reaches the end of the longest track, ticking stops and the parent is told. The state hangs on
 * the frame's param from create to destroy.
 */
#include "game/ui/game/hud/gmeffectfloater.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>

// Durations become running start times: 0, 0.2 and 0.3 give starts 0, 0.2 and 0.5. The first key's
// own duration and type are ignored, so a track begins at 0 with a step.
void GmFloaterTrack::Load(const GmFloaterPointKey *keys, u32 count) {
    ASSERTMSG(keys && count, "track && keys");
    m_keys.clear();
    f32 start = 0;
    for (u32 i = 0; i < count; ++i) {
        if (i) start += keys[i].duration;
        m_keys.push_back({start, i ? keys[i].type : GM_FLOATER_STEP, keys[i].x, keys[i].y});
    }
}

void GmFloaterTrack::Load(const GmFloaterScalarKey *keys, u32 count) {
    ASSERTMSG(keys && count, "track && keys");
    m_keys.clear();
    f32 start = 0;
    for (u32 i = 0; i < count; ++i) {
        if (i) start += keys[i].duration;
        m_keys.push_back({start, i ? keys[i].type : GM_FLOATER_STEP, keys[i].value, 0});
    }
}

void GmFloaterTrack::Evaluate(f32 t, f32 *x, f32 *y) const {
    // Finds the last key whose start is not after t. Of keys with the same start the last one
    // wins, so next.start below is greater than prev.start and the division cannot be by zero.
    u32 k = 0;
    while (k + 1 < m_keys.size() && m_keys[k + 1].start <= t) ++k;
    const Key &prev = m_keys[k];
    if (k + 1 == m_keys.size()) {
        *x = prev.x;
        *y = prev.y;
        return;
    }
    const Key &next = m_keys[k + 1];
    const f32 f = (t - prev.start) / (next.start - prev.start);
    f32 w;
    // The key being approached chooses the curve: halfway, at f = 0.5, cubic gives 0.125 and cube
    // root about 0.79.
    switch (next.type) {
    case GM_FLOATER_LINEAR: w = f; break;
    case GM_FLOATER_CUBIC: w = f * f * f; break;
    case GM_FLOATER_CUBE_ROOT: w = std::cbrt(f); break;
    default: w = 0; break;
    }
    *x = prev.x + (next.x - prev.x) * w;
    *y = prev.y + (next.y - prev.y) * w;
}

f32 GmFloaterTrack::Evaluate(f32 t) const {
    f32 x, y;
    Evaluate(t, &x, &y);
    return x;
}

namespace {

struct Floater {
    u32 frameId;
    HGrModel model;
    FrameRect rect;
    f32 sizeX, sizeY;
    GmFloaterTrack opacityTrack, positionTrack, scaleTrack;
    f32 time = 0, length = 0;
    f32 opacity = 0, x = 0, y = 0, scale = 0;

    void Evaluate() {
        opacity = opacityTrack.Evaluate(time);
        positionTrack.Evaluate(time, &x, &y);
        scale = scaleTrack.Evaluate(time);
    }
};

Floater *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (Floater *)*hdr.param;
}

void OnCreate(const FrameMsgHdr &hdr, const GmEffectFloaterCreate *create) {
    ASSERTMSG(create, "msg.createParam");
    Floater *f = new Floater;
    f->frameId = hdr.frameId;
    f->model = create->model ? (HGrModel)HandleDuplicate(create->model) : nullptr;
    f->rect = create->rect;
    f->sizeX = create->sizeX;
    f->sizeY = create->sizeY;
    f->opacityTrack.Load(create->opacityKeys, create->opacityCount);
    f->positionTrack.Load(create->positionKeys, create->positionCount);
    f->scaleTrack.Load(create->scaleKeys, create->scaleCount);
    f->length = std::max({f->opacityTrack.Length(), f->positionTrack.Length(), f->scaleTrack.Length()});
    f->Evaluate();
    *hdr.param = f;
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    FrameRegisterMessage(hdr.frameId, FRAME_MSG_TICK);
}

void OnTick(const FrameMsgHdr &hdr, f32 elapsed) {
    Floater *f = Instance(hdr);
    // A floater of length 0 gets past this test, so its first tick still reports the end.
    if (f->time >= f->length && f->length > 0) return; // done already
    f->time += elapsed;
    const bool done = f->time >= f->length;
    // Pinned to the end so that the last picture shows the final keys exactly.
    if (done) f->time = f->length;
    f->Evaluate();
    FrameInvalidate(hdr.frameId);
    if (done) {
        FrameUnregisterMessage(hdr.frameId, FRAME_MSG_TICK);
        // Comes last, since the parent may destroy the floater in answer, as EndPopIn does.
        FrameNotifyParent(hdr.frameId, GM_EFFECT_FLOATER_NOTIFY_DONE, 0, 0);
    }
}

void OnPaint(const FrameMsgHdr &hdr, const FramePaintData &paint) {
    if (!(paint.layers & (1u << GM_EFFECT_FLOATER_LAYER))) return;
    Floater *f = Instance(hdr);
    ASSERTMSG(f->model, "m_image.model");
    const FrameRect &r = f->rect;
    ASSERTMSG(r.x1 > r.x0 && r.y1 > r.y0, "MathRectIsValid(rect)");
    f32 sizeX = f->scale * f->sizeX, sizeY = f->scale * f->sizeY;
    f32 x = f->x, y = f->y;
    if (FrameTestStyles(hdr.frameId, GM_EFFECT_FLOATER_STYLE_RELATIVE)) {
        const FrameRect parent = FrameGetClientRect(FrameGetParent(hdr.frameId));
        const f32 w = parent.x1 - parent.x0, h = parent.y1 - parent.y0;
        sizeX *= w;
        sizeY *= h;
        x *= w;
        y *= h;
    }
    const f32 rw = r.x1 - r.x0, rh = r.y1 - r.y0;
    // Places the centre of the model's rectangle at x, y in the wanted size: for a rectangle 0..1
    // and a size of 50 the scale is 50 and the centring shift is -0.5.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, y, 0});
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, GrVec3{sizeX / rw, sizeY / rh, 1});
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{-r.x0 - rw / 2, -r.y0 - rh / 2, 0});
    GrModelSetTransform(f->model, 0);
    // The clamp keeps alpha within 0..255, so it fits the eight bits it is shifted into; an
    // opacity of 0.5 gives 128.
    const u32 alpha = (u32)std::lround(std::clamp(f->opacity, 0.0f, 1.0f) * 255);
    GrModelSetColor(f->model, (alpha << 24) | 0xFFFFFF);
    FrameAddModels(hdr.frameId, 1, &f->model, GM_EFFECT_FLOATER_LAYER);
}

} // namespace

i32 GmEffectFloaterProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const GmEffectFloaterCreate **)data); return 0;
    case FRAME_MSG_DESTROY: {
        Floater *f = Instance(hdr);
        HandleCloseSafe(f->model);
        delete f;
        *hdr.param = nullptr;
        return 0;
    }
    case FRAME_MSG_TICK: OnTick(hdr, ((const FrameTickData *)data)->elapsed); return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: OnPaint(hdr, *(const FramePaintData *)data); return 0;
    case GM_EFFECT_FLOATER_MSG_GET_STATE: {
        const Floater *f = Instance(hdr);
        *(GmEffectFloaterState *)out = {f->time, f->length, f->opacity, f->x, f->y, f->scale};
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
