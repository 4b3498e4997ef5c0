// The camera's controllers: one behaviour per situation behind one interface. The camera owns exactly one and
// rebuilds it when the kind, the subject, the marker or the look-at target changes; each frame the controller
// reads its subject, writes the rig's targets and steps the rig.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "game/ui/game/gmcamrig.h"

class CGmCamController {
public:
    virtual ~CGmCamController() = default;
    // Whether the rig was stepped this frame (0: the view stays as it was).
    virtual u32 Update(CGmCamRig *rig, float dt, u32 subject) = 0;
    virtual void SkillOn(u32 skillId) { (void)skillId; }
    // Called just before the controller is deleted.
    virtual void Detach(CGmCamRig *rig) { (void)rig; }
    virtual void Rotate(CGmCamRig *rig, i32 inputKind, float x, float y) { (void)rig, (void)inputKind, (void)x, (void)y; }
    virtual void Zoom(CGmCamRig *rig, i32 steps) { (void)rig, (void)steps; }
    virtual void SkillOff(u32 skillId) { (void)skillId; }
};

// What a new controller starts from.
struct GmCamBuild {
    i32 kind;
    u32 subject;
    u32 marker;
    u32 lookAtTarget;
};

// The controller of the kind (0..9) for the subject; the caller owns it.
CGmCamController *GmCamCreateFollowKind(CGmCamRig *rig, const GmCamBuild &build);
CGmCamController *GmCamCreateFreeKind(CGmCamRig *rig, const GmCamBuild &build);

// The rotate and zoom every kind builds on.
void GmCamBaseRotate(CGmCamRig *rig, i32 inputKind, float x, float y);
void GmCamBaseZoom(CGmCamRig *rig, i32 steps);

// The camera's module-wide settings.
float GmCamFovSetting();
float GmCamRotationSpeed();
// A finite subject position raised by the part of its height; false when the subject gives none.
bool GmCamSubjectFocus(u32 subject, float heightFactor, MathVec3 *focus);
// Whether every part is a finite number.
bool GmCamIsFinite(const MathVec3 &v);
// The follow cameras' close view (limits 1 to 2), module-wide.
bool GmCamInCloseView();
// The camera's rig as it stands (the camera's tests and debug views read it).
const CGmCamRig &GmCamGetRig();
