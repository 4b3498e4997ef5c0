/*
 * Copies the two words of a sound environment out of a fixed table; the index is asserted, and
 * either output pointer may be null.
 */
#include "game/const/constsound.h"

#include "base/core/assert.h"

namespace {

struct ConstSoundEnvironment {
    u32 kind;
    u32 value;
};

} // namespace

#include "game/const/constgen/constsound.inc"

static_assert(arrsize(s_soundEnvironment) == SOUND_ENVIRONMENTS);

void ConstSoundGetEnvironment(u32 index, u32 *kind, u32 *value) {
    ASSERT(index < arrsize(s_soundEnvironment));
    if (kind) *kind = s_soundEnvironment[index].kind;
    if (value) *value = s_soundEnvironment[index].value;
}
