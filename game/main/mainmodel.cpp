#include "game/main/mainmodel.h"

#include "engine/model/mdlrecord.h"
#include "game/main/mainhooks.h"

void MainModelRegister() {
    static MainHookProcs s_hooks;
    s_hooks = *g_mainHookSeam.Get();
    s_hooks.modelSetFileCaching = ModelSetFileCaching;
    s_hooks.modelSystemFlush = ModelSystemFlush;
    g_mainHookSeam.Register(&s_hooks);
}
