#include "base/rtl/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::atomic<bool> s_forcePortable{false};

u32 CpuProbe() {
    u32 features = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    if (d & bit_MMX) {
        features |= CPU_FEATURE_MMX;
        if (d & bit_SSE) features |= CPU_FEATURE_SSE;
    }
    if (d & bit_SSE2) features |= CPU_FEATURE_SSE2;
    // Both fast roads shuffle bytes with SSSE3 and use SSE4.1 blends and extracts.
    if (!(c & bit_SSSE3) || !(c & bit_SSE4_1)) return features;
    if (c & bit_PCLMUL) features |= CPU_FEATURE_PCLMUL;
    bool ymmSaved = false;
    if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
        // The system must save the 256-bit registers (XCR0 bits 1 and 2) for AVX code to be safe.
        unsigned lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        ymmSaved = (lo & 6) == 6;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        if (b & bit_SHA) features |= CPU_FEATURE_SHA;
        if (ymmSaved && (b & bit_AVX2)) features |= CPU_FEATURE_AVX2;
    }
#endif
    return features;
}

} // namespace

u32 CpuFeatures() {
    static const u32 s_features = CpuProbe();
    return s_forcePortable.load(std::memory_order_relaxed) ? 0 : s_features;
}

void CpuForcePortable(bool force) {
    s_forcePortable.store(force, std::memory_order_relaxed);
}
