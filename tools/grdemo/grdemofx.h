// grdemo's effects scene (--scene fx): a fixed camera over a list of effect set-ups, each adding its
// effects as models with the scene's shared materials. Every frame steps each effect by 1/60 s, whatever
// the wall clock does, and the effects draw from the seeded effect generator, so a given frame count
// always gives the same picture.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"

struct GrDemoFxScene;

// What an effect does each frame: advance by seconds (frame counts from 0).
using GrDemoFxStepProc = void (*)(void *effect, u32 frame, f32 seconds);
// Releases the effect once its model is gone.
using GrDemoFxCloseProc = void (*)(void *effect);
// Adds one kind of effect to the scene (through GrDemoFxAdd); false when it cannot be made.
using GrDemoFxSetup = bool (*)(GrDemoFxScene *scene);

// Shared materials: a round glow and a ribbon bright along its middle, both added to the frame, drawn
// with the vertex colour and without depth writes.
HGrMaterial GrDemoFxGlowMaterial(GrDemoFxScene *scene);
HGrMaterial GrDemoFxRibbonMaterial(GrDemoFxScene *scene);
// An opaque solid colour for cloth.
HGrMaterial GrDemoFxClothMaterial(GrDemoFxScene *scene);
// The scene draws the geometry (a handle of the geometry key) with the material at world identity, steps
// the effect every frame and closes it at the end.
void GrDemoFxAdd(GrDemoFxScene *scene, const void *geometry, HGrMaterial material, void *effect,
                 GrDemoFxStepProc step, GrDemoFxCloseProc close);

// For effects that make and place their own models: the scene draws the models, steps the effect every
// frame and closes it at the end (which closes its models).
void GrDemoFxAddModels(GrDemoFxScene *scene, u32 count, const HGrModel *models, void *effect,
                       GrDemoFxStepProc step, GrDemoFxCloseProc close);

// Builds the scene from every set-up; null when one fails.
GrDemoFxScene *GrDemoFxCreate(HGrDevice device);
// Steps the effects and draws them; called between the frame's clear and its end.
void GrDemoFxFrame(GrDemoFxScene *scene, u32 frame);
void GrDemoFxDestroy(GrDemoFxScene *scene);
