// The collision stream of a model file read as bytes: the class flags, the collision records and cylinders,
// and the sight planes. The bytes come from the file; every count is checked against its chunk.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grmatrix.h"

// A collision record or cylinder (16 bytes, passed on unchanged).
struct ModelCollisionRecord {
    u8 bytes[16];
};

// The outputs given start at 0 (the flags) and gain what the chunks hold; chunks of another version, or
// whose records run past their end, give nothing. Only a chunk file of the model type is read.
void MdlParseCollisionInfo(const u8 *data, u32 bytes, u32 *skelClassFlags, u32 *geomClassFlags,
                           TArray<ModelCollisionRecord> *planes, TArray<ModelCollisionRecord> *cylinders);
// Appends per hull its flags byte (kinds 0 to 4 give 12, 13, 14, 4, 8), its plane count and its planes; a
// hull that runs past its chunk ends the reading. False when a hull of an unknown kind (*kind) ended it.
bool MdlParseSightPlanes(const u8 *data, u32 bytes, TArray<u8> *flags, TArray<u32> *planeCounts,
                         TArray<GrPlane> *planes, u32 *kind);
