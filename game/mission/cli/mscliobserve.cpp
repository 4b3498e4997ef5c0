// Observable games: the list of games the player can watch, as the server last committed it, asked for at
// most every 15 seconds, and the request to watch one.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/msrecord.h"

namespace {

// The lists hold raw pointers and own what they point to, so each entry is deleted before Clear
// drops the pointers.
void FreeAll(TArray<MissionObserveGame *> *games) {
    for (u32 i = 0; i < games->Count(); ++i) delete (*games)[i];
    games->Clear();
}

} // namespace

// Pointers handed out by the lookups below die here. The request time and the observe flag keep
// their values.
void MissionCliObserveClear(MissionCliContext *ctx) {
    FreeAll(&ctx->observeGames);
    FreeAll(&ctx->observePending);
}

// Collects one game in the pending list, which no lookup reads until the commit. Each read
// advances the reader, so the fields must be taken in record order.
u32 MissionCliOnObserveGame(const void *record, void *) {
    MsRecord r(record);
    auto *entry = NEW(MissionObserveGame)();
    MissionCliObserveGame &game = entry->game;
    game = {};
    game.key = r.U32();
    game.value1 = r.U32();
    game.value2 = r.U32();
    game.value3 = r.U32();
    game.value4 = r.U32();
    game.value5 = r.U32();
    u32 teams = r.U32();
    // Keeps the loops below inside game.teams and nameAt; teams beyond the limit stay unread.
    if (teams > MISSION_OBSERVE_TEAMS) teams = MISSION_OBSERVE_TEAMS;
    game.teamCount = teams;
    u32 nameAt[MISSION_OBSERVE_TEAMS] = {};
    for (u32 t = 0; t < teams; ++t) {
        MissionCliObserveTeam &team = game.teams[t];
        // Bit 0 is flagA and bit 1 is flagB: a word of 2 gives 0 and 1. Higher bits are ignored.
        u32 first = r.U32();
        team.flagA = first & 1;
        team.flagB = (first >> 1) & 1;
        team.value1 = r.U32();
        for (u32 &v : team.values) v = r.U32();
        team.value16 = r.U32();
        team.last = r.U32();
        const wchar *name = r.Str(MISSION_OBSERVE_TEAM_NAME_CHARS);
        // An offset is kept because a later add may move the buffer. "AB" and "C" start at 0 and
        // 3, each name being closed by a 0.
        nameAt[t] = entry->names.Count();
        entry->names.AddCount(name, StrLen(name));
        entry->names.Add(0);
    }
    // The names point into the buffer once it is whole.
    for (u32 t = 0; t < teams; ++t) game.teams[t].name = entry->names.Ptr() + nameAt[t];
    MissionCliContext *ctx = MissionCliGetContext();
    // No list owns the entry yet, so a refused one is deleted here.
    if (ctx->observePending.Count() >= MISSION_TOURNAMENT_LIMIT) {
        LogPrintfA(2, "MissionCliObserveAdd (game %u): Too many games", game.key);
        delete entry;
        return 1;
    }
    ctx->observePending.Add(entry);
    return 1;
}

u32 MissionCliOnObserveCommit(const void *, void *) {
    MissionCliContext *ctx = MissionCliGetContext();
    FreeAll(&ctx->observeGames);
    ctx->observeGames.AddCount(ctx->observePending.Ptr(), ctx->observePending.Count());
    // Only the pointers are dropped: the entries now belong to observeGames, and FreeAll would
    // delete the games just published.
    ctx->observePending.Clear();
    FrameBroadcastMessage(UI_MSG_OBSERVE_MATCHES_CHANGED, nullptr, nullptr);
    // A list that answers an observe request ends it: the browser takes its Observe button back.
    if (ctx->observeRequested) {
        // Cleared before the broadcast, so that a request made by a handler keeps its own flag.
        ctx->observeRequested = false;
        FrameBroadcastMessage(UI_MSG_OBSERVE_10B, nullptr, nullptr);
    }
    return 1;
}

u32 MissionCliObserveGetCount() {
    return MissionCliGetContext()->observeGames.Count();
}

// The result points into the list's entry and holds until the next commit or clear.
const MissionCliObserveGame *MissionCliObserveGetGame(u32 index) {
    MissionCliContext *ctx = MissionCliGetContext();
    return index < ctx->observeGames.Count() ? &ctx->observeGames[index]->game : nullptr;
}

// Keys are not checked for duplicates when added; the earliest match wins.
const MissionCliObserveGame *MissionCliObserveFindGame(u32 key) {
    MissionCliContext *ctx = MissionCliGetContext();
    for (u32 i = 0; i < ctx->observeGames.Count(); ++i)
        if (ctx->observeGames[i]->game.key == key) return &ctx->observeGames[i]->game;
    return nullptr;
}

void MissionCliObserveRefresh() {
    MissionCliContext *ctx = MissionCliGetContext();
    u32 now = TimeGetMs();
    // 0 means never asked. The unsigned difference survives the timer's wrap: from 0xFFFFFF00 to
    // 0x100 is 512 ms. Within the interval the message still goes out, so the caller's screen can
    // read the list at hand.
    if (ctx->lastObserveRequest && now - ctx->lastObserveRequest < MISSION_OBSERVE_REFRESH_MS) {
        FrameBroadcastMessage(UI_MSG_OBSERVE_MATCHES_CHANGED, nullptr, nullptr);
        return;
    }
    MissionCliSendId(141);
    // A time of exactly 0 is stored as 1, as 0 would read as never asked.
    ctx->lastObserveRequest = now ? now : 1;
}

// The key must be in the committed list. The flag set here lasts until the next commit.
void MissionCliObserveRequest(u32 key) {
    ASSERTMSG(MissionCliObserveFindGame(key), "MissionCliObserveFindGame(key)");
    MsRecordWriter request(140);
    request.U32(key);
    MissionCliSend(request.Size(), request.Data());
    MissionCliGetContext()->observeRequested = true;
}
