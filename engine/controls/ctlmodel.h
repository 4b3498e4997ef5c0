// Controls that put 3-D models into the interface. The model view renders one animated model instance of
// the model system inside its frame with its own camera, one directional light with an ambient term, no
// haze and a cleared depth buffer. The drag model is the frame that follows the mouse during a drag and
// shows an existing graphics model as its only content.
#pragma once

#include "base/core/seam.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctldef.h"
#include "engine/gr/grmatrix.h"

HANDLE_DECLARE(HModel); // a model instance of the model system

// The model system, which registers this table from its own start-up call.
struct CtlModelSystemProcs {
    // ModelCreate(file name, position, flags, 0): loads a model file into a new model instance (the caller
    // closes it with HandleClose). Default: logs that there is no model system and answers null.
    HModel (*create)(const wchar *fileName, const GrVec3 &position, u32 flags, u32 reserved);
    // ModelRender(model, elapsed seconds, graphics models, render flags): advances the instance and
    // appends this frame's graphics models, which the instance keeps. Default: appends nothing.
    void (*render)(HModel model, float elapsed, TArray<HGrModel> *models, u32 renderFlags);
    // ModelPlaySequence(model, sequence id, start flags): starts an animation sequence. Default: nothing.
    void (*playSequence)(HModel model, u32 sequenceId, u32 flags);
};
extern TSeam<CtlModelSystemProcs> g_ctlModelSystemSeam;

// Data of CTL_3DMODEL_MSG_SET_LIGHT. Colours are bytes R, G, B.
struct Ctl3dModelLight {
    u8 ambientColor[3];
    float ambientIntensity;
    GrVec3 direction;
    u8 lightColor[3];
    float lightIntensity;
};

// Class messages of the model view.
enum : u32 {
    CTL_3DMODEL_MSG_SET_CAMERA = 70,    // data: const GrVec3 * eye
    CTL_3DMODEL_MSG_SET_LIGHT = 71,     // data: const Ctl3dModelLight *
    CTL_3DMODEL_MSG_SET_MODEL = 73,     // data: the model's file name
    CTL_3DMODEL_MSG_PLAY_SEQUENCE = 74, // data: const u32[2] {flags, sequence id}
    CTL_3DMODEL_MSG_SET_TARGET = 75,    // data: const GrVec3 *
};
// Class message of the drag model.
constexpr u32 CTL_DRAGMODEL_MSG_SET_MODEL = 70; // data: const HGrModel *, or one pointing to null

// Creation flags the view passes to the model system.
constexpr u32 CTL_3DMODEL_CREATE_FLAGS = 50;

// The model view. Its frame is created with FRAME_STYLE_NORMALIZED, which gives it a view of its own and
// the per-render FRAME_MSG_DRAW it renders in. The caller sets a model and a light with a non-zero
// intensity before the view is first drawn; a draw without either is reported and skipped.
i32 Ctl3dModelProc(const FrameMsgHdr &hdr, void *data, void *out);
void Ctl3dModelSetCamera(u32 frameId, const GrVec3 &eye);
void Ctl3dModelSetLight(u32 frameId, const GrVec3 &direction, u32 lightColor, float lightIntensity,
                        u32 ambientColor, float ambientIntensity); // colours 0xRRGGBB
void Ctl3dModelSetModel(u32 frameId, const wchar *fileName);
void Ctl3dModelPlaySequence(u32 frameId, u32 sequenceId, u32 flags);
void Ctl3dModelSetTarget(u32 frameId, const GrVec3 &target);

// The drag model; its create parameter, when given, points to the graphics model to show. It never takes
// the mouse.
i32 CtlDragModelProc(const FrameMsgHdr &hdr, void *data, void *out);
// Shows the model (a new reference is kept) or, with null, nothing.
void CtlDragModelSetModel(u32 frameId, HGrModel model);
