// Mannequins and command flags. Mannequins are up to 64 numbered display figures the character client
// places and dresses: player composites with models of their own that belong to no agent, drawn still
// within 5000 units of the render point. Command flags are up to 8 markers in the world (0 for the whole
// party, one per hero) shown as ghost models.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinstseam.h"
#include "game/agentview/avapi.h"

constexpr u32 AV_FLAGS = 8;
constexpr f32 AV_MANNEQUIN_SCALE = 2.5f;
constexpr f32 AV_MANNEQUIN_DISTANCE = 5000.0f;
constexpr u32 AV_MANNEQUIN_SEQ = 0x8985FC38;

struct AvMannequin {
    f32 forward[2] = {1, 0};
    GrVec3 position{};
    void *m_composite = nullptr; // HCompositePlayer
    HModel m_model = nullptr;
};

void AvMannequinSetPlacement(u32 index, const GrVec3 &position, const f32 forward[2]);
void AvMannequinCreate(u32 index, u32 appearance, u32 itemCount, const u32 *itemIds, const u32 *colours,
                       const u32 *dyes);
void AvMannequinRelease(u32 index);
void AvMannequinRender(const GrVec3 &point, f32 elapsedSeconds, TArray<HGrModel> *models);
void AvMannequinShutdown();
const AvMannequin *AvMannequinGet(u32 index);

void AvFlagSet(u32 flag, f32 x, f32 y, u32 plane);
void AvFlagClear(u32 flag);
void AvFlagFreeArray();
// The table's entries (null: no flag) and its length.
u32 AvFlagCount();
bool AvFlagIsSet(u32 flag);
