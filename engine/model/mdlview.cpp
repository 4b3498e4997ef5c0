// The model view stack, instance placement and the render step's counting switches.
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

TArray<ModelView> &Views() {
    // The base record exists from the first use until exit; its values until the first ModelSetView are an
    // eye at the origin looking along +y.
    static TArray<ModelView> s_modelView = [] {
        TArray<ModelView> views{MODEL_VIEW_ABUSE};
        views.Add({{0, 0, 0},
                   {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}},
                   {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}}});
        return views;
    }();
    return s_modelView;
}

// Nesting counts rather than flags: true adds one and false takes one away, so two true calls need
// two false calls to get back to 0.
i32 s_disableImpostors = 0;
i32 s_forceFullDetail = 0;
bool s_debug = false;

f32 SquaredLength(const GrVec3 &v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

} // namespace

// Overwrites the top record only. The eye is stored before the direction is looked at, so a
// straight up or down view still moves the eye while it keeps the rotations of the last call.
void ModelSetView(f32 eyeX, f32 eyeY, f32 eyeZ, f32 dirX, f32 dirY, f32 dirZ) {
    TArray<ModelView> &views = Views();
    ASSERTMSG(views.Count(), "view");
    ModelView &v = views.Top();
    v.eye = {eyeX, eyeY, eyeZ};
    GrVec3 b = {-dirX, -dirY, -dirZ};
    if (b.x == 0 && b.y == 0) return; // a vertical view keeps the rotations
    const f32 len2 = std::sqrt(b.x * b.x + b.y * b.y);
    // (rx, ry) is the horizontal unit vector at right angles to b; the early return above keeps
    // len2 from being 0. The direction (0, 1, 0) gives b = (0, -1, 0), rx = -1 and ry = 0, which
    // yields the same matrices as the base record.
    const f32 rx = b.y / len2, ry = -b.x / len2;
    const f32 len3 = std::sqrt(SquaredLength(b));
    b = {b.x / len3, b.y / len3, b.z / len3};
    // The columns are the horizontal vector, the normalised b and their cross product, so the
    // matrix is a pure rotation for a direction of any length but 0.
    const f32 camera[3][4] = {
        {rx, b.x, b.z * ry, 0}, {ry, b.y, -rx * b.z, 0}, {0, b.z, rx * b.y - ry * b.x, 0}};
    // Built from rx and ry alone, this one turns about z only and ignores the pitch of the view.
    const f32 vertical[3][4] = {{rx, -ry, 0, 0}, {ry, rx, 0, 0}, {0, 0, 1, 0}};
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            v.camera[r][c] = camera[r][c];
            v.vertical[r][c] = vertical[r][c];
        }
}

void ModelPushView() {
    TArray<ModelView> &views = Views();
    ASSERTMSG(views.Count() + 1 < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
    // A copy, not a reference, so the value does not depend on the array's storage while Add grows
    // it.
    const ModelView top = views.Top();
    views.Add(top);
}

// The base record must stay, since the other calls read Top() without a check.
void ModelPopView() {
    TArray<ModelView> &views = Views();
    ASSERTMSG(views.Count() > 1, "s_modelView.Count()");
    views.SetCount(views.Count() - 1);
}

const ModelView &ModelGetView() {
    return Views().Top();
}

u32 ModelGetViewDepth() {
    return Views().Count();
}

// The given flags replace the whole MODEL_FLAG_AXES group and leave the other bits alone. A model
// that has an impostor moves it along, so both stay in one place.
void CModel::SetPlacement(const GrVec3 &position, const GrVec3 &forward, const GrVec3 &up, u32 flags) {
    m_position = position;
    m_forward = forward;
    m_up = up;
    m_flags = (m_flags & ~MODEL_FLAG_AXES) | flags;
    if (m_impostorId) g_mdlImpostorSeam.Get()->move(m_impostorId, position, forward, up);
}

void ModelSetPosition(HModel model, const GrVec3 &position, const GrVec3 &forward) {
    CModel *m = ModelGetInstance(model);
    // The test is on the squared length, so lengths of about 0.995 to 1.005 pass. A bad vector is
    // logged but still stored, unlike in ModelSetPositionUp.
    if (std::fabs(SquaredLength(forward) - 1) >= 0.01f)
        LogPrintfA(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward.x, forward.y, forward.z);
    m->SetPlacement(position, forward, {0, 0, -1}, 0x4020000);
}

void ModelSetPositionUp(HModel model, const GrVec3 &position, const GrVec3 &forward, const GrVec3 &up) {
    CModel *m = ModelGetInstance(model);
    const f32 f2 = SquaredLength(forward), u2 = SquaredLength(up);
    if (std::fabs(f2 - 1) >= 0.01f || std::fabs(u2 - 1) >= 0.01f) {
        LogPrintfA(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", forward.x,
                   forward.y, forward.z, f2, up.x, up.y, up.z, u2);
        // One bad vector discards both: the position is kept and the default axes stand in.
        m->SetPlacement(position, {0, 1, 0}, {0, 0, -1}, 0x4020000);
        return;
    }
    m->SetPlacement(position, forward, up, 0x4020000);
}

void ModelSetPositionOnly(HModel model, const GrVec3 &position) {
    ModelGetInstance(model)->SetPlacement(position, {0, 1, 0}, {0, 0, -1}, MODEL_FLAG_MOVED);
}

void ModelSetScale(HModel model, f32 scale) {
    CModel *m = ModelGetInstance(model);
    ASSERTMSG(scale > 0, "scale>0");
    ASSERTMSG(scale < 10000.0f, "scale<10000.0f");
    m->m_flags |= MODEL_FLAG_MOVED;
    m->m_scale = scale;
}

f32 ModelGetScale(HModel model) {
    return ModelGetInstance(model)->m_scale;
}

void ModelDisableImpostors(bool on) {
    s_disableImpostors += on ? 1 : -1;
}

void ModelForceFullDetail(bool on) {
    s_forceFullDetail += on ? 1 : -1;
}

i32 ModelImpostorsDisabledCount() {
    return s_disableImpostors;
}

i32 ModelFullDetailCount() {
    return s_forceFullDetail;
}

void ModelToggleDebug() {
    s_debug = !s_debug;
}
