// libFuzzer target of the Environment chunk's reader: any bytes give an environment or null, never a read
// past the end, and a failed read leaves no name interned.
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 16)) return 0;
    // Three names, as the chunk's name list would hold them.
    static const wchar s_names[] = u"clouds\0ramp\0moon\0";
    Environment *environment = EnvImport((u32)size, data, s_names);
    if (environment) {
        for (u32 i = 0; i < environment->envArray.Count(); ++i) {
            const EnvRecord &record = *environment->envArray[i];
            if (record.polygon.Count() && record.polygon.Count() < 3) {
                fprintf(stderr, "env fuzzer: a polygon of fewer than 3 points\n");
                abort();
            }
        }
        EnvFree(environment);
    }
    for (const wchar *name : {u"clouds", u"ramp", u"moon"}) {
        if (EnvNameRefCount(name)) {
            fprintf(stderr, "env fuzzer: a name stays interned\n");
            abort();
        }
    }
    return 0;
}
