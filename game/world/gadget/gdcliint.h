// The gadget client's parts among themselves: the context of slot 14 and the gadget agents' records.
#pragma once

#include "base/rtl/array.h"
#include "game/world/gadget/gdcliapi.h"

struct GadgetAgentRecord;
struct GadgetCliContext {
    TArray<GadgetCliEntry> entries{TArray<GadgetCliEntry>(16)}; // indexed by gadget id
    // The records of live gadget agents; those whose agents outlive the context go with it.
    TArray<GadgetAgentRecord *> agents;
};
GadgetCliContext *GadgetCliGetContext();
// Frees a gadget agent's record and forgets it.
void GadgetCliFreeAgent(GadgetCliContext *ctx, GadgetAgentRecord *record);

struct GadgetAgentRecord {
    u32 agent;
    u32 flags;      // the entry's flags when the agent was made
    u32 gadgetId;   // the agent's server data
    u32 stateFlags; // the last state of message 276
    wchar *name;    // own name, null until given
};
// The record of a gadget agent; null for any other agent (or one of an undefined kind).
GadgetAgentRecord *GadgetCliFindAgent(u32 agent);
inline bool GadgetHasView(const GadgetAgentRecord &record) {
    return !(record.flags & GADGET_FLAG_NO_VIEW);
}
// Agent definitions 2 and 3 (with the context).
void GadgetCliRegisterAgentDefs();
// The handler of message 275 (team of a gadget).
u32 GadgetCliOnSetTeam(const void *record, void *);
