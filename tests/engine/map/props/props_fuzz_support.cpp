// What the Props chunk fuzzer links beyond the props' records, the chunk, the partition and the runtime
// library: the props' calls on model instances, which a payload never reaches (no prop is drawn; each
// aborts).
#include "engine/map/props/props.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propsseam.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Reached(const char *what) {
    fprintf(stderr, "props fuzzer: the reader reached %s\n", what);
    abort();
}

void Render(HModel, f32, TArray<HGrModel> *, u32) {
    Reached("the drawing");
}
void PlaySequence(HModel, u32, u32) {
    Reached("a sequence");
}

} // namespace

constinit TSeam<PropsModelProcs> g_propsModelSeam{PropsModelProcs{Render, PlaySequence}};

void PropsApplyTextureCustomisation(Props *, Prop *) {
    Reached("the texture customisation");
}
void PropsApplyViewMode(const Props *, Prop *, u32) {
    Reached("the view mode");
}
void ModelRestoreBlitTexture(HModel, u32) {
    Reached("a model instance");
}
