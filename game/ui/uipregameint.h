// Inside the pregame: the one scene object, shared by the frame and slot code (uipregame.cpp) and the
// stage and camera code (uipregamescene.cpp).
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlmodel.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiseam.h"

#include <cstddef>

struct UiCharSlot {
    UiCharModel *model; // with a reference; null for an empty slot
    wchar name[20];
};

struct UiPregameDeferred {
    u32 slot;
    UiCharSummary summary;
    TLink link;
};

// Mouse rights of the camera modes.
constexpr u32 PREGAME_RIGHT_PITCH = 0x1;
constexpr u32 PREGAME_RIGHT_YAW = 0x2;
constexpr u32 PREGAME_RIGHT_ZOOM = 0x4;

class UiPregameScene {
public:
    explicit UiPregameScene(u32 frameId);
    ~UiPregameScene();

    // ---- Frame and slots ----
    void UiPregameOnCreate(const wchar *email);
    // Whether the stage shows something other than at its last draw (or keeps moving by itself).
    bool Moving() const;
    void UiPregameOnNotify(const FrameNotifyData &note);
    void UiPregameOnTimer(u32 code);
    i32 OnClassMessage(u32 msgId, void *data, void *out);
    void OnUiMessage(u32 msgId, void *data);
    i32 GetState() const;
    void UiPregameShowCharSelect();
    void UiPregameCancelCreate();
    void UiPregameBeginCreate();
    void UiPregameLogout(u32 flag);
    void AddSlot(const UiCharSlotNote *note);
    void UiPregameLoadSlotAppearance(u32 slot, const UiCharSummary &summary);
    bool UiPregameEquipmentReady(const UiCharSummary &summary, u32 request) const;
    void UiPregameHighlightSlot(i32 slot, u32 notify);
    void UiPregameRemoveDeferred(u32 slot);
    void ReleaseSlot(u32 slot);
    i32 FindSlot(const wchar *name) const;
    UiCharModel *FramedModel() const;

    // ---- Stage and camera ----
    void BuildScene();
    void UiPregameSetCameraMode(u32 mode);
    void UiPregameOrbitCamera(bool useTargets, GrVec3 *eye, GrVec3 *target) const;
    void UiPregameFrameCamera(u32 flag);
    void SetPerspective(float fieldOfView) const;
    void OnMouseDown(const FrameMouseMsg &mouse);
    void OnMouseDelta(const FrameMouseMsg &mouse);
    void OnMouseWheel(const FrameMouseMsg &mouse);
    void UiPregameZoom(float delta);
    void OnRender(float dt);
    void OnDraw(float dt);
    void UiPregamePlaceMarker(UiCharModel *model);
    void ScreenRange(float range[2]);
    u32 Rights() const;

    u32 m_frame;
    // Frame and slots.
    TArray<UiCharSlot> m_charSlots{5};
    i32 m_highlighted = -1;
    i32 m_savedHighlight = -1;
    i32 m_charCreation = -1;
    i32 m_createSlot = -1;
    TListDeclare<UiPregameDeferred, offsetof(UiPregameDeferred, link)> m_listDeferred;
    // Stage.
    HGrLight m_light1 = nullptr;
    HGrLightZone m_lightZone = nullptr;
    HGrLight m_light2 = nullptr, m_light3 = nullptr;
    HGrTexture m_reflectionTarget = nullptr;
    HModel m_models[UI_PREGAME_SCENE_MODELS] = {};
    // Camera.
    SmoothDamp m_pitch{1, 0, 0, 0};
    SmoothDamp2 m_focus{1, {-50, 75}, {-50, 75}, {0, 0}};
    SmoothDamp m_distance{1, 100, 100, 0};
    SmoothDamp m_fieldOfView{1, 1.3089970f, 1.3089970f, 0};
    SmoothDamp m_yaw{1, 0, 0, 0};
    u32 m_mode = PREGAME_CAMERA_LOGIN;
    GrVec3 m_eye{0, 0, 0}, m_target{0, 0, 0}; // the camera of the last drawn pass
    float m_drawnFieldOfView = 0;
    bool m_drawn = false; // a pass has drawn the stage since it was built
    float m_heights[3] = {70, 70, 70};
    float m_windTime = 0;
    GrVec3 m_centre{0, 0, 0}, m_direction{0, 0, 0};
    TArray<HGrModel> m_modelList{64};
    TArray<HGrModel> m_mirrorList{64};
};

extern UiPregameScene *g_uiPregameScene;
