// The model system's start-up registration.
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

namespace {

// Fits ModelCreateBasic to the one-argument form by passing zeros.
HModel CreateBasic(const wchar *fileName) {
    return ModelCreateBasic(fileName, {0, 0, 0});
}

void Close(HModel model) {
    HandleCloseSafe(model);
}

// The order of entries matters: creation, then closing. The table has static storage, so its
// address stays valid after registration.
const MdlInstanceProcs s_instanceProcs = {CreateBasic, Close};

} // namespace

void ModelSystemRegister() {
    g_mdlInstanceSeam.Register(&s_instanceProcs);
    g_mdlAnimationSeam.Register(&g_mdlAnimationProcs);
    MdlImpostorRegister();
}
