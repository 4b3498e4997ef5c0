// Property contexts: 24 numbered slots in which modules keep their state for one running world. Each
// thread has a current context; a thread without one runs on the static default context.
#pragma once

#include "base/core/types.h"

constexpr u32 PROP_NUM_SLOTS = 24;

// Slot owners. Slots 4, 7, 13, 18, 20, 21 and 23 have none.
constexpr u32 PROP_SLOT_RANDOM = 0;      // random generator of the context
constexpr u32 PROP_SLOT_TIME = 1;        // clock of the context
constexpr u32 PROP_SLOT_AGENT = 2;       // agent simulation
constexpr u32 PROP_SLOT_EVENT = 3;       // event context
constexpr u32 PROP_SLOT_MAP = 5;         // map (set and cleared by the map code, no procedures)
constexpr u32 PROP_SLOT_TEXT = 6;        // text engine
constexpr u32 PROP_SLOT_FILE_CLIENT = 8; // file-server client (destroy procedure only)
constexpr u32 PROP_SLOT_MSG_CONN = 9;    // message connections
constexpr u32 PROP_SLOT_ACCOUNT = 10;    // account client
constexpr u32 PROP_SLOT_CHARACTER = 11;  // character client
constexpr u32 PROP_SLOT_CINEMATIC = 12;  // cinematic client
constexpr u32 PROP_SLOT_GADGET = 14;     // gadget client
constexpr u32 PROP_SLOT_GUILD = 15;      // guild client
constexpr u32 PROP_SLOT_ITEM = 16;       // item client
constexpr u32 PROP_SLOT_MISSION = 17;    // mission client
constexpr u32 PROP_SLOT_PARTY = 19;      // party client
constexpr u32 PROP_SLOT_TRADE = 22;      // trade client

// PropContextCreate flags.
constexpr u32 PROP_CONTEXT_INTERACTIVE = 1 << 0;
constexpr u32 PROP_CONTEXT_NO_CREATE_PROCS = 1 << 1;

struct PropContext {
    void *slots[PROP_NUM_SLOTS]; // each owned by the slot's module; null = nothing
    u32 notInteractive;          // 0 for an interactive context, 1 otherwise
};

// A create procedure runs with the new context current and returns the slot's value; a destroy
// procedure gets the slot's value (only when it is not null).
using PropCreateProc = void *(*)();
using PropDestroyProc = void (*)(void *value);

// The calling thread's current context, null when it has none.
PropContext *PropContextGet();
void PropContextSet(PropContext *context);
// The current context, or the default context when there is none.
PropContext *GetContextSafe();
// Whether the calling thread has no context of its own.
bool PropIsDefault();
// The static default context (start-up code fills its slots directly).
PropContext *PropDefaultContext();

// Builds a context and runs the registered create procedures for slots 0 to 23 in order (unless
// PROP_CONTEXT_NO_CREATE_PROCS), with the new context current meanwhile.
PropContext *PropContextCreate(u32 flags);
// Runs the destroy procedures for slots 23 down to 0 and frees the context. When it was the calling
// thread's current context, the thread is left with none.
void PropContextDestroy(PropContext *context);

void *PropGet(u32 slot);
void PropSet(u32 slot, void *value);
bool PropIsInteractive();

// Called only by start-up initialisers, before any context is created. Return the slot.
u32 PropRegisterCreate(u32 slot, PropCreateProc proc);
u32 PropRegisterDestroy(u32 slot, PropDestroyProc proc);

// The exit-time teardown of the default context (run by a static destructor; callable by tests).
void PropDefaultContextDestroy();
