// libFuzzer target of the Props chunk: any bytes as a loaded payload (imported) and as a transport payload
// (bloated, then the result imported, as the map's bloat does). Whatever loads keeps its invariants: every
// prop has a model record, keys lead to their props, extra points lie in the store.
#include "engine/map/props/props.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Finding(const char *what) {
    fprintf(stderr, "props fuzzer: %s\n", what);
    abort();
}

const wchar PATHS[] = u"a.mdl\0b.mdl\0c.tga\0";

void Check(Props *props) {
    for (u32 i = 0; i < PropsGetCount(props); ++i) {
        const Prop *prop = props->propArray[i];
        if (!prop->modelData || prop->propIndex != i) Finding("a prop without its model record or index");
        if (prop->extraCount && prop->extraFirst + prop->extraCount > props->extraPoints.Count())
            Finding("extra points beyond the store");
        if (prop->keyRecord && PropsFindIndex(props, prop->keyRecord->key) >= PropsGetCount(props))
            Finding("a key that leads nowhere");
    }
    TArray<PropsSightRecord> sight;
    PropsListForSight(props, &sight);
    if (sight.Count() != PropsGetCount(props)) Finding("the sight list misses props");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (!size || size > (1 << 16)) return 0;
    const f32 rect[4] = {0, 0, 9216, 6144};
    if (Props *props = PropsImport(rect, (u32)size, data, PATHS, false)) {
        Check(props);
        PropsDestroy(props);
    }
    TArray<u8> bloated;
    if (PropsBloat((u32)size, data, PATHS, &bloated, nullptr)) {
        Props *props = PropsImport(rect, bloated.Count(), bloated.Ptr(), PATHS, true);
        if (props) {
            Check(props);
            PropsDestroy(props);
        }
    }
    return 0;
}
