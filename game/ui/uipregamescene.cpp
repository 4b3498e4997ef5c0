// The pregame's stage: nine scene models, three lights, haze and post-processing, a pedestal under the
// shown character, and an orbit camera that glides between preset positions through critically damped
// springs. World z points down (the camera's up vector is (0, 0, -1)).
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grvec.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndmain.h"
#include "game/param/param.h"
#include "game/seam/cpsseam.h"
#include "game/seam/mdlseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uipregameint.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>

namespace {

// WrapAngle folds headings into the range from -PI to PI with these two.
constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 2 * PI;
constexpr float FAR_PLANE = 48000;
constexpr float FOV_75 = 1.3089970f;
constexpr float FOV_50 = 0.8726647f;
constexpr float PITCH_SELECT = 0.0190058f;
// Limits for pitch dragging, about -14 to 54 degrees. A positive pitch lifts the eye above its
// target, because the orbit subtracts d * sin(p) from a z that points down.
constexpr float PITCH_MIN = -0.24504423f, PITCH_MAX = 0.9424779f;
// Equal to 0.08 degrees, so a motion of 100 units turns the camera by 8 degrees.
constexpr float DRAG_RADIANS = 0.0013962634f; // per unit of mouse motion
constexpr float ZOOM_MIN = 85, ZOOM_MAX = 250;
// At this rate a full turn of the login view takes about 628 seconds.
constexpr float LOGIN_TURN = 0.01f; // radians per second
constexpr float DEFAULT_HEIGHT = 70;
constexpr u32 ACTION_POINT_CENTRE = 36543;
constexpr u32 ACTION_POINT_MARKER = 39456;
constexpr u32 MODEL_FLAGS = 0x22, SKY_MODEL_FLAGS = 0xA2;
constexpr u32 MODEL_STAGE = 0, MODEL_MARKER = 1, MODEL_FLOOR_LOW = 2, MODEL_FLOOR_HIGH = 3, MODEL_MIRROR = 4,
              MODEL_PEDESTAL = 5, MODEL_SKY = 6;
constexpr u32 MIRROR_BLIT = 5;
constexpr u32 REFLECTION_TARGET = 3;
constexpr u32 STORE_STATE = 6;
constexpr u32 CAPS_HIGH_FLOOR = 0x10000;
constexpr u32 MOUSE_FLAGS = FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL;
constexpr u32 BUTTON_MIDDLE = 1, BUTTON_RIGHT = 2;
constexpr u32 HELD_MIDDLE = 1u << BUTTON_MIDDLE, HELD_RIGHT = 1u << BUTTON_RIGHT;

// Packed as alpha, red, green, blue from the top byte down; this one comes to 0xFF464950.
const u32 LIGHT1_COLOR = 0xFF000000 | 70 << 16 | 73 << 8 | 80;
const u32 LIGHT1_AMBIENT = 0xFF000000 | 99 << 16 | 77 << 8 | 52;
const u32 LIGHT2_COLOR = 0xFF000000 | 87 << 16 | 146 << 8 | 183;
const u32 LIGHT2_AMBIENT = 0xFF000000 | 139 << 16 | 85 << 8 | 43;

const CtlModelSystemProcs &Models() {
    return *g_ctlModelSystemSeam.Get();
}

// A zero vector comes back as zero instead of being divided by its length. OnDraw and the action
// point code can therefore pass in vectors whose x and y are both 0.
GrVec3 Normalize(const GrVec3 &v) {
    const float length = std::sqrt(GrVec3Dot(v, v));
    return length > 0 ? v / length : GrVec3{0, 0, 0};
}

// A unit vector built from a heading of 1 radian and a tilt of about 16 degrees. The z part is
// positive, which is downwards in this world.
GrVec3 Light1Direction() {
    const float e = 0.2783089876f;
    return {std::cos(1.0f) * std::cos(e), std::sin(1.0f) * std::cos(e), std::sin(e)};
}

// Corrects by one turn at most, so the input must lie within three half turns of zero. For example
// 3.2 becomes about -3.083.
float WrapAngle(float a) {
    if (a > PI) a -= TWO_PI;
    if (a < -PI) a += TWO_PI;
    return a;
}

} // namespace

// ---- Building --------------------------------------------------------------------------------------------
void UiPregameScene::BuildScene() {
    SndStopAll(500);
    FrameSetHideWithUi(m_frame, false);
    FrameRegisterMessage(m_frame, FRAME_MSG_RENDER);
    FrameSetMouseFlags(m_frame, MOUSE_FLAGS, 0);
    const float origin[3] = {0, 0, 0}, north[3] = {0, 1, 0};
    g_gameModelSeam.Get()->modelSetView(origin, north);
    for (u32 i = 0; i < UI_PREGAME_SCENE_MODELS; ++i) {
        wchar path[3];
        MakeArchiveFilePath(g_uiPregameSceneFiles[i], path);
        // An entry may be null afterwards, so each later use of m_models tests its entry first.
        m_models[i] = Models().create(path, {0, 0, 0}, i == MODEL_SKY ? SKY_MODEL_FLAGS : MODEL_FLAGS, 0);
    }
    m_light1 = GrLightCreate(GR_LIGHT_DIRECTIONAL, LIGHT1_COLOR, 0.8f);
    GrLightSetDirection(m_light1, Light1Direction(), false);
    GrLightSetAmbient(m_light1, LIGHT1_AMBIENT, 0.35f);
    // The zone holds m_light2 and m_light3, and OnRender assigns the character models to it.
    // m_light1 is created outside the zone, and m_light3 repeats its colour and direction at a
    // lower intensity.
    m_lightZone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
    m_light2 = GrLightCreateInZone(m_lightZone, GR_LIGHT_DIRECTIONAL, LIGHT2_COLOR, 0.553554f);
    GrLightSetAmbient(m_light2, LIGHT2_AMBIENT, 0.503504f);
    GrLightSetDirection(m_light2, {-0.26326299f, -0.80180198f, -0.17717700f}, false);
    m_light3 = GrLightCreateInZone(m_lightZone, GR_LIGHT_DIRECTIONAL, LIGHT1_COLOR, 0.6182184f);
    GrLightSetDirection(m_light3, Light1Direction(), false);
    PostProcClearEffects();
    PostProcSetEnvironmentBloom(0.5f, true);
    // The stage goes through one render call with no elapsed time before its action point is read.
    // The collected models are dropped at once, because OnRender would otherwise put them into the
    // characters' light zone.
    if (m_models[MODEL_STAGE]) Models().render(m_models[MODEL_STAGE], 0, &m_modelList, 0);
    m_modelList.Truncate(0);
    TArray<GrVec3> positions{4}, directions{4};
    // The centre is the pivot for the orbit camera and the place of the pedestal. If the stage is
    // missing or has no such action point, centre and direction keep their initial zeros.
    if (m_models[MODEL_STAGE] &&
        g_gameModelSeam.Get()->modelGetActionPoint(m_models[MODEL_STAGE], ACTION_POINT_CENTRE, &positions,
                                                   &directions) &&
        positions.Count() && directions.Count()) {
        m_centre = positions[0];
        GrVec3 d = directions[0];
        // Flattening the direction before normalizing keeps the pedestal level.
        d.z = 0;
        m_direction = Normalize(d);
    }
    if (m_models[MODEL_PEDESTAL])
        g_gameModelSeam.Get()->modelSetPosition(m_models[MODEL_PEDESTAL], m_centre, m_direction);
    // Has to follow the action point lookup, since framing outside login mode measures against
    // m_centre.
    UiPregameFrameCamera(1);
}

// ---- Camera
// ------------------------------------------------------------------------------------------------
u32 UiPregameScene::Rights() const {
    switch (m_mode) {
    case PREGAME_CAMERA_WIDE: return PREGAME_RIGHT_YAW;
    case PREGAME_CAMERA_CLOSE:
    case PREGAME_CAMERA_SELECT: return PREGAME_RIGHT_PITCH | PREGAME_RIGHT_YAW | PREGAME_RIGHT_ZOOM;
    }
    return 0;
}

// Changes only spring targets, so the camera glides to the new preset as OnRender advances the
// springs. An unknown mode returns early and leaves the current one untouched.
void UiPregameScene::UiPregameSetCameraMode(u32 mode) {
    switch (mode) {
    case PREGAME_CAMERA_LOGIN:
        m_pitch.target = 0;
        m_distance.target = 100;
        m_fieldOfView.target = FOV_75;
        break;
    case PREGAME_CAMERA_WIDE:
        m_pitch.target = PITCH_SELECT;
        m_distance.target = 120.00001f;
        m_fieldOfView.target = FOV_75;
        break;
    case PREGAME_CAMERA_CLOSE:
        m_pitch.target = PITCH_SELECT;
        m_distance.target = 85;
        m_fieldOfView.target = FOV_50;
        m_yaw.target = 0;
        break;
    case PREGAME_CAMERA_SELECT:
        m_fieldOfView.target = FOV_75;
        // m_mode still holds the previous mode here. Coming from login the whole preset applies;
        // coming from another mode the pitch, distance and yaw stay as they were, for example a
        // distance target of 120 after the wide view.
        if (m_mode == PREGAME_CAMERA_LOGIN) {
            m_pitch.target = PITCH_SELECT;
            m_distance.target = 100;
            m_yaw.target = 0;
        }
        break;
    default: return;
    }
    // The mode must be stored, and the targets set, before framing: UiPregameFrameCamera branches
    // on m_mode and computes with the target values.
    m_mode = mode;
    UiPregameFrameCamera(1);
}

// The target sits h1 along the yaw heading from the centre and h2 above it, and the eye sits d
// further out, raised by the pitch. With centre, yaw and pitch 0, distance 100 and focus (-50,
// 75), the target is (0, -50, -75) and the eye (0, 50, -75). useTargets gives the camera at rest,
// otherwise the one in mid-glide.
void UiPregameScene::UiPregameOrbitCamera(bool useTargets, GrVec3 *eye, GrVec3 *target) const {
    const float y = useTargets ? m_yaw.target : m_yaw.value;
    const float p = useTargets ? m_pitch.target : m_pitch.value;
    const float d = useTargets ? m_distance.target : m_distance.value;
    const float h1 = useTargets ? m_focus.target[0] : m_focus.value[0];
    const float h2 = useTargets ? m_focus.target[1] : m_focus.value[1];
    *target = {m_centre.x + h1 * std::sin(y), m_centre.y + h1 * std::cos(y), m_centre.z - h2};
    *eye = {target->x + d * std::cos(p) * std::sin(y), target->y + d * std::cos(p) * std::cos(y),
            target->z - d * std::sin(p)};
}

void UiPregameScene::SetPerspective(float fieldOfView) const {
    // The same angle spans the diagonal or the height of the view depending on the flag. Callers
    // push the projection first and pop it afterwards.
    const u32 type = ParamGetFlag(PARAM_FLAG_OLDFOV) ? GR_PERSPECTIVE_DIAGONAL : GR_PERSPECTIVE_VERTICAL;
    FrameSetPerspective(m_frame, fieldOfView, FAR_PLANE, type);
}

// Chooses the focus height for the character. It places a trial camera at the spring targets,
// measures how much height is visible at the centre, and compares that with the model's height.
// Login mode uses a fixed focus instead.
void UiPregameScene::UiPregameFrameCamera(u32 flag) {
    if (m_mode == PREGAME_CAMERA_LOGIN) {
        m_focus.target[0] = -50;
        m_focus.target[1] = 75;
        return;
    }
    // A fixed trial focus makes the measurement independent of the focus height left by the
    // previous call.
    m_focus.target[0] = 0;
    m_focus.target[1] = 35;
    GrVec3 eye, target;
    UiPregameOrbitCamera(true, &eye, &target);
    // The trial camera exists only between these pushes and the pops, so the caller's transforms
    // survive.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetPerspective(m_fieldOfView.target);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    const GrVec3 top = GrTransformScreenToWorld(0, -1, false);
    const GrVec3 bottom = GrTransformScreenToWorld(0, 1, false);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // The view rays through the top and bottom middle of the screen are extended by d, the
    // horizontal distance from the top point to the centre. The gap between their z values is the
    // visible height there.
    const GrVec3 upTop = Normalize(top - eye), upBottom = Normalize(bottom - eye);
    const float d =
        std::sqrt((top.x - m_centre.x) * (top.x - m_centre.x) + (top.y - m_centre.y) * (top.y - m_centre.y));
    const float viewHeight = std::fabs((top.z + d * upTop.z) - (bottom.z + d * upBottom.z));
    // Without a model the heights of the last framed one stay in use, or the initial 70.
    UiCharModel *model = FramedModel();
    if (model) {
        // The pending composite work runs before the heights are read, with no time passing.
        if (flag) g_gameCompositeSeam.Get()->compositeUpdatePending(0);
        float heights[2], h0 = 0;
        g_uiCharSeam.Get()->uiCharModelGetHeights(model, heights, &h0);
        m_heights[0] = h0;
        m_heights[1] = heights[0];
        m_heights[2] = heights[1];
        // Two zero heights count as not known yet, and a default height takes their place.
        if (heights[0] == 0 && heights[1] == 0) m_heights[0] = m_heights[1] = m_heights[2] = DEFAULT_HEIGHT;
    }
    float h2;
    if (m_mode == PREGAME_CAMERA_WIDE) {
        // The wide view counts only 80 percent of the visible height, which leaves a margin, and
        // it uses m_heights[2] rather than m_heights[0].
        const float v = 0.8f * viewHeight;
        h2 = v < m_heights[2] ? m_heights[2] - 0.5f * v : 0.5f * m_heights[2];
    } else {
        // A model taller than the view is aligned by its top, a shorter one is centred. With
        // height 70 and a view of 50 the focus is 45, so the view reaches from 20 to 70; with a
        // view of 100 it is 35, half the height.
        h2 = m_heights[0] > viewHeight ? m_heights[0] - 0.5f * viewHeight : 0.5f * m_heights[0];
    }
    m_focus.target[0] = 0;
    m_focus.target[1] = h2;
}

// ---- Mouse
// -------------------------------------------------------------------------------------------------
void UiPregameScene::OnMouseDown(const FrameMouseMsg &mouse) {
    if (UiGetState() == (i32)STORE_STATE) return;
    // A button takes the capture only while the other one is not held, so a second press does not
    // disturb a drag in progress.
    if (mouse.button == BUTTON_MIDDLE && !(mouse.buttonState & HELD_RIGHT)) FrameCaptureMouse(BUTTON_MIDDLE);
    if (mouse.button == BUTTON_RIGHT && !(mouse.buttonState & HELD_MIDDLE)) FrameCaptureMouse(BUTTON_RIGHT);
}

void UiPregameScene::OnMouseDelta(const FrameMouseMsg &mouse) {
    const float dx = mouse.x, dy = mouse.y;
    // The right button wins when both are held, so one motion never turns and zooms together.
    if (mouse.buttonState & HELD_RIGHT) {
        if (dx != 0 && (Rights() & PREGAME_RIGHT_YAW)) {
            // Setting value and target together makes the drag immediate and leaves the spring no
            // distance to close. Wrapping also keeps a later glide to yaw 0 within half a turn.
            m_yaw.value = m_yaw.target = WrapAngle(m_yaw.value + dx * DRAG_RADIANS);
        }
        if (dy != 0 && (Rights() & PREGAME_RIGHT_PITCH)) {
            m_pitch.value = m_pitch.target =
                std::clamp(m_pitch.value - dy * DRAG_RADIANS, PITCH_MIN, PITCH_MAX);
        }
    } else if ((mouse.buttonState & HELD_MIDDLE) && dy != 0) {
        UiPregameZoom(-dy * 750);
    }
}

void UiPregameScene::OnMouseWheel(const FrameMouseMsg &mouse) {
    if (UiGetState() == (i32)STORE_STATE) return;
    // For wheel messages the button field carries the signed wheel movement.
    const i32 delta = (i32)mouse.button;
    // One notch of 120 moves the camera 13.75 closer: from 100 to 86.25, and the next notch stops
    // at ZOOM_MIN, 85.
    if (delta != 0 && m_mode != PREGAME_CAMERA_LOGIN) UiPregameZoom(-(float)delta / 120 * 13.75f);
}

void UiPregameScene::UiPregameZoom(float delta) {
    if (!(Rights() & PREGAME_RIGHT_ZOOM)) return;
    // Works from the current value, not the target, so zooming during a glide ends the glide where
    // it is.
    m_distance.value = m_distance.target = std::clamp(m_distance.value + delta, ZOOM_MIN, ZOOM_MAX);
}

// ---- Per frame
// -----------------------------------------------------------------------------------------------
void UiPregameScene::UiPregamePlaceMarker(UiCharModel *model) {
    float positions[1][3], directions[1][3];
    // Used as they stand when the model offers no marker point.
    GrVec3 position{0, 0, -60}, direction{0, 1, 0};
    if (g_uiCharSeam.Get()->uiCharModelGetActionPoints(model, ACTION_POINT_MARKER, positions, directions,
                                                       1)) {
        position = {positions[0][0], positions[0][1], positions[0][2]};
        // Only the horizontal part counts, which keeps the marker level.
        direction = Normalize({directions[0][0], directions[0][1], 0});
    }
    if (m_models[MODEL_MARKER])
        g_gameModelSeam.Get()->modelSetPosition(m_models[MODEL_MARKER], position, direction);
}

// Advances the springs, composites, models and effects by dt, whether or not the stage is drawn
// afterwards. The draw request comes last because Moving judges the springs' new values.
void UiPregameScene::OnRender(float dt) {
    if (UiCharModel *model = FramedModel()) {
        float heights[2], h0 = 0;
        g_uiCharSeam.Get()->uiCharModelGetHeights(model, heights, &h0);
        // A model's height can change after it was framed, for instance from the default 70 to its
        // real height. A difference above one unit moves the marker and frames the camera again.
        if (std::fabs(h0 - m_heights[0]) > 1) {
            UiPregamePlaceMarker(model);
            UiPregameFrameCamera(1);
        }
    }
    // These repeat the values from BuildScene, so a change to the first light belongs in both
    // places.
    GrLightSetDirection(m_light1, Light1Direction(), false);
    GrLightSetAmbient(m_light1, LIGHT1_AMBIENT, 0.35f);
    GrLightSetDiffuse(m_light1, LIGHT1_COLOR, 0.8f);
    if (m_mode == PREGAME_CAMERA_LOGIN) {
        float yaw = m_yaw.value + dt * LOGIN_TURN;
        // The yaw only grows here, so only the upper end needs wrapping.
        if (yaw > PI) yaw -= TWO_PI;
        m_yaw.value = m_yaw.target = yaw;
    }
    SmoothDampUpdate(&m_pitch, dt);
    SmoothDampUpdate2(&m_focus, dt);
    SmoothDampUpdate(&m_distance, dt);
    SmoothDampUpdate(&m_fieldOfView, dt);
    SmoothDampUpdate(&m_yaw, dt);
    g_gameCompositeSeam.Get()->compositeUpdatePending(dt);
    g_gameModelSeam.Get()->modelSystemUpdate(dt);
    PostProcSetEnvironmentBloom(0.5f, true);
    PostProcUpdate(dt);
    for (u32 i = 0; i < m_charSlots.Count(); ++i) {
        if (!m_charSlots[i].model) continue;
        g_uiCharSeam.Get()->uiCharModelUpdateFlags(m_charSlots[i].model);
        g_uiCharSeam.Get()->uiCharModelCollectModels(m_charSlots[i].model, dt, &m_modelList);
    }
    // The list holds nothing but character models at this point. It is emptied right after,
    // because OnDraw fills the same list for the scene.
    if (m_modelList.Count()) GrModelSetLightZone(m_modelList.Count(), m_modelList.Ptr(), m_lightZone);
    m_modelList.Truncate(0);
    // The stage draws only in passes that ask for it (see UiPregameOnCreate): here, while it moves.
    if (Moving()) FrameRequestDraw();
}

bool UiPregameScene::Moving() const {
    // The login view turns without end, and characters play their animations.
    if (!m_drawn || m_mode == PREGAME_CAMERA_LOGIN) return true;
    for (u32 i = 0; i < m_charSlots.Count(); ++i)
        if (m_charSlots[i].model) return true;
    // The smoothers come to their targets ever more slowly: a camera within a hundredth of a unit of the
    // drawn one shows the same picture.
    constexpr float STILL = 0.01f, STILL_ANGLE = 1e-5f;
    // The glide is compared with the last drawn camera, not with the previous tick, so small steps
    // add up. Steps of 0.004 on one axis trigger a draw at the third, when the gap reaches 0.012.
    GrVec3 eye, target;
    UiPregameOrbitCamera(false, &eye, &target);
    auto apart = [](const GrVec3 &a, const GrVec3 &b) {
        return std::fabs(a.x - b.x) > STILL || std::fabs(a.y - b.y) > STILL || std::fabs(a.z - b.z) > STILL;
    };
    return apart(eye, m_eye) || apart(target, m_target) ||
           std::fabs(m_fieldOfView.value - m_drawnFieldOfView) > STILL_ANGLE;
}

void UiPregameScene::OnDraw(float dt) {
    m_windTime += dt;
    // Two sines of different frequency make the direction wander, while normalizing holds the
    // strength at 5.6. A sum of zero gives no wind.
    const GrVec3 wind =
        Normalize({std::sin(2.223f * m_windTime), std::sin(3.223f * m_windTime + 0.1243123f), 0}) * 5.6f;
    g_gameModelSeam.Get()->modelSetWind(wind);
    // Records the camera and field of view of this pass; Moving measures against them.
    UiPregameOrbitCamera(false, &m_eye, &m_target);
    m_drawnFieldOfView = m_fieldOfView.value;
    m_drawn = true;
    const GrVec3 facing = Normalize(m_target - m_eye);
    SndSetListener({m_eye.x, m_eye.y, m_eye.z}, {facing.x, facing.y, facing.z});
    GrDeviceFlush(nullptr);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetPerspective(m_fieldOfView.value);
    HGrTexture reflection = PostProcGetRenderTarget(REFLECTION_TARGET);
    // The texture is bound again only when the render target has changed. Without a target the
    // mirror model is left out below.
    if (reflection != m_reflectionTarget) {
        m_reflectionTarget = reflection;
        if (m_models[MODEL_MIRROR])
            g_gameModelSeam.Get()->modelSetBlitTexture(m_models[MODEL_MIRROR], MIRROR_BLIT, reflection);
    }
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, {0, 0, -1});
    const GrVec3 look = Normalize(m_target - m_eye);
    // Passes the address of x as the start of three floats, so GrVec3 must keep x, y and z
    // adjacent.
    g_gameModelSeam.Get()->modelSetView(&m_eye.x, &look.x);
    auto render = [&](u32 index, TArray<HGrModel> *list) {
        if (m_models[index]) Models().render(m_models[index], dt, list, 0);
    };
    render(MODEL_STAGE, &m_modelList);
    if (m_reflectionTarget) render(MODEL_MIRROR, &m_mirrorList);
    render(7, &m_modelList);
    render(8, &m_modelList);
    // Exactly one of the two floors is chosen. The high one needs both the capability bit and a
    // shader quality of at least 2.
    const bool highFloor = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_HIGH_FLOOR) &&
                           GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_QUALITY) >= 2;
    render(highFloor ? MODEL_FLOOR_HIGH : MODEL_FLOOR_LOW, &m_modelList);
    // m_highlighted is -1 when nothing is highlighted, and an index can also name an empty slot.
    // Pedestal and marker appear only together with a character.
    if (m_highlighted >= 0 && (u32)m_highlighted < m_charSlots.Count() && m_charSlots[m_highlighted].model) {
        render(MODEL_PEDESTAL, &m_modelList);
        render(MODEL_MARKER, &m_modelList);
        g_uiCharSeam.Get()->uiCharModelAppendModels(m_charSlots[m_highlighted].model, &m_modelList);
    }
    // Captured while the orbit camera is still the view transform; the sky replaces it further
    // down.
    GrModelCaptureViewArray(m_modelList.Count(), m_modelList.Ptr());
    GrModelCaptureViewArray(m_mirrorList.Count(), m_mirrorList.Ptr());
    // The sky is drawn from the origin, looking the camera's way, so it never comes nearer.
    const u32 beforeSky = m_modelList.Count();
    render(MODEL_SKY, &m_modelList);
    const GrVec3 along = m_target - m_eye;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Only the horizontal heading is taken from the camera. The fixed z of -1 means that pitching
    // the camera barely affects the sky.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {along.x, along.y, -1}, {0, 0, -1});
    GrModelCaptureViewArray(m_modelList.Count() - beforeSky, m_modelList.Ptr() + beforeSky);
    PostProcRenderScene(m_modelList.Count(), m_modelList.Ptr(), m_mirrorList.Count(), m_mirrorList.Ptr(),
                        true, UI_PREGAME_CLEAR_COLOR);
    // Both lists are members and outlive the pass; leftover entries would be drawn again next time
    // and would reach the light zone call in OnRender.
    m_modelList.Truncate(0);
    m_mirrorList.Truncate(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Projects the low and high points of the model being created through the camera at its spring
// targets, so the answer is already that of the finished glide. The range stays 0, 0 without a
// creation slot or while both heights are zero.
void UiPregameScene::ScreenRange(float range[2]) {
    range[0] = range[1] = 0;
    if (m_charCreation < 0) return;
    UiCharModel *model = m_charSlots[m_charCreation].model;
    ASSERTMSG(model, "m_charSlots[m_charCreation].model");
    float heights[2], h0 = 0;
    g_uiCharSeam.Get()->uiCharModelGetHeights(model, heights, &h0);
    if (heights[0] == 0 && heights[1] == 0) return;
    GrVec3 eye, target;
    UiPregameOrbitCamera(true, &eye, &target);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetPerspective(m_fieldOfView.target);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    // Heights are subtracted because up is negative z.
    GrVec3 points[2] = {{m_centre.x, m_centre.y, m_centre.z - heights[0]},
                        {m_centre.x, m_centre.y, m_centre.z - heights[1]}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, points);
    GrVec4 clip[2] = {{points[0].x, points[0].y, points[0].z, 1}, {points[1].x, points[1].y, points[1].z, 1}};
    GrTransformProjectPoints(2, clip);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // The perspective divide, with 0 standing in where w is zero.
    const float a = clip[0].w != 0 ? clip[0].y / clip[0].w : 0,
                b = clip[1].w != 0 ? clip[1].y / clip[1].w : 0;
    // Sorted, so the caller gets the smaller value first whichever height projects lower.
    range[0] = std::min(a, b);
    range[1] = std::max(a, b);
}
