// The character client's context: creation, destruction, reset and the tables grown by id.
#include "game/char/cli/chclicontext.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "game/char/cli/chcliapi.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr CharPos kNoPos = {INFINITY, INFINITY, 0, 0};

void FreeComposite(CharCompositeIds *&ids) {
    if (!ids) return;
    delete ids;
    ids = nullptr;
}

void ClearPlayers(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->playerArray.Count(); ++i) {
        CharPlayer &p = ctx->playerArray[i];
        FREE(p.codedName);
        FREE(p.plainName);
        FreeComposite(p.compositeIds);
    }
    ctx->playerArray.Clear();
}

void ClearMonsters(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->monsterArray.Count(); ++i) {
        FREE(ctx->monsterArray[i].codedName);
        FreeComposite(ctx->monsterArray[i].compositeIds);
    }
    ctx->monsterArray.Clear();
}

void ClearAgents(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->agentCharArray.Count(); ++i) FREE(ctx->agentCharArray[i].name);
    ctx->agentCharArray.Clear();
}

void ClearLabels(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->labelList.Count(); ++i) FREE(ctx->labelList[i].text);
    ctx->labelList.Clear();
}

void FreeAccountInfo(CharCliContext *ctx) {
    if (!ctx->acctNameData) return;
    FREE(ctx->acctNameData->nameBuffer);
    FREE(ctx->acctNameData);
    ctx->acctNameData = nullptr;
}

// The character agents' objects, created for the agent simulation.
void CharNotify(const AgentNotification *n) {
    auto *object = (CharObject *)n->object;
    CharCliContext *ctx = CharCliGetContext();
    switch (n->type) {
    case AGENT_NOTIFY_CREATED:
        if (ctx->playerId && object->m_classWord == CHAR_CLASS_PLAYER_BASE + ctx->playerId) {
            object->m_flags |= CHAR_OBJECT_FLAG_CONTROLLED;
            ctx->playerControlledChar = object;
        }
        break;
    case AGENT_NOTIFY_DESTROYED:
        if (ctx->playerControlledChar == object) {
            ctx->playerControlledChar = nullptr;
            ctx->lastSentPos = kNoPos;
        }
        object->~CharObject(); // unlinks it from charList
        FREE(object);
        break;
    default: break;
    }
}

void CharFactory(u32 agent, u32 classWord, u32, AgentNotifyFunc *func, void **param, float[3], u32[3]) {
    CharCliContext *ctx = CharCliGetContext();
    auto *object = new (ALLOCZERO(sizeof(CharObject))) CharObject();
    object->m_agent = agent;
    object->m_classWord = classWord;
    object->m_heldItemType = CHAR_ITEM_TYPES;
    ctx->charList.LinkTail(object);
    *func = CharNotify;
    *param = object;
}

void *CharCliContextCreate() {
    auto *ctx = new (ALLOCZERO(sizeof(CharCliContext))) CharCliContext();
    ctx->mapPingPos = kNoPos;
    ctx->lastSentPos = kNoPos;
    ctx->charList.SetLinkOffset((i32)offsetof(CharObject, m_link));
    AgentRegisterDef(TN_AGENTDEF_CHAR, CharFactory);
    return ctx;
}

const struct CharCliSlotInit {
    CharCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_CHARACTER, CharCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_CHARACTER, CharCliContextDestroy);
    }
} s_slotInit;

// Grows a zero-filled table to index + 1.
template <typename T> T *GrowTo(TArray<T> &table, u32 index) {
    if (index >= CHAR_TABLE_ID_LIMIT) return nullptr;
    u32 count = table.Count();
    if (index >= count) {
        table.SetCount(index + 1);
        table.ZeroRange(count, index + 1 - count);
    }
    return &table[index];
}

} // namespace

CharCliContext *CharCliGetContext() {
    auto *ctx = (CharCliContext *)PropGet(PROP_SLOT_CHARACTER);
    if (!ctx) {
        ctx = (CharCliContext *)CharCliContextCreate();
        PropSet(PROP_SLOT_CHARACTER, ctx);
    }
    return ctx;
}

void CharCliContextDestroy(void *record) {
    auto *ctx = (CharCliContext *)record;
    if (!ctx) return;
    ClearPlayers(ctx);
    ClearMonsters(ctx);
    ClearAgents(ctx);
    ClearLabels(ctx);
    FREE(ctx->playerNameOverride);
    FreeAccountInfo(ctx);
    // Objects still alive belong to agents that go with the agent context, without notifications.
    while (CharObject *object = ctx->charList.Head()) {
        object->~CharObject();
        FREE(object);
    }
    ctx->~CharCliContext();
    FREE(ctx);
}

void CharCliContextReset() {
    CharCliContext *ctx = CharCliGetContext();
    FreeAccountInfo(ctx);
    ctx->chatTextAccum.Clear();
    ctx->dialogTextAccum.Clear();
    ctx->accumIntList[0].Clear();
    ctx->accumIntList[1].Clear();
    ctx->accumMapInitData.Clear();
    ctx->accumMapInitDims[0] = ctx->accumMapInitDims[1] = 0;
    ctx->accumMapInitOffset = 0;
    ctx->completionEntryList.Clear();
    ctx->scoreValueAccum.Clear();
    ctx->charDisplayArray.Clear();
    ctx->mapPingPos = kNoPos;
    ClearLabels(ctx);
    ctx->activeChallenge = 0;
    ctx->clientFlags = 0;
    ctx->requestedFileIds.Clear();
    // The third parameter is set before each use and cleared after it; it is cleared here too.
    memset(ctx->pendingEventParams, 0, sizeof(ctx->pendingEventParams));
    ctx->knownIdSet.Clear();
    ctx->pendingValueParam = 0;
    ctx->lastSentPos = kNoPos;
    ctx->pendingStat = 0;
    ctx->playerId = 0;
    if (ctx->playerControlledChar) ctx->playerControlledChar->m_flags &= ~CHAR_OBJECT_FLAG_CONTROLLED;
    ctx->playerControlledChar = nullptr;
    ctx->partyReadyValue = 0;
    ctx->charSummaryWord = 0;
    FREE(ctx->playerNameOverride);
    ctx->playerNameOverride = nullptr;
    ctx->eventAgent = 0;
    ctx->playerTeamToken = 0;
    memset(ctx->stat, 0, sizeof(ctx->stat));
    // Each faction word is replaced by its own message: all four are cleared.
    memset(ctx->factionValue, 0, sizeof(ctx->factionValue));
    ctx->statsVis = 0;
    ClearAgents(ctx);
    ClearMonsters(ctx);
    ClearPlayers(ctx);
    ctx->bonusPair[0] = ctx->bonusPair[1] = 0;
}

CharPlayer *CharCliPlayerGrow(CharCliContext *ctx, u32 playerId) {
    return GrowTo(ctx->playerArray, playerId);
}

CharMonster *CharCliMonsterGrow(CharCliContext *ctx, u32 monsterIndex) {
    return GrowTo(ctx->monsterArray, monsterIndex);
}

CharAgentRecord *CharCliAgentRecordGrow(CharCliContext *ctx, u32 agentId) {
    return GrowTo(ctx->agentCharArray, agentId);
}

wchar *CharCliStrDup(const wchar *text) {
    if (!text) return nullptr;
    u32 chars = StrLen(text) + 1;
    auto *copy = (wchar *)ALLOC(chars * sizeof(wchar));
    memcpy(copy, text, chars * sizeof(wchar));
    return copy;
}

void CharCliStrSet(wchar **owned, const wchar *text) {
    FREE(*owned);
    *owned = CharCliStrDup(text);
}
