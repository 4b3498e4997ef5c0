// The model expander of downloaded files: a model file is bloated into its streams 2 and 11 (and a type-5
// file's images into streams 1 and 12) of the default archive; the downloaded file itself is stored as
// received (stream 0). It runs on the archive writer's timer thread: the bloat state travels in *state,
// and nothing here or in the bloat is shared between files.
#include "base/rtl/log.h"
#include "engine/model/mdlbloat.h"
#include "net/filecli/fcbloat.h"

void MdlBloatDownloaded(u32 fileId, u32 bytes, const void *data, bool incremental, bool *, TArray<u8> *,
                        void **state) {
    bool bloated;
    if (incremental || *state) {
        auto *steps = (MdlBloatState *)*state;
        bloated = MdlBloatFile(fileId, bytes, data, &steps);
        *state = steps;
        if (steps) return; // the images follow in the next step
    } else {
        bloated = MdlBloatFile(fileId, bytes, data, nullptr);
    }
    // A chunk that did not bloat is logged and left out of the streams; the shipped file stays, and the
    // loader bloats it again from stream 0 when the bloated stream does not read.
    if (!bloated) LogPrintfA(2, "File %#x: the model did not bloat whole; its shipped form is kept", fileId);
}

void MdlBloatRegister() {
    static const FcBloatModelProcs s_procs = {MdlBloatDownloaded};
    g_fcBloatModelSeam.Register(&s_procs);
}
