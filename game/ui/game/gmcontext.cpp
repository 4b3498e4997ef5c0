// The game UI context and the game UI helpers.
#include "game/ui/game/gmcontext.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "game/agentview/avapi.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliquest.h"
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/const/constskill.h"
#include "game/party/cli/pycliparty.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/game/gmviewseam.h"
#include "game/world/chat/ctchatedit.h"
#include "game/world/friend/friendapi.h"

#include <memory>

namespace {

// Empty between GmContextDestroy and the next GmContextCreate. In that state GmContextGet asserts,
// while GmContextFind returns null.
std::unique_ptr<GmContext> s_context;

constexpr u32 TEXT_NONE = 100298;
constexpr u32 HERO_COMMANDER_CAPACITY = 7;
// Map 38's icon follows three missions of the account; a map of worlds 4 and 5 with this flag shows
// the locked icon while its unlock is missing.
constexpr u32 ICON_MAP_SPECIAL = 38;
constexpr u32 ICON_MAP_SPECIAL_MISSIONS[3] = {116, 117, 118};
constexpr u32 ICON_KIND_DONE = 5, ICON_KIND_LOCKED = 10;
constexpr u32 ICON_FLAG_NEEDS_UNLOCK = 0x100;
// A row whose value1440 holds this number has no unlock to wait for, so it keeps its own icon
// kind.
constexpr u32 UNLOCK_NONE = 1440;
// Skill descriptions run over levels 0..15 for a skill that scales with a title, else 0..12.
constexpr u32 DESCRIPTION_LEVELS_PLAIN = 12, DESCRIPTION_LEVELS_TITLE = 15;

// Bit n of a bit set; a set of fewer than four words counts as empty.
bool BitSetHas(const TArray<u32> *bits, u32 n) {
    // The size tests come before the indexing. Mission 117 is bit 21 of word 3 (3 * 32 + 21), so
    // 116 to 118 all lie in the last word that the four-word minimum guarantees.
    if (!bits || bits->Count() < 4 || n / 32 >= bits->Count()) return false;
    return ((*bits)[n / 32] >> (n % 32)) & 1;
}

} // namespace

// Gives the fields their starting values in place. Both GmContextCreate and GmContextReset rely on
// it, so a field added here is covered for a new context and for a reused one.
void GmContextInit(GmContext *context) {
    context->deckBuilderPlayer = 0;
    for (u32 &value : context->deckBuilderHeroes) value = 0;
    context->heroCommanders.Truncate(0);
    for (u32 &slot : context->heroCommanderSlot) slot = 0;
    context->missionMapZoom = 1.0f;
    context->partyBattleType = 11;
    // Each name array is left with a single zero character, so it reads as an empty terminated
    // string and not as an array without elements.
    for (TArray<wchar> &names : context->partyBattleNames) {
        names.Truncate(0);
        names.Add(0);
    }
    context->partySearchTab = 0;
}

// The context is stored and filled before the sub-contexts are created, so GmContextGet already
// works while they are being set up.
void GmContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = std::make_unique<GmContext>();
    s_context->heroCommanders.Reserve(HERO_COMMANDER_CAPACITY);
    GmContextInit(s_context.get());
    g_gmViewPanelSeam.Get()->subContextsCreate();
}

// Runs in the reverse order of GmContextCreate: the sub-contexts go first, while GmContextGet
// still has a context to return.
void GmContextDestroy() {
    g_gmViewPanelSeam.Get()->subContextsDestroy();
    s_context.reset();
}

// Keeps the same GmContext object, so pointers taken from GmContextGet stay valid across a reset;
// the values behind them change.
void GmContextReset() {
    ASSERTMSG(s_context, "s_context");
    g_gmViewPanelSeam.Get()->subContextsReset();
    GmCtlSkListContextReset();
    GmContextInit(s_context.get());
}

GmContext *GmContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context.get();
}

GmContext *GmContextFind() {
    return s_context.get();
}

// ---- Helpers
// --------------------------------------------------------------------------------------------------

void GmApiSetCameraFov(u32 degrees) {
    GmCamSetFov((float)degrees);
}

void GmApiSetCameraRotationSpeed(float speed) {
    GmCamSetRotationSpeed(speed);
}

void GmApiComputeCameraPosition(float x, float y, float yaw, float eye[3], float target[3]) {
    MathVec3 position, look;
    GmCamComputeOrbitPosition({x, y}, yaw, &position, &look);
    eye[0] = position.x, eye[1] = position.y, eye[2] = position.z;
    target[0] = look.x, target[1] = look.y, target[2] = look.z;
}

float GmApiGetTextDisplayTime(const wchar *text) {
    ASSERTMSG(text, "text");
    u32 chars = 0;
    while (text[chars]) ++chars;
    // A text of 20 characters gives 1 + 0.075 * 20 = 2.5 seconds, and an empty text gives 1
    // second.
    return 1.0f + 0.075f * (float)chars;
}

// The tests run from strongest to weakest: flag 0x4000000 decides whatever the type is, then the
// six types that have a text even with neither flag, then the table.
u32 GmApiGetItemTypeText(u32 itemType, u32 itemFlags) {
    if (itemFlags & 0x4000000) return 39906;
    const bool a = (itemFlags & 0x10000) != 0, b = (itemFlags & 0x100000) != 0;
    struct Row {
        u32 type, withA, withB;
    };
    // Types that name a text with either flag; TEXT_NONE where a flag names none.
    static const Row s_rows[] = {{2, 8624, 8636},        {5, 8625, 8637},       {15, 8626, 8638},
                                 {26, 8627, 8639},       {27, 8628, 8640},      {32, 21694, 21697},
                                 {35, 39535, 39539},     {36, 39536, 39540},    {12, TEXT_NONE, 39659},
                                 {22, TEXT_NONE, 39660}, {24, TEXT_NONE, 39661}};
    switch (itemType) {
    case 0:
    case 4:
    case 7:
    case 13:
    case 16:
    case 19: return a ? 53717 : 8629;
    default: break;
    }
    for (const Row &row : s_rows) {
        if (row.type != itemType) continue;
        // With both flags set the first one wins if the row has a text for it: type 2 gives 8624.
        // Type 12 has none there, so the second flag decides and gives 39659.
        if (a && row.withA != TEXT_NONE) return row.withA;
        return b ? row.withB : TEXT_NONE;
    }
    return TEXT_NONE;
}

// An observer counts every non-zero player as a member. Otherwise the local player matches at
// once, and the party is searched for others only if the local agent carries flag 0x10.
bool GmApiIsPlayerInPlayerParty(u32 playerId) {
    if (!playerId) return false;
    if (g_missionCliSeam.Get()->missionCliIsObserver()) return true;
    const u32 local = g_missionCliSeam.Get()->missionCliGetPlayerId();
    if (!local) return false;
    if (playerId == local) return true;
    const u32 localAgent = CharCliPlayerGetAgent(local);
    if (!(AvGetCharFlags(localAgent) & 0x10)) return false;
    return PartyCliFindPlayer(PartyCliGetMyPartyId(), playerId, nullptr);
}

bool GmApiIsAgentInPlayerParty(u32 agentId) {
    if (!agentId) return false;
    if (g_missionCliSeam.Get()->missionCliIsObserver()) return true;
    // An agent with a player number goes through the same tests as in GmApiIsPlayerInPlayerParty.
    if (const u32 player = AvGetPlayerNumber(agentId)) {
        const u32 local = g_missionCliSeam.Get()->missionCliGetPlayerId();
        if (!local) return false;
        if (player == local) return true;
        if (!(AvGetCharFlags(CharCliPlayerGetAgent(local)) & 0x10)) return false;
        return PartyCliFindPlayer(PartyCliGetMyPartyId(), player, nullptr);
    }
    // Agents without a player number are compared with the controlled agent, then looked up among
    // the party's henchmen and heroes. The owner that PartyCliFindHero is handed is not read
    // afterwards.
    const u32 controlled = CharCliAgentGetControlled();
    if (!controlled) return false;
    if (agentId == controlled) return true;
    if (!(AvGetCharFlags(controlled) & 0x10)) return false;
    const u32 party = PartyCliGetMyPartyId();
    u32 owner = 0;
    return PartyCliFindHenchman(party, agentId, nullptr) || PartyCliFindHero(party, agentId, &owner);
}

const TextCoded *GmApiGetSkillDescription(u32 skillId, u32 flags) {
    // A title field equal to TITLES means that the skill belongs to no title, which selects the
    // shorter range.
    const u32 highest =
        ConstSkillGet(skillId)->title == TITLES ? DESCRIPTION_LEVELS_PLAIN : DESCRIPTION_LEVELS_TITLE;
    return GmSkillGetDescriptionText(skillId, 0, highest, flags);
}

u32 GmApiGetMissionIconKind(u32 mapId) {
    if (mapId == ICON_MAP_SPECIAL) {
        // Each of the three missions must be completed in the normal or the hard set. The first
        // one found in neither locks the icon, and this map's client row is not consulted.
        for (u32 mission : ICON_MAP_SPECIAL_MISSIONS)
            if (!BitSetHas(CharCliMissionsCompleted(), mission) &&
                !BitSetHas(CharCliMissionsCompletedHard(), mission))
                return ICON_KIND_LOCKED;
        return ICON_KIND_DONE;
    }
    const ConstMissionClientData *row = ConstMissionGetClientData(mapId);
    // A status other than 0 skips the unlock test, so such a map shows its own kind even if the
    // unlock bit is not held.
    if ((row->world == 4 || row->world == 5) && (row->flags & ICON_FLAG_NEEDS_UNLOCK) &&
        CharCliMissionGetStatus(mapId) == 0 && row->value1440 != UNLOCK_NONE) {
        // The unlock bits are read as they stand: a short set simply lacks the bit.
        const TArray<u32> *unlocks = CharCliGetUnlockBits();
        // BitSetHas is not used because it would treat a set under four words as empty. Here bit
        // 40 is bit 8 of word 1 and needs just two words.
        const u32 bit = row->value1440;
        const bool held =
            unlocks && bit / 32 < unlocks->Count() && (((*unlocks)[bit / 32] >> (bit % 32)) & 1);
        if (!held) return ICON_KIND_LOCKED;
    }
    return row->kind;
}

// Returns null for player 0, for a missing or empty name, and for a name of which nothing is left
// after ChatCopyCharacterName. The same plain copy is passed for both name arguments of FriendAdd.
FriendData *GmRememberPlayer(u32 playerId, u32 kind) {
    const wchar *name = playerId ? CharCliPlayerGetNamePlain(playerId) : nullptr;
    if (!name || !*name) return nullptr;
    wchar plain[FRIEND_NAME_CHARS];
    ChatCopyCharacterName(plain, name, FRIEND_NAME_CHARS);
    if (!plain[0]) return nullptr;
    return FriendAdd(plain, plain, kind);
}
