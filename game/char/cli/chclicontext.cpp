// The character client's context: creation, destruction, reset and the tables grown by id.
#include "game/char/cli/chclicontext.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "engine/sound/sndmain.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chcliquest.h"
#include "game/char/cli/chclibase.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// Infinite x and y mark "no position", so the map origin (0, 0) remains a valid one.
constexpr CharPos kNoPos = {INFINITY, INFINITY, 0, 0};

// Takes the pointer by reference so that the owner's field becomes null as well, and a second call
// does nothing.
void FreeComposite(CharCompositeIds *&ids) {
    if (!ids) return;
    delete ids;
    ids = nullptr;
}

// The records hold bare owned pointers that the array doesn't release, so they are freed before
// Clear. Strings go through FREE, while the id arrays and watch lists are objects and need delete
// to run their destructors.
void ClearPlayers(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->playerArray.Count(); ++i) {
        CharPlayer &p = ctx->playerArray[i];
        FREE(p.codedName);
        FREE(p.plainName);
        FreeComposite(p.compositeIds);
        delete p.watchers;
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

// name points into nameBuffer, so freeing the buffer covers both. The pointer is set to null
// because a reset leaves the context in use.
void FreeAccountInfo(CharCliContext *ctx) {
    if (!ctx->acctNameData) return;
    FREE(ctx->acctNameData->nameBuffer);
    FREE(ctx->acctNameData);
    ctx->acctNameData = nullptr;
}

void ClearAgentStrings(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->agentStringArray.Count(); ++i) FREE(ctx->agentStringArray[i].string);
    ctx->agentStringArray.Clear();
}

void ClearTitles(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->titleArray.Count(); ++i) {
        FREE(ctx->titleArray[i].name);
        FREE(ctx->titleArray[i].description);
    }
    ctx->titleArray.Clear();
}

void ClearNamedValues(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->namedValueArray.Count(); ++i) FREE(ctx->namedValueArray[i].text);
    ctx->namedValueArray.Clear();
}

// Only the hot-key states own something outside their array, the pending list. It is null until
// made, which delete accepts.
void ClearSkills(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->hotKeyStateArray.Count(); ++i) delete ctx->hotKeyStateArray[i].pendingArray;
    ctx->hotKeyStateArray.Clear();
    ctx->skillAdrenalineUpdateArray.Clear();
    ctx->skillInventory.Clear();
    ctx->m_inventoryCountSortArray.Clear();
}

// Hero names are stored inside their records, so the pets alone have strings to free.
void ClearHeroesAndPets(CharCliContext *ctx) {
    ctx->heroActivationArray.Clear();
    ctx->heroPool.Clear();
    for (u32 i = 0; i < ctx->petArray.Count(); ++i) FREE(ctx->petArray[i].name);
    ctx->petArray.Clear();
}

void *CharCliContextCreate() {
    // Constructed in memory from the heap macros, so CharCliContextDestroy has to call the
    // destructor itself and then FREE; a plain delete would not match.
    auto *ctx = new (ALLOCZERO(sizeof(CharCliContext))) CharCliContext();
    // The two positions have no default initialiser in the struct; zeroed memory would read as the
    // point (0, 0) and not as "none".
    ctx->mapPingPos = kNoPos;
    ctx->lastSentPos = kNoPos;
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-offsetof" // a timer with a virtual table, no virtual base
    // The list finds an object's link by this offset, so it must be set before the first object is
    // linked in.
    ctx->charList.SetLinkOffset((i32)offsetof(CharObject, m_link));
#pragma clang diagnostic pop
    AgentRegisterDef(TN_AGENTDEF_CHAR, CharCliCharFactory);
    return ctx;
}

// The constructor of the static object below registers both procedures during static
// initialisation. No context is made at that point.
const struct CharCliSlotInit {
    CharCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_CHARACTER, CharCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_CHARACTER, CharCliContextDestroy);
    }
} s_slotInit;

// Grows a zero-filled table to index + 1.
template <typename T> T *GrowTo(TArray<T> &table, u32 index) {
    // Server-named ids reach this function, so the limit keeps one large id from growing the table
    // without bound. Callers must expect null.
    if (index >= CHAR_TABLE_ID_LIMIT) return nullptr;
    u32 count = table.Count();
    if (index >= count) {
        table.SetCount(index + 1);
        // Clears just the new records, those skipped over included: with 3 records and index 5 the
        // count becomes 6 and records 3 to 5 are zeroed. The returned pointer may go stale when
        // the table grows again.
        table.ZeroRange(count, index + 1 - count);
    }
    return &table[index];
}

} // namespace

// An empty slot is filled on the spot, so callers don't test for null. PropSet stores the new
// record, and the next call finds the same one.
CharCliContext *CharCliGetContext() {
    auto *ctx = (CharCliContext *)PropGet(PROP_SLOT_CHARACTER);
    if (!ctx) {
        ctx = (CharCliContext *)CharCliContextCreate();
        PropSet(PROP_SLOT_CHARACTER, ctx);
    }
    return ctx;
}

namespace {
// Stops the sounds the server's messages started, with a short fade, and lets their handles go.
void StopSounds(CharCliContext *ctx) {
    // Each sound is stopped before its handle is closed, since stopping needs the handle.
    for (u32 i = 0; i < ctx->soundHandles.Count(); ++i) {
        SndStop(ctx->soundHandles[i], 500);
        HandleClose(ctx->soundHandles[i]);
    }
    ctx->soundHandles.Clear();
}
} // namespace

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
    while (CharObject *object = ctx->charList.Head()) CharCliCharFree(object);
    ClearAgentStrings(ctx);
    ClearTitles(ctx);
    ClearNamedValues(ctx);
    ClearSkills(ctx);
    ClearHeroesAndPets(ctx);
    StopSounds(ctx);
    CharCliAttribClearAll(ctx);
    BuffStateFreeAll(ctx);
    CharCliQuestClearAll(ctx);
    CharCliMoraleClearAll(ctx);
    // The helpers above work on the context's arrays, so they run first; then the destructor
    // releases the arrays and FREE the record itself.
    ctx->~CharCliContext();
    FREE(ctx);
}

// Empties the state but keeps the record, so pointers to the context stay valid. The objects in
// charList aren't freed here, in contrast to CharCliContextDestroy.
void CharCliContextReset() {
    CharCliContext *ctx = CharCliGetContext();
    FreeAccountInfo(ctx);
    ctx->chatTextAccum.Clear();
    ctx->dialogTextAccum.Clear();
    ctx->accumIntList[0].Clear();
    ctx->accumIntList[1].Clear();
    ctx->accumMapInitData.Clear();
    // The dimensions and offset describe the data cleared above and must go with it.
    ctx->accumMapInitDims[0] = ctx->accumMapInitDims[1] = 0;
    ctx->accumMapInitOffset = 0;
    ctx->completionEntryList.Clear();
    ctx->scoreValueAccum.Clear();
    ctx->agentPoolArray.Clear();
    ctx->charDisplayArray.Clear();
    ctx->mapPingPos = kNoPos;
    CharCliAttribClearAll(ctx);
    ClearLabels(ctx);
    BuffStateFreeAll(ctx);
    ctx->activeChallenge = 0;
    ctx->clientFlags = 0;
    ctx->requestedFileIds.Clear();
    // The third parameter is set before each use and cleared after it; it is cleared here too.
    memset(ctx->pendingEventParams, 0, sizeof(ctx->pendingEventParams));
    ClearAgentStrings(ctx);
    ctx->knownIdSet.Clear();
    ClearHeroesAndPets(ctx); // the pets are emptied with the skills below, in the same reset
    ctx->effectValueList.Clear();
    ctx->pendingValueParam = 0;
    ctx->lastSentPos = kNoPos;
    ctx->pendingStat = 0;
    ctx->playerId = 0;
    // The object outlives the reset, so its flag is dropped through the pointer before the pointer
    // is lost. Otherwise it would still count as controlled.
    if (ctx->playerControlledChar) ctx->playerControlledChar->m_flags &= ~CHAR_OBJECT_FLAG_CONTROLLED;
    ctx->playerControlledChar = nullptr;
    ctx->partyReadyValue = 0;
    ctx->charSummaryWord = 0;
    FREE(ctx->playerNameOverride);
    // The context lives on, and a stale pointer here would be freed again by the next reset.
    ctx->playerNameOverride = nullptr;
    ctx->eventAgent = 0;
    ctx->playerTeamToken = 0;
    ClearSkills(ctx);
    ctx->professionTable.Clear();
    MoraleClear();
    ObserverClear();
    StopSounds(ctx);
    memset(ctx->stat, 0, sizeof(ctx->stat));
    // Each faction word is replaced by its own message: all four are cleared.
    memset(ctx->factionValue, 0, sizeof(ctx->factionValue));
    ctx->statsVis = 0;
    ClearAgents(ctx);
    ClearMonsters(ctx);
    ClearPlayers(ctx);
    ClearTitles(ctx);
    CharCliQuestClearAll(ctx);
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

// The added 1 takes the terminator along: a text of 3 units copies 4. The caller owns the copy and
// releases it with FREE.
wchar *CharCliStrDup(const wchar *text) {
    if (!text) return nullptr;
    u32 chars = StrLen(text) + 1;
    auto *copy = (wchar *)ALLOC(chars * sizeof(wchar));
    memcpy(copy, text, chars * sizeof(wchar));
    return copy;
}

void CharCliStrSet(wchar **owned, const wchar *text) {
    // The old text is freed before the new one is copied, so text must not point into the string
    // being replaced.
    FREE(*owned);
    *owned = CharCliStrDup(text);
}
