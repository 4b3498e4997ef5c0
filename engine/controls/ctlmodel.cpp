// The model view and the drag model.
#include "engine/controls/ctlmodel.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"

namespace {

HModel NoModelCreate(const wchar *, const GrVec3 &, u32, u32) {
    LogPrintfA(2, "Model view: no model system, the model is not loaded");
    return nullptr;
}
void NoModelRender(HModel, float, TArray<HGrModel> *, u32) {}
void NoModelPlaySequence(HModel, u32, u32) {}

constexpr float FIELD_OF_VIEW = 0.5235988f; // pi / 6
constexpr float FAR_PLANE = 1000;
constexpr u32 CLEAR_DEPTH = 2;
constexpr u32 LIGHT_ZONE_FLAGS = GR_LIGHT_ZONE_SELF_CONTAINED;
constexpr u32 DRAG_LAYER = 4;
constexpr u32 DRAG_PAINT_MASK = 0x20;

class Ctl3dModel {
public:
    virtual ~Ctl3dModel() {
        ReleaseLight();
        HandleCloseSafe(m_model);
    }
    // Called with the row and column layout once the view exists; the view adds no nodes.
    virtual void OnLayout(Ui::CLayout &) {}

    // Nulling both fields leaves no closed handle behind for the next call, from SetLight or the
    // destructor, and lets Draw notice that there is no light.
    void ReleaseLight() {
        HandleCloseSafe(m_light);
        HandleCloseSafe(m_lightZone);
        m_light = nullptr;
        m_lightZone = nullptr;
    }

    u32 m_frame = 0;
    Ui::CLayout m_layout;
    GrVec3 m_camera{0, 0, 0};
    GrVec3 m_target{0, 0, 0};
    HGrLight m_light = nullptr;
    HGrLightZone m_lightZone = nullptr;
    HModel m_model = nullptr;
    TArray<HGrModel> m_models{64}; // this frame's graphics models; the model instance owns them
};

// The table is looked up at each call, so a model system registered after a view was created is
// still used by it.
const CtlModelSystemProcs &ModelSystem() {
    return *g_ctlModelSystemSeam.Get();
}

// Packs bytes R, G, B below a full top byte: {0x12, 0x34, 0x56} gives 0xFF123456.
u32 Rgb(const u8 color[3]) {
    return 0xFF000000 | (u32)color[0] << 16 | (u32)color[1] << 8 | color[2];
}

void SetLight(Ctl3dModel *view, const Ctl3dModelLight &light) {
    view->ReleaseLight();
    // With both intensities zero the old light is gone and no new one is made, so Draw reports the
    // missing light and renders nothing. One non-zero intensity is enough to get a light.
    if (light.lightIntensity == 0 && light.ambientIntensity == 0) return;
    // The zone has to exist first because the light is created inside it. It is kept with the
    // light, since Draw assigns it to the models on every render.
    view->m_lightZone = GrLightZoneCreate(LIGHT_ZONE_FLAGS);
    const u32 color = Rgb(light.lightColor);
    view->m_light = GrLightCreateInZone(view->m_lightZone, GR_LIGHT_DIRECTIONAL, color, light.lightIntensity);
    GrLightSetDirection(view->m_light, light.direction, false);
    const u32 ambient = Rgb(light.ambientColor);
    GrLightSetAmbient(view->m_light, ambient, light.ambientIntensity);
    // The light stays local between renders; Draw makes it global just around its own models.
    GrLightMakeLocal(view->m_light);
}

void SetModel(Ctl3dModel *view, const wchar *fileName) {
    HandleCloseSafe(view->m_model);
    view->m_model = nullptr;
    // The entries belong to the instance just closed, so the list is emptied without closing them.
    view->m_models.Truncate(0);
    view->m_model = ModelSystem().create(fileName, {0, 0, 0}, CTL_3DMODEL_CREATE_FLAGS, 0);
    if (!view->m_model) return;
    // The first render runs under an identity world transform; the pop at the end gives back the
    // one that was active before.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // One render makes the graphics models exist.
    ModelSystem().render(view->m_model, 0, &view->m_models, 0);
    // An instance that yields no graphics models is reported but kept; the check only guards the
    // access to element 0.
    if (CHECKMSG_REPORT(view->m_models.Count() > 0, "index < m_count"))
        GrModelSetTransform(view->m_models[0], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Without a model or a light the draw ends before the render call, so the animation does not
// advance either.
void Draw(Ctl3dModel *view, const FrameMsgDraw &draw) {
    if (!CHECKMSG_REPORT(view->m_model, "m_model")) return;
    if (!CHECKMSG_REPORT(view->m_light, "m_light")) return;
    // The render call appends, so last frame's entries must go first or they would be drawn again.
    // Passing the elapsed time here moves the animation on, whereas SetModel passes 0.
    view->m_models.Truncate(0);
    ModelSystem().render(view->m_model, draw.elapsed, &view->m_models, 0);
    // Both transforms are saved before the view sets its own, and are popped in reverse order at
    // the end, so frames drawn afterwards keep theirs.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // The up vector is {0, 0, -1}: negative z points up on the screen.
    GrTransformLookAt(GR_TRANSFORM_VIEW, view->m_camera, view->m_target, {0, 0, -1});
    FrameSetPerspective(view->m_frame, FIELD_OF_VIEW, FAR_PLANE, 0);
    const u32 count = view->m_models.Count();
    GrModelCaptureViewArray(count, view->m_models.Ptr());
    GrModelSetLightZone(count, view->m_models.Ptr(), view->m_lightZone);
    // Clearing depth keeps whatever was rendered earlier from hiding parts of this model.
    GrDeviceClear(nullptr, CLEAR_DEPTH, 0);
    GrLightMakeGlobal(view->m_light);
    // The haze settings are pushed before being zeroed, so they are off for this model only and
    // return with the pop below.
    GrDeviceHazePush(nullptr);
    GrDeviceSetHaze(nullptr, 0, 0, 0);
    GrDeviceSetHazeHeight(nullptr, 0, 0);
    GrDeviceRenderModels(nullptr, count, view->m_models.Ptr(), 0);
    GrLightMakeLocal(view->m_light);
    GrDeviceHazePop(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

struct CtlDragModel {
    HGrModel m_model;
};

void SetDragModel(u32 frameId, CtlDragModel *prop, const HGrModel *model) {
    ASSERTMSG(prop, "prop");
    HandleCloseSafe(prop->m_model);
    // A null pointer and a pointer to a null handle both mean no model. Otherwise a reference of
    // its own is taken, so the caller may close the handle it passed.
    prop->m_model = model && *model ? (HGrModel)HandleDuplicate(*model) : nullptr;
    FrameInvalidate(frameId);
}

} // namespace

TSeam<CtlModelSystemProcs> g_ctlModelSystemSeam{{NoModelCreate, NoModelRender, NoModelPlaySequence}};

// Cases that break go on to the base procedure; only the measure case calls it by itself and
// returns its result.
i32 Ctl3dModelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Ctl3dModel *view = CtlInstance<Ctl3dModel>::Create(hdr);
        view->m_frame = frameId;
        view->m_layout.SetFrame(frameId);
        FrameRegisterMessage(frameId, FRAME_MSG_DRAW);
        view->OnLayout(view->m_layout);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Ctl3dModel>::Destroy(hdr); break;
    case FRAME_MSG_DRAW: Draw(CtlInstanceFromMsg<Ctl3dModel>(hdr), *(const FrameMsgDraw *)data); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        CtlInstanceFromMsg<Ctl3dModel>(hdr)->m_layout.Arrange({0, 0, size.clientWidth, size.clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The base answers first and the layout overrides it only with a size that is not 0 by 0.
        // The validity check comes between them because the instance must not be touched if the
        // frame went away during the base call.
        i32 result = FrameCallBaseProc(hdr, data, out);
        if (!FrameIsValid(frameId)) return result;
        const FrameVec2 size =
            CtlInstanceFromMsg<Ctl3dModel>(hdr)->m_layout.Measure({measure.availWidth, measure.availHeight});
        if (size.x != 0 || size.y != 0) *measure.size = size;
        return result;
    }
    case CTL_3DMODEL_MSG_SET_CAMERA:
        CtlInstanceFromMsg<Ctl3dModel>(hdr)->m_camera = *(const GrVec3 *)data;
        break;
    case CTL_3DMODEL_MSG_SET_LIGHT:
        SetLight(CtlInstanceFromMsg<Ctl3dModel>(hdr), *(const Ctl3dModelLight *)data);
        break;
    case CTL_3DMODEL_MSG_SET_MODEL: SetModel(CtlInstanceFromMsg<Ctl3dModel>(hdr), (const wchar *)data); break;
    case CTL_3DMODEL_MSG_PLAY_SEQUENCE: {
        const Ctl3dModel *view = CtlInstanceFromMsg<Ctl3dModel>(hdr);
        // The message carries the flags first, while playSequence takes the sequence id first,
        // hence the swapped indices below.
        const u32 *sequence = (const u32 *)data; // {flags, sequence id}
        if (CHECKMSG_REPORT(view->m_model, "m_model"))
            ModelSystem().playSequence(view->m_model, sequence[1], sequence[0]);
        break;
    }
    case CTL_3DMODEL_MSG_SET_TARGET:
        CtlInstanceFromMsg<Ctl3dModel>(hdr)->m_target = *(const GrVec3 *)data;
        break;
    }
    // A handler may have ended the frame; the base procedure is then left out and the answer is 0.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void Ctl3dModelSetCamera(u32 frameId, const GrVec3 &eye) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_CAMERA, (void *)&eye, nullptr);
}

void Ctl3dModelSetLight(u32 frameId, const GrVec3 &direction, u32 lightColor, float lightIntensity,
                        u32 ambientColor, float ambientIntensity) {
    // The initializers follow the struct's order, ambient before light. Each colour is split by
    // shifts, so 0x123456 becomes 0x12, 0x34, 0x56 and bits above the low 24 are dropped.
    Ctl3dModelLight light{{(u8)(ambientColor >> 16), (u8)(ambientColor >> 8), (u8)ambientColor},
                          ambientIntensity,
                          direction,
                          {(u8)(lightColor >> 16), (u8)(lightColor >> 8), (u8)lightColor},
                          lightIntensity};
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_LIGHT, &light, nullptr);
}

void Ctl3dModelSetModel(u32 frameId, const wchar *fileName) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_MODEL, (void *)fileName, nullptr);
}

void Ctl3dModelPlaySequence(u32 frameId, u32 sequenceId, u32 flags) {
    u32 sequence[2] = {flags, sequenceId};
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_PLAY_SEQUENCE, sequence, nullptr);
}

void Ctl3dModelSetTarget(u32 frameId, const GrVec3 &target) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_TARGET, (void *)&target, nullptr);
}

i32 CtlDragModelProc(const FrameMsgHdr &hdr, void *data, void *) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlDragModel *prop = CtlInstance<CtlDragModel>::Create(hdr);
        // This frame travels with the pointer, so taking the mouse would cut off the frames
        // beneath it.
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
        // The message data points to the create parameter, which itself points to the handle,
        // hence the double indirection. A null parameter sets no model.
        if (const HGrModel *model = *(const HGrModel **)data) SetDragModel(frameId, prop, model);
        break;
    }
    case FRAME_MSG_DESTROY: {
        CtlDragModel *prop = CtlInstanceFromMsg<CtlDragModel>(hdr);
        // CtlDragModel has no destructor, so its reference must be closed before the instance is
        // destroyed.
        HandleCloseSafe(prop->m_model);
        CtlInstance<CtlDragModel>::Destroy(hdr);
        break;
    }
    case FRAME_MSG_PAINT: {
        const CtlDragModel *prop = CtlInstanceFromMsg<CtlDragModel>(hdr);
        // The model is added just for paints that include the drag layer bit; a paint of other
        // layers adds nothing.
        if (prop->m_model && (((const FramePaintData *)data)->layers & DRAG_PAINT_MASK))
            FrameAddModels(frameId, 1, &prop->m_model, DRAG_LAYER);
        break;
    }
    case CTL_DRAGMODEL_MSG_SET_MODEL:
        SetDragModel(frameId, hdr.param ? (CtlDragModel *)*hdr.param : nullptr, (const HGrModel *)data);
        break;
    }
    return 0;
}

void CtlDragModelSetModel(u32 frameId, HGrModel model) {
    // Sends the address of the parameter, so a null model arrives as a pointer to null and clears
    // the display.
    FrameSendMessage(frameId, CTL_DRAGMODEL_MSG_SET_MODEL, &model, nullptr);
}
