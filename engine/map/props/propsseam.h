// The props' calls into the model system that it does not offer yet: advancing an instance's animation into
// this frame's graphics models, and starting a sequence. The model system registers them once it animates.
// Defaults: the instance's graphics model, placed, in the pose it has is appended (nothing advances); a
// sequence is not started (the props keep it and replay it when the instance is made).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/model/model.h"

struct PropsModelProcs {
    // ModelRender(model, elapsed seconds, graphics models, mode): mode 0 the main view, 2 the reflection.
    void (*render)(HModel model, f32 elapsed, TArray<HGrModel> *models, u32 mode);
    // ModelPlaySequence(model, sequence, start flags).
    void (*playSequence)(HModel model, u32 sequence, u32 flags);
};
extern TSeam<PropsModelProcs> g_propsModelSeam;
