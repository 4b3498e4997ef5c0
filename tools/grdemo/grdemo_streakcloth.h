// The streak and the cloth of grdemo's effects scene: one streak emitter trailing a swung blade and one
// banner of cloth hanging from a swaying pole around a sphere, each drawn as a model of its own. Every frame
// is a fixed 1/60 s, so the scene is the same at every run.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"

struct GrDemoStreakCloth;

// The effects and their models, placed about the origin of world space (the banner 2 units wide, its top
// at z = 2); each model draws with the material given.
GrDemoStreakCloth *GrDemoStreakClothCreate(HGrMaterial streakMaterial, HGrMaterial clothMaterial);
// Moves the blade and the pole to frame number frame and steps both effects by 1/60 s; sets the models'
// world transform from the current world transform (placing the scene) first.
void GrDemoStreakClothUpdate(GrDemoStreakCloth *scene, u32 frame);
// The two models to render (the streak's, then the cloth's).
const HGrModel *GrDemoStreakClothModels(const GrDemoStreakCloth *scene, u32 *count);
void GrDemoStreakClothDestroy(GrDemoStreakCloth *scene);
