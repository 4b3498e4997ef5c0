/*
 * Holds the client's quest log, map markers, explored map and mission bits, all in the shared
 * character context. The receive handlers at the end, which CharCliQuestMsgFill installs, read a
 * record, change that state and in most cases broadcast a UI message; the accessors above them let
 * the rest of the client read it. The explored map comes in steps: a start message sets size and
 * buffer, chunks fill the buffer, and the last byte triggers decoding. Handlers return 1 even when
 * they refuse a message, and the pointers handed out refer to live context data that later
 * messages change.
 */
#include "game/char/cli/chcliquest.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "game/download/dnapi.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "net/msg/msggamerecv.h"

#include <cmath>
#include <cstring>

namespace {

// The explored map is compressed in strips of this many rows; at width 64 a strip covers 1024
// cells, or 32 words.
constexpr u32 MAP_STRIP_ROWS = 16;
// Flags of the content download for a file the server names.
constexpr u32 CHAR_FILE_REQUEST_FLAGS = 0x14;
// Indexes into the context's missionBits. RecvMissionBits fills the sets in this order, so the
// order has to match the message.
enum { BITS_COMPLETED, BITS_BONUS, BITS_COMPLETED_HARD, BITS_BONUS_HARD, BITS_UNLOCK };

// Returned by the getters for a text that is null, so their callers needn't test for null.
const wchar s_empty[] = {0};

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

CharCliContext *Ctx() {
    return CharCliGetContext();
}

CharChallenge *Find(u32 id, u32 *index = nullptr) {
    return Ctx()->challengeSortArray.FindSorted(id, index);
}

// The flags go into a new entry only; one already in the log is returned unchanged. A new entry
// starts with an infinite position and map MISSIONS, the same values CharCliQuestGetActive reports
// when there is no active challenge. Use the returned pointer before the next insert or delete,
// which can shift entries.
CharChallenge *FindOrMake(u32 id, u32 flags) {
    u32 index = 0;
    if (CharChallenge *found = Find(id, &index)) return found;
    CharChallenge fresh = {};
    fresh.id = id;
    fresh.flags = flags;
    fresh.position = {INFINITY, INFINITY, 0, 0};
    fresh.mapId = MISSIONS;
    return Ctx()->challengeSortArray.Insert(fresh, index);
}

// The challenge a server message names; a missing one is logged.
CharChallenge *Existing(const char *operation, u32 id) {
    CharChallenge *challenge = Find(id);
    if (!challenge) LogPrintfA(2, "%s (challenge %u): Not in the quest log", operation, id);
    return challenge;
}

// Leaves the freed pointers in the entry, so the caller must delete the entry or clear the array
// straight afterwards.
void FreeChallenge(CharChallenge *c) {
    FREE(c->name);
    FREE(c->text);
    FREE(c->extraText);
    FREE(c->description);
    FREE(c->description2);
}

// The flags are a separate argument because the add handlers pass those of the message. The
// payload lives on the stack, so a receiver must copy what it wants to keep.
void BroadcastQuest(u32 msg, const CharChallenge *c, u32 flags) {
    GameMsgQuest payload = {c->id, c->position.x, c->position.y, c->position.plane, c->position.word, c->mapId,
                            flags};
    Broadcast(msg, &payload);
}

// The broadcast goes out even when the id isn't in the log, and after the entry is gone, so a
// listener that looks it up won't find it.
void RemoveChallenge(u32 id) {
    u32 index = 0;
    if (CharChallenge *c = Find(id, &index)) {
        FreeChallenge(c);
        Ctx()->challengeSortArray.DeleteOrdered(index);
        // Clears the active id so that it doesn't go on naming a deleted entry.
        if (Ctx()->activeChallenge == id) Ctx()->activeChallenge = 0;
    }
    Broadcast(UI_MSG_QUEST_REMOVED, &id);
}

// Bits past the end of the array read as clear, so a set needs no fixed size. Bit 37 is bit 5 of
// word 1.
bool BitTest(const TArray<u32> &words, u32 bit) {
    return bit / 32 < words.Count() && (words[bit / 32] >> (bit % 32) & 1);
}

void BitSet(TArray<u32> *words, u32 bit, bool on) {
    // Grows the set just far enough for the bit and zeroes the new words, since they must read as
    // clear. Clearing a bit past the end grows it too.
    if (words->Count() <= bit / 32) {
        u32 old = words->Count();
        words->SetCount(bit / 32 + 1);
        words->ZeroRange(old, words->Count() - old);
    }
    if (on) (*words)[bit / 32] |= 1u << (bit % 32);
    else (*words)[bit / 32] &= ~(1u << (bit % 32));
}

// The count is in words, not bytes; the old contents are replaced, and a count of 0 empties the
// set.
void WordsReplace(TArray<u32> *words, u32 count, const u8 *data) {
    words->SetCount(count);
    if (count) memcpy(words->Ptr(), data, count * 4);
}

// A marker's id is also its index. Unused slots are zeroed and so hold id 0, which differs from
// their index; slot 0 would match itself and is therefore excluded by hand.
CharMarker *LiveMarker(u32 id) {
    TArray<CharMarker> &markers = Ctx()->markerArray;
    if (id == 0 || id >= markers.Count() || markers[id].id != id) return nullptr;
    return &markers[id];
}

// Sets the bits [from, to) of a strip.
void SetRange(u32 *words, u64 from, u64 to) {
    while (from < to) {
        u32 bit = (u32)(from % 32);
        u64 room = 32 - bit;
        // Each pass fills at most the rest of one word. For [30, 70) the passes set 2 bits in word
        // 0, 32 in word 1 and 6 in word 2.
        u64 n = to - from < room ? to - from : room;
        // A full word gets its own case because shifting a 32-bit value by 32 is undefined.
        u32 mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1) << bit;
        words[from / 32] |= mask;
        from += n;
    }
}

// The length of a run from its bytes (255 goes on to the next byte); false when no byte is left.
bool RunLength(const u8 *&at, const u8 *end, u64 *length) {
    if (at >= end) return false;
    u64 sum = 0;
    // The bytes 255, 10 give 265, and 255, 0 gives exactly 255. If the data ends right after a
    // 255, the sum so far counts as the run.
    while (at < end) {
        u8 b = *at++;
        sum += b;
        if (b != 255) break;
    }
    *length = sum;
    return true;
}

} // namespace

// ---- quest log

void CharCliQuestGetInfo(u32 challenge, CharQuestInfo *out) {
    // The challenge must be in the log. The texts still belong to the entry, so they are valid
    // only until it is changed or removed.
    const CharChallenge *c = Find(challenge);
    ASSERT(c);
    out->name = c->name ? c->name : s_empty;
    out->text = c->text ? c->text : s_empty;
    out->flags = c->flags;
}

bool CharCliQuestGetDescription(u32 challenge, CharQuestDescription *out) {
    const CharChallenge *c = Find(challenge);
    // Fails until RecvQuestDescription has set the flag, so a caller can tell descriptions that
    // haven't arrived from empty ones.
    if (!c || !(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)) return false;
    out->description = c->description ? c->description : s_empty;
    out->description2 = c->description2 ? c->description2 : s_empty;
    out->extraText = c->extraText ? c->extraText : s_empty;
    out->value = c->value;
    return true;
}

bool CharCliQuestGetActive(u32 *challenge, CharPos *position, u32 *mapId) {
    // Any of the three outputs may be null. If the active id has no entry they get 0, an infinite
    // position and MISSIONS, and the result is false.
    const CharChallenge *c = Find(Ctx()->activeChallenge);
    if (challenge) *challenge = c ? c->id : 0;
    if (position) *position = c ? c->position : CharPos{INFINITY, INFINITY, 0, 0};
    if (mapId) *mapId = c ? c->mapId : MISSIONS;
    return c != nullptr;
}

// The cursor is an index into the sorted log, so ids come in sort order and -1 marks the end.
// Removing an entry during a walk moves the later ones down by one.
i32 CharCliQuestEnum(u32 cursor) {
    const TArray<CharChallenge> &log = Ctx()->challengeSortArray;
    return cursor < log.Count() ? (i32)log[cursor].id : -1;
}

void CharCliQuestSetActive(u32 challenge) {
    const CharChallenge *c = Find(challenge);
    ASSERT(c);
    Ctx()->activeChallenge = challenge;
    // With the position at hand the UI is told at once and 0 is sent; otherwise 1 is sent and
    // nothing is broadcast here. RecvQuestSelected sets this flag when it stores a position.
    if (c->flags & CHAR_CHALLENGE_FLAG_POSITION) {
        BroadcastQuest(UI_MSG_QUEST_POSITION_CHANGED, c, c->flags);
        CharMsgSendOut18(challenge, 0);
    } else {
        CharMsgSendOut18(challenge, 1);
    }
}

void CharCliQuestClearActive() {
    // RemoveChallenge stores 0 instead. CharCliQuestGetActive reports no challenge for either
    // value as long as the log has no entry with that id.
    Ctx()->activeChallenge = 0xFFFFFFFF;
    Broadcast(UI_MSG_QUEST_MARKER_CHANGED, nullptr);
    CharMsgSendOut17();
}

// Sends the message without touching the log; entries leave it when RecvQuestRemove or
// RecvQuestGate arrives.
void CharCliQuestSendLogAction(u32 challenge) {
    ASSERT(Find(challenge));
    CharMsgSendOut15(challenge);
}

void CharCliQuestSendChallengeAction(u32 challenge) {
    ASSERT(Find(challenge));
    CharMsgSendOut16(challenge);
}

// The array is a bit set, not a list of ids: id 40 is bit 8 of word 1.
const TArray<u32> *CharCliGetGateIds() {
    return &Ctx()->gateIdList;
}

// ---- markers

bool CharCliMarkerGet(u32 marker, CharMarker *out) {
    // The output is zeroed first, so it is defined even when the result is false. On success its
    // label points to the marker's own text and must not be freed by the caller.
    memset(out, 0, sizeof(*out));
    const CharMarker *m = LiveMarker(marker);
    if (!m) return false;
    *out = *m;
    return true;
}

// Start with a cursor of 0. Empty slots are skipped and the cursor ends one past the marker found;
// at the end it is set to the array's size, so a further call also returns false.
bool CharCliMarkerEnum(u32 *cursor, CharMarker *out) {
    for (u32 id = *cursor; id < Ctx()->markerArray.Count(); ++id) {
        if (CharCliMarkerGet(id, out)) {
            *cursor = id + 1;
            return true;
        }
    }
    *cursor = Ctx()->markerArray.Count();
    return false;
}

// ---- explored map

const u32 *CharCliMapGetDims() {
    return Ctx()->mapDims;
}

// Cell (x, y) is bit y * width + x, with the width taken from CharCliMapGetDims.
const TArray<u32> *CharCliMapGetBits() {
    return &Ctx()->mapBits;
}

void CharCliMapMarkSpan(u32 x, u32 y, u32 count) {
    CharCliContext *ctx = Ctx();
    const u64 width = ctx->mapDims[0];
    // A span that doesn't fit in its row is refused whole, not clipped, as it would otherwise run
    // on into the next row. The sum is taken in 64 bits so that a large x can't wrap around.
    if (count == 0 || (u64)x + count > width || y >= ctx->mapDims[1]) return;
    // At width 64, x 3 and y 2 the span starts at bit 131.
    const u64 from = x + (u64)y * width;
    // Checks the last word touched against the real array size, so the write stays inside even if
    // dimensions and bits disagree.
    if ((from + count + 31) / 32 > ctx->mapBits.Count()) return;
    SetRange(ctx->mapBits.Ptr(), from, from + count);
}

// Each strip is a 16-bit length, low byte first, followed by its runs, which alternate between
// clear and set cells, starting with clear. Refused dimensions return before the output is
// touched. Rows beyond the last full strip stay clear: a height of 40 gives two strips and leaves
// rows 32 to 39 empty.
bool CharMapDecode(const u8 *data, u32 bytes, u32 width, u32 height, TArray<u32> *bits) {
    if (width % 32 || width > CHAR_MAP_SIDE_MAX || height > CHAR_MAP_SIDE_MAX) return false;
    const u64 words = (u64)width * height / 32;
    bits->SetCount((u32)words);
    // Decoding only sets bits, so the words must start at zero; this also leaves strips missing
    // from short data clear.
    if (words) memset(bits->Ptr(), 0, words * 4);
    const u64 stripBits = (u64)MAP_STRIP_ROWS * width;
    const u8 *at = data, *end = data + bytes;
    for (u32 strip = 0; strip < height / MAP_STRIP_ROWS; ++strip) {
        if (end - at < 2) break;
        const u32 length = at[0] | (u32)at[1] << 8;
        const u8 *runs = at + 2;
        // A length that reaches past the data is cut to what is left.
        const u8 *runsEnd = (u64)(end - runs) > length ? runs + length : end;
        // Moves to the next strip by the stored length, whatever the runs use, so a bad strip
        // doesn't shift the ones after it.
        at = runsEnd;
        u32 *stripWords = bits->Ptr() + strip * stripBits / 32;
        u64 position = 0, run;
        bool set = false, first = true;
        while (position < stripBits && RunLength(runs, runsEnd, &run)) {
            // Runs after the first are stored one shorter than they are, as they can't be empty;
            // the first may be 0, for a strip that begins with set cells. Bytes 5, 2 mean 5 clear
            // cells and then 3 set ones, bits 5 to 7.
            if (!first) run += 1;
            first = false;
            // Keeps a run that is too long from writing into the next strip.
            u64 stop = position + run < stripBits ? position + run : stripBits;
            if (set) SetRange(stripWords, position, stop);
            position = stop;
            set = !set;
        }
        // A word the runs end inside was never completed: it stays clear.
        if (position < stripBits && position % 32) stripWords[position / 32] = 0;
    }
    return true;
}

void CharCliMapDecodeInit() {
    CharCliContext *ctx = Ctx();
    const u32 width = ctx->accumMapInitDims[0], height = ctx->accumMapInitDims[1];
    // On refusal both mapBits and mapDims keep their old values, so the two still describe the
    // same map.
    if (!CharMapDecode(ctx->accumMapInitData.Ptr(), ctx->accumMapInitData.Count(), width, height, &ctx->mapBits)) {
        LogPrintfA(2, "CharCliMapDecodeInit (%u x %u): Explored map refused", width, height);
        return;
    }
    ctx->mapDims[0] = width;
    ctx->mapDims[1] = height;
}

// ---- mission bits

u32 CharCliMissionGetStatus(u32 mission) {
    const TArray<u32> *sets = Ctx()->missionBits;
    // Gives 0 for neither, 1 for bonus only, 2 for completed only and 3 for both.
    return 2 * BitTest(sets[BITS_COMPLETED], mission) + BitTest(sets[BITS_BONUS], mission);
}

u32 CharCliMissionGetStatusHard(u32 mission) {
    const TArray<u32> *sets = Ctx()->missionBits;
    return 2 * BitTest(sets[BITS_COMPLETED_HARD], mission) + BitTest(sets[BITS_BONUS_HARD], mission);
}

const TArray<u32> *CharCliMissionsCompleted() {
    return &Ctx()->missionBits[BITS_COMPLETED];
}
const TArray<u32> *CharCliMissionsBonus() {
    return &Ctx()->missionBits[BITS_BONUS];
}
const TArray<u32> *CharCliMissionsCompletedHard() {
    return &Ctx()->missionBits[BITS_COMPLETED_HARD];
}
const TArray<u32> *CharCliMissionsBonusHard() {
    return &Ctx()->missionBits[BITS_BONUS_HARD];
}
const TArray<u32> *CharCliGetUnlockBits() {
    return &Ctx()->missionBits[BITS_UNLOCK];
}

// Entries hold their texts as raw pointers, so these are freed before each Clear. The work goes
// through the given context, not the current one.
void CharCliQuestClearAll(CharCliContext *ctx) {
    for (u32 i = 0; i < ctx->challengeSortArray.Count(); ++i) FreeChallenge(&ctx->challengeSortArray[i]);
    ctx->challengeSortArray.Clear();
    for (u32 i = 0; i < ctx->markerArray.Count(); ++i) FREE(ctx->markerArray[i].label);
    ctx->markerArray.Clear();
}

// ---- receive handlers

namespace {

// Fields must be read in record order, hence one statement each. The message has no value for
// word, so it is set to 0.
CharPos ReadPos(MsRecord &r) {
    CharPos pos;
    pos.x = r.F32();
    pos.y = r.F32();
    pos.plane = r.U32();
    pos.word = 0;
    return pos;
}

u32 RecvQuestAdd(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    CharPos pos = ReadPos(r);
    u32 mapId = r.U32(), flags = r.U32();
    const wchar *name = r.Str(8), *text = r.Str(8), *extra = r.Str(8);
    u32 value = r.U32();
    CharChallenge *c = FindOrMake(id, flags);
    CharCliStrSet(&c->name, name);
    CharCliStrSet(&c->text, text);
    CharCliStrSet(&c->extraText, extra);
    c->position = pos;
    c->mapId = mapId;
    c->value = value;
    // A challenge added by this message becomes the active one, unlike one that comes through
    // RecvQuestListed.
    Ctx()->activeChallenge = id;
    BroadcastQuest(UI_MSG_QUEST_ADDED, c, flags);
    return 1;
}

u32 RecvQuestGate(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    // The check comes before BitSet, which would otherwise grow the set to fit whatever id
    // arrives.
    if (id >= CHAR_GATE_ID_LIMIT) {
        LogPrintfA(2, "RecvQuestGate (challenge %u): Id out of range", id);
        return 1;
    }
    // The id is marked in the gate set and leaves the log in the same step.
    BitSet(&Ctx()->gateIdList, id, true);
    RemoveChallenge(id);
    return 1;
}

u32 RecvGates(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    WordsReplace(&Ctx()->gateIdList, count, r.Bytes(0));
    return 1;
}

u32 RecvQuestDescription(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    const wchar *description = r.Str(128), *description2 = r.Str(128);
    CharChallenge *c = Existing("RecvQuestDescription", id);
    if (!c) return 1;
    // Opens the entry to CharCliQuestGetDescription and to later RecvQuestDescription2 updates.
    c->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    CharCliStrSet(&c->description, description);
    CharCliStrSet(&c->description2, description2);
    BroadcastQuest(UI_MSG_CHALLENGE_DESC_CHANGED, c, c->flags);
    return 1;
}

// Ids 76, 80 and 82: a position and map for an existing challenge.
CharChallenge *PositionOf(const char *operation, const void *record) {
    MsRecord r(record);
    u32 id = r.U32();
    CharPos pos = ReadPos(r);
    u32 mapId = r.U32();
    CharChallenge *c = Existing(operation, id);
    if (!c) return nullptr;
    c->position = pos;
    c->mapId = mapId;
    return c;
}

u32 RecvQuestSelected(const void *record, void *) {
    if (CharChallenge *c = PositionOf("RecvQuestSelected", record)) {
        // Records that the position is known, which lets CharCliQuestSetActive broadcast it
        // without waiting. The active id isn't changed here.
        c->flags |= CHAR_CHALLENGE_FLAG_POSITION;
        BroadcastQuest(UI_MSG_QUEST_SELECTED, c, c->flags);
    }
    return 1;
}

u32 RecvQuestListed(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), flags = r.U32();
    const wchar *name = r.Str(8), *text = r.Str(8), *extra = r.Str(8);
    u32 value = r.U32();
    // This message carries no descriptions, so a flag claiming them is refused before an entry is
    // made or changed.
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        LogPrintfA(2, "RecvQuestListed (challenge %u): Flags 0x%x with descriptions", id, flags);
        return 1;
    }
    CharChallenge *c = FindOrMake(id, flags);
    // FindOrMake ignores the flags for an existing entry, so they are stored here. This also drops
    // an old description flag, and the description getter fails until new texts arrive.
    c->flags = flags;
    CharCliStrSet(&c->name, name);
    CharCliStrSet(&c->text, text);
    CharCliStrSet(&c->extraText, extra);
    c->value = value;
    c->position = {INFINITY, INFINITY, 0, 0};
    c->mapId = MISSIONS;
    BroadcastQuest(UI_MSG_QUEST_ADDED, c, flags);
    return 1;
}

u32 RecvQuestPosition(const void *record, void *) {
    CharChallenge *c = PositionOf("RecvQuestPosition", record);
    // Positions of other challenges are stored without a broadcast.
    if (c && Ctx()->activeChallenge == c->id) BroadcastQuest(UI_MSG_QUEST_POSITION_CHANGED, c, c->flags);
    return 1;
}

u32 RecvQuestRemove(const void *record, void *) {
    RemoveChallenge(MsRecord(record).U32());
    return 1;
}

u32 RecvQuestChanged(const void *record, void *) {
    if (CharChallenge *c = PositionOf("RecvQuestChanged", record)) {
        // Makes the challenge active before broadcasting, so listeners that ask for the active one
        // get this one.
        Ctx()->activeChallenge = c->id;
        BroadcastQuest(UI_MSG_QUEST_CHANGED, c, c->flags);
    }
    return 1;
}

u32 RecvQuestDescription2(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    const wchar *text = r.Str(128);
    CharChallenge *c = Existing("RecvQuestDescription2", id);
    // Replaces the second text only after RecvQuestDescription has supplied both; before that the
    // message is ignored without a log line.
    if (!c || !(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)) return 1;
    CharCliStrSet(&c->description2, text);
    BroadcastQuest(UI_MSG_CHALLENGE_DESC_CHANGED, c, c->flags);
    return 1;
}

CharKeyedString *MissionEntry(u32 id, u32 *index = nullptr) {
    return Ctx()->agentStringArray.FindSorted(id, index);
}

u32 RecvQuestMissionAdd(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), value = r.U32();
    const wchar *text = r.Str(128);
    u32 index = 0;
    // A repeated id is ignored and keeps its first text and value; RecvQuestMissionText is the way
    // to change the text.
    if (MissionEntry(id, &index)) return 1;
    // The entry owns the duplicated text, and the message below points to that copy, not to the
    // record.
    CharKeyedString *entry = Ctx()->agentStringArray.Insert(CharKeyedString{id, CharCliStrDup(text), value}, index);
    GameMsgQuestMission msg = {id, value, entry->string};
    Broadcast(UI_MSG_QUEST_MISSION_ADDED, &msg);
    return 1;
}

u32 RecvQuestMissionDone(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    if (CharKeyedString *entry = MissionEntry(id)) {
        // Bit 2 is added to the value and its other bits are kept; an unknown id is ignored
        // without a broadcast.
        entry->value |= 2;
        Broadcast(UI_MSG_QUEST_MISSION_CHANGED, &id);
    }
    return 1;
}

u32 RecvQuestMissionText(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    const wchar *text = r.Str(128);
    if (CharKeyedString *entry = MissionEntry(id)) {
        CharCliStrSet(&entry->string, text);
        Broadcast(UI_MSG_QUEST_MISSION_TEXT_CHANGED, &id);
    }
    return 1;
}

u32 RecvMapPing(const void *record, void *) {
    MsRecord r(record);
    CharPos pos = ReadPos(r);
    Ctx()->mapPingPos = pos;
    Broadcast(UI_MSG_MAP_PING_POSITION, &pos);
    return 1;
}

u32 RecvFileRequest(const void *record, void *) {
    u32 fileId = MsRecord(record).U32();
    TArray<u32> &requested = Ctx()->requestedFileIds;
    u32 lo = 0, hi = requested.Count();
    // Finds the first index whose id isn't below fileId. With 10, 20, 30 stored, 20 ends at index
    // 1 and is found, while 25 ends at index 2, where it is inserted to keep the order.
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (requested[mid] >= fileId) hi = mid;
        else lo = mid + 1;
    }
    if (lo < requested.Count() && requested[lo] == fileId) return 1;
    // Remembered so that the same file isn't requested again when the server names it twice.
    requested.Insert(fileId, lo);
    DownloadRequest(1, &fileId, CHAR_FILE_REQUEST_FLAGS);
    return 1;
}

void MapImageDrop(CharCliContext *ctx) {
    ctx->accumMapInitData.Clear();
    ctx->accumMapInitOffset = 0;
}

// Decoding reads the buffer, so it has to run before the drop. The buffer goes even if the map was
// refused.
void MapImageDone(CharCliContext *ctx) {
    CharCliMapDecodeInit();
    MapImageDrop(ctx);
}

u32 RecvMapImageStart(const void *record, void *) {
    MsRecord r(record);
    u32 width = r.U32(), height = r.U32(), bytes = r.U32();
    CharCliContext *ctx = Ctx();
    // A new start throws away an image that was only partly received.
    MapImageDrop(ctx);
    if (width % 32 || width > CHAR_MAP_SIDE_MAX || height > CHAR_MAP_SIDE_MAX || bytes > CHAR_MAP_IMAGE_MAX) {
        LogPrintfA(2, "RecvMapImageStart (%u x %u, %u bytes): Explored map refused", width, height, bytes);
        // The buffer is already empty here, so chunks that still follow are logged and ignored.
        ctx->accumMapInitDims[0] = ctx->accumMapInitDims[1] = 0;
        return 1;
    }
    ctx->accumMapInitDims[0] = width;
    ctx->accumMapInitDims[1] = height;
    ctx->accumMapInitData.SetCount(bytes);
    // No chunk would ever complete an empty image, so it is finished here; it decodes to a map
    // with every cell clear.
    if (bytes == 0) MapImageDone(ctx);
    return 1;
}

u32 RecvMapImageChunk(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    const u8 *words = r.Bytes(0);
    CharCliContext *ctx = Ctx();
    const u32 size = ctx->accumMapInitData.Count();
    // Also true when no image is in progress, since the buffer is then empty and 0 >= 0.
    if (ctx->accumMapInitOffset >= size) {
        LogPrintfA(2, "RecvMapImageChunk (%u words): No explored map started", count);
        MapImageDrop(ctx);
        return 1;
    }
    u32 missing = size - ctx->accumMapInitOffset;
    // Chunks come in whole words, but the image size is in bytes, so the last chunk may carry
    // padding. For 10 bytes, a chunk of 2 words gives 8 and the next single word gives 2.
    u32 take = count * 4 < missing ? count * 4 : missing;
    memcpy(ctx->accumMapInitData.Ptr() + ctx->accumMapInitOffset, words, take);
    ctx->accumMapInitOffset += take;
    if (ctx->accumMapInitOffset == size) MapImageDone(ctx);
    return 1;
}

u32 RecvExplore(const void *record, void *) {
    MsRecord r(record);
    u32 x = r.U32(), y = r.U32();
    CharCliContext *ctx = Ctx();
    // Before a map has been decoded there is nothing to mark, so the message is ignored.
    if (!ctx->mapBits.Count()) return 1;
    const u32 width = ctx->mapDims[0], height = ctx->mapDims[1];
    if (x >= width || y >= height) {
        LogPrintfA(2, "RecvExplore (%u, %u): Cell outside the map", x, y);
        return 1;
    }
    // Marks the cell and its neighbours, a 3 by 3 block clamped at the edges. At x 0 and y 0 the
    // span is columns 0 to 1 and the rows are 0, 0, 1; the repeated row does no harm because bits
    // are only set.
    u32 left = x ? x - 1 : 0, right = x + 1 < width ? x + 1 : width - 1;
    u32 rows[3] = {y ? y - 1 : 0, y, y + 1 < height ? y + 1 : height - 1};
    for (u32 row : rows) CharCliMapMarkSpan(left, row, right - left + 1);
    Broadcast(UI_MSG_EXPLORED_MAP_CHANGED, nullptr);
    return 1;
}

void MarkerChanged(u32 id) {
    // The id travels as the pointer value itself, so receivers must not dereference it.
    FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)id, nullptr);
}

u32 RecvMarkerSet(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    CharPos pos = ReadPos(r);
    u32 a = r.U32(), b = r.U32(), c = r.U32();
    const wchar *label = r.Str(8);
    // Id 0 marks an empty slot and can't be used; the upper limit bounds how far the array grows.
    if (id == 0 || id >= CHAR_MARKER_ID_LIMIT) {
        LogPrintfA(2, "RecvMarkerSet (marker %u): Id out of range", id);
        return 1;
    }
    TArray<CharMarker> &markers = Ctx()->markerArray;
    if (markers.Count() <= id) {
        u32 old = markers.Count();
        markers.SetCount(id + 1);
        markers.ZeroRange(old, id + 1 - old);
    }
    CharMarker &m = markers[id];
    // The label pointer is carried across the overwrite so that CharCliStrSet still gets the
    // slot's old text to replace.
    wchar *oldLabel = m.label;
    m = CharMarker{id, pos.x, pos.y, pos.plane, 0, a, b, c, oldLabel};
    CharCliStrSet(&m.label, label);
    MarkerChanged(id);
    return 1;
}

u32 RecvMarkerRemove(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    if (CharMarker *m = LiveMarker(id)) {
        FREE(m->label);
        // Zeroing resets the id, which makes the slot empty for LiveMarker. The array isn't
        // shortened, because the other markers are found by index.
        memset(m, 0, sizeof(*m));
        MarkerChanged(id);
    }
    return 1;
}

u32 RecvMarkerValueA(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), value = r.U32();
    if (CharMarker *m = LiveMarker(id)) {
        m->valueA = value;
        MarkerChanged(id);
    }
    return 1;
}

u32 RecvMarkerValueC(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), value = r.U32();
    if (CharMarker *m = LiveMarker(id)) {
        m->valueC = value;
        MarkerChanged(id);
    }
    return 1;
}

// Reads the low 16 bits as a signed number: 0xFFFE becomes -2.
i32 Signed16(u32 v) {
    return (i32)(i16)(u16)v;
}

u32 RecvCompassRange(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32(), count = r.U32();
    const u8 *packed = r.Bytes(0);
    i32 points[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT * 2];
    // Clamped before the loop, since the points array on the stack has room for just that many
    // pairs.
    if (count > CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT) count = CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT;
    for (u32 i = 0; i < count; ++i) {
        u32 word;
        memcpy(&word, packed + i * 4, 4);
        // Each word packs two signed coordinates, the first in the low half: 0xFFFE0003 gives 3
        // and -2.
        points[2 * i] = Signed16(word);
        points[2 * i + 1] = Signed16(word >> 16);
    }
    GameMsgCompassRange msg = {a, b, count, points};
    Broadcast(UI_MSG_COMPASS_RANGE_CHANGED, &msg);
    return 1;
}

u32 RecvCompassFlag(const void *record, void *) {
    MsRecord r(record);
    u32 word = r.U32(), value = r.U32();
    i32 msg[3] = {Signed16(word), Signed16(word >> 16), (i32)value};
    Broadcast(UI_MSG_COMPASS_FLAG_CHANGED, msg);
    return 1;
}

u32 RecvMissionBits(const void *record, void *) {
    MsRecord r(record);
    for (TArray<u32> &set : Ctx()->missionBits) {
        u32 count = r.U32();
        WordsReplace(&set, count, r.Bytes(32 * 4));
    }
    Broadcast(UI_MSG_MISSION_BITS_CHANGED, nullptr);
    return 1;
}

u32 RecvMissionStatus(const void *record, void *) {
    MsRecord r(record);
    u32 mission = r.U32(), flags = r.U32();
    TArray<u32> *sets = Ctx()->missionBits;
    bool hard = flags & 4;
    // Bit 4 picks the hard sets, bit 1 is completed and bit 2 is bonus. Both states are written
    // each time, so flags of 6 set the hard bonus and clear the hard completion.
    BitSet(&sets[hard ? BITS_COMPLETED_HARD : BITS_COMPLETED], mission, flags & 1);
    BitSet(&sets[hard ? BITS_BONUS_HARD : BITS_BONUS], mission, flags & 2);
    Broadcast(UI_MSG_MISSION_BITS_CHANGED, nullptr);
    return 1;
}

u32 RecvMissionUnlock(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), value = r.U32();
    BitSet(&Ctx()->missionBits[BITS_UNLOCK], id, true);
    u32 msg[2] = {id, value};
    Broadcast(UI_MSG_MISSION_BIT_SET, msg);
    return 1;
}

u32 RecvServerBits(const void *record, void *) {
    MsRecord r(record);
    u32 count = r.U32();
    TArray<u8> &bytes = Ctx()->serverByteArray;
    // The count is in words while the array holds bytes, because RecvServerBit addresses it by
    // byte.
    bytes.SetCount(count * 4);
    if (count) memcpy(bytes.Ptr(), r.Bytes(0), count * 4);
    return 1;
}

// A count of 0 sends a null entry pointer, so receivers must check the count first. The entry is
// on the stack and is valid only during the broadcast.
void Complete(u32 msg, u32 count, u32 first, u32 second, u32 third, u32 extra0, u32 extra1) {
    u32 entry[4] = {4, first, second, third};
    GameMsgQuestComplete payload = {0, count, count ? entry : nullptr, {extra0, extra1}};
    Broadcast(msg, &payload);
}

u32 RecvServerBit(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), a = r.U32(), b = r.U32();
    TArray<u8> &bytes = Ctx()->serverByteArray;
    if (bytes.Count() <= id / 8) {
        u32 old = bytes.Count();
        bytes.SetCount(id / 8 + 1);
        bytes.ZeroRange(old, bytes.Count() - old);
    }
    // Id 13 is bit 5 of byte 1.
    bytes[id / 8] |= (u8)(1u << (id % 8));
    Complete(UI_MSG_QUEST_COMPLETE_BONUS, 1, a, 0, b, 0, 0);
    return 1;
}

u32 RecvComplete(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32(), c = r.U32();
    // The third value read goes into the entry before the second. If the three are 0, the message
    // goes out without an entry.
    Complete(UI_MSG_QUEST_COMPLETE, (a | b | c) ? 1 : 0, a, c, b, 0, 0);
    return 1;
}

u32 RecvCompleteReward(const void *record, void *) {
    MsRecord r(record);
    u32 a = r.U32(), b = r.U32(), c = r.U32();
    Complete(UI_MSG_QUEST_COMPLETE_REWARD, (a | b | c) ? 1 : 0, a, c, b, 0, 0);
    return 1;
}

u32 RecvCompleteMission(const void *record, void *) {
    MsRecord r(record);
    u32 f1 = r.U32(), f2 = r.U32(), a = r.U32(), b = r.U32(), c = r.U32();
    // Here b alone doesn't produce an entry. The low two bits of f2 are passed ahead of those of
    // f1.
    Complete(UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, (a | c) ? 1 : 0, a, c, b, f2 & 3, f1 & 3);
    return 1;
}

u32 RecvCompletionEntry(const void *record, void *) {
    MsRecord r(record);
    CharCompletionEntry entry = {};
    for (u32 i = 0; i < 4; ++i) entry.words[i] = r.U32();
    TArray<CharCompletionEntry> &list = Ctx()->completionEntryList;
    // Entries pile up until RecvCompletionMedal takes them. At the limit the whole list is dropped
    // along with the new entry, so collecting starts again from empty.
    if (list.Count() >= CHAR_ACCUM_LIST_MAX) {
        LogPrintfA(2, "RecvCompletionEntry: Too many entries");
        list.Clear();
        return 1;
    }
    list.Add(entry);
    return 1;
}

u32 RecvCompletionMedal(const void *record, void *) {
    MsRecord r(record);
    u32 medal = r.U32();
    const wchar *text = r.Str(128);
    TArray<CharCompletionEntry> &list = Ctx()->completionEntryList;
    GameMsgQuestMedal msg = {text, list.Count(), list.Count() ? list.Ptr() : nullptr, medal};
    Broadcast(UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, &msg);
    // Cleared after the broadcast, because the message points straight into the list; clearing
    // also keeps these entries out of the next medal.
    list.Clear();
    return 1;
}

} // namespace

// Slot names are hexadecimal, so ids 76, 80 and 82 are msg0x4c, msg0x50 and msg0x52.
void CharCliQuestMsgFill(ChCliApiRecvProcs *procs) {
    procs->msg0x48 = RecvQuestAdd;
    procs->msg0x49 = RecvQuestGate;
    procs->msg0x4a = RecvGates;
    procs->msg0x4b = RecvQuestDescription;
    procs->msg0x4c = RecvQuestSelected;
    procs->msg0x4d = RecvComplete;
    procs->msg0x4f = RecvQuestListed;
    procs->msg0x50 = RecvQuestPosition;
    procs->msg0x51 = RecvQuestRemove;
    procs->msg0x52 = RecvQuestChanged;
    procs->msg0x53 = RecvQuestDescription2;
    procs->msg0x66 = RecvMapPing;
    procs->msg0x69 = RecvFileRequest;
    procs->msg0x6b = RecvCompleteReward;
    procs->msg0x89 = RecvMapImageChunk;
    procs->msg0x8a = RecvMapImageStart;
    procs->msg0x8b = RecvExplore;
    procs->msg0x8c = RecvMarkerSet;
    procs->msg0x8d = RecvMarkerRemove;
    procs->msg0x8e = RecvMarkerValueA;
    procs->msg0x8f = RecvMarkerValueC;
    procs->msg0x91 = RecvCompassFlag;
    procs->msg0x93 = RecvMissionBits;
    procs->msg0x94 = RecvMissionStatus;
    procs->msg0x95 = RecvCompleteMission;
    procs->msg0x96 = RecvCompletionMedal;
    procs->msg0x97 = RecvCompletionEntry;
    procs->msg0x98 = RecvMissionUnlock;
    procs->msg0xba = RecvQuestMissionAdd;
    procs->msg0xbb = RecvQuestMissionDone;
    procs->msg0xbc = RecvQuestMissionText;
    procs->msg0xf9 = RecvServerBits;
    procs->msg0xfa = RecvServerBit;
}

// CharCliQuestMsgFill doesn't install this handler; whoever calls this function has to put it in a
// table.
u32 (*CharCliQuestCompassRangeHandler())(const void *, void *) {
    return RecvCompassRange;
}
