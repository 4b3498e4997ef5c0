// The texture expander of downloaded files: a texture file arrives with level 0 alone and is stored with
// its whole level chain.
#include "engine/gr/img/imgatex.h"
#include "net/filecli/fcbloat.h"

void ImgAtexBloat(u32, u32 bytes, const void *data, bool incremental, bool *failed, TArray<u8> *newData,
                  void **state) {
    auto *expansion = (ImgAtexExpandState *)*state;
    u32 result;
    if (!incremental && !expansion) {
        result = ImgAtexExpand(bytes, data, newData, nullptr);
    } else {
        result = ImgAtexExpand(bytes, data, newData, &expansion);
        *state = expansion;
        if (expansion) return; // steps remain
    }
    if (!result) {
        *failed = true;
        newData->Clear();
    }
}

void FcBloatRegisterAtex() {
    static const FcBloatAtexProcs s_procs = {ImgAtexBloat};
    g_fcBloatAtexSeam.Register(&s_procs);
}
