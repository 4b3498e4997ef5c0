// What the Props chunk fuzzer links beyond the props' records, the chunk, the collision step, the partition
// and the runtime library: the props' calls on model instances, which a payload never reaches (no prop is
// drawn; each aborts), and the models' collision data: "a.mdl" has a ground outline with a portal edge into
// its plane 1 and the outlines of planes 1 and 2, "b.mdl" has no collision data, "c.tga" is not held.
#include "base/rtl/str.h"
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

bool PropsReadModelCollision(const wchar *fileName, TArray<PropsModelPoint> *points,
                             TArray<PropsModelBound> *bounds) {
    if (!StrCmpI(fileName, u"c.tga")) return false;
    if (StrCmpI(fileName, u"a.mdl")) return true;
    static const PropsModelPoint s_points[] = {
        {0, PATH_SOURCE_START, 0, 0, -50, -50, 0},
        {0, 0, 1, 1, 50, -50, 0},
        {0, 0, 0, 0, 50, 0, 0},
        {0, 0, 0, 0, 50, 1, 0},
        {0, PATH_SOURCE_LAST, 0, 0, 50, 50, 0},
        {1, PATH_SOURCE_START, 0, 0, -40, -40, -10},
        {1, 0, 0, 0, 40, -40, -10},
        {1, PATH_SOURCE_LAST, 0, 0, 40, 40, -10},
        {2, 0, 2, 1, 0, 0, -20},
        {2, PATH_SOURCE_LAST, 0, 0, 10, 10, -20},
    };
    for (const PropsModelPoint &p : s_points) points->Add(p);
    bounds->Add({1, 20});
    bounds->Add({0, 70});
    return true;
}
