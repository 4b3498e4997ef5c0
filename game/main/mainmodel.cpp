#include "game/main/mainmodel.h"

#include "engine/model/mdlrecord.h"
#include "game/seam/mdlseam.h"

void MainModelRegister() {
    // The members of the model system that exist; the others keep their defaults until its instances do.
    static const GameModelProcs s_procs = [] {
        GameModelProcs procs = g_gameModelSeam.Defaults();
        procs.modelSetFileCaching = ModelSetFileCaching;
        procs.modelSystemFlush = ModelSystemFlush;
        return procs;
    }();
    g_gameModelSeam.Register(&s_procs);
}
