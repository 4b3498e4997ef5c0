// Command flags: markers the compass sets where the player orders the party (flag 0) or a hero to go.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avtrigger.h"

#include <limits>

namespace {

// The flag models: the party's and one per hero.
constexpr u32 FLAG_FILES[AV_FLAGS] = {0x3E2E2, 0x3E2E7, 0x3E2E8, 0x3E2E9, 0x3E2E7, 0x3E2E7, 0x3E2E7, 0x3E2E7};

TArray<AvGhost *> &Flags() {
    static TArray<AvGhost *> flags(AV_FLAGS);
    return flags;
}

// The ghost module ended a flag by itself.
void OnGhostEnd(AvGhost *ghost) {
    TArray<AvGhost *> &flags = Flags();
    u32 index = 0;
    while (index < flags.Count() && flags[index] != ghost) ++index;
    ASSERTMSG(index != flags.Count(), "index != count");
    if (index < flags.Count()) flags[index] = nullptr;
}

} // namespace

void AvFlagSet(u32 flag, f32 x, f32 y, u32 plane) {
    ASSERTMSG(flag < AV_FLAGS, "flag < AV_FLAGS");
    AvFlagClear(flag);
    if (!AvIsActive()) return;
    TArray<AvGhost *> &flags = Flags();
    while (flags.Count() <= flag) flags.Add(nullptr);
    wchar file[3];
    MakeArchiveFilePath(FLAG_FILES[flag], file);
    AvGhost *ghost = AvGhostCreate(file, 0, std::numeric_limits<f32>::infinity(),
                                   AvMapGroundPoint(x, y, plane), GHOST_FLAG_NO_PRELOAD);
    flags[flag] = ghost;
    if (ghost) ghost->destroyCallback = OnGhostEnd;
}

void AvFlagClear(u32 flag) {
    TArray<AvGhost *> &flags = Flags();
    if (flag >= flags.Count() || !flags[flag]) return;
    AvGhost *ghost = flags[flag];
    flags[flag] = nullptr;
    ghost->destroyCallback = nullptr;
    AvGhostDestroy(ghost);
}

void AvFlagFreeArray() {
    Flags().Clear();
}

u32 AvFlagCount() {
    return Flags().Count();
}

bool AvFlagIsSet(u32 flag) {
    return flag < Flags().Count() && Flags()[flag];
}
