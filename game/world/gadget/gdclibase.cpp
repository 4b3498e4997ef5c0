// The gadget agents: the factories of agent definitions 2 and 3, the records of gadget agents, their teams
// and the team colouring of props.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "game/const/programmer/constcolor.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msnteam.h"
#include "game/mission/msrecord.h"
#include "game/world/gadget/gdcliint.h"
#include "net/msg/msggamerecv.h"

#include <new>

namespace {

// Ties a small heap record to each gadget agent of a defined kind. The factory fills the record
// from the kind's entry, files it in the slot's context and hands it back as the agent's object,
// which later notifications and lookups receive. Creation and destruction notices drive the agent
// view, unless the record's flags rule a view out, and destruction ends with the record freed.
// Team messages go through the record to the view. Prop colouring uses no record: it goes from
// team token to party, then to tabard or colour.
void GadgetNotify(const AgentNotification *n) {
    auto *record = (GadgetAgentRecord *)n->object;
    if (!record) return;
    switch (n->type) {
    case AGENT_NOTIFY_CREATED:
        if (GadgetHasView(*record)) g_gadgetAvSeam.Get()->avGadgetCreate(record->agent, record->gadgetId);
        break;
    case AGENT_NOTIFY_DESTROYED:
        if (GadgetHasView(*record)) g_gadgetAvSeam.Get()->avGadgetDestroy(record->agent);
        // Comes after the view call, which still reads the agent id and flags from the record.
        GadgetCliFreeAgent(GadgetCliGetContext(), record);
        break;
    default: break;
    }
}

void NoNotify(const AgentNotification *) {}

void GadgetFactory(u32 agent, u32 gadgetId, u32, AgentNotifyFunc *func, void **param, float[3], u32[3]) {
    *func = GadgetNotify;
    *param = nullptr;
    // A gadget of a kind the server never defined gets no record: its messages are ignored.
    if (gadgetId >= GadgetCliGetEntryCount()) {
        LogPrintfA(2, "Gadget agent %u of undefined kind %u", agent, gadgetId);
        return;
    }
    auto *record = (GadgetAgentRecord *)ALLOCZERO(sizeof(GadgetAgentRecord));
    record->agent = agent;
    // A copy, so that creation and destruction decide alike about the view whatever becomes of the
    // kind's entry in between.
    record->flags = GadgetCliGetEntry(gadgetId)->flags;
    record->gadgetId = gadgetId;
    GadgetCliGetContext()->agents.Add(record);
    *param = record;
}

void Def3Factory(u32, u32, u32, AgentNotifyFunc *func, void **param, float[3], u32[3]) {
    *func = NoNotify;
    *param = nullptr;
}

const GadgetCliEntry *EntryOf(const GadgetAgentRecord &record) {
    return GadgetCliGetEntry(record.gadgetId);
}

} // namespace

void GadgetCliFreeAgent(GadgetCliContext *ctx, GadgetAgentRecord *record) {
    for (u32 i = 0; i < ctx->agents.Count(); ++i)
        if (ctx->agents[i] == record) {
            // The order of the list carries no meaning, and a record is added once, so the search
            // can stop here.
            ctx->agents.DeleteUnordered(i);
            break;
        }
    if (record->name) FREE(record->name);
    FREE(record);
}

void GadgetCliRegisterAgentDefs() {
    AgentRegisterDef(TN_AGENTDEF_GADGET, GadgetFactory);
    AgentRegisterDef(TN_AGENTDEF_GADGET_3, Def3Factory);
}

GadgetAgentRecord *GadgetCliFindAgent(u32 agent) {
    u32 def = 0;
    void *object = nullptr;
    // The definition is checked before the cast, because agents of other definitions carry objects
    // of other types.
    if (!AgentGetDef(agent, &def, &object) || def != TN_AGENTDEF_GADGET) return nullptr;
    return (GadgetAgentRecord *)object;
}

const wchar *GadgetCliGetName(u32 agent) {
    u32 def = 0;
    void *object = nullptr;
    AgentGetDef(agent, &def, &object);
    ASSERTMSG(def == TN_AGENTDEF_GADGET, "agentDef == TN_AGENTDEF_GADGET");
    auto *record = (GadgetAgentRecord *)object;
    if (!record) return nullptr;
    return record->name ? record->name : EntryOf(*record)->name;
}

u32 GadgetCliOnSetTeam(const void *data, void *) {
    MsRecord r(data);
    u32 agent = r.U32(), team = r.U32();
    GadgetAgentRecord *record = GadgetCliFindAgent(agent);
    if (!record) return 1;
    // A team outside the current game is the server's fault: ignored rather than trusted.
    if (!MissionCliValidateTeam(team)) {
        LogPrintfA(2, "Gadget %u: team %u is not in this game", agent, team);
        return 1;
    }
    // The team is not kept in the record; a gadget without a view drops it.
    if (GadgetHasView(*record)) g_gadgetAvSeam.Get()->avGadgetSetTeam(agent, team);
    return 1;
}

void GadgetCliColorTeamTexture(HGrTexture texture, u32 teamToken, u32 flag) {
    ASSERT(MissionCliValidateTeam(teamToken));
    u32 party = MissionCliTeamGetParty(teamToken, 0);
    u32 color = MissionCliPartyGetColor(party);
    if (flag) {
        // The tabard replaces the colour shift. A party without one falls through to the plain
        // colouring, even with flag set.
        if (const MissionTeamTabard *tabard = MissionCliPartyGetTabard(party)) {
            g_gadgetCompositeSeam.Get()->compositePaintTabard(texture, tabard, color);
            return;
        }
    }
    if (!color) return; // no party colour: the texture stays as it is
    const ConstColorShift *shift = ConstColorGetTeamShift(color);
    GrTextureAdjustColor(texture, shift->v[0], shift->v[1], shift->v[2], shift->v[3], shift->v[4]);
}

void GadgetCliColorPropTexture(HGrTexture texture, u32 teamToken, bool slot2) {
    // The map is tested first, so the team is looked up only while a game map is current. The
    // check also keeps a stale token from reaching the assertion in GadgetCliColorTeamTexture.
    if (MissionCliGetMap() != MISSION_MAP_GAME || !MissionCliValidateTeam(teamToken)) {
        LogPrintfA(2, "Gadget prop colouring: team %u is not in this game", teamToken);
        return;
    }
    GadgetCliColorTeamTexture(texture, teamToken, slot2 ? 1 : 0);
}
