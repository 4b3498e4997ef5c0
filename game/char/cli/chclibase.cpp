// The character objects: one per character agent, told about its agent by the agent simulation; for the
// controlled character the local side of walking and turning and the timed reports to the server.
#include "game/char/cli/chclibase.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/agent/agseam.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/char/charpool.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/clientseam.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/avseam.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kPi = 3.14159265f;
// An infinite x marks a path slot as empty, which is what OnMoveEnd tests for. The same value
// resets lastSentPos.
constexpr CharPos kNoPos = {INFINITY, INFINITY, 0, 0};
// Reports are due this long after they are scheduled (agent clock, ms).
constexpr u32 CHAR_TURN_REPORT_MS = 250;
constexpr u32 CHAR_DIRECTION_REPORT_MS = 100;
// The direction report repeats while the last movement order is younger than this.
constexpr u32 CHAR_MOVE_REPORT_MS = 2000;
// The path queries return at most this many points; a walk to a point searches this far.
constexpr u32 CHAR_PATH_QUERY_POINTS = 9;
constexpr float CHAR_PATH_FIND_LIMIT = 10000.0f;
// Points this close to the position (walking distance) are no step at all.
constexpr float CHAR_PATH_MIN_STEP = 1.0f;
// A keyboard walk direction must change this much (squared) before the facing follows.
constexpr float CHAR_WALK_DIRECTION_EPSILON = 0.0003f;

// The fourth member of a MapPoint is left null here, and the way back drops it, so only x, y and
// plane survive a round trip.
MapPoint ToMapPoint(const CharPos &p) {
    return {p.x, p.y, p.plane, nullptr};
}
CharPos ToCharPos(const MapPoint &p) {
    return {p.x, p.y, p.plane, 0};
}

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

// The turn message carries its floats as raw 32-bit patterns. memcpy copies the bits without
// breaking the aliasing rules, and infinities pass through unchanged.
u32 FloatBits(float f) {
    u32 bits;
    memcpy(&bits, &f, 4);
    return bits;
}

bool IsDead(const CharObject *object) {
    return object->m_status & CHAR_STATUS_DEAD;
}
bool IsHolding(const CharObject *object) {
    return object->m_flags & CHAR_OBJECT_FLAG_HOLD;
}
bool IsControlled(const CharObject *object) {
    return object->m_flags & CHAR_OBJECT_FLAG_CONTROLLED;
}
// A character that may not walk: it lets the server's agent steer.
bool MayNotWalk(const CharObject *object) {
    return IsDead(object) || (object->m_status & CHAR_STATUS_ROOTED) || IsHolding(object);
}

// Compares with exactly zero, so even the slightest drift counts as moving.
bool StandsStill(u32 agent) {
    float v[2];
    AgentGetVelocity(v, agent);
    return v[0] == 0 && v[1] == 0;
}

// Brings a finite angle into -pi..pi. The difference between headings 3.0 and -3.0 is 6.0, which
// becomes about -0.283, the short way round.
float WrapAngle(float a) {
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

// Every slot has to be overwritten, because a zeroed slot would read as a real waypoint at the map
// origin.
void ClearPath(CharObject *object) {
    for (CharPathPoint &p : object->m_path) p = kNoPos;
}

// Must follow any change to m_timerFlags or m_timerTimes; ScheduleReport and CharTimerFire both
// end with it.
void Arm(CharObject *object) {
    CharTimerScheduleEarliest(object, object->m_timerFlags, 2, object->m_timerTimes);
}

// Schedules a report (CHAR_TIMER_TURN or CHAR_TIMER_DIRECTION) unless one is pending or the character
// cannot report.
void ScheduleReport(CharObject *object, u32 report) {
    if (IsDead(object) || IsHolding(object) || !IsControlled(object)) return;
    // A pending report keeps its due time, so a stream of calls cannot keep pushing it back.
    if (object->m_timerFlags & report) return;
    // The slot must match the bit position of the flag, since CharTimerFire pairs m_timerTimes[i]
    // with the bit 1 << i.
    u32 index = report == CHAR_TIMER_TURN ? 0 : 1;
    u32 due = AgentGetTime() + (report == CHAR_TIMER_TURN ? CHAR_TURN_REPORT_MS : CHAR_DIRECTION_REPORT_MS);
    object->m_timerFlags |= report;
    // A sum that wraps to exactly 0 is stored as 1, so a scheduled time is never 0.
    object->m_timerTimes[index] = due ? due : 1;
    Arm(object);
}

// Remembers what was sent, so that CharTurn can leave out a turn the server already has.
void SendTurn(CharObject *object, float angle, float rate) {
    CharMsgSendOut62(FloatBits(angle), FloatBits(rate));
    object->m_lastSentTurn[0] = angle;
    object->m_lastSentTurn[1] = rate;
}

void SetMoveStamp(CharObject *object) {
    u32 now = AgentGetTime();
    object->m_moveStamp = now ? now : 1;
}

// The speed factor of a step towards point while the keyboard walks in m_walkDirection.
float WalkingFactor(const CharObject *object, const MapPoint &point) {
    // The factor is the cosine between the walk direction and the way to the point, plus 0.01,
    // held within 0.33..1. A point 60 degrees off gives 0.51. One at a right angle gives 0.01 and
    // is raised to 0.33, so a detour along a wall slows the walk but does not stop it.
    const float *w = object->m_walkDirection;
    // CharWalkToPoint zeroes the direction, so its steps run at full speed.
    if (w[0] == 0 && w[1] == 0) return 1.0f;
    MapPoint position;
    AgentGetPosition(&position, object->m_agent);
    float dx = point.x - position.x, dy = point.y - position.y;
    float len = std::sqrt(dx * dx + dy * dy);
    float d = (len > 0 ? (dx * w[0] + dy * w[1]) / len : 0) + 0.01f;
    return d < 0.33f ? 0.33f : d > 1.0f ? 1.0f : d;
}

// Orders the walk's first point and keeps the rest; false when no point is left after those within one
// unit of the position.
bool StartPath(CharObject *object, const MapPoint &position, const MapPoint *points, u32 count, float speed,
               u32 facing, bool keyboard) {
    // Leading points on the position's own plane within one unit are skipped. A point on another
    // plane is kept however near it is.
    u32 first = 0;
    const AgentMapProcs *map = g_agentMapSeam.Get();
    while (first < count && points[first].plane == position.plane &&
           map->pathDistance(&position, &points[first], CHAR_PATH_MIN_STEP, false) <= CHAR_PATH_MIN_STEP)
        ++first;
    // Leaves before anything is changed, so an earlier path and its sequence number stay as they
    // were.
    if (first == count) return false;
    float factor = keyboard ? speed * WalkingFactor(object, points[first]) : speed;
    // Each order gets a new number, by which OnMoveEnd tells an arrival at this point from one of
    // an earlier order. Callers set m_speed and m_pathFacingMode beforehand, as OnMoveEnd orders
    // the later points with them.
    AgentMoveTo(object->m_agent, points[first], factor, facing, ++object->m_pathSequence);
    ClearPath(object);
    // With first = 1 and count = 4, points[1] has just been ordered and points[2] and points[3] go
    // to slots 0 and 1. Points beyond CHAR_PATH_POINTS are dropped.
    for (u32 i = first + 1, n = 0; i < count && n < CHAR_PATH_POINTS; ++i, ++n)
        object->m_path[n] = ToCharPos(points[i]);
    return true;
}

// Refuses a character of another team with only a log line. A caller that needs the outcome
// compares playerControlledChar with the object afterwards, as OnPlayerSetup does.
void TakeControl(CharCliContext *ctx, CharObject *object, const char *operation) {
    u32 token = AgentGetTeamToken(object->m_agent);
    if (token != ctx->playerTeamToken) {
        LogPrintfA(2, "%s (agent %u): Team token %08x differs from the player's %08x", operation,
                   object->m_agent, token, ctx->playerTeamToken);
        return;
    }
    object->m_flags |= CHAR_OBJECT_FLAG_CONTROLLED;
    ctx->playerControlledChar = object;
}

bool IsPlayerClass(u32 classWord) {
    return (classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

void OnCreate(CharCliContext *ctx, CharObject *object) {
    // Starts the wanted direction at the agent's present facing, so the first turn report has
    // something to compare with.
    AgentGetDirection(object->m_direction, object->m_agent);
    const u32 agent = object->m_agent, classWord = object->m_classWord;
    if (IsPlayerClass(classWord)) {
        // A playerId set by an earlier setup lets a newly created character take control at once.
        // The test for nonzero keeps a bare CHAR_CLASS_PLAYER_BASE from matching while no player
        // is known.
        if (ctx->playerId && classWord == CHAR_CLASS_PLAYER_BASE + ctx->playerId)
            TakeControl(ctx, object, "CharCliCharNotify create");
        g_gameAvSeam.Get()->avCreatePlayerChar(agent, classWord, classWord & CHAR_CLASS_INDEX_MASK);
        return;
    }
    g_gameAvSeam.Get()->avCreateChar(agent, classWord);
    // Players have returned by now, so the flags below are set on other classes only. A class
    // without data gets none of the three taken from it.
    const u32 *data = CharCliClassGetData(classWord);
    u32 f = data ? data[CHAR_DATA_FLAGS] : 0;
    if (f & 0x10) object->m_flags |= CHAR_OBJECT_FLAG_MONSTER_A;
    if (f & 0x20) object->m_flags |= CHAR_OBJECT_FLAG_MONSTER_B;
    if (f & 0x1000) object->m_flags |= CHAR_OBJECT_FLAG_NO_TURN;
    if (MissionCliGetMap() == MISSION_MAP_GAME && CharCliAgentIsListed(agent))
        object->m_flags |= CHAR_OBJECT_FLAG_DISPLAY;
}

void OnDestroy(CharCliContext *ctx, CharObject *object) {
    const u32 agent = object->m_agent;
    // The context's pointer has to go before the object is freed at the end of this function.
    if (ctx->playerControlledChar == object) {
        ctx->playerControlledChar = nullptr;
        ctx->lastSentPos = kNoPos;
    }
    const bool player = IsPlayerClass(object->m_classWord);
    // These agents keep their entry in agentCharArray after the object is gone; other non-player
    // agents have theirs wiped below.
    const bool keepsRecord =
        (object->m_flags & CHAR_OBJECT_FLAG_DISPLAY) ||
        ((object->m_flags & CHAR_OBJECT_FLAG_MONSTER_A) && MissionCliGetMap() == MISSION_MAP_OUTPOST);
    // The array may be shorter than the agent id, in which case there is no record to wipe.
    if (!player && !keepsRecord && agent < ctx->agentCharArray.Count()) {
        CharAgentRecord &record = ctx->agentCharArray[agent];
        FREE(record.name);
        // Zeroing also clears the name pointer that was just freed, so it cannot be freed a second
        // time.
        memset(&record, 0, sizeof(record));
    }
    if (player && AgentGetTeamToken(agent) != ctx->playerTeamToken)
        g_gameAvSeam.Get()->avOnTeamChanged(agent);
    g_gameAvSeam.Get()->avRemoveAgent(agent);
    // Comes last, because the object is invalid from here on.
    CharCliCharFree(object);
}

// Bit 1 asks for control of this character, bit 2 for a fresh start of the agent data. State is
// changed first and the broadcasts follow, so receivers see the new context. A refused bit 1 is
// cleared on the way, which also suppresses its broadcast.
void OnPlayerSetup(CharCliContext *ctx, CharObject *object, u32 bits) {
    if (bits & 2) {
        // The array does not own its strings in a way Truncate is relied on for, so each is freed
        // by hand first.
        for (u32 i = 0; i < ctx->agentStringArray.Count(); ++i) FREE(ctx->agentStringArray[i].string);
        ctx->agentStringArray.Truncate(0);
        ctx->lastSentPos = kNoPos;
        u32 playerId = object->m_classWord & CHAR_CLASS_INDEX_MASK;
        if (const u32 *data = IsPlayerClass(object->m_classWord) ? CharCliPlayerGetData(playerId) : nullptr)
            TextSetGender(CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, data[CHAR_DATA_APPEARANCE]));
    }
    if ((bits & 1) && !IsPlayerClass(object->m_classWord)) {
        LogPrintfA(2, "CharCliCharNotify setup (agent %u): Class %08x is no player", object->m_agent,
                   object->m_classWord);
        bits &= ~1u;
    }
    if (bits & 1) {
        TakeControl(ctx, object, "CharCliCharNotify setup");
        if (ctx->playerControlledChar == object) {
            // The class word is the base plus the player id. OnCreate uses the stored id to
            // recognise the character when it is created again.
            ctx->playerId = object->m_classWord - CHAR_CLASS_PLAYER_BASE;
        } else {
            bits &= ~1u;
        }
    }
    if (bits & 2) Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
    if (bits & 1) {
        UiMsgValue msg = {ctx->playerId};
        Broadcast(UI_MSG_CHAR_TEAM_CHANGED, &msg);
    }
    if (bits & 3) g_gameAvSeam.Get()->avSetViewAgent(object->m_agent);
}

// The agent reached the point of an order, or stopped.
void OnMoveEnd(CharObject *object, bool arrived, u32 sequence) {
    // Only an arrival with the latest order's number and a waiting point continues the path.
    // Everything else, including every stop, falls through and ends it.
    if (arrived && sequence == object->m_pathSequence && !std::isinf(object->m_path[0].x)) {
        MapPoint next = ToMapPoint(object->m_path[0]);
        // Worked out anew for each leg, since the angle between the walk direction and the next
        // point differs from corner to corner.
        float speed = object->m_speed * WalkingFactor(object, next);
        AgentMoveTo(object->m_agent, next, speed, object->m_pathFacingMode, ++object->m_pathSequence);
        // Moves the waiting points up one slot and empties the last, so the first infinite x still
        // marks the end of the path.
        memmove(object->m_path, object->m_path + 1, sizeof(CharPathPoint) * (CHAR_PATH_POINTS - 1));
        object->m_path[CHAR_PATH_POINTS - 1] = kNoPos;
        return;
    }
    ClearPath(object);
    object->m_pathSequence = 0;
    // The turn report only acts on a character that stands still, so the end of a move is the time
    // to ask for it.
    ScheduleReport(object, CHAR_TIMER_TURN);
}

} // namespace

void CharObject::Fire() {
    CharTimerFire(this);
}

void CharCliCharFactory(u32 agent, u32 classWord, u32, AgentNotifyFunc *func, void **param, float[3],
                        u32[3]) {
    CharCliContext *ctx = CharCliGetContext();
    // Built by placement new in zeroed heap memory, so it must be released through CharCliCharFree
    // and not by delete.
    auto *object = new (ALLOCZERO(sizeof(CharObject))) CharObject(agent);
    object->m_agent = agent;
    object->m_classWord = classWord;
    // CHAR_ITEM_TYPES stands for no held item, as in CharSetEquipSlot.
    object->m_heldItemType = CHAR_ITEM_TYPES;
    ClearPath(object);
    // A status already known for the agent is taken over directly, without going through
    // CharSetStatus and its stop orders.
    if (const CharAgentPool *pools = CharCliAgentPoolGet(agent)) object->m_status = pools->status;
    ctx->charList.LinkTail(object);
    *func = CharCliCharNotify;
    *param = object;
}

void CharCliCharFree(CharObject *object) {
    object->~CharObject(); // unlinks it from charList and takes its timer out of the queue
    FREE(object);
}

void CharCliCharNotify(const AgentNotification *n) {
    auto *object = (CharObject *)n->object;
    // The agent is compared for every type but the creation notice.
    ASSERT(n->type == AGENT_NOTIFY_CREATED || n->agent == object->m_agent);
    CharCliContext *ctx = CharCliGetContext();
    switch (n->type) {
    case AGENT_NOTIFY_CREATED: OnCreate(ctx, object); break;
    // Frees the object, so nothing after the switch may touch it.
    case AGENT_NOTIFY_DESTROYED: OnDestroy(ctx, object); break;
    case AGENT_NOTIFY_SERVER_VALUE: OnPlayerSetup(ctx, object, n->value); break;
    case AGENT_NOTIFY_TEAM_TOKEN:
        g_gameAvSeam.Get()->avSetAllegiance(object->m_agent, CharCliAgentGetAllegiance(object->m_agent));
        break;
    case AGENT_NOTIFY_MOVE_STOPPED: OnMoveEnd(object, false, n->value); break;
    case AGENT_NOTIFY_MOVE_ARRIVED: OnMoveEnd(object, true, n->value); break;
    default: break;
    }
}

// ---- walking
// -----------------------------------------------------------------------------------------------

u32 CharWalkTypeFromAxes(float a, float b) {
    // The sign of b picks the column and the sign of a the row; the sizes do not matter. Inputs
    // (1, 0) give type 1, (0, -1) give 7 and (-1, 1) give 6. No input at all gives 1.
    const u32 column = b < 0 ? 0 : b == 0 ? 1 : 2;
    static const u32 s_types[3][3] = {{2, 1, 3}, {7, 1, 8}, {5, 4, 6}};
    const u32 row = a > 0 ? 0 : a == 0 ? 1 : 2;
    return s_types[row][column];
}

// Types 4 to 6 come from a negative first axis, types 7 and 8 from the second axis alone.
float CharWalkTypeFactor(u32 walkType) {
    if (walkType >= 4 && walkType <= 6) return 0.66f;
    if (walkType >= 7 && walkType <= 8) return 0.75f;
    return 1.0f;
}

bool CharWalkDirection(CharObject *object, const MapPoint &position, const float move[2], MapPoint *point,
                       u32 walkType) {
    ASSERT(walkType >= 1 && walkType <= 8);
    // Gives the agent back before any path query, so the stored walk direction stays untouched.
    if (MayNotWalk(object)) {
        AgentReleaseControl(object->m_agent);
        return false;
    }
    MapPoint path[CHAR_PATH_QUERY_POINTS];
    u32 count = 0;
    g_agentMapSeam.Get()->pathDir(&position, move, false, CHAR_PATH_QUERY_POINTS, &count, path);
    if (count > CHAR_PATH_QUERY_POINTS) count = CHAR_PATH_QUERY_POINTS;
    if (!count) return false;

    float len = std::sqrt(move[0] * move[0] + move[1] * move[1]);
    // A zero move yields a zero direction instead of a division by zero.
    float dir[2] = {len > 0 ? move[0] / len : 0, len > 0 ? move[1] / len : 0};
    float dx = dir[0] - object->m_walkDirection[0], dy = dir[1] - object->m_walkDirection[1];
    // For unit vectors a squared change of 0.0003 is a turn of about one degree. The stored
    // direction is only replaced when the facing follows, so small changes add up until they pass
    // the limit.
    if (dx * dx + dy * dy >= CHAR_WALK_DIRECTION_EPSILON || walkType != object->m_walkType) {
        object->m_walkDirection[0] = dir[0];
        object->m_walkDirection[1] = dir[1];
        object->m_walkType = walkType;
        AgentSetFacing(object->m_agent, dir, walkType);
    }
    // Mode 0 keeps the direction report from replacing m_direction with the velocity, since the
    // facing was set from the input above.
    object->m_pathFacingMode = 0;
    object->m_speed = CharWalkTypeFactor(walkType);
    if (!StartPath(object, position, path, count, object->m_speed, 0, true)) return false;
    *point = path[count - 1];
    CharCliGetContext()->lastSentPos = kNoPos;
    ASSERT(CharCliGetContext()->playerControlledChar == object);
    return true;
}

// Stores the wanted direction and schedules both reports even when the walk is then refused. A
// rooted character can therefore still turn towards the point, while ScheduleReport itself turns
// away dead and holding ones.
bool CharWalkToPoint(CharObject *object, const MapPoint &point) {
    MapPoint position;
    AgentGetPosition(&position, object->m_agent);
    float dx = point.x - position.x, dy = point.y - position.y;
    if (dx != 0 || dy != 0) {
        float len = std::sqrt(dx * dx + dy * dy);
        object->m_direction[0] = dx / len;
        object->m_direction[1] = dy / len;
        ScheduleReport(object, CHAR_TIMER_TURN);
    }
    SetMoveStamp(object);
    ScheduleReport(object, CHAR_TIMER_DIRECTION);
    if (MayNotWalk(object)) {
        AgentReleaseControl(object->m_agent);
        return false;
    }
    const AgentMapProcs *map = g_agentMapSeam.Get();
    // A target within one unit of walking distance needs no order. The result is false, as for a
    // target without a path.
    if (map->pathDistance(&position, &point, CHAR_PATH_FIND_LIMIT, false) <= CHAR_PATH_MIN_STEP) return false;
    MapPoint path[CHAR_PATH_QUERY_POINTS];
    u32 count = 0;
    map->pathFind(&position, &point, CHAR_PATH_FIND_LIMIT, CHAR_PATH_QUERY_POINTS, &count, path);
    if (count > CHAR_PATH_QUERY_POINTS) count = CHAR_PATH_QUERY_POINTS;
    // Clears what keyboard walking left behind. WalkingFactor then returns 1 for the later points,
    // and the next keyboard step sees a changed direction and sets the facing again.
    object->m_walkDirection[0] = object->m_walkDirection[1] = 0;
    object->m_speed = 1.0f;
    object->m_walkType = 1;
    // Mode 1 lets the direction report take m_direction from the velocity while the path bends.
    object->m_pathFacingMode = 1;
    if (!StartPath(object, position, path, count, 1.0f, 1, false)) return false;
    CharCliGetContext()->lastSentPos = kNoPos;
    return true;
}

void CharStopLocalMove(CharObject *object) {
    AgentReleaseControl(object->m_agent);
    // With no points left, a late arrival cannot start the next leg.
    ClearPath(object);
    SetMoveStamp(object);
    ScheduleReport(object, CHAR_TIMER_DIRECTION);
    if (CharCliGetContext()->playerControlledChar == object) Broadcast(UI_MSG_FOLLOW_TARGET_NOTICE, nullptr);
}

// Only stores the direction; the turn happens when the report falls due. Further calls within that
// time replace the value, so the last one wins.
void CharSetDirection(CharObject *object, float x, float y) {
    object->m_direction[0] = x;
    object->m_direction[1] = y;
    ScheduleReport(object, CHAR_TIMER_TURN);
}

void CharTurn(CharObject *object, float rate) {
    ASSERT(rate >= -1.0f && rate <= 1.0f);
    if (!IsControlled(object) || IsDead(object) || IsHolding(object) ||
        (object->m_flags & CHAR_OBJECT_FLAG_NO_TURN)) {
        // A zero rate also clears the way for the turn report, which waits while a turn by input
        // is running.
        object->m_turnRate = 0;
        return;
    }
    const u32 agent = object->m_agent;
    float angle, speed;
    // Letting go fixes the heading the agent has at this moment and sends it as a finite angle.
    if (rate == 0) {
        float d[2];
        AgentGetDirection(d, agent);
        AgentStopRotation(agent, 0);
        angle = std::atan2(d[1], d[0]);
        speed = 1.0f;
    } else {
        // An infinite angle has only a sign, the sense of rotation, and no heading at which to
        // end. Half input gives a speed of about 1.047 radians per second.
        angle = rate > 0 ? INFINITY : -INFINITY;
        speed = std::fabs(rate) * CHAR_TURN_RATE;
    }
    AgentRotateTo(agent, angle, speed, 0);
    object->m_turnRate = rate;
    // Holding the same input sends one message, not one per call. Nothing is sent while the
    // character moves.
    if (StandsStill(agent) && (angle != object->m_lastSentTurn[0] || speed != object->m_lastSentTurn[1]))
        SendTurn(object, angle, speed);
}

void CharSetStatus(CharObject *object, u32 status) {
    const u32 old = object->m_status;
    // Stored before ScheduleReport is called, which reads the dead bit from it.
    object->m_status = status;
    if ((status & CHAR_STATUS_DEAD) && !(old & CHAR_STATUS_DEAD)) {
        AgentStop(object->m_agent, 0);
        object->m_turnRate = 0;
    } else if (!(status & CHAR_STATUS_DEAD) && (old & CHAR_STATUS_DEAD)) {
        // Reports are refused while dead, so the turn report has to be started again on revival.
        ScheduleReport(object, CHAR_TIMER_TURN);
    }
    // Acts only when the bit appears, so a repeated status does not stop the agent again.
    if ((status & CHAR_STATUS_ROOTED) && !(old & CHAR_STATUS_ROOTED)) AgentStop(object->m_agent, 0);
}

void CharSetAutoFace(CharObject *object, bool on) {
    if (!on) {
        object->m_flags &= ~CHAR_OBJECT_FLAG_AUTO_FACE;
        return;
    }
    object->m_flags |= CHAR_OBJECT_FLAG_AUTO_FACE;
    // The flag is set first because CharTimerFire checks it when the report falls due.
    if (!g_gameAvSeam.Get()->avQueryCondition(1)) ScheduleReport(object, CHAR_TIMER_TURN);
}

void CharSetEquipSlot(CharObject *object, u32 slot, u32 item) {
    ASSERT(slot < CHAR_EQUIP_PROPS);
    object->m_equipment[slot] = item;
    // Slot 0 alone decides the held item type. An empty slot or an item without data sets it to
    // CHAR_ITEM_TYPES.
    if (slot != 0) return;
    const ClientItemData *data = item ? g_clientItemSeam.Get()->itemCliGetData(item) : nullptr;
    object->m_heldItemType = data ? data->type : CHAR_ITEM_TYPES;
}

void CharFaceAgent(CharObject *object, u32 agent) {
    if (!AgentExists(agent) || (object->m_flags & CHAR_OBJECT_FLAG_NO_TURN)) return;
    float x0, y0, x1, y1;
    AgentGetPositionXy(&x0, &y0, object->m_agent);
    AgentGetPositionXy(&x1, &y1, agent);
    // Two agents on one spot have no direction between them, and atan2(0, 0) would turn the
    // character to heading 0.
    if (x0 == x1 && y0 == y1) return;
    AgentRotateTo(object->m_agent, std::atan2(y1 - y0, x1 - x0), CHAR_TURN_RATE, 0);
}

void CharOnAgentEvent(CharObject *object, u32 type, u32 sourceAgent, u32 value) {
    switch (type) {
    case 4:
    case 50:
        if (sourceAgent && AgentExists(sourceAgent)) {
            MapPoint p;
            AgentGetPosition(&p, sourceAgent);
            // Keeps a copy of where the source stood at the event; it does not follow the source
            // afterwards.
            object->m_targetPos = ToCharPos(p);
            u32 now = AgentGetTime();
            object->m_targetStamp = now ? now : 1;
        }
        break;
    case 8:
        if (value) {
            object->m_flags |= CHAR_OBJECT_FLAG_HOLD;
            object->m_turnRate = 0;
        } else {
            // The flag must be cleared first, as ScheduleReport refuses a holding character.
            object->m_flags &= ~CHAR_OBJECT_FLAG_HOLD;
            ScheduleReport(object, CHAR_TIMER_TURN);
        }
        break;
    case 13: object->m_hiddenPartMask = value; break;
    default: break;
    }
    // These three types start m_value again at 0 and turn the character to the source, if there is
    // one. CharOnAgentValue fills it through kinds 5, 51 and 61.
    if (type == 4 || type == 50 || type == 60) {
        object->m_value = 0;
        if (sourceAgent) CharFaceAgent(object, sourceAgent);
    }
}

void CharOnAgentValue(CharObject *object, u32 kind, float value) {
    if (kind == 5 || kind == 51 || kind == 61) object->m_value = value;
}

void CharTimerFire(CharObject *object) {
    const u32 now = AgentGetTime();
    const u32 agent = object->m_agent;
    u32 due = 0;
    // The signed difference keeps the order right when the clock wraps: with now at 0xFFFFFFFE and
    // a time of 5 it is 7, so the report is not yet due.
    for (u32 i = 0; i < 2; ++i)
        if ((object->m_timerFlags & (1u << i)) && (i32)(object->m_timerTimes[i] - now) <= 0) due |= 1u << i;
    // Cleared before the handling below, because ScheduleReport ignores a report whose flag is
    // still set.
    object->m_timerFlags &= ~due;

    if (due & CHAR_TIMER_TURN) {
        const float *d = object->m_direction;
        if (!(object->m_flags & CHAR_OBJECT_FLAG_NO_TURN) && (d[0] != 0 || d[1] != 0) &&
            (object->m_flags & CHAR_OBJECT_FLAG_AUTO_FACE) && !IsDead(object) && !IsHolding(object) &&
            object->m_turnRate == 0 && StandsStill(agent)) {
            float facing[2];
            AgentGetDirection(facing, agent);
            const float target = std::atan2(d[1], d[0]);
            // First the seconds the turn takes at full rate, then the share of that rate to use. A
            // turn of 30 degrees takes 0.25 s, so it runs at half rate and lasts 0.5 s. Turns of
            // 0.5 s or more use the full rate.
            float t = std::fabs(WrapAngle(target - std::atan2(facing[1], facing[0]))) / CHAR_TURN_RATE;
            t = t >= 0.5f ? 1.0f : 2 * t;
            // Turns under about 6 degrees are neither made nor sent.
            if (t >= 0.1f) {
                AgentRotateTo(agent, target, CHAR_TURN_RATE * t, 0);
                SendTurn(object, target, CHAR_TURN_RATE * t);
            }
        } else {
            // Tries again after another interval until the character stands still and may turn.
            // For a dead, holding or uncontrolled one ScheduleReport refuses, which ends the
            // retries.
            ScheduleReport(object, CHAR_TIMER_TURN);
        }
    }
    if (due & CHAR_TIMER_DIRECTION) {
        float v[2];
        AgentGetVelocity(v, agent);
        // On a walk to a point the wanted direction follows the actual movement: a velocity of (3,
        // 4) gives (0.6, 0.8). Renewing the stamp keeps this report repeating for as long as the
        // walk lasts.
        if (!IsDead(object) && object->m_pathFacingMode == 1 && (v[0] != 0 || v[1] != 0)) {
            float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
            object->m_direction[0] = v[0] / len;
            object->m_direction[1] = v[1] / len;
            ScheduleReport(object, CHAR_TIMER_TURN);
            SetMoveStamp(object);
        }
        if (now - object->m_moveStamp < CHAR_MOVE_REPORT_MS) ScheduleReport(object, CHAR_TIMER_DIRECTION);
    }
    // A report that was not yet due still needs the timer, even if nothing above scheduled a new
    // one.
    Arm(object);
}
