#include "net/msg/msgperf.h"

#include "base/core/assert.h"
#include "base/rtl/time.h"

#include <atomic>
#include <mutex>

namespace {

constexpr u32 PERF_SLOTS = 8;
constexpr u32 PERF_SLOT_MS = 512; // slot times are multiples of this
constexpr u32 PERF_WINDOW_MS = 4096;

// A slot's total is the running byte count of its counter up to the end of the slot (modulo 2^32).
struct PerfSlot {
    u32 time;
    std::atomic<u32> total;
};
struct PerfTable {
    u32 current;
    PerfSlot slots[PERF_SLOTS];
};

// The perf lock is held while a counter moves to a new slot and while a rate is computed; additions
// within a slot are atomic adds.
std::mutex s_perfLock;
PerfTable s_tables[2];

u32 SlotTime() {
    return TimeGetMs() & ~(PERF_SLOT_MS - 1);
}

} // namespace

void MsgPerfAdd(u32 counter, u32 bytes) {
    ASSERT(counter < arrsize(s_tables));
    PerfTable &table = s_tables[counter];
    u32 t = SlotTime();
    PerfSlot *slot = &table.slots[__atomic_load_n(&table.current, __ATOMIC_ACQUIRE)];
    if (__atomic_load_n(&slot->time, __ATOMIC_ACQUIRE) != t) {
        std::lock_guard<std::mutex> lock(s_perfLock);
        slot = &table.slots[table.current];
        if (slot->time != t) {
            u32 next = (table.current + 1) % PERF_SLOTS;
            PerfSlot *nextSlot = &table.slots[next];
            if (nextSlot->time != t) {
                nextSlot->total = slot->total.load();
                __atomic_store_n(&nextSlot->time, t, __ATOMIC_RELEASE);
            }
            __atomic_store_n(&table.current, next, __ATOMIC_RELEASE);
            slot = nextSlot;
        }
    }
    slot->total.fetch_add(bytes);
}

u32 MsgPerfGetRate(u32 counter) {
    ASSERT(counter < arrsize(s_tables));
    PerfTable &table = s_tables[counter];
    u32 t = SlotTime();
    std::lock_guard<std::mutex> lock(s_perfLock);
    // Oldest slot first, stopping before the current one.
    for (u32 k = 1; k < PERF_SLOTS; ++k) {
        const PerfSlot &slot = table.slots[(table.current + k) % PERF_SLOTS];
        u32 age = t - slot.time;
        if (age > PERF_WINDOW_MS) continue;
        if (!age) return 0;
        u32 bytes = table.slots[table.current].total.load() - slot.total.load();
        return bytes * 1000 / age;
    }
    return 0;
}
