// The server's reports about single agents: events, value changes, equipment, professions, class words,
// status flags, sounds and mannequins. Each keeps the client's per-agent records, tells the agent's
// character object and forwards what shows to the agent view.
#include "game/char/cli/chcliagentmsg.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/model/mdlload.h"
#include "engine/sound/sndmain.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/clientseam.h"
#include "game/const/constaura.h"
#include "game/const/constcostume.h"
#include "game/mission/msrecord.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/gamemsg.h"
#include "net/msg/msggamerecv.h"

#include <cmath>

namespace {

// Event types up to this one reach the agent view.
constexpr u32 CHAR_EVENT_VIEW_LAST = 66;
// Event sources and equipment props the server may name.
constexpr u32 CHAR_EVENT_SOURCES = 5;
// SetEquipProp compares these with the view part, not the prop; that works because s_propPart maps
// 7 and 8 to themselves.
constexpr u32 CHAR_COSTUME_PROP_BODY = 7;
constexpr u32 CHAR_COSTUME_PROP_HAT = 8;
// The agent view's part of each equipment prop.
constexpr u32 s_propPart[CHAR_EQUIP_PROPS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
// Words of the pending event parameters.
enum { PARAM_A, PARAM_B, PARAM_C, PARAM_D, PARAM_E };

const GameAvCharProcs *Av() {
    return g_gameAvCharSeam.Get();
}

// The payloads passed here are local arrays of the callers, valid only until the caller returns.
void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

// The agent's definition (0 when the agent simulation holds no such agent) and its object.
u32 DefOf(u32 agent, void **object) {
    u32 def = 0;
    *object = nullptr;
    AgentGetDef(agent, &def, object);
    return def;
}

// The definition tag is what makes the cast valid: an item agent has an object too, but of another
// type, so any other tag gives null.
CharObject *CharOf(u32 agent) {
    void *object;
    return DefOf(agent, &object) == TN_AGENTDEF_CHAR ? (CharObject *)object : nullptr;
}

bool IsSynthetic(const CharCliContext *ctx) {
    return (ctx->clientFlags & CHAR_CLIENT_FLAG_SYNTH) != 0;
}

// Run after event 22 or 28 has used the words, so that the next action doesn't inherit them.
void ClearParams(CharCliContext *ctx) {
    for (u32 &word : ctx->pendingEventParams) word = 0;
}

// Turns an event into calls on the agent view. Most types stand alone, but 23 to 27 only store a
// parameter that a later 22 or 28 consumes. The words exist once per client context, not per
// agent, so one agent's parameters and its closing event must not be interleaved with another
// agent's.
void ForwardEvent(CharCliContext *ctx, u32 type, u32 agent, u32 source, u32 value) {
    const GameAvCharProcs *av = Av();
    u32 *param = ctx->pendingEventParams;
    switch (type) {
    case 0:
        // Without a record only the store is skipped; the parts are refreshed either way.
        if (CharAgentRecord *record = CharCliAgentRecordGrow(ctx, agent)) record->displayValue = value;
        av->avCharRefreshParts(agent);
        break;
    case 1:
    case 2:
    // Types 1, 2 and 3 queue actions 0, 1 and 2; type 4 continues the row with action 3 and also
    // passes the source.
    case 3: av->avCharQueueAction(agent, type - 1, 0, 0, 0); break;
    case 4: av->avCharQueueAction(agent, 3, source, 0, 0); break;
    case 6:
    // The same aura value is switched on by 6 and off by 7.
    case 7: av->avCharSetAura(agent, value, type == 6 ? 1 : 0); break;
    case 9: av->avCharQueueReaction(agent, 1, 0, 0); break;
    case 11: av->avCharPlayNpcSound(agent, value); break;
    case 12: av->avCharStopNpcSound(agent); break;
    case 13: av->avCharQueueAction(agent, 15, 0, 0, 0); break;
    case 14:
    case 15: {
        // The source indexes the record's group arrays, so it is checked before the record is
        // touched. Reports that come through RecvEvent carry source 0 and so write entry 0.
        if (source >= CHAR_EVENT_SOURCES) {
            LogPrintfA(2, "CharCliOnAgentEvent (type %u, agent %u): Source %u out of range", type, agent, source);
            return;
        }
        CharAgentRecord *record = CharCliAgentRecordGrow(ctx, agent);
        if (record) (type == 14 ? record->groupA : record->groupB)[source] = value;
        av->avCharRefreshParts(agent);
        break;
    }
    case 19: av->avCharMarkNextAction(agent); break;
    case 20: av->avCharQueueReaction(agent, 9, source, value); break;
    // Differs from 20 in naming the agent itself where 20 names the source.
    case 21: av->avCharQueueReaction(agent, 9, agent, value); break;
    case 22:
        // The first nonzero word in the order D, E, C picks the action, and with none set action 5
        // takes B and A. For example, event 26 with value 9 stores D, and a following event 22
        // with value 4 queues action 7 with 4 and 9.
        if (param[PARAM_D]) av->avCharQueueAction(agent, 7, value, param[PARAM_D], 0);
        else if (param[PARAM_E]) av->avCharQueueAction(agent, 8, value, param[PARAM_E], 0);
        else if (param[PARAM_C]) av->avCharQueueAction(agent, 6, value, param[PARAM_C], 0);
        else av->avCharQueueAction(agent, 5, value, param[PARAM_B], param[PARAM_A]);
        ClearParams(ctx);
        break;
    case 23:
    case 24:
    case 25:
    case 26:
    // Type 23 fills PARAM_A and so on up to 27 for PARAM_E; the enum's order has to match the
    // order of the types.
    case 27: param[type - 23] = value; break;
    case 28:
        // Like the last choice of event 22 but with bit 0x10 added to A. C, D and E don't
        // influence it, yet they are cleared as well.
        av->avCharQueueAction(agent, 5, value, param[PARAM_B], param[PARAM_A] | 0x10);
        ClearParams(ctx);
        break;
    case 29: av->avCharSetWordC(agent, value); break;
    case 30:
        // Sets the word only when it differs from the view's; type 31 sets it unconditionally.
        if (av->avCharGetDataWord(agent) != value) av->avCharSetDataWord(agent, value);
        break;
    case 31: av->avCharSetDataWord(agent, value); break;
    case 32:
        // Writes the same view values as value kinds 44 and 34, index 1 of B and of A, with fixed
        // numbers.
        av->avCharSetValueB(agent, 1, 0.0f);
        av->avCharSetValueA(agent, 1, 1.0f);
        break;
    case 35: av->avCharQueueReactionValue(agent, 19, 0.4f); break;
    case 36:
    case 37:
        // Both types store the level in the record; only 37 also updates the hero data and calls
        // the view's level-up instead of its plain level setter.
        if (CharAgentRecord *record = CharCliAgentRecordGrow(ctx, agent)) record->level = value;
        if (type == 36) {
            av->avCharSetLevel(agent, value);
        } else {
            HeroSetLevel(agent, value);
            av->avCharLevelUp(agent, value);
        }
        break;
    case 38: av->avCharQueueReaction(agent, 7, source, value); break;
    case 39: av->avCharQueueAction(agent, 13, value, 0, 0); break;
    case 41:
    // Type 41 passes 0 and type 42 passes 1 as the first argument.
    case 42: av->avCharQueueReaction(agent, 14, type - 41, value); break;
    case 46:
    // Types 46 and 47 give actions 17 and 18; 58 and 59 below give 22 and 23 in the same way.
    case 47: av->avCharQueueAction(agent, type - 29, 0, 0, 0); break;
    case 48: {
        // This one goes to the interface as a frame message, not to the agent view.
        u32 msg[2] = {agent, value};
        Broadcast(UI_MSG_AGENT_SKILL_RECHARGE, msg);
        break;
    }
    case 49: av->avCharQueueAction(agent, 19, 0, 0, 0); break;
    case 50: av->avCharQueueAction(agent, 21, source, value, 0); break;
    case 54: av->avCharQueueReaction(agent, 13, value, 0); break;
    case 58:
    case 59: av->avCharQueueAction(agent, type - 36, 0, 0, 0); break;
    case 60: av->avCharQueueAction(agent, 25, source, value, 0); break;
    case 65: av->avCharSetWordA(agent, value); break;
    case 66: av->avCharSetWordB(agent, value); break;
    // Some types need nothing from the view: 10 and 64, for instance, have already been stored in
    // the context by CharCliOnAgentEvent.
    default: break;
    }
}

// The costume aura of an item in a costume part (7 body, 8 hat); AURAS when none.
u32 CostumeAura(u32 part, u32 item) {
    // AURAS serves as the "no aura" result for item 0, for an item without client data and for a
    // file that matches no costume; callers therefore test for a value below AURAS.
    const ClientItemData *data = item ? g_clientItemSeam.Get()->itemCliGetData(item) : nullptr;
    if (!data) return AURAS;
    if (part == CHAR_COSTUME_PROP_BODY) {
        u32 set = ConstCostumeFindBody(data->fileId, 0);
        const ConstCostumeBody *body = set ? ConstCostumeGetBody(set) : nullptr;
        return body ? body->entry : AURAS;
    }
    u32 set = ConstCostumeFindHat(data->fileId, 0);
    const ConstCostumeHat *hat = set ? ConstCostumeGetHat(set) : nullptr;
    return hat ? hat->entry : AURAS;
}

// Item 0 and items without client data count as no bundle.
bool IsBundle(u32 item) {
    const ClientItemData *data = item ? g_clientItemSeam.Get()->itemCliGetData(item) : nullptr;
    return data && data->type == CLIENT_ITEM_TYPE_BUNDLE;
}

// Puts one item into the character object, the interface and the agent view. The prop must be
// below CHAR_EQUIP_PROPS, since it indexes both m_equipment and s_propPart; the receive handlers
// see to that.
void SetEquipProp(u32 agent, CharObject *object, u32 prop, u32 item) {
    const GameAvCharProcs *av = Av();
    // Read before CharSetEquipSlot, because the bundle messages and the old costume's aura depend
    // on what the slot held before.
    u32 old = object->m_equipment[prop];
    CharSetEquipSlot(object, prop, item);
    // Replacing one bundle by another sends only the changed message; a bundle giving way to
    // anything else sends the removed message. Repeating the same item sends neither.
    if (prop == 0 && item != old) {
        if (IsBundle(item)) {
            u32 msg[2] = {agent, item};
            Broadcast(UI_MSG_CHAR_PROP_CHANGED, msg);
        } else if (IsBundle(old)) {
            u32 msg[1] = {agent};
            Broadcast(UI_MSG_CHAR_PROP_REMOVED, msg);
        }
    }
    u32 part = s_propPart[prop];
    if (part == CHAR_COSTUME_PROP_BODY || part == CHAR_COSTUME_PROP_HAT) {
        u32 oldAura = old ? CostumeAura(part, old) : AURAS;
        // The old aura goes off before the new one goes on. In the other order, two costumes
        // sharing an aura would end with it switched off.
        if (oldAura < AURAS) av->avCharSetAura(agent, oldAura, 0);
        u32 newAura = item ? CostumeAura(part, item) : AURAS;
        if (newAura < AURAS) {
            // Only the preload depends on the aura's definition; the aura is set on the view even
            // without one.
            if (const ConstAura *aura = ConstAuraGet(newAura)) {
                wchar path[3];
                MakeArchiveFilePath(aura->file, path);
                ModelPreload(path);
            }
            av->avCharSetAura(agent, newAura, 1);
        }
    }
    // Item 0 means an empty slot, so the view's part is cleared instead of set.
    if (item) av->avCharSetPart(agent, part, item);
    else av->avCharClearPart(agent, part);
}

// Equipment of props first..first + count - 1.
void SetEquipProps(const char *operation, u32 agent, u32 first, u32 count, const u32 *items) {
    // The object is looked up once for the whole run, and without a character neither the view nor
    // the interface hears of the items. The operation name only serves the log line.
    CharObject *object = CharOf(agent);
    if (!object) {
        LogPrintfA(2, "%s (agent %u): No character", operation, agent);
        return;
    }
    for (u32 i = 0; i < count; ++i) SetEquipProp(agent, object, first + i, items[i]);
}

// ---- receive handlers

u32 RecvBaseModifier(const void *record, void *) {
    // Each read takes the next field of the record, so here and in the other handlers the reads
    // must stay in the order of the message's fields.
    MsRecord r(record);
    u32 agent = r.U32();
    float base = r.F32(), modifier = r.F32();
    // Both floats come from the server, so infinities and NaN are dropped before they reach the
    // view. The handler returns 1 for a dropped record too, as the others here do.
    if (!std::isfinite(base) || !std::isfinite(modifier) || !Av()->avCharHasView(agent)) {
        LogPrintfA(2, "RecvBaseModifier (agent %u): No character view or values not finite", agent);
        return 1;
    }
    Av()->avCharSetBaseModifier(agent, base, modifier);
    return 1;
}

u32 RecvByteValue(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    Av()->avCharSetByteValue(agent, r.U32());
    return 1;
}

u32 RecvEquipTwo(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    // The braces matter: C++ evaluates an initializer list from left to right, so the first field
    // lands in items[0].
    u32 items[2] = {r.U32(), r.U32()};
    SetEquipProps("RecvEquipTwo", agent, 0, 2, items);
    return 1;
}

u32 RecvEquipAll(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    u32 items[CHAR_EQUIP_PROPS];
    for (u32 &item : items) item = r.U32();
    SetEquipProps("RecvEquipAll", agent, 0, CHAR_EQUIP_PROPS, items);
    return 1;
}

u32 RecvEquipOne(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), prop = r.U32(), item = r.U32();
    // The prop comes from the server and is used as an array index further down, so it is rejected
    // here. The other two equipment messages use fixed ranges and need no such test.
    if (prop >= CHAR_EQUIP_PROPS) {
        LogPrintfA(2, "RecvEquipOne (agent %u): Prop %u out of range", agent, prop);
        return 1;
    }
    SetEquipProps("RecvEquipOne", agent, prop, 1, &item);
    return 1;
}

u32 RecvMannequinSet(const void *record, void *) {
    MsRecord r(record);
    u32 index = r.U32();
    u32 values[3], words[4], shorts[5], bytes[5];
    // Together with the index this takes 18 fields in four groups of 3, 4, 5 and 5. All are read
    // as 32-bit words, whatever the array names suggest.
    for (u32 &v : values) v = r.U32();
    for (u32 &v : words) v = r.U32();
    for (u32 &v : shorts) v = r.U32();
    for (u32 &v : bytes) v = r.U32();
    Av()->avMannequinSet(index, values, words, shorts, bytes);
    return 1;
}

u32 RecvMannequinClear(const void *record, void *) {
    Av()->avMannequinClear(MsRecord(record).U32());
    return 1;
}

u32 RecvMannequinPlace(const void *record, void *) {
    MsRecord r(record);
    u32 index = r.U32();
    // Again a braced list, which fixes the order of the three reads.
    float position[3] = {r.F32(), r.F32(), r.F32()};
    u32 a = r.U32(), b = r.U32();
    Av()->avMannequinPlace(index, position, a, b);
    return 1;
}

u32 RecvPoolPair(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    float a = r.F32(), b = r.F32();
    // The client's pools and the agent view each receive the pair; updating only one would leave
    // them showing different values.
    CharCliPoolSetPair(agent, a, b);
    g_gameAvSeam.Get()->avSetPoolPair(agent, 0, a, b);
    return 1;
}

u32 RecvEvent(const void *record, void *) {
    MsRecord r(record);
    u32 type = r.U32(), agent = r.U32(), value = r.U32();
    // This message has no source field, so 0 stands in for it; RecvEventFrom passes the real one.
    CharCliOnAgentEvent(type, agent, 0, value);
    return 1;
}

u32 RecvEventFrom(const void *record, void *) {
    MsRecord r(record);
    u32 type = r.U32(), agent = r.U32(), source = r.U32(), value = r.U32();
    CharCliOnAgentEvent(type, agent, source, value);
    return 1;
}

u32 RecvWorldReaction(const void *record, void *) {
    MsRecord r(record);
    float x = r.F32(), y = r.F32();
    u32 plane = r.U32(), a = r.U32(), b = r.U32(), c = r.U32(), d = r.U32();
    Av()->avQueueWorldReaction(x, y, plane, a, b, c, d);
    return 1;
}

u32 RecvValue(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32(), agent = r.U32();
    // Only one read may sit in the argument list, since C++ doesn't fix the order in which
    // arguments are evaluated. The fields before it are therefore read into variables first.
    CharCliOnAgentValue(kind, agent, 0, r.F32());
    return 1;
}

u32 RecvValueWith(const void *record, void *) {
    MsRecord r(record);
    u32 kind = r.U32(), agent = r.U32(), a = r.U32();
    CharCliOnAgentValue(kind, agent, a, r.F32());
    return 1;
}

u32 RecvPlacedAction(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    float x = r.F32(), y = r.F32();
    u32 plane = r.U32();
    float value = r.F32();
    u32 a = r.U32(), b = r.U32();
    void *object;
    u32 def = DefOf(agent, &object);
    // One message serves two kinds of agents: the definition tag decides whether the character
    // view or, for tag 2, the item view queues the action.
    if (def == TN_AGENTDEF_CHAR) Av()->avCharQueueActionAt(agent, 11, x, y, plane, value, a, b);
    else if (def == 2) Av()->avItemQueueAction(agent, x, y, plane, value, a, b);
    else LogPrintfA(2, "RecvPlacedAction (agent %u): No such agent", agent);
    return 1;
}

u32 RecvProfessions(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), primary = r.U32(), secondary = r.U32();
    Av()->avCharSetProfessions(agent, primary, secondary);
    return 1;
}

u32 RecvPair(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), a = r.U32(), b = r.U32();
    void *object;
    u32 def = DefOf(agent, &object);
    // Shares the dispatch of RecvPlacedAction, but an agent of another kind is passed over without
    // a log line.
    if (def == TN_AGENTDEF_CHAR) Av()->avCharQueueAction(agent, 12, a, b, 0);
    else if (def == 2) Av()->avItemSetPair(agent, a, b);
    return 1;
}

u32 RecvSoundAt(const void *record, void *) {
    MsRecord r(record);
    float x = r.F32(), y = r.F32();
    u32 plane = r.U32(), fileId = r.U32();
    // A position that isn't finite must not reach the altitude lookup or the sound engine.
    if (!std::isfinite(x) || !std::isfinite(y)) return 1;
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    MapPoint point = {};
    point.x = x;
    point.y = y;
    point.plane = plane;
    // The message carries no height: it is taken from the map at this point and plane, or is 0
    // while no map exists.
    MathVec3 position = {x, y, MapIsCreated() ? MapGetAltitude(point, 0) : 0.0f};
    HSound sound = SndPlayAt(path, 1, position, 0);
    // Only a sound that really started has a handle worth keeping in the context's list.
    if (sound) CharCliGetContext()->soundHandles.Add(sound);
    return 1;
}

u32 RecvCharSound(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), fileId = r.U32();
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    Av()->avPlayCharSound(agent, path, 4);
    return 1;
}

u32 RecvClassValue(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), value = r.U32();
    CharObject *object = CharOf(agent);
    if (!object) {
        LogPrintfA(2, "RecvClassValue (agent %u): No character", agent);
        return 1;
    }
    // Zero means no class word and clears it on the object and the view. Other values are offset
    // by the base, so a value of 5 is stored as CHAR_CLASS_MONSTER_BASE + 5.
    if (value) {
        object->m_classWord = value + CHAR_CLASS_MONSTER_BASE;
        Av()->avCharSetClassWord(agent, object->m_classWord);
    } else {
        object->m_classWord = 0;
        Av()->avCharClearClassWord(agent);
    }
    return 1;
}

// Both status messages end here and make the same pool and object calls; only the view setter
// tells them apart. The pool and the view are updated even when no character object is found.
void StatusFlags(u32 agent, u32 flags, bool second) {
    CharCliPoolSetStatus(agent, flags);
    if (second) Av()->avCharSetStatusFlags2(agent, flags);
    else Av()->avCharSetStatusFlags(agent, flags);
    if (CharObject *object = CharOf(agent)) CharSetStatus(object, flags);
}

u32 RecvStatusFlags(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    StatusFlags(agent, r.U32(), false);
    return 1;
}

u32 RecvStatusFlags2(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    StatusFlags(agent, r.U32(), true);
    return 1;
}

} // namespace

// Applies an event in a fixed order: client pools, character object, context words, then the view.
// A synthetic client goes through the first three as well and only skips the view. Types 32, 41
// and 42 have a pool effect, while the rest merely make sure that the agent has its pool entry.
void CharCliOnAgentEvent(u32 type, u32 agent, u32 source, u32 value) {
    CharCliContext *ctx = CharCliGetContext();
    if (type == 32 || type == 41 || type == 42) CharCliPoolOnEvent(agent, type, value);
    else CharCliAgentPoolGrow(agent);
    if (CharObject *object = CharOf(agent)) CharOnAgentEvent(object, type, source, value);
    // The value waits in the context for the next value report of kind 16 to 18, 55 or 56, which
    // passes it to the view and resets it.
    if (type == 10) ctx->pendingValueParam = value;
    if (type == 64) ctx->eventAgent = agent;
    // Types above 66 stop here, after the character object has seen them.
    if (IsSynthetic(ctx) || type > CHAR_EVENT_VIEW_LAST) return;
    ForwardEvent(ctx, type, agent, source, value);
}

// The counterpart for float values: the pools and the character object are updated first, then the
// view unless the client is synthetic. The pool entry is grown before CharCliPoolOnValue, so that
// the value has a place to go.
void CharCliOnAgentValue(u32 kind, u32 agent, u32 a, float value) {
    CharCliContext *ctx = CharCliGetContext();
    CharCliAgentPoolGrow(agent);
    CharCliPoolOnValue(agent, kind, value);
    if (CharObject *object = CharOf(agent)) CharOnAgentValue(object, kind, value);
    if (IsSynthetic(ctx)) return;
    const GameAvCharProcs *av = Av();
    switch (kind) {
    case 16:
    case 17:
    case 18:
        // Kinds 16, 17 and 18 become 0, 1 and 2. For example, event 10 with value 7 followed by
        // kind 17 with -20 queues a change of -20 with parameter 7 and index 1.
        av->avCharQueueValueChange(agent, a, value, ctx->pendingValueParam, kind - 16);
        ctx->pendingValueParam = 0;
        break;
    case 33:
    case 34: av->avCharSetValueA(agent, kind - 33, value); break;
    case 43:
    case 44: av->avCharSetValueB(agent, kind - 43, value); break;
    case 52:
    // These kinds pass 0 as parameter and leave the pending one in place; 55 and 56 pass 1 as
    // third argument and use it up.
    case 53: av->avCharQueueValueChange2(agent, a, 0, value, 0, kind - 52); break;
    case 55:
    case 56:
        av->avCharQueueValueChange2(agent, a, 1, value, ctx->pendingValueParam, kind - 55);
        ctx->pendingValueParam = 0;
        break;
    case 61: av->avCharQueueActionValue(agent, 24, value); break;
    case 62: av->avCharSetValueC(agent, 0, value); break;
    // The same reaction as event 35, with the server's value in place of the fixed 0.4.
    case 63: av->avCharQueueReactionValue(agent, 19, value); break;
    default: break;
    }
}

// Fills only the slots of this group of messages and leaves the rest of the table alone. Each
// handler reads its record without checking which message it is, so a handler in the wrong slot
// would take the fields of another layout.
void CharCliAgentMsgFill(ChCliApiRecvProcs *procs) {
    procs->msg0x35 = RecvBaseModifier;
    procs->msg0x47 = RecvByteValue;
    procs->msg0x6c = RecvEquipTwo;
    procs->msg0x6d = RecvEquipAll;
    procs->msg0x6e = RecvEquipOne;
    procs->msg0x86 = RecvMannequinSet;
    procs->msg0x87 = RecvMannequinClear;
    procs->msg0x88 = RecvMannequinPlace;
    procs->msg0x9c = RecvPoolPair;
    procs->msg0x9e = RecvEvent;
    procs->msg0x9f = RecvEventFrom;
    procs->msg0xa0 = RecvWorldReaction;
    procs->msg0xa1 = RecvValue;
    procs->msg0xa2 = RecvValueWith;
    procs->msg0xa3 = RecvPlacedAction;
    procs->msg0xa5 = RecvProfessions;
    procs->msg0xa6 = RecvPair;
    procs->msg0xa7 = RecvSoundAt;
    procs->msg0xa8 = RecvCharSound;
    procs->msg0xad = RecvClassValue;
    procs->msg0xef = RecvStatusFlags;
    procs->msg0xf0 = RecvStatusFlags2;
}
