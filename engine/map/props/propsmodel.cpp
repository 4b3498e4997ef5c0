// The props' calls on their model instances: drawing and sequences through the model system (a test may put
// recorders in their place), the texture customisation and the debug view modes.
#include "base/core/assert.h"
#include "engine/gr/grtex.h"
#include "engine/map/props/props.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propsseam.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

constinit TSeam<PropsModelProcs> g_propsModelSeam{PropsModelProcs{ModelRender, ModelPlaySequence}};

void PropsApplyTextureCustomisation(Props *props, Prop *prop) {
    if (!prop->textureProcIndex && !prop->colorAdjustIndex) return;
    HGrTexture texture = nullptr, file = nullptr;
    u32 slot = 2;
    ModelGetTexture(prop->model, 2, &texture, &file);
    HandleCloseSafe(file);
    if (!texture) {
        slot = 1;
        file = nullptr;
        ModelGetTexture(prop->model, 1, &texture, &file);
        HandleCloseSafe(file);
    }
    if (!texture) return;
    ModelRestoreBlitTexture(prop->model, slot);
    if (prop->textureProcIndex) {
        const PropTextureProcEntry &entry = props->textureProcs[prop->textureProcIndex];
        if (entry.proc) entry.proc(texture, entry.parameter, slot == 2);
    } else {
        const f32 *v = props->colorAdjusts[prop->colorAdjustIndex].values;
        GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    HandleClose(texture);
}

void PropsApplyViewMode(const Props *props, Prop *prop, u32 previousMode) {
    // The shading modes and the alternative material are one setting of the instance: mode 5 selects the
    // alternative material (its shading is the normal one); leaving it puts the normal material back first.
    if (previousMode == 5) ModelSetMaterialType(prop->model, 0);
    // The normal mode leaves the instance as it was made.
    if (props->visMode != PROPS_VIEW_NORMAL)
        ModelSetMaterialType(prop->model,
                             props->visMode == 5 ? 2 : PropsShadeMode(props->visMode, prop->flags));
}
