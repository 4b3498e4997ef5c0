// The render queue: how a frame's models reach the back end. The visible submodels of an array of models
// are collected into 17 sort groups (one per sort order), each group ordered by its sort type, lights are
// assigned, and the result is recorded as draw batches whose items name the shader, the texture set and
// each draw.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"

struct GrSubmodel;

// Sort types per group: 0 never sorted (the default group stays empty), 1 by shader nearest first,
// 2 back to front, 3 by state only.
constexpr u32 GR_SORT_TYPE_NONE = 0;
constexpr u32 GR_SORT_TYPE_SHADER = 1;
constexpr u32 GR_SORT_TYPE_BACK_TO_FRONT = 2;
constexpr u32 GR_SORT_TYPE_STATE = 3;

// Flags: GR_RENDER_KEEP_DEPTHS keeps the depth tables of the previous call; GR_RENDER_SORT_16_PASS draws
// only sort order 16 (without it, everything else).
void GrDeviceRenderModels(HGrDevice device, u32 count, const HGrModel *models, u32 flags);

// Orders one sort group by its sort type with the current depth tables (for tests and benchmarks).
void GrRenderSortGroup(u32 sortGroup, TArray<GrSubmodel *> *items);
// The depth tables (shader ids, texture-set ids) as they stand.
const TArray<f32> &GrRenderGetShaderDepths();
const TArray<f32> &GrRenderGetTextureSetDepths();
