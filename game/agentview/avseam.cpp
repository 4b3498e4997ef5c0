/*
 * Defines the three call tables through which the agent view reaches other modules, filled with
 * defaults for when no provider is registered. Creation calls answer null, queries answer zero,
 * false or infinity, and notifications return without effect. Two defaults carry the request out
 * instead: an item goes straight to the manager for removal, and a procedure meant to follow
 * queued actions runs before the call returns.
 */
#include "game/agentview/avseam.h"

#include "game/agentview/avmanager.h"

#include <limits>

namespace {

void *NoRing(u32, f32) {
    return nullptr;
}
void NoColor(void *, u32) {}
void NoUpdate(void *, const GrVec3 &, u32, const f32 *) {}
void NoClose(void *) {}
f32 NoWater(f32, f32) {
    return std::numeric_limits<f32>::infinity();
}
f32 NoParticles(HModel, u32) {
    return 0;
}
u32 NoWaterKind() {
    return 0;
}

AvAgent *NoChar(u32, u32, u32, u32) {
    return nullptr;
}
AvAgent *NoRecord(u32, u32) {
    return nullptr;
}
void RemoveItemNow(AvAgent *item) {
    ManagerRemoveAgent(item);
}
u32 NoItemId(AvAgent *) {
    return 0;
}
void NoCharCall(AvAgent *, u32, const u32 *) {}
void NoArm(AvAgent *) {}
void RunNow(void (*proc)()) {
    proc();
}
void NoGadgetOp(AvAgent *, u32, u32) {}

void NoElapsed(f32) {}
bool NotStalled() {
    return false;
}
void Nothing() {}
void NoRecordCall(AvAgent *) {}
void NoExtra(u32, f32, TArray<HGrModel> *) {}
void NoGrid(u32 *width, u32 *height, const u16 **cells) {
    *width = *height = 0;
    *cells = nullptr;
}
void NoProjectile(const wchar *, const GrVec3 &, const GrVec3 &, f32, u32) {}

} // namespace

constinit TSeam<AvMapProcs> g_avMapSeam(AvMapProcs{NoRing, NoColor, NoUpdate, NoClose, NoWater, NoParticles,
                                                   NoWaterKind});

// The initialisers are positional and must follow the member order of the struct. Members that
// share a signature, such as createGadget and createItem, can be swapped without a type error.
constinit TSeam<AvRecordProcs> g_avRecordSeam(AvRecordProcs{NoChar, NoRecord, NoRecord, RemoveItemNow, NoItemId,
                                                            NoCharCall, NoCharCall, NoArm, RunNow, NoGadgetOp});

constinit TSeam<AvModuleProcs> g_avModuleSeam(AvModuleProcs{
    NoElapsed, NotStalled, Nothing, Nothing, NoElapsed, NoRecordCall, NoElapsed, Nothing, Nothing, NoElapsed,
    NoExtra, NoGrid, NoProjectile});
