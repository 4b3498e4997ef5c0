// The character requests of the interface, the game view and the vendor windows: each checks the controlled
// character and the map, sometimes changes local state first, and hands its fields to the sender.
#include "game/char/cli/chclireq.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/map/map.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chcliskill.h"
#include "game/clientseam.h"
#include "game/const/constskill.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/cpsseam.h"

#include <cmath>
#include <cstring>

namespace {

// Votes run from 0 to 5; CharCliSendVote asserts on anything higher.
constexpr u32 CHAR_VOTES = 6;
constexpr u32 HERO_LAST = 37;
// One past the last single hero. Only the kick takes it; CharCliSendHeroAdd stops at HERO_LAST.
constexpr u32 HERO_ALL = 38;
// The types CharCliUseSkill singles out: the first and the last are refused, the middle one goes
// out in message 37 instead of 68.
constexpr u32 SKILL_TYPE_NONE = 0, SKILL_TYPE_SEPARATE = 14, SKILL_TYPE_UNSENT = 17;
// A skill with this flag in its row is sent without stopping the local walk first.
constexpr u32 SKILL_FLAG_KEEPS_MOVING = 0x800000;
// The answer when neither a map kind nor a recharge time explains the refusal.
constexpr u32 REFUSED = 1;

// Null while no character is controlled, so a caller tests the result or goes through Alive first.
CharObject *Controlled() {
    return CharCliGetContext()->playerControlledChar;
}

bool Alive() {
    CharObject *object = Controlled();
    return object && !(object->m_status & CHAR_STATUS_DEAD);
}

u32 MapKind() {
    return MissionCliGetMap();
}

bool InGameMap() {
    return MapKind() == MISSION_MAP_GAME;
}

// Does nothing without a controlled character, so callers need no test of their own.
void Stop() {
    if (CharObject *object = Controlled()) CharStopLocalMove(object);
}

// Inside the map's rectangle (min <= coordinate < max); without a map nothing is.
bool InMapRect(float x, float y) {
    if (!MapIsCreated()) return false;
    MapRect rect;
    MapGetRect(&rect);
    return x >= rect.minX && x < rect.maxX && y >= rect.minY && y < rect.maxY;
}

// After local walking failed: stop, and resynchronise every agent when the character stands off the path
// map.
void WalkFailed(CharObject *object, const MapPoint &position) {
    CharStopLocalMove(object);
    if (!position.trapezoid) AgentResyncAll();
}

} // namespace

// ---- requests without state checks

void CharCliSendCommanderMode(u32 agent, u32 mode) {
    ASSERT(mode < CHAR_AI_MODES);
    CharMsgSendOut19(agent, mode);
}
void CharCliSendCommanderTarget(u32 agent, u32 target) {
    CharMsgSendOut20(agent, target);
}
void CharCliSendCommanderClear(u32 agent) {
    CharMsgSendOut21(agent);
}
void CharCliSendCommanderSkill(u32 agent, u32 hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    CharMsgSendOut23(agent, hotKey);
}
void CharCliSendOut30(u32 value) {
    CharMsgSendOut30(value);
}
void CharCliSendOut31(u32 a, u32 b) {
    CharMsgSendOut31(a, b);
}
void CharCliSendOut32(u32 agent, u32 value) {
    CharMsgSendOut32(agent, value);
}
void CharCliSendTargetCall(u32 callKind, u32 agent) {
    CharMsgSendOut33(callKind, agent);
}
void CharCliSendSkillMonitor(u32 agent, u32 value) {
    CharMsgSendOut34(agent, value);
}
void CharCliSendOut35(u32 a, u32 b, u32 c) {
    CharMsgSendOut35(a, b, c);
}
void CharCliSendMinimapDraw(u32 value, u32 count, const CharMinimapPoint *points) {
    // The count is asserted, not cut down: the caller must keep its drawing within the limit.
    ASSERT(count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    CharMsgSendOut41(value, count, points);
}
void CharCliSendOut45(u32 value) {
    CharMsgSendOut45(value);
}
void CharCliSendItemOut46(u32 item) {
    CharMsgSendOut46(item);
}
void CharCliSendItemOut47(u32 item, u32 value) {
    CharMsgSendOut47(item, value);
}
void CharCliSendEquipSetSelect(u32 slot) {
    CharMsgSendOut48(slot);
}
void CharCliSendSecondProfession(u32 agent, u32 profession) {
    CharMsgSendOut63(agent, profession);
}
void CharCliSendOut64(u32 value) {
    CharMsgSendOut64(value);
}
void CharCliSendOut65(u32 value) {
    CharMsgSendOut65(value);
}
void CharCliSendOut66(u32 value) {
    CharMsgSendOut66(value);
}
void CharCliSendOut83(u32 value) {
    CharMsgSendOut83(value);
}
void CharCliSendOut85(u32 a, u32 b) {
    CharMsgSendOut85(a, b);
}
void CharCliSendTitleOut86(u32 title) {
    CharMsgSendOut86(title);
}
void CharCliSendTitleOut87() {
    CharMsgSendOut87();
}
void CharCliSendSkillCaptureOut88() {
    CharMsgSendOut88();
}
void CharCliSendSkillCapture(u32 value) {
    CharMsgSendOut89(value);
}
void CharCliSendItemOut77(u32 a, u32 b, u32 c) {
    CharMsgSendOut77(a, b, c);
}
void CharCliSendItemOut78(u32 agent, u32 a, u32 b, u32 c) {
    CharMsgSendOut78(agent, a, b, c);
}
void CharCliSendOut94(u32 a, u32 b) {
    CharMsgSendOut94(a, b);
}
void CharCliSendVote(const wchar *name, u32 vote) {
    ASSERT(vote < CHAR_VOTES);
    CharMsgSendOut190(name, vote);
}
void CharCliSendSelectOut191(u32 agent, u32 value) {
    CharMsgSendOut191(agent, value);
}

// ---- requests with preconditions

void CharCliSendCompassMarker(u32 kind, const CharCliPoint &point) {
    // Outside a game map the marker is dropped without any answer to the caller.
    if (InGameMap()) CharMsgSendOut24(kind, point.x, point.y, (u32)point.plane);
}

void CharCliSendCompassPing(const CharCliPoint &point) {
    if (InGameMap()) CharMsgSendOut25(point.x, point.y, (u32)point.plane);
}

u32 CharCliSendHeroAdd(u32 hero) {
    ASSERT(hero >= 1 && hero <= HERO_LAST);
    // The outpost's map kind is 0, so one test both lets outposts through and gives the non-zero
    // refusal for every other map.
    if (u32 kind = MapKind()) return kind;
    CharMsgSendOut28(hero);
    return 0;
}

u32 CharCliSendHeroKick(u32 hero) {
    ASSERT(hero >= 1 && hero <= HERO_ALL);
    if (u32 kind = MapKind()) return kind;
    CharMsgSendOut29(hero);
    return 0;
}

// Changes the local hero state first, then sends the kick and message 84 with 0, the value that
// stands for no choice. The kick's answer is not looked at, so message 84 goes out whatever the
// map.
void CharCliHeroRosterRemove(u32 hero) {
    HeroDisable(hero);
    HeroSetPlayerLook(hero, false);
    CharCliSendHeroKick(hero);
    CharMsgSendOut84(hero, 0);
}

void CharCliHeroRosterSet(u32 hero, u32 choice) {
    CompositeSummary summary = {};
    u32 first = 0;
    // Without a summary the value stays 0 and the look is switched off. Only the first four bytes
    // of the summary count here.
    if (g_gameCompositeSeam.Get()->compositeGetSummary(nullptr, &summary)) memcpy(&first, &summary, 4);
    HeroSetPlayerLook(hero, first != 0);
    CharCliSendHeroKick(hero);
    // Shifted by one because CharCliHeroRosterRemove sends 0: choice 0 goes out as 1, choice 4 as
    // 5.
    CharMsgSendOut84(hero, choice + 1);
}

// Asks only that a controlled character exists; unlike most requests that stop movement, it also
// goes out for a dead one.
void CharCliSendCoreAction36(u32 agent, u32 value) {
    if (!InGameMap() || !Controlled()) return;
    Stop();
    CharMsgSendOut36(agent, value);
}

void CharCliSendOut38() {
    if (Alive()) CharMsgSendOut38();
}

void CharCliSendOut39(u32 value) {
    if (Controlled()) CharMsgSendOut39(value);
}

// Depends on the map alone: the controlled character is not looked at. The second value doubles as
// the count when CharCliDropItemQuantity calls.
u32 CharCliSendInteract42(u32 agent, u32 flag) {
    if (u32 kind = MapKind(); kind != MISSION_MAP_GAME) return kind;
    CharMsgSendOut42(agent, flag);
    return 0;
}

u32 CharCliSendInteract42(u32 agent) {
    return CharCliSendInteract42(agent, 1);
}

u32 CharCliDropBundle() {
    CharObject *object = Controlled();
    // Both must hold: the held type is a bundle and the first equipment slot is filled.
    if (!object || object->m_heldItemType != CHAR_ITEM_TYPE_BUNDLE || !object->m_equipment[0]) return REFUSED;
    CharMsgSendOut44();
    return 0;
}

u32 CharCliDropItem(u32 item) {
    return CharCliSendInteract42(item, 1);
}

u32 CharCliDropItemQuantity(u32 item, u32 quantity) {
    // The count travels in a byte, so 255 passes and 256 is logged and refused before the map is
    // even looked at.
    if (quantity > 255) {
        LogPrintfA(2, "CharCliDropItemQuantity (item %u): %u is more than a stack holds", item, quantity);
        return REFUSED;
    }
    return CharCliSendInteract42(item, quantity);
}

void CharCliDropGold(u32 amount) {
    CharMsgSendOut45(amount);
}

// The test for a living character and the stop both happen in CharCliSendOut80.
void CharCliDropItemOnAgent(u32 agent, u32 item) {
    CharCliSendOut80(agent, item);
}

void CharCliSendCoreAction49(u32 agent) {
    if (!Alive()) return;
    Stop();
    CharMsgSendOut49(agent);
}

void CharCliSendOut50(u32 selection, u32 value, u32 count, const u32 *items) {
    if (Alive()) CharMsgSendOut50(selection, value, count, items);
}

void CharCliSendGuildFaction(u32 a, u32 b, u32 c) {
    if (Alive()) CharMsgSendOut51(a, b, c);
}

void CharCliSendGuildRegister(u32 value, const wchar *name, const wchar *tag) {
    if (Alive()) CharMsgSendOut52(value, name, tag);
}

void CharCliSendGuildTabard(u32 value, const u32 tabard[7]) {
    if (Alive())
        CharMsgSendOut54(value, tabard[0], tabard[1], tabard[2], tabard[3], tabard[4], tabard[5], tabard[6]);
}

void CharCliSendCoreAction55(u32 agent, u32 value) {
    if (!Alive()) return;
    Stop();
    CharMsgSendOut55(agent, value);
}

void CharCliSendDialogAnswer(u32 answer) {
    if (Alive()) CharMsgSendOut57(answer);
}

void CharCliSendSkillPlace(u32 value) {
    if (Alive()) CharMsgSendOut58(value);
}

// Moves the character locally first and tells the server only if that worked and the caller asked
// for a report. Scale stretches the direction; the two axes serve only to pick the walk type.
void CharCliControlledWalkDirection(const float direction[2], float scale, i32 forward, i32 side, u32 report) {
    if (!Alive()) return;
    CharObject *object = Controlled();
    MapPoint position, point;
    // Read before the walk starts, because the report carries the position the movement began
    // from.
    AgentGetPosition(&position, object->m_agent);
    const float move[2] = {direction[0] * scale, direction[1] * scale};
    const u32 walkType = CharWalkTypeFromAxes((float)forward, (float)side);
    if (!CharWalkDirection(object, position, move, &point, walkType)) {
        // A failed local walk is never reported, so the server does not hear of a move that did
        // not happen here.
        WalkFailed(object, position);
        return;
    }
    if (report) CharMsgSendOut59(position.x, position.y, position.plane, move[0], move[1], walkType);
}

// Walks locally and then sends the same target. A target outside the map's rectangle is dropped
// before any state changes.
void CharCliControlledWalkTo(const CharCliPoint &target) {
    if (!InMapRect(target.x, target.y) || !Alive()) return;
    CharObject *object = Controlled();
    MapPoint point = {};
    point.x = target.x;
    point.y = target.y;
    point.plane = (u32)target.plane;
    // A clock reading of 0 is stored as 1, so an order never leaves a zero stamp.
    object->m_orderStamp = AgentGetTime() ? AgentGetTime() : 1;
    if (!CharWalkToPoint(object, point)) {
        // The position is fetched only on failure, where WalkFailed needs its trapezoid to decide
        // on a resync.
        MapPoint position;
        AgentGetPosition(&position, object->m_agent);
        WalkFailed(object, position);
        return;
    }
    CharMsgSendOut60(target.x, target.y, (u32)target.plane);
}

void CharCliSendCoreAction61(u32 agent, u32 value) {
    if (!Alive()) return;
    Stop();
    CharMsgSendOut61(agent, value);
}

// Works through its refusals from the cheapest on: map, living character, filled slot, recharge,
// skill type. Nothing is changed or sent until all have passed; then movement stops, the use is
// marked pending and the message goes out.
u32 CharCliUseSkill(u32 agent, u32 hotKey, u32 target, u32 flag) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    if (u32 kind = MapKind(); kind != MISSION_MAP_GAME) return kind;
    if (!Alive()) return REFUSED;
    u32 skill = 0, copy = 0;
    SkillBarGetSkill(agent, hotKey, &skill, &copy);
    // The id must be checked before ConstSkillGet, which looks up the skill's row with it.
    if (!skill || skill >= SKILLS) return REFUSED;
    // Any non-zero rest is handed back as the answer, including the special value of a skill
    // disabled until further notice.
    if (u32 remaining = SkillBarGetRechargeRemaining(agent, hotKey)) return remaining;
    const ConstSkill *row = ConstSkillGet(skill);
    if (row->type == SKILL_TYPE_NONE || row->type == SKILL_TYPE_UNSENT) return REFUSED;
    // Movement goes on if either the type is exempt or the row carries the flag; otherwise the
    // character stops before the use is sent.
    if (!ConstSkillIsTypeExempt(row->type) && !(row->flags & SKILL_FLAG_KEEPS_MOVING)) Stop();
    // Marked before sending, so the interface shows the use at once; SkillBarPendingRemove must
    // later balance each such call.
    SkillBarPendingAdd(agent, skill, copy);
    if (row->type == SKILL_TYPE_SEPARATE) CharMsgSendOut37(skill, copy, target, flag);
    else CharMsgSendOut68(skill, copy, target, flag);
    return 0;
}

// Sends the position only when it differs enough from the last one sent, which keeps repeated
// calls from flooding the server.
void CharCliControlledReportPosition() {
    if (!Alive()) return;
    CharCliContext *ctx = CharCliGetContext();
    MapPoint position;
    AgentGetPosition(&position, ctx->playerControlledChar->m_agent);
    const CharPos &last = ctx->lastSentPos;
    // Each axis is tested alone: from (100, 200), a step to (100.8, 200.9) on the same plane is
    // not sent, one to (101.5, 200) is. A change of plane is always sent.
    if (last.plane == position.plane && std::fabs(position.x - last.x) <= 1 && std::fabs(position.y - last.y) <= 1)
        return;
    // Stored before sending, as the next call measures from here.
    ctx->lastSentPos = CharPos{position.x, position.y, position.plane, 0};
    AgentStop(ctx->playerControlledChar->m_agent, 0);
    CharMsgSendOut69(position.x, position.y, position.plane);
}

// Sends a target without walking locally, unlike CharCliControlledWalkTo; the order stamp is still
// renewed.
void CharCliSendWalkToPoint(const CharCliPoint &target) {
    if (!InMapRect(target.x, target.y) || !Alive()) return;
    Controlled()->m_orderStamp = AgentGetTime() ? AgentGetTime() : 1;
    CharMsgSendOut70(target.x, target.y, (u32)target.plane);
}

void CharCliSendCoreAction71(u32 value) {
    if (!Alive()) return;
    Stop();
    CharMsgSendOut71(value);
}

// Sends both item lists of a trade. The first list's quantities are left out when each one equals
// its whole stack; the second list's are passed on as they come.
void CharCliTransactItems(u32 kind, u32 value, u32 count, const u32 *items, const u8 *quantities, u32 value2,
                          u32 count2, const u32 *items2, const u8 *quantities2) {
    if (!Alive()) return;
    ASSERT(count <= CHAR_MAX_TRANSACT_ITEM_COUNT && count2 <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    if (quantities) {
        bool whole = true;
        // Stops at the first partial stack. With stacks of 20 and 5, quantities {20, 5} are
        // dropped but {20, 3} are kept whole. An empty list counts as whole too.
        for (u32 i = 0; i < count && whole; ++i)
            whole = quantities[i] == g_clientItemSeam.Get()->itemCliGetQuantity(items[i]);
        if (whole) quantities = nullptr;
    }
    CharMsgSendTransact(kind, value, count, items, quantities, value2, count2, items2, quantities2);
}

void CharCliTransactCancel(u32 value) {
    if (Alive()) CharMsgSendOut73(value);
}

void CharCliTransactQuote(u32 a, u32 b, u32 c, u32 count, const u32 *items, u32 d, u32 count2, const u32 *items2) {
    if (Alive()) CharMsgSendOut74(a, b, c, count, items, d, count2, items2);
}

void CharCliSendNameSet(u32 value, const wchar *name) {
    if (Alive()) CharMsgSendOut76(value, name);
}

void CharCliSendCoreAction79(u32 agent, u32 value) {
    if (!Alive()) return;
    Stop();
    CharMsgSendOut79(agent, value);
}

void CharCliSendOut80(u32 agent, u32 value) {
    if (!Alive()) return;
    Stop();
    CharMsgSendOut80(agent, value);
}

void CharCliSendNpcInteract(u32 value) {
    if (Alive()) CharMsgSendOut81(value);
}

void CharCliControlledTurn(float rate) {
    // Rates beyond -1 and 1 are cut to those ends: 2.5 turns at 1.
    if (Alive()) CharTurn(Controlled(), rate < -1 ? -1 : rate > 1 ? 1 : rate);
}

void CharCliControlledSetDirection(float x, float y) {
    if (Alive()) CharSetDirection(Controlled(), x, y);
}

void CharCliControlledSetAutoFace(bool on) {
    // Needs only an existing character, so the setting can change while it is dead.
    if (CharObject *object = Controlled()) CharSetAutoFace(object, on);
}
