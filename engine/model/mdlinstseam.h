// The loader's calls into the model instances (their build and API), which are not built yet: the preload
// builds each model whose data has arrived and closes the ones it lets go. The instances register their
// table once they exist; tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/rtl/handle.h"

// A model instance (engine/controls/ctlmodel.h and game/seam/mdlseam.h name the same handle).
HANDLE_DECLARE(HModel);

struct MdlInstanceProcs {
    // ModelCreateBasic(file name): a model of the file with no options. Default: none (null), so that no
    // preloaded model counts as built.
    HModel (*modelCreateBasic)(const wchar *fileName);
    // Closing the preload's reference. Default: nothing.
    void (*modelClose)(HModel model);
};
extern TSeam<MdlInstanceProcs> g_mdlInstanceSeam;
