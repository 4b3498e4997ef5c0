// The selection lists of the cloud layers and the sky: which records share the focus point and by how much.
// Each frame the environment feeds every record that applies (index -1 is the global record); the owner then
// keeps the two largest shares.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct EnvSelection {
    s32 index; // in envArray; -1 the global record
    f32 weight;
};

constexpr u32 ENV_MAX_LAYERS = 2;

struct EnvSelectList {
    TArray<EnvSelection> entries{4};
};

// Adds the weight to the entry with the index, or appends one.
void EnvSelectAdd(EnvSelectList *list, s32 index, f32 weight);
// Every weight times 1 / total.
void EnvSelectNormalize(EnvSelectList *list, f32 total);
// Sorts by weight, largest first (equal weights keep their order); above two entries keeps two and scales
// them to a sum of 1.
void EnvSelectKeepLargest(EnvSelectList *list);
// Whether the kept indices, in order, equal the stored ones (count and order).
bool EnvSelectSame(const EnvSelectList &list, const s32 *stored, u32 storedCount);
