// Instruction-set extensions that some routines use when the processor has them, probed once at run
// time. The program is built for any x86-64 (and builds for other processors); each such routine keeps a
// portable road that gives the same results.
#pragma once

#include "base/core/types.h"

constexpr u32 CPU_FEATURE_SHA = 1 << 0;    // the SHA-1 and SHA-256 instructions, with SSE4.1
constexpr u32 CPU_FEATURE_PCLMUL = 1 << 1; // carry-less multiply, with SSE4.1
constexpr u32 CPU_FEATURE_MMX = 1 << 2;    // the 64-bit integer vector instructions
constexpr u32 CPU_FEATURE_SSE = 1 << 3;    // single-precision vectors, with MMX
constexpr u32 CPU_FEATURE_SSE2 = 1 << 4;   // double-precision and integer vectors in 128-bit registers
constexpr u32 CPU_FEATURE_AVX2 = 1 << 5;   // integer vectors in 256-bit registers, the system saving them

// The features present; none while the portable road is forced.
u32 CpuFeatures();
inline bool CpuHas(u32 features) {
    return (CpuFeatures() & features) == features;
}
// true: every routine takes its portable road, whatever the processor offers; false: back to what it
// offers. For tests and measurements; takes effect from the next call of such a routine.
void CpuForcePortable(bool force);
