/*
 * Keeps contexts of numbered slots and runs the registered procedures that fill and empty them.
 * Creating or destroying a context walks the procedure tables with that context made current, so a
 * procedure that calls PropGet or PropSet reaches the right slots. Lookups go through
 * GetContextSafe, which falls back to one static context shared by the threads that have none.
 */
#include "base/rtl/prop.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

namespace {

// Constant-initialised, so start-up initialisers of other modules may use them in any order.
PropContext s_defaultContext;
PropCreateProc s_createProcs[PROP_NUM_SLOTS];
PropDestroyProc s_destroyProcs[PROP_NUM_SLOTS];

thread_local PropContext *t_currentContext;

} // namespace

PropContext *PropContextGet() {
    return t_currentContext;
}
void PropContextSet(PropContext *context) {
    t_currentContext = context;
}
PropContext *GetContextSafe() {
    return t_currentContext ? t_currentContext : &s_defaultContext;
}
bool PropIsDefault() {
    return !t_currentContext;
}
PropContext *PropDefaultContext() {
    return &s_defaultContext;
}

PropContext *PropContextCreate(u32 flags) {
    auto *context = NEWZERO(PropContext);
    // The interactive flag is bit 0, so the masked value is 0 or 1: flags 3 gives 1 - 1 = 0, flags
    // 2 gives 1.
    context->notInteractive = 1 - (flags & PROP_CONTEXT_INTERACTIVE);
    PropContext *previous = t_currentContext;
    t_currentContext = context;
    if (!(flags & PROP_CONTEXT_NO_CREATE_PROCS)) {
        // In slot order: the clock and the random generator exist before the modules that use them.
        for (u32 slot = 0; slot < PROP_NUM_SLOTS; ++slot) {
            if (s_createProcs[slot]) context->slots[slot] = s_createProcs[slot]();
        }
    }
    t_currentContext = previous;
    return context;
}

void PropContextDestroy(PropContext *context) {
    ASSERT(context);
    PropContext *previous = t_currentContext;
    t_currentContext = context;
    for (u32 slot = PROP_NUM_SLOTS; slot-- > 0;) {
        if (s_destroyProcs[slot] && context->slots[slot]) s_destroyProcs[slot](context->slots[slot]);
    }
    // Destroying another context restores the caller's; destroying the current one must leave
    // null, not a pointer to freed memory.
    t_currentContext = previous == context ? nullptr : previous;
    ASSERT(context != GetContextSafe());
    delete context;
}

void *PropGet(u32 slot) {
    ASSERT(slot < PROP_NUM_SLOTS);
    return GetContextSafe()->slots[slot];
}

// Replaces only the pointer; the destroy procedure is not run on the previous value.
void PropSet(u32 slot, void *value) {
    ASSERT(slot < PROP_NUM_SLOTS);
    GetContextSafe()->slots[slot] = value;
}

bool PropIsInteractive() {
    return GetContextSafe()->notInteractive == 0;
}

u32 PropRegisterCreate(u32 slot, PropCreateProc proc) {
    ASSERT(slot < PROP_NUM_SLOTS);
    s_createProcs[slot] = proc;
    return slot;
}

u32 PropRegisterDestroy(u32 slot, PropDestroyProc proc) {
    ASSERT(slot < PROP_NUM_SLOTS);
    s_destroyProcs[slot] = proc;
    return slot;
}

void PropDefaultContextDestroy() {
    PropContext *context = t_currentContext;
    if (context) ASSERT(context == &s_defaultContext);
    for (u32 slot = PROP_NUM_SLOTS; slot-- > 0;) {
        if (s_defaultContext.slots[slot] && s_destroyProcs[slot]) {
            s_destroyProcs[slot](s_defaultContext.slots[slot]);
            // With the procedure cleared, a second call skips this slot instead of destroying the
            // same value twice.
            s_destroyProcs[slot] = nullptr;
        }
    }
}

static struct PropShutdown {
    ~PropShutdown() { PropDefaultContextDestroy(); }
} s_propShutdown;
