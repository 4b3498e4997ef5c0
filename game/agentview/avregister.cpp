// Fills the seams of the world's clients that wait for the agent view, and the agent view's own seam of the
// map and the model system.
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avsound.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/gadget/gdcliapi.h"

namespace {

void QueueCallback(void (*proc)()) {
    AvRunAfterActions(proc);
}
u32 QueryCondition(u32 mask) {
    return ManagerTestFlags(mask);
}

bool CharHasView(u32 agentId) {
    return AvHasCharRecord(agentId);
}
void SetBaseModifier(u32 agentId, float base, float modifier) {
    AvSetCharAttackSpeed(agentId, base, modifier);
}

void GadgetDestroy(u32 agent) {
    AvRemoveGadget(agent);
}

bool CineValidate(u32 agent) {
    return AvValidate(agent);
}
float CineHeight(u32 agent) {
    return AvValidate(agent) ? AvGetAgentHeight(agent) : 0.0f;
}
bool CinePosition(u32 agent, float position[3]) {
    if (!AvValidate(agent)) return false;
    GrVec3 p{};
    AvGetAgentPosition(&p, agent);
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    return true;
}

GameAvProcs s_game;
GameAvCharProcs s_char;
GadgetAvProcs s_gadget;
CinematicAvProcs s_cinematic;
AvMapProcs s_map;

// The map's water is one plane: its level wherever the agent stands; no map, no water.
f32 WaterLevel(f32 x, f32 y) {
    return MapIsCreated() ? MapGetWaterLevel() : g_avMapSeam.Defaults().mapGetWaterLevel(x, y);
}
f32 StopEmitters(HModel model, u32 mode) {
    return ModelStopEmitters(model, mode != 0);
}

} // namespace

void AvRegister() {
    s_game = g_gameAvSeam.Defaults();
    s_game.avRefreshCharHostility = AvRefreshCharHostility;
    s_game.avSetSoundEnvironment = AvSetSoundEnvironment;
    s_game.avItemViewCreate = AvCreateItem;
    s_game.avItemViewDrop = AvRemoveItem;
    s_game.avCreateChar = AvCreateChar;
    s_game.avCreatePlayerChar = AvCreatePlayerChar;
    s_game.avRemoveAgent = AvRemoveChar;
    s_game.avOnTeamChanged = AvRefreshCharHostility;
    s_game.avSetAllegiance = AvSetCharAllegiance;
    s_game.avSetViewAgent = AvSetViewAgent;
    s_game.avQueryCondition = QueryCondition;
    s_game.avQueueCallback = QueueCallback;
    s_game.avRefreshAllCharHostility = AvRefreshAllHostility;
    g_gameAvSeam.Register(&s_game);

    s_char = g_gameAvCharSeam.Defaults();
    s_char.avCharHasView = CharHasView;
    s_char.avCharSetBaseModifier = SetBaseModifier;
    s_char.avCharSetProfessions = AvSetCharProfessions;
    s_char.avCharSetAura = AvSetCharAura;
    s_char.avCharMarkNextAction = AvArmCharPending;
    s_char.avCharSetLevel = AvSetCharLevel;
    s_char.avSetViewMarker = AvSetViewMarker;
    s_char.avSelectAgent = AvSelectAgent;
    s_char.avCharDataReset = AvResetCharData;
    s_char.avCharSetComboState = AvSetCharComboState;
    s_char.avGetManualTarget = AvGetManualTarget;
    g_gameAvCharSeam.Register(&s_char);

    s_gadget = g_gadgetAvSeam.Defaults();
    s_gadget.avGadgetCreate = AvCreateGadget;
    s_gadget.avGadgetDestroy = GadgetDestroy;
    s_gadget.avGadgetLaunch = AvLaunchGadget;
    s_gadget.avGadgetSetColor = AvSetGadgetColor;
    s_gadget.avGadgetSetTeam = AvSetGadgetTeam;
    s_gadget.avGadgetOpen = AvOpenGadget;
    s_gadget.avGadgetClose = AvCloseGadget;
    g_gadgetAvSeam.Register(&s_gadget);

    s_cinematic = g_cinematicAvSeam.Defaults();
    s_cinematic.avValidate = CineValidate;
    s_cinematic.avGetAgentHeight = CineHeight;
    s_cinematic.avGetAgentPosition = CinePosition;
    s_cinematic.avEnterCinematic = AvBeginCinematic;
    s_cinematic.avLeaveCinematic = AvEndCinematic;
    g_cinematicAvSeam.Register(&s_cinematic);

    // The character records and the character view's module steps; gadget and item records wait for theirs.
    g_avRecordSeam.Register(&AvCharRecordProcs());
    g_avModuleSeam.Register(&AvCharModuleProcs());

    // The ring overlays wait for the map's overlays.
    s_map = g_avMapSeam.Defaults();
    s_map.mapGetWaterLevel = WaterLevel;
    s_map.modelStopEmitters = StopEmitters;
    g_avMapSeam.Register(&s_map);
}
