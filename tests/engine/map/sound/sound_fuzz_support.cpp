// What the map sound fuzzer links beyond the Sound chunk's reader and the runtime library: the sound system's
// stop, which a freshly read record never reaches (no sound has started) (the rest comes from
// tests/fuzz/fuzz_support.cpp).
#include "engine/sound/sndmain.h"

#include <cstdio>
#include <cstdlib>

void SndStop(HSound, u32) {
    fprintf(stderr, "sound fuzzer: a read record stopped a sound\n");
    abort();
}
