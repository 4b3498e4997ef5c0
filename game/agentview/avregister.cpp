// Fills the seams of the world's clients that wait for the agent view, and the agent view's own seam of the
// map and the model system.
#include "base/rtl/log.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "engine/model/model.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avfootprint.h"
#include "game/agentview/avgadget.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avmannequin.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avsound.h"
#include "game/composite/cpsapi.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/gadget/gdcliapi.h"

#include <cstring>

namespace {

// Connects the agent view to the game, character, gadget, cinematic, record, module and map seams.
// AvRegister copies a seam's default table, replaces the entries the view can serve and registers
// the result; the record and module tables start from the character view's tables instead. Small
// adapters above it translate argument order, packed float bits and numeric codes into the view's
// calls. The tables are static because the seams are given their addresses.
void QueueCallback(void (*proc)()) {
    AvRunAfterActions(proc);
}
u32 QueryCondition(u32 mask) {
    return ManagerTestFlags(mask);
}

// Tells whether the agent has a character record; CharMorph and CharUnmorph make the same test
// before they act.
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
// An agent that fails validation reports height 0 rather than reaching AvGetAgentHeight.
float CineHeight(u32 agent) {
    return AvValidate(agent) ? AvGetAgentHeight(agent) : 0.0f;
}
bool CinePosition(u32 agent, float position[3]) {
    // On failure the caller's position is left untouched, so the result must be checked before it
    // is read.
    if (!AvValidate(agent)) return false;
    GrVec3 p{};
    AvGetAgentPosition(&p, agent);
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    return true;
}
// A cut scene's voice line hands its sound over as a plain word.
void CineLipSync(u32 agent, unsigned_ptr sound) {
    AvSetCharLipSync(agent, (void *)sound);
}

// The character client's reports, by the codes of its events (the queue's codes), to the API's calls.
void CharQueueAction(u32 agentId, u32 code, u32 a, u32 b, u32 c) {
    // The codes have gaps. 11 and 24 need float arguments and come through CharQueueActionAt and
    // CharQueueActionValue; a code without a case is logged and dropped.
    switch (code) {
    case 0: AvQueueCharHit(agentId); break;
    case 1: AvQueueCharEndWait(agentId); break;
    case 2: AvQueueCharAttackStop(agentId); break;
    case 3: AvQueueCharAttack(agentId, a, b); break;
    case 5: AvQueueCharEmote(agentId, a, b, c); break;
    case 6: AvQueueCharKnockDown(agentId, a, b); break;
    case 7: AvQueueCharAnimGrade5(agentId, a, b); break;
    case 8: AvQueueCharAnimGrade12(agentId, a, b); break;
    case 9: AvQueueCharEquip(agentId, a, b); break;
    case 12: AvQueueCharProjectileWait(agentId, a, b); break;
    case 13: AvQueueCharPickUp(agentId, a); break;
    case 15: AvQueueCharCompositeRefresh(agentId); break;
    case 17: AvQueueCharSkillHit(agentId); break;
    case 18: AvQueueCharSkillEndWait(agentId); break;
    case 19: AvQueueCharSkillInterrupt(agentId); break;
    case 21: AvQueueCharSkillActivate(agentId, b, a); break; // target a, skill b
    case 22: AvQueueCharSkillLaunch(agentId); break;
    case 23: AvQueueCharSkillFinish(agentId); break;
    case 25: AvQueueCharCast(agentId, b, a); break; // target a, skill b
    case 27: AvQueueCharUnequip(agentId, a); break;
    default: LogPrintf(2, u"AgentView: action %u of agent %u has no call", code, agentId); break;
    }
}
void CharQueueActionAt(u32 agentId, u32 code, float x, float y, u32 plane, float value, u32 a, u32 b) {
    // 11 is the one placed action, a projectile launch; other codes are logged and dropped.
    if (code != 11) {
        LogPrintf(2, u"AgentView: placed action %u of agent %u has no call", code, agentId);
        return;
    }
    // The launch record is three words: the float bits of x and y, then the plane as an integer.
    u32 launch[3] = {0, 0, plane};
    // Copies the bits instead of converting the number: 1.0 is stored as 0x3F800000, not as 1.
    std::memcpy(&launch[0], &x, 4);
    std::memcpy(&launch[1], &y, 4);
    AvQueueCharProjectile(agentId, launch, value, a, b);
}
void CharQueueActionValue(u32 agentId, u32 code, float value) {
    // 24 is the one action that carries a float alone.
    if (code == 24)
        AvQueueCharNextActivation(agentId, value);
    else
        LogPrintf(2, u"AgentView: action %u of agent %u has no call", code, agentId);
}
void CharQueueReaction(u32 agentId, u32 code, u32 a, u32 b) {
    // Reactions have a numbering of their own: 9 is an equip as an action but an effect here, and
    // 1 is the end of a wait there but speech here.
    switch (code) {
    case 1: AvCueCharSpeech(agentId); break;
    case 7: AvShowCharAttackResult(agentId, a, b); break;
    case 9: AvPlayCharEffect(agentId, a, b); break;
    case 13: AvSetCharValueEffect(agentId, a); break;
    case 14: AvSetCharStatMaximum(agentId, a, b); break;
    default: LogPrintf(2, u"AgentView: reaction %u of agent %u has no call", code, agentId); break;
    }
}
void CharQueueReactionValue(u32 agentId, u32 code, float value) {
    // 19 is the one reaction with a float, a knock down; as an action the same number is a skill
    // interrupt.
    if (code == 19)
        AvKnockDownChar(agentId, value);
    else
        LogPrintf(2, u"AgentView: reaction %u of agent %u has no call", code, agentId);
}
void CharDamage(u32 agentId, u32 source, float amount, u32 value, u32 flags) {
    AvDamageChar(agentId, source, amount, value, flags);
}
void CharStatChange(u32 agentId, u32 source, u32 stat, float delta, u32, u32 flags) {
    // The unnamed argument is dropped and 0 is passed in its place.
    AvChangeCharStat(agentId, source, stat, delta, 0, flags);
}
void WorldReaction(float x, float y, u32 plane, u32 word, u32 effectId, u32 length, u32 teamColor) {
    // The length arrives as an integer and is converted by value, unlike the float bits copied
    // elsewhere.
    AvPlayWorldEffect(x, y, plane, word, effectId, (f32)length, teamColor);
}
u32 CharGuild(u32 agentId) {
    // The id is checked against the limit before the lookup; an id out of range or without data
    // gives guild 0.
    const AvCharDataEntry *data = agentId < AV_AGENT_ID_LIMIT ? AvCharDataFind(agentId) : nullptr;
    return data ? data->guild : 0;
}
void CharAppliedValue(u32 agentId, u32 stat, float value) {
    AvSetCharStatApplied(agentId, stat, value);
}
void CharAppliedRate(u32 agentId, u32 stat, float rate) {
    AvSetCharStatAppliedRate(agentId, stat, rate);
}
void CharByte(u32 agentId, u32 value) {
    // The reported values share one call and are told apart by slot: 0 here, 1 to 3 for the words
    // below, 4 for CharValueC and 5 for AgentQueueValue. A new value needs a slot of its own.
    AvSetCharReportedValue(agentId, 0, value);
}
void CharWordA(u32 agentId, u32 value) {
    AvSetCharReportedValue(agentId, 1, value);
}
void CharWordB(u32 agentId, u32 value) {
    AvSetCharReportedValue(agentId, 2, value);
}
void CharWordC(u32 agentId, u32 value) {
    AvSetCharReportedValue(agentId, 3, value);
}
// A value the item client queues for an agent's view: kept with the character's other reported values.
void AgentQueueValue(u32 agentId, u32 value) {
    AvSetCharReportedValue(agentId, 5, value);
}
void CharValueC(u32 agentId, u32, float value) {
    u32 bits;
    // The slots hold words, so the float is stored as its bits and a reader has to copy them back
    // the same way.
    std::memcpy(&bits, &value, 4);
    AvSetCharReportedValue(agentId, 4, bits);
}
// A class word the server reports for an agent without a view is logged and dropped.
void CharMorph(u32 agentId, u32 classWord) {
    if (AvHasCharRecord(agentId))
        AvMorphChar(agentId, classWord);
    else
        LogPrintf(2, u"AgentView: morph of agent %u without a view dropped", agentId);
}
void CharUnmorph(u32 agentId) {
    // An agent without a view is skipped silently here, while CharMorph logs the same case.
    if (AvHasCharRecord(agentId)) AvUnmorphChar(agentId);
}
void CharStopNpcSound(u32 agentId) {
    AvStopCharNpcSound(agentId);
}

// Filled by AvRegister and kept for the life of the program, since the seams receive pointers to
// them.
GameAvProcs s_game;
GameAvCharProcs s_char;
GadgetAvProcs s_gadget;
CinematicAvProcs s_cinematic;
AvMapProcs s_map;

// The ground rings that mark agents: map overlays of the ring textures, half-size the agent's selection
// radius. Art 0 dashed and turning, 1 two rings pulsing out of step, 2 plain; every layer takes the colour.
const wchar RING_TEXTURE[3] = {0x2480, 0x0100, 0};
const wchar RING_TEXTURE_DASHED[3] = {0x2482, 0x0100, 0};
constexpr u32 RING_TEXTURE_FLAGS = 32;

HGrTexture RingTexture(const wchar *file) {
    static HGrTexture s_ring, s_dashed;
    // The pointer is compared, not the text, so callers must pass one of the two arrays above; a
    // different pointer would be taken as the dashed ring.
    HGrTexture &texture = file == RING_TEXTURE ? s_ring : s_dashed;
    // Loaded on first use and then shared by later rings.
    if (!texture) texture = GrTextureLoad(file, RING_TEXTURE_FLAGS);
    ASSERTMSG(texture, file == RING_TEXTURE ? "s_texSelect" : "s_texSelectDashed");
    return texture;
}

void *RingCreate(u32 art, f32 halfSize) {
    // Overlays belong to the map, so without one the caller gets null and has to cope with it.
    if (!MapIsCreated()) return nullptr;
    switch (art) {
    case 0: {
        const HGrTexture texture = RingTexture(RING_TEXTURE_DASHED);
        const u32 flags = MAP_OVERLAY_LAYER_MODULATE | MAP_OVERLAY_LAYER_ROTATE;
        HMapOverlay ring = MapOverlayCreate(halfSize, 1, &texture, &flags);
        // The leading 0 in a parameter is the layer it applies to. The speed is a quarter of pi.
        const MapOverlayParam turn = {0, MAP_OVERLAY_PARAM_ROTATION_SPEED, 0.7853982f};
        MapOverlaySetLayerParams(ring, 1, &turn);
        return ring;
    }
    case 1: {
        // The same texture is used twice, so the two rings differ only by the phase set below.
        const HGrTexture textures[2] = {RingTexture(RING_TEXTURE), RingTexture(RING_TEXTURE)};
        const u32 flags[2] = {MAP_OVERLAY_LAYER_MODULATE | MAP_OVERLAY_LAYER_SCALE_PULSE,
                              MAP_OVERLAY_LAYER_MODULATE | MAP_OVERLAY_LAYER_SCALE_PULSE};
        HMapOverlay ring = MapOverlayCreate(halfSize, 2, textures, flags);
        // Both layers share depth and frequency, and layer 1 alone gets a phase. A frequency of
        // one third repeats every 3, so 1.5 puts the second ring half a cycle off.
        const MapOverlayParam pulse[5] = {{0, MAP_OVERLAY_PARAM_SCALE_DEPTH, 0.25f},
                                          {0, MAP_OVERLAY_PARAM_SCALE_FREQUENCY, 0.33333334f},
                                          {1, MAP_OVERLAY_PARAM_SCALE_DEPTH, 0.25f},
                                          {1, MAP_OVERLAY_PARAM_SCALE_FREQUENCY, 0.33333334f},
                                          {1, MAP_OVERLAY_PARAM_SCALE_PHASE, 1.5f}};
        MapOverlaySetLayerParams(ring, 5, pulse);
        return ring;
    }
    // An art number other than 0 and 1 falls back to the plain ring.
    default: {
        const HGrTexture texture = RingTexture(RING_TEXTURE);
        const u32 flags = MAP_OVERLAY_LAYER_MODULATE;
        return MapOverlayCreate(halfSize, 1, &texture, &flags);
    }
    }
}
void RingSetColor(void *ring, u32 color) {
    MapOverlaySetColor((HMapOverlay)ring, color);
}
// The facing (x, y) is the ring's turn: north is none.
void RingUpdate(void *ring, const GrVec3 &position, u32 plane, const f32 facing[2]) {
    // The facing goes in as two components, not as an angle.
    MapOverlayUpdate((HMapOverlay)ring, {position.x, position.y, plane, nullptr}, facing[0], facing[1]);
}
void RingClose(void *ring) {
    HandleClose(ring);
}

// The map's water is one plane: its level wherever the agent stands; no map, no water.
u32 WaterKind() {
    return MapIsCreated() ? MapGetWaterKind() : 0;
}
f32 WaterLevel(f32 x, f32 y) {
    // Without a map the seam's own default answers. It is taken from Defaults because this
    // function is itself the registered entry and would otherwise call itself.
    return MapIsCreated() ? MapGetWaterLevel() : g_avMapSeam.Defaults().mapGetWaterLevel(x, y);
}
f32 StopEmitters(HModel model, u32 mode) {
    // A nonzero mode becomes true; the float result is handed back as it is.
    return ModelStopEmitters(model, mode != 0);
}

// The character client's mannequin report: appearance, item count, then five composite ids (the third value
// and the four words), their colours (the shorts) and dyes (the bytes).
void MannequinSet(u32 index, const u32 values[3], const u32 words[4], const u32 shorts[5],
                  const u32 bytes[5]) {
    // The ids are split over two arguments: the third value comes first, then the four words.
    const u32 ids[5] = {values[2], words[0], words[1], words[2], words[3]};
    // Caps the count at the size of the arrays, so a reported 7 becomes 5, while 2 means that just
    // the first two ids count.
    const u32 count = values[1] < 5 ? values[1] : 5;
    AvCreateMannequin(index, values[0], count, ids, shorts, bytes);
}
// The placement's two words are the facing (x, y) as float bits.
void MannequinPlace(u32 index, const float position[3], u32 a, u32 b) {
    f32 forward[2];
    // The words are reinterpreted, not converted, to get the facing back.
    std::memcpy(&forward[0], &a, 4);
    std::memcpy(&forward[1], &b, 4);
    AvPlaceMannequin(index, GrVec3{position[0], position[1], position[2]}, forward);
}
void GadgetProjectile(u32 agentId, float x, float y, u32 plane, float value, u32 a, u32 b) {
    // Same layout as in CharQueueActionAt: float bits of x and y, then the plane.
    u32 launch[3] = {0, 0, plane};
    std::memcpy(&launch[0], &x, 4);
    std::memcpy(&launch[1], &y, 4);
    AvQueueGadgetProjectile(agentId, launch, value, a, b);
}
void GadgetMarked(u32 agentId, u32 marked) {
    AvSetGadgetUnselectable(agentId, marked);
}

void ItemRemove(AvAgent *item) {
    AvItemRemove(item);
}
u32 ItemId(AvAgent *record) {
    const AvItem *item = AvItemFromAgent(record);
    // A record that is not an item gives id 0.
    return item ? item->m_itemId : 0;
}
void GadgetOperation(AvAgent *record, u32 op, u32 value) {
    AvGadget *g = AvGadgetFromAgent(record);
    // A record that is not a gadget is ignored, as is an unknown operation below.
    if (!g) return;
    switch (op) {
    case AV_GADGET_OP_OPEN: AvGadgetOpen(g, value); break;
    case AV_GADGET_OP_CLOSE: AvGadgetClose(g, value); break;
    case AV_GADGET_OP_COLOR: AvGadgetSetColor(g, value); break;
    case AV_GADGET_OP_TEAM: AvGadgetSetTeam(g, value); break;
    case AV_GADGET_OP_UNSELECTABLE: AvGadgetSetUnselectable(g, value != 0); break;
    // Launch is the one operation that takes no value.
    case AV_GADGET_OP_LAUNCH: AvGadgetLaunch(g); break;
    default: break;
    }
}

void ShadowStep(f32) {
    // The step runs once per call whatever time has passed, so the argument is unnamed.
    AvShadowUpdateViewer();
}
// Stage 0 before the ghosts, 1 after the records, 2 into the manager's frame list.
void CollectExtra(u32 stage, f32 elapsedSeconds, TArray<HGrModel> *models) {
    switch (stage) {
    case 0: AvFootprintCollectModels(models); break;
    // Projectiles and streaks: the character view's step.
    case 1: AvCharModuleProcs().collectExtra(stage, elapsedSeconds, models); break;
    // Stage 2 and anything above it lands here. Mannequins are measured from the camera eye, which
    // serves as the render point.
    default: AvMannequinRender(ManagerGetCameraEye(), elapsedSeconds, models); break;
    }
}

} // namespace

const AvRecordProcs &AvViewRecordProcs() {
    static const AvRecordProcs procs = [] {
        // Starts as a copy of the character view's records, so entries not replaced below keep the
        // character versions. The lambda runs once, on the first call.
        AvRecordProcs p = AvCharRecordProcs();
        p.createGadget = AvGadgetCreate;
        p.createItem = AvItemCreate;
        p.itemRemove = ItemRemove;
        p.itemGetId = ItemId;
        p.gadgetOp = GadgetOperation;
        return p;
    }();
    // The reference stays valid for the life of the program, which matters because AvRegister
    // registers its address.
    return procs;
}

const AvModuleProcs &AvViewModuleProcs() {
    static const AvModuleProcs procs = [] {
        // Copies the character view's steps and replaces some; collectExtra is replaced by a
        // function that still forwards stage 1 to the original.
        AvModuleProcs p = AvCharModuleProcs();
        p.shadowFinishTransition = AvShadowFinishTransition;
        p.compositeUpdatePending = CompositeUpdatePending;
        p.shadowStep = ShadowStep;
        p.collectExtra = CollectExtra;
        p.getVisitedGrid = AvFootprintGetVisitedGrid;
        return p;
    }();
    return procs;
}

void AvRegister() {
    // Taking the defaults first means an entry not assigned below keeps its default. The same
    // pattern repeats for the character, gadget, cinematic and map tables.
    s_game = g_gameAvSeam.Defaults();
    s_game.avRefreshCharHostility = AvRefreshCharHostility;
    s_game.avSetSoundEnvironment = AvSetSoundEnvironment;
    s_game.avItemViewCreate = AvCreateItem;
    s_game.avItemViewDrop = AvRemoveItem;
    s_game.avItemViewRefresh = AvRebuildItemModel;
    s_game.avItemViewSetOwner = AvSetItemOwner;
    s_game.avItemViewHandOver = AvPickUpItem;
    s_game.avCreateChar = AvCreateChar;
    s_game.avCreatePlayerChar = AvCreatePlayerChar;
    s_game.avRemoveAgent = AvRemoveChar;
    // A team change needs no handling of its own: it runs the same hostility refresh as
    // avRefreshCharHostility.
    s_game.avOnTeamChanged = AvRefreshCharHostility;
    s_game.avSetAllegiance = AvSetCharAllegiance;
    s_game.avAgentQueueValue = AgentQueueValue;
    s_game.avSetPoolPair = AvSetCharStatValue;
    s_game.avShowExperienceGain = AvShowCharNumber;
    s_game.avShowCounterGain = AvShowCharNumberKind;
    s_game.avSetViewAgent = AvSetViewAgent;
    s_game.avQueryCondition = QueryCondition;
    s_game.avQueueCallback = QueueCallback;
    s_game.avRefreshAllCharHostility = AvRefreshAllHostility;
    // Registered after the table is filled, so the seam does not see a half-set table.
    g_gameAvSeam.Register(&s_game);

    s_char = g_gameAvCharSeam.Defaults();
    s_char.avCharHasView = CharHasView;
    s_char.avCharSetBaseModifier = SetBaseModifier;
    s_char.avCharSetProfessions = AvSetCharProfessions;
    s_char.avCharSetAura = AvSetCharAura;
    s_char.avCharMarkNextAction = AvArmCharPending;
    // Sets the level directly, while avCharLevelUp below goes to the queued variant.
    s_char.avCharSetLevel = AvSetCharLevel;
    s_char.avSetViewMarker = AvSetViewMarker;
    s_char.avSelectAgent = AvSelectAgent;
    s_char.avCharDataReset = AvResetCharData;
    s_char.avCharSetComboState = AvSetCharComboState;
    s_char.avGetManualTarget = AvGetManualTarget;
    // Reads the guild from the character data; the matching setter below goes to
    // AvRefreshCharGuild.
    s_char.avCharGetDataWord = CharGuild;
    s_char.avCharSetByteValue = CharByte;
    s_char.avCharQueueAction = CharQueueAction;
    s_char.avCharQueueActionAt = CharQueueActionAt;
    s_char.avCharQueueActionValue = CharQueueActionValue;
    s_char.avCharQueueReaction = CharQueueReaction;
    s_char.avCharQueueReactionValue = CharQueueReactionValue;
    s_char.avQueueWorldReaction = WorldReaction;
    s_char.avPlayCharSound = AvPlayCharSound;
    s_char.avCharSetClassWord = CharMorph;
    s_char.avCharClearClassWord = CharUnmorph;
    // The two status entries reach different calls: this one the immediate variant, the next one
    // AvSetCharStatus.
    s_char.avCharSetStatusFlags = AvSetCharStatusNow;
    s_char.avCharSetStatusFlags2 = AvSetCharStatus;
    // The same call as action code 15, so both routes queue the same composite refresh.
    s_char.avCharRefreshParts = AvQueueCharCompositeRefresh;
    s_char.avCharPlayNpcSound = AvPlayCharNpcSound;
    s_char.avCharStopNpcSound = CharStopNpcSound;
    s_char.avCharSetWordA = CharWordA;
    s_char.avCharSetWordB = CharWordB;
    s_char.avCharSetWordC = CharWordC;
    s_char.avCharSetDataWord = AvRefreshCharGuild;
    s_char.avCharSetValueA = CharAppliedValue;
    s_char.avCharSetValueB = CharAppliedRate;
    s_char.avCharSetValueC = CharValueC;
    s_char.avCharLevelUp = AvSetCharLevelQueued;
    s_char.avCharQueueValueChange = CharDamage;
    s_char.avCharQueueValueChange2 = CharStatChange;
    // Shares its target with action code 9, as avCharClearPart below does with code 27.
    s_char.avCharSetPart = AvQueueCharEquip;
    s_char.avMannequinSet = MannequinSet;
    s_char.avMannequinClear = AvReleaseMannequin;
    s_char.avMannequinPlace = MannequinPlace;
    // Despite the item in their names, this entry and the next act on gadgets: a projectile and
    // its impact.
    s_char.avItemQueueAction = GadgetProjectile;
    s_char.avItemSetPair = AvQueueGadgetImpact;
    s_char.avCharClearPart = AvQueueCharUnequip;
    g_gameAvCharSeam.Register(&s_char);

    s_gadget = g_gadgetAvSeam.Defaults();
    s_gadget.avGadgetCreate = AvCreateGadget;
    s_gadget.avGadgetDestroy = GadgetDestroy;
    s_gadget.avGadgetLaunch = AvLaunchGadget;
    s_gadget.avGadgetSetColor = AvSetGadgetColor;
    s_gadget.avGadgetSetTeam = AvSetGadgetTeam;
    s_gadget.avGadgetOpen = AvOpenGadget;
    // Gadgets can also be opened, closed, coloured and launched by record through GadgetOperation;
    // these entries take agent ids.
    s_gadget.avGadgetClose = AvCloseGadget;
    s_gadget.avGadgetSetMarked = GadgetMarked;
    g_gadgetAvSeam.Register(&s_gadget);

    s_cinematic = g_cinematicAvSeam.Defaults();
    // The first three cinematic entries go through adapters that validate the agent first; the
    // rest are direct calls or a cast.
    s_cinematic.avValidate = CineValidate;
    s_cinematic.avGetAgentHeight = CineHeight;
    s_cinematic.avGetAgentPosition = CinePosition;
    s_cinematic.avCharSetLipSyncSound = CineLipSync;
    s_cinematic.avCharClearLipSyncSound = AvStopCharLipSync;
    s_cinematic.avCharFadeTo = AvFadeChar;
    s_cinematic.avCharHideHeldItems = AvApplyCharPropItems;
    s_cinematic.avCharPlayCineAnimation = AvPlayCharCinematicAnim;
    s_cinematic.avCharStopCineAnimation = AvEndCharCinematicAnim;
    s_cinematic.avCharPlaySequence = AvPlayCharDeformers;
    s_cinematic.avCharStopSequence = AvStopCharDeformers;
    s_cinematic.avCharSetSequenceValue = AvSetCharDeformerTime;
    s_cinematic.avEnterCinematic = AvBeginCinematic;
    s_cinematic.avLeaveCinematic = AvEndCinematic;
    g_cinematicAvSeam.Register(&s_cinematic);

    // The character records and the character view's module steps; gadget and item records wait for theirs.
    g_avRecordSeam.Register(&AvViewRecordProcs());
    // Registers the shared table itself, not a copy, so later changes to it would be seen through
    // the seam.
    g_avModuleSeam.Register(&AvViewModuleProcs());

    s_map = g_avMapSeam.Defaults();
    // The four ring entries belong together: the untyped handle made by RingCreate is cast back by
    // the others and must end in RingClose.
    s_map.overlayCreateRing = RingCreate;
    s_map.overlaySetColor = RingSetColor;
    s_map.overlayUpdate = RingUpdate;
    s_map.overlayClose = RingClose;
    s_map.mapGetWaterLevel = WaterLevel;
    s_map.mapGetWaterKind = WaterKind;
    s_map.modelStopEmitters = StopEmitters;
    g_avMapSeam.Register(&s_map);
}
