/*
 * Runs a chain of conversion procedures with two buffers, the caller's output and a local one,
 * taking turns as source and target. The last good result is copied into output at the end if it
 * lies elsewhere.
 */
#include "base/services/datastage.h"

#include "base/core/assert.h"

u32 DataRunStages(u32 bytes, const void *data, u32 first, u32 last, const DataStageProc *table,
                  void *userData, TArray<u8> *output) {
    ASSERT(output);
    ASSERT(table || first >= last);
    TArray<u8> internal(256);
    TArray<u8> *buffers[2] = {output, &internal};
    const TArray<u8> *current = nullptr; // the last successful output; null while it is the input
    u32 stage = first;
    // Output is the first target, so an odd number of successful stages ends there and needs no
    // final copy.
    for (; stage < last && table[stage]; ++stage) {
        // A stage never writes into the buffer it reads.
        TArray<u8> *target = current == buffers[0] ? buffers[1] : buffers[0];
        target->Truncate(0);
        u32 inBytes = current ? current->Count() : bytes;
        const void *inData = current ? current->Ptr() : data;
        // A failed stage wrote only to the other buffer, so current still names the previous good
        // result.
        if (!table[stage](inBytes, inData, userData, target)) break;
        current = target;
    }
    if (current != output) {
        const void *source = current ? current->Ptr() : data;
        u32 count = current ? current->Count() : bytes;
        output->Truncate(0);
        output->AddCount((const u8 *)source, count);
    }
    return stage;
}
