// The interface's calls into the agent view (g_uiAvSeam) and the agent view's own registration.
#include "game/agentview/avapi.h"
#include "game/ui/uiclients.h"
#include "game/ui/uiseam.h"

namespace {

u32 Validate(u32 agentId) {
    return AvValidate(agentId) ? 1 : 0;
}
u32 HasCharData(u32 agentId) {
    return AvHasCharData(agentId) ? 1 : 0;
}
u32 IsHenchman(u32 agentId) {
    return AvIsCharHenchman(agentId) ? 1 : 0;
}
u32 ComboState(u32 agentId) {
    // The skill images ask for any agent; only a character record has a combo state.
    return AvHasCharRecord(agentId) ? AvGetCharComboState(agentId) : 0;
}
void Velocity(f32 velocity[2], u32 agentId) {
    velocity[0] = velocity[1] = 0;
    if (!AvGetAgentKind(agentId)) return;
    GrVec3 v{};
    AvGetAgentVelocity(&v, agentId);
    velocity[0] = v.x;
    velocity[1] = v.y;
}
// The lowered maximum is a fraction of the full bar; the views report none, so the whole bar (1) stands.
void StatusRecord(const AvCharStatus &shown, AgentStatusRecord *status) {
    *status = {shown.fraction, shown.maximum, shown.rate, 1.0f, shown.flags};
}
void CharStatus(u32 agentId, AgentStatusRecord *status) {
    AvCharStatus shown{};
    AvGetCharStatus(agentId, &shown);
    StatusRecord(shown, status);
}
void EnergyStatus(u32 agentId, AgentStatusRecord *status) {
    AvCharStatus shown{};
    AvGetCharEnergyStatus(agentId, &shown);
    StatusRecord(shown, status);
}
void TargetCursor(const f32 position[3]) {
    AvShowTargetCursor(GrVec3{position[0], position[1], position[2]}, 0);
}

UiAvProcs MakeAvProcs() {
    UiAvProcs procs = g_uiAvSeam.Defaults();
    procs.avSuspendAgents = AvSuspendAgents;
    procs.avResumeAgents = AvResumeAgents;
    procs.avSetPref = AvSetPref;
    procs.avGetPref = AvGetPref;
    procs.avMapInit = AvInitialize;
    procs.avMapDestroy = AvShutdown;
    procs.avValidate = Validate;
    procs.avGetProfessions = AvGetProfessions;
    procs.avGetTarget = AvGetTarget;
    procs.avGetVisitedGrid = AvGetVisitedGrid;
    procs.avGetAllegiance = AvGetAllegiance;
    // An agent without a character record keeps the default white (the map and compass ask for any agent).
    procs.avGetCharColor = [](u32 agentId, u32 light) {
        return AvHasCharRecord(agentId) ? AvGetCharColor(agentId, light != 0) : 0xFFFFFFFFu;
    };
    procs.avGetComboState = ComboState;
    procs.avGetCharFlags = AvGetCharFlags;
    procs.avGetManualTarget = AvGetManualTarget;
    procs.avGetAutoTarget = AvGetAutoTarget;
    procs.avSelectAgent = AvSelectAgent;
    procs.avGetAgentKind = AvGetAgentKind;
    procs.avGetAgentVelocity = Velocity;
    procs.avGetPlayerNumber = AvGetPlayerNumber;
    procs.avIsCharHenchman = IsHenchman;
    procs.avHasCharData = HasCharData;
    procs.avGetCharLevel = AvGetCharLevel;
    procs.avShowTargetCursor = TargetCursor;
    procs.avMakeCharDoll = AvMakeCharDoll;
    procs.avGetCharStatus = CharStatus;
    procs.avGetViewAgent = AvGetViewAgent;
    procs.avGetViewMarker = AvGetViewMarker;
    procs.avGetAgentPosition = [](u32 agentId, f32 position[3]) {
        GrVec3 p;
        if (!AvGetAgentPosition(&p, agentId)) return false;
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
        return true;
    };
    procs.avQueryAgents = AvQueryAgents;
    procs.avGetAgentHeight = AvGetAgentHeight;
    procs.avGetCharEnergyStatus = EnergyStatus;
    procs.avGetCharTeamColor = AvGetCharTeamColor;
    procs.avIsPlayerChar = [](u32 agentId) -> u32 { return AvIsPlayerChar(agentId) ? 1 : 0; };
    procs.avPlayCharSound = AvPlayCharSound;
    return procs;
}
const UiAvProcs s_av = MakeAvProcs();

} // namespace

void UiAgentViewRegister() {
    AvRegister();
    g_uiAvSeam.Register(&s_av);
}
