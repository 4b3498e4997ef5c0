// Impostors: a distant instance drawn as one textured quad showing a picture of its model taken beforehand
// from one of eight directions around it. Pictures live in render-target texture sheets; instances of one
// model (geometry and skeleton) facing into the same compass sector share one set of eight pictures (a
// target set). Near the switch distance an instance cross-fades between its full model and its impostor.
// All on the game-logic thread; drawing a picture changes the device's render target between frames.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatrix.h"
#include "engine/model/mdlrecord.h"

constexpr u32 MODEL_IMPOSTOR_ANGLES = 8;
constexpr u32 MDL_IMPOSTOR_SHEETS = 14;
constexpr u32 MDL_IMPOSTOR_SHEET_SIDE = 256;
// A full cross-fade, and the least time between two allocation passes, in model ticks.
constexpr i32 MDL_IMPOSTOR_FADE_TICKS = 150000;
constexpr i32 MDL_IMPOSTOR_ALLOC_TICKS = 50000;
// The device capabilities impostors need: render targets with alpha; a second pass with pixel shaders.
constexpr u32 MDL_IMPOSTOR_CAPS_RENDER_TARGET_ALPHA = 0x100000;
constexpr u32 MDL_IMPOSTOR_CAPS_PIXEL_SHADER_11 = 0x8000;
// The sequence a picture shows.
constexpr u32 MDL_IMPOSTOR_SEQUENCE = 0x8985FC36;
// Render flags of ModelImpostorUpdate: bit 0 an instance nearer than the switch distance answers at once;
// bit 1 no fade step and no request.
constexpr u32 MDL_IMPOSTOR_UPDATE_NEAR_RETURNS = 0x1;
constexpr u32 MDL_IMPOSTOR_UPDATE_NO_FADE = 0x2;

// The status of a picture.
enum MdlImpostorStatus : u32 {
    IMP_STATUS_NOT_AVAILABLE = 0, // no rectangle in a sheet
    IMP_STATUS_ALLOCATED = 1,     // a rectangle, not drawn yet
    IMP_STATUS_RENDERED = 2,      // drawn, with its material
};

class CModel;

void ModelImpostorsInit();
void ModelImpostorsRelease();
bool ModelImpostorsAvailable();
u32 ModelImpostorCreate(CModelGeom *geom, CModelSkel *skel, const GrVec3 &position, const GrVec3 &forward,
                        const GrVec3 &up, u32 value, u32 flags);
void ModelImpostorRelease(u32 impostorId);
void ModelImpostorMove(u32 impostorId, const GrVec3 &position, const GrVec3 &forward);
// Whether to draw the impostor this frame; *inUse is set once the instance is far enough to use it.
u32 ModelImpostorUpdate(u32 impostorId, const GrVec3 &eye, f32 switchDistSq, u32 frameStamp, u32 flags,
                        u32 *inUse);
// The impostor's alpha from its fade value; *fullOpacity the full model's part. 1 when fully the impostor.
u32 ModelImpostorFade(u32 impostorId, u32 opacity, u32 *fullOpacity);
void ModelImpostorPlace(u32 impostorId, const f32 (*camera)[4], f32 dirX, f32 dirY, f32 scale);
void ModelImpostorFrame(u32 modelClock);
i32 ModelImpostorGetFade(u32 impostorId);
HGrModel ModelImpostorGetModel(u32 impostorId);

// The picture size of a model by its first bounding cylinder: 32 x 32 for a small model, else 64 x 64 with
// the height halved for a flat model or the width halved for a tall one.
void MdlImpostorPictureSize(const MdlBoundCylinder &cylinder, u32 *width, u32 *height);
// The compass sector (0..7) of a horizontal direction.
u32 MdlImpostorSector(f32 x, f32 y);
// The target set an impostor uses (0 none), and the sets alive, for tests and diagnostics.
u32 ModelImpostorGetTargetSet(u32 impostorId);
u32 ModelImpostorTargetSetCount();
// The status of a picture of the impostor's set, and the pictures drawn since the start.
u32 ModelImpostorPictureStatus(u32 impostorId, u32 angle);
u32 ModelImpostorPicturesRendered();

// CModel::DrawImpostor of the render step: whether the impostor was drawn (the full model then is not).
bool MdlImpostorDraw(CModel *model, TArray<HGrModel> *queue, u32 renderFlags);
// Registers the impostors with the instances and the render step. The program does not register them yet:
// the pictures drawn on the software device still show nothing.
void MdlImpostorRegister();
