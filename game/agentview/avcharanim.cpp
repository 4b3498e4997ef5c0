// What a character plays: the animation kinds and their ids in each weapon stance, the tables of the ids a
// model carries (shared by every character of the model and kept a minute after the last one goes), the
// resolution of (stance, kind) with its fallbacks, and the rules that pick and play a kind.
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/model/mdlanim.h"
#include "engine/model/model.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avshadow.h"
#include "game/gamemsg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// A lookup cell holds -2 until its stance and kind are first asked for, -1 once a search has
// failed, and otherwise a position in the table's sorted runs. FindRun reports a miss with the
// same -1, so its result goes straight into the cell.
constexpr i32 CELL_UNRESOLVED = -2;
constexpr i32 CELL_NONE = -1;

// The preferences are stance numbers, not letters, and entry 0 is the stance itself;
// CharAnimResolve relies on that when it tries the exact stance alone.
struct StanceRow {
    char letter;
    u8 preferences[8];
};
// A row's position is its stance number, so reordering the rows changes every stored stance and
// preference. Stance 1 tries s, d, t, u, h, b, c, r in that order.
constexpr StanceRow STANCES[CHAR_STANCES] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}}, {'s', {1, 9, 5, 0, 3, 4, 8, 7}},  {'w', {2, 1, 9, 5, 0, 3, 4, 7}},
    {'h', {3, 4, 2, 1, 9, 0, 8, 7}}, {'b', {4, 1, 2, 9, 0, 3, 8, 7}},  {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}}, {'r', {7, 1, 2, 8, 9, 0, 4, 3}},  {'c', {8, 7, 1, 2, 9, 0, 3, 4}},
    {'d', {9, 1, 2, 5, 0, 3, 8, 4}}, {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};

// Any negative base makes CharAnimResolve skip the slot. Kinds whose bases are all negative cannot
// be resolved and need an id from the caller, as AvCharPlayScripted gives to 59 and 60.
constexpr i32 NO = -1;
// Movement kinds share their shape: priority 0x40, moving state, looping.
#define MOVE(base)                                                                                           \
    { {(i32)(base), NO}, 0x40, false, 0x8, false, 0 }
// A row's position is the kind number that the switches, the movement table and the choosing
// functions below use as a plain literal, so a row inserted in the middle would shift them all.
constexpr AvCharKind KINDS[CHAR_ANIMATIONS] = {
    {{0x33E48DF5, NO}, 0x0, false, 0, false, 0},
    {{0x33E48D3C, NO}, 0x0, false, 0, false, 0},
    {{0x33E46F23, NO}, 0x0, false, 0, false, 0},
    {{0x3712868A, NO}, 0x1, false, 0, true, 0},
    {{0x372F7BDC, NO}, 0x10, false, 0, false, 4},
    {{0x370D234D, 0x33E3FEA7}, 0x10, false, 0, false, 4},
    {{0x33E46E31, NO}, 0x10, false, 0, false, 4},
    {{0x37128598, NO}, 0x11, false, 0, true, 4},
    {{0x31B7057B, NO}, 0x18, false, 0, false, 4},
    {{0x372F7CCE, NO}, 0x18, false, 0, false, 4},
    {{0x300025FB, NO}, 0x18, false, 0, false, 4},
    {{0x370D243F, NO}, 0x18, false, 0, false, 4},
    {{-3, NO}, 0x20, false, 0x2, false, 4},
    {{-3, NO}, 0x20, false, 0x2, false, 0},
    {{0x3001CE8E, NO}, 0x30, false, 0, false, 4},
    {{0x30022D0D, NO}, 0x30, false, 0, false, 4},
    {{0x33BBD495, NO}, 0x30, false, 0, false, 4},
    MOVE(0x365BE353),
    MOVE(0x337428C9),
    MOVE(0x3712C1C2),
    MOVE(0x372C6088),
    MOVE(0x365BD0E4),
    MOVE(0x37136D6F),
    MOVE(0x372D0C35),
    MOVE(0x365BEA51),
    MOVE(0x304ED229),
    MOVE(0x304FEF53),
    MOVE(0x371386DC),
    MOVE(0x372D25A2),
    {{0x35A3BF31, 0}, 0x40, false, 0x8, false, 0},
    {{0x365BF223, 0x37316AC3}, 0x40, false, 0x8, false, 0},
    MOVE(0x36FF1A97),
    MOVE(0x304FEF10),
    {{0x35B1C59C, NO}, 0x50, false, 0, false, 4},
    {{0x33D7112B, 0x300F0B66}, 0x50, false, 0x400, false, 4},
    {{0x3712868A, NO}, 0x110, false, 0x20, true, 0},
    {{0x30321B82, NO}, 0x110, false, 0x1, false, 0},
    {{0x3158BD67, NO}, 0x110, false, 0x1, false, 0},
    {{0x36557AF2, NO}, 0x110, false, 0x1, false, 0},
    {{0x3719E6E0, NO}, 0x110, false, 0x1, false, 0},
    {{0x305EA15B, NO}, 0x110, false, 0, false, 0},
    {{0x337C96C1, NO}, 0x120, false, 0x20, true, 4},
    {{0x3001DCFE, NO}, 0x120, false, 0x20, true, 4},
    {{0x3011E7B1, NO}, 0x120, false, 0x20, true, 4},
    {{0x34D2901F, NO}, 0x120, true, 0x20, true, 4},
    {{-4, NO}, 0x120, false, 0, false, 4},
    {{0x34249693, NO}, 0x120, false, 0x1, false, 4},
    {{0x35621277, NO}, 0x120, false, 0x1, false, 4},
    {{0x30398267, NO}, 0x120, false, 0x1, false, 4},
    {{0x3160244C, NO}, 0x120, false, 0x1, false, 4},
    {{0x305009BE, NO}, 0x120, false, 0x1, false, 4},
    {{0x3176ABA3, NO}, 0x120, false, 0x1, false, 4},
    {{0x37306E37, 0x30500FF1}, 0x120, false, 0x1, false, 4},
    {{0x338019B5, NO}, 0x180, false, 0, false, 4},
    {{0x36738A6D, NO}, 0x180, false, 0, false, 4},
    {{0x338019B5, 0x36D2D133}, 0x200, false, 0x410, false, 4},
    {{0x3001EFF5, NO}, 0x201, false, 0x410, false, 4},
    {{0x33E47BF0, NO}, 0x200, false, 0x410, false, 0},
    {{0x33D7112B, 0x300F0B66}, 0x201, false, 0x410, false, 4},
    {{-2, NO}, 0x300, false, 0, false, 4},
    {{-2, NO}, 0x300, false, 0, false, 0},
    {{0x30213BC4, NO}, 0x500, false, 0, false, 7},
    {{0x30213BC4, NO}, 0x500, false, 0x400, false, 4},
};
#undef MOVE

// Idle emotes a class with the emote flag may fidget with (sorted for the bisection).
constexpr u32 IDLE_EMOTES[] = {0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6};
// Stand-pose variants 1..5.
constexpr u32 POSE_IDS[5] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

// These are row numbers in KINDS. When kind 7 ends, AvCharAnimEnded plays kind 3, so both combat
// choices arrive at the same idle.
constexpr u32 KIND_IDLE_4000 = 0, KIND_IDLE_2000 = 1, KIND_IDLE = 2, KIND_COMBAT_IDLE = 3,
              KIND_COMBAT_IDLE2 = 7;

// The hash key is read from the table's own name, so the table must be set before the entry is
// added and must stay alive while the entry is in the hash.
struct CacheEntry {
    CCharAnimTable *table;
    THashLink link;
    const wchar *GetHashName() const { return table->m_name; }
};

// The hash holds every table; the idle list holds those whose last user has gone, oldest release
// first. While purged is false, lastPurgeMs means nothing and the next purge scans at once.
struct Cache {
    THashDeclare<CacheEntry, HashKeyStrI, offsetof(CacheEntry, link)> hash;
    TListDeclare<CCharAnimTable, offsetof(CCharAnimTable, m_idleLink)> idle;
    u32 lastPurgeMs = 0;
    bool purged = false;
    u32 count = 0;
    Cache() {
        hash.m_maxSlotCount = CHAR_ANIM_TABLE_SLOTS_MAX;
        hash.SetSlotCount(8);
    }
};
Cache &C() {
    static Cache cache;
    return cache;
}

// A lower-bound bisection that needs the runs sorted by id. The result is a position in
// m_dataArray, not a sequence index. If an id has several runs, the first one is found, which the
// stable sort makes the earliest in the model.
i32 FindRun(const CCharAnimTable *table, u32 id) {
    const TArray<CCharAnimTable::Run> &runs = table->m_dataArray;
    u32 lo = 0, hi = runs.Count();
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (runs[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // When every id is smaller, lo ends at the count, so the bound has to be tested before the run
    // is read.
    return lo < runs.Count() && runs[lo].id == id ? (i32)lo : CELL_NONE;
}

// Undoes Acquire by hand: both links go before the memory they live in, and the explicit
// destructor calls pair with placement new on ALLOC memory. The caller makes sure that only the
// cache's reference is left.
void DestroyEntry(CacheEntry *entry) {
    Cache &c = C();
    c.hash.Unlink(entry);
    entry->table->m_idleLink.Unlink();
    entry->table->~CCharAnimTable();
    FREE(entry->table);
    entry->~CacheEntry();
    FREE(entry);
    --c.count;
}

CacheEntry *FindEntry(const wchar *name) {
    return C().hash.Find(name);
}

// No timer drives this; it runs when tables are acquired or released, at most once per
// CHAR_ANIM_PURGE_MS. An idle table may therefore outlive its time until the next such call.
void Purge() {
    Cache &c = C();
    const u32 now = TimeGetMs();
    if (c.purged && now - c.lastPurgeMs < CHAR_ANIM_PURGE_MS) return;
    c.purged = true;
    c.lastPurgeMs = now;
    for (CCharAnimTable *table = c.idle.Head(); table;) {
        // The next table is fetched first because DestroyEntry frees this one together with its
        // link.
        CCharAnimTable *next = c.idle.Next(table);
        // The unsigned difference stays right when the millisecond clock wraps: released at
        // 0xFFFFFF00 and checked at 0x100 gives 512 ms.
        if (now - table->m_releaseMs > CHAR_ANIM_IDLE_MS) DestroyEntry(FindEntry(table->m_name));
        table = next;
    }
}

// Returns the table with one reference added, which the caller gives back through
// CharAnimTableRelease. A table that already exists under the name is returned as it was built;
// the ids, points and emoteFlag of this call are then ignored.
CCharAnimTable *Acquire(const wchar *name, const u32 *ids, u32 idCount, const u32 *points, u32 pointCount,
                        bool emoteFlag) {
    // The purge comes before the lookup because it may free the very entry the name would find.
    Purge();
    Cache &c = C();
    CacheEntry *entry = FindEntry(name);
    if (!entry) {
        entry = new (ALLOC(sizeof(CacheEntry))) CacheEntry();
        entry->table = new (ALLOC(sizeof(CCharAnimTable)))
            CCharAnimTable(name, ids, idCount, points, pointCount, emoteFlag);
        // A new table thus leaves here with a count of 2, and a count of 1 means that nobody but
        // the cache holds it.
        entry->table->m_refCount = 1; // the cache's own
        // This hash must agree with the one Find derives from the name, or the entry would be
        // filed where lookups do not search.
        c.hash.Add(entry, StrHashI(entry->table->m_name));
        ++c.count;
    }
    CCharAnimTable *table = entry->table;
    // A table in use must not stay on the idle list, where Purge judges by release time alone and
    // would free it.
    table->m_idleLink.Unlink();
    ++table->m_refCount;
    return table;
}

// A kind outside the table has no bits, so AvCharPlay clears nothing for a character whose
// m_animation is not a valid kind.
u32 StateBitsOf(i32 kind) {
    return kind >= 0 && kind < CHAR_ANIMATIONS ? KINDS[kind].stateBits : 0;
}

bool InCombat(const AvChar *c) {
    return (c->m_viewFlags & AV_CHAR_VIEW_COMBAT) != 0;
}

// The low three bits give 0 to 7: 0 to 4 choose kind 7, five times in eight, and 5 to 7 choose
// kind 3.
i32 CombatIdle() {
    return (RandNext() & 7) < 5 ? KIND_COMBAT_IDLE2 : KIND_COMBAT_IDLE;
}

} // namespace

// ---- the tables -------------------------------------------------------------------------------------------

const AvCharKind &AvCharGetKind(i32 kind) {
    ASSERTMSG(kind >= 0 && kind < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    return KINDS[kind];
}

u32 AvCharKindPriority(i32 kind) {
    return kind >= 0 && kind < CHAR_ANIMATIONS ? KINDS[kind].priority : 0;
}

// Maps a lowercase letter to 0 to 22, one digit in base 23. Some letters share a value (j and k
// give 9, q and v give 15, x and z give 21), but the twelve stance letters all differ.
u32 AvCharLetterValue(char x) {
    i32 v = x - 'a';
    if (x >= 'k') v -= 1;
    if (x >= 'v') v -= 1;
    if (x == 'v') v -= 4;
    if (x == 'z') v -= 1;
    if (x >= 'z') v -= 1;
    return (u32)v;
}

// The arithmetic wraps at 32 bits, which makes an id 0x30000000 + 23 * (base - 0x30000000) +
// letter value. Base 0x30000000 gives 0x30000000 with 'a' and 0x30000001 with 'b'; base 0x33E46F23
// with 'u' gives 0x8985FC38.
u32 AvCharAnimationId(u32 base, char letter) {
    return 23u * base + AvCharLetterValue(letter) - 0x20000000u;
}

char AvCharStanceLetter(u32 stance) {
    ASSERT(stance < CHAR_STANCES);
    return STANCES[stance].letter;
}

const u8 *AvCharStancePreferences(u32 stance) {
    ASSERT(stance < CHAR_STANCES);
    return STANCES[stance].preferences;
}

CCharAnimTable::CCharAnimTable(const wchar *name, const u32 *sequenceIds, u32 sequenceCount,
                               const u32 *actionPoints, u32 actionPointCount, bool emoteFlag)
    : m_dataArray(64), m_emotes(4), m_actionPoints(8) {
    StrCopy(m_name, name ? name : u"", 260);
    for (u32 i = 0; i < actionPointCount; ++i) m_actionPoints.Add(actionPoints[i]);
    // CharAnimHasActionPoint searches by bisection and needs this order.
    std::sort(m_actionPoints.Ptr(), m_actionPoints.Ptr() + m_actionPoints.Count());
    // Neighbouring equal ids collapse into one run of id, first index and length: A, A, B becomes
    // (A, 0, 2) and (B, 2, 1). The members of a run are the interchangeable variations of one
    // animation.
    for (u32 i = 0; i < sequenceCount;) {
        u32 end = i + 1;
        while (end < sequenceCount && sequenceIds[end] == sequenceIds[i]) ++end;
        // A model with 65,536 runs or more (a broken file) keeps the first 65,535.
        if (m_dataArray.Count() + 1 >= CHAR_ANIM_TABLE_MAX_RUNS) {
            LogPrintf(2, u"AgentView: animation table %s capped at %u runs", m_name,
                      CHAR_ANIM_TABLE_MAX_RUNS - 1);
            break;
        }
        const u32 id = sequenceIds[i];
        m_dataArray.Add({id, i, end - i});
        // The remainder is the letter value packed into the id, so only ids with letter value 4
        // reach the list search. An emote is added once per run, however many variations it has.
        if (emoteFlag && (id - 0x30000000u) % 23u == 4 &&
            std::binary_search(std::begin(IDLE_EMOTES), std::end(IDLE_EMOTES), id))
            m_emotes.Add(id);
        i = end;
    }
    ASSERTMSG(m_dataArray.Count() < CHAR_ANIM_TABLE_MAX_RUNS, "m_dataArray.Count() < (1 << 16)");
    // The model's table may list ids out of order; the runs are searched by bisection.
    std::stable_sort(m_dataArray.Ptr(), m_dataArray.Ptr() + m_dataArray.Count(),
                     [](const Run &a, const Run &b) { return a.id < b.id; });
    // Cells will store positions in the sorted runs, so the runs must not be added to or reordered
    // once resolving has begun.
    std::fill(std::begin(m_lookup), std::end(m_lookup), CELL_UNRESOLVED);
}

CCharAnimTable *CharAnimTableGet(HModel model, bool emoteFlag) {
    wchar name[260] = {};
    ModelGetFileName(model, 260, name);
    if (CacheEntry *entry = FindEntry(name)) {
        Purge();
        entry->table->m_idleLink.Unlink();
        ++entry->table->m_refCount;
        return entry->table;
    }
    // Reading the ids from the model is left for a cache miss; Acquire then builds the table from
    // them.
    TArray<u32> ids(64), points(8);
    ModelGetSequenceIds(model, &ids);
    ModelGetActionPointIds(model, &points);
    return Acquire(name, ids.Ptr(), ids.Count(), points.Ptr(), points.Count(), emoteFlag);
}

// Shares the cache with tables read from models, keyed by name alone, so a name already in use
// returns the existing table whatever ids are passed. The reference must be released in the same
// way.
CCharAnimTable *CharAnimTableGetFromIds(const wchar *name, const u32 *sequenceIds, u32 sequenceCount,
                                        const u32 *actionPoints, u32 actionPointCount, bool emoteFlag) {
    return Acquire(name, sequenceIds, sequenceCount, actionPoints, actionPointCount, emoteFlag);
}

void CharAnimTableRelease(CCharAnimTable *table) {
    if (!table) return;
    // Purging before the count drops means that the table being released is not yet on the idle
    // list and cannot be freed by this call.
    Purge();
    ASSERTMSG(table->m_refCount > 1, "ptr->GetRefCount() > 1");
    // Down to the cache's own reference, the table is stamped and queued at the tail, which keeps
    // the list in release order. An Acquire before it expires takes it back with its resolved
    // cells intact.
    if (--table->m_refCount == 1) {
        table->m_releaseMs = TimeGetMs();
        C().idle.LinkTail(table);
    }
}

// Every user must have released its table by now, since the tables are destroyed without regard to
// their idle time.
void CharAnimTableClear() {
    Cache &c = C();
    while (CacheEntry *entry = c.hash.Head()) {
        ASSERTMSG(entry->table->GetRefCount() == 1, "ptr->GetRefCount() == 1");
        DestroyEntry(entry);
    }
    c.purged = false;
}

u32 CharAnimTableCount() {
    return C().count;
}

// Finds a run for the stance and kind, searching by base, then by fallback of that base, then by
// stance. The search is done once per table and remembered; the variation within the run is drawn
// anew on each call. Failure gives found false and id -1.
AvCharResolved CharAnimResolve(CCharAnimTable *table, u32 stance, i32 kind) {
    ASSERT(table && stance < CHAR_STANCES);
    const AvCharKind &row = AvCharGetKind(kind);
    i32 &cell = table->m_lookup[stance + CHAR_STANCES * (u32)kind];
    if (cell == CELL_UNRESOLVED) {
        // Marking the cell as failed first lets the loops run while nothing is found, and keeps a
        // fruitless search from being repeated.
        cell = CELL_NONE;
        for (u32 b = 0; b < 2 && cell == CELL_NONE; ++b) {
            if (row.base[b] < 0) continue;
            for (u32 attempt = 0; attempt <= SEQ_FALLBACKS && cell == CELL_NONE; ++attempt) {
                const u32 base = AvSeqGetFallback((u32)row.base[b], attempt);
                // A missing fallback skips only this attempt; later ones are still asked for.
                if (base == SEQ_NONE) continue;
                // With exactFirst the first attempt looks only for the character's own stance,
                // leaving other stances to the later attempts.
                const u32 tries = attempt == 0 && row.exactFirst ? 1 : 8;
                u32 tried = 0;
                for (u32 p = 0; p < tries && cell == CELL_NONE; ++p) {
                    const u32 s = STANCES[stance].preferences[p];
                    tried |= 1u << s;
                    cell = FindRun(table, AvCharAnimationId(base, STANCES[s].letter));
                }
                // After the eight preferences, the stances not yet tried follow in table order.
                // For stance 0 those are 2, 6, 10 and 11.
                if (tries == 8)
                    for (u32 s = 0; s < CHAR_STANCES && cell == CELL_NONE; ++s)
                        if (!(tried & (1u << s)))
                            cell = FindRun(table, AvCharAnimationId(base, STANCES[s].letter));
            }
        }
    }
    if (cell == CELL_NONE) return {false, -1, 0};
    const CCharAnimTable::Run &run = table->m_dataArray[(u32)cell];
    // A run starting at 10 with 3 members yields 10, 11 or 12; a single member draws no random
    // number.
    const u32 seq = run.count < 2 ? run.first : run.first + RandNext() % run.count;
    // The id is the one actually found, so it may carry another stance's letter or come from a
    // fallback base. Ids from 0x80000000 up turn negative in the cast.
    return {true, (i32)run.id, (i32)seq};
}

// A plain lookup with no fallback bases, cached cell or random choice. It tries the stance, its
// next two preferences and then 'u': for stance 1 that is s, d, t, u.
i32 CharAnimFindFirst(const CCharAnimTable *table, u32 stance, u32 base) {
    const u8 *prefs = STANCES[stance].preferences;
    const char letters[4] = {STANCES[stance].letter, STANCES[prefs[1]].letter, STANCES[prefs[2]].letter, 'u'};
    for (char letter : letters) {
        const i32 run = FindRun(table, AvCharAnimationId(base, letter));
        if (run != CELL_NONE) return (i32)table->m_dataArray[(u32)run].first;
    }
    return SEQ_INDEX_UNDEFINED;
}

bool CharAnimHasActionPoint(const CCharAnimTable *table, u32 id) {
    const TArray<u32> &points = table->m_actionPoints;
    return std::binary_search(points.Ptr(), points.Ptr() + points.Count(), id);
}

// Test the result against -1 exactly: an emote id with its top bit set is also negative as an i32.
i32 CharAnimRandomEmote(const CCharAnimTable *table) {
    if (!table->m_emotes.Count()) return -1;
    return (i32)table->m_emotes[RandNext() % table->m_emotes.Count()];
}

// Matches the exact id with no stance or base fallback. Either output pointer may be null, and on
// a miss both are left untouched.
bool CharAnimHasId(const CCharAnimTable *table, u32 id, u32 *first, u32 *count) {
    const i32 run = FindRun(table, id);
    if (run == CELL_NONE) return false;
    if (first) *first = table->m_dataArray[(u32)run].first;
    if (count) *count = table->m_dataArray[(u32)run].count;
    return true;
}

// The main item decides both results, and types not listed give 0 and 0. weaponSoundClass counts
// only for types 22 and 26.
void AvCharStanceFromItems(u32 mainType, u32 offType, bool twoHanded, u32 weaponSoundClass, u32 *stance,
                           u32 *soundClass) {
    u32 s = 0, sound = 0;
    switch (mainType) {
    case 2: s = 2, sound = 2; break;
    case 5: s = 4, sound = 1; break;
    case 6: s = twoHanded ? 3 : 6, sound = 0; break;
    case 15: s = 3, sound = 3; break;
    case 22: s = 7, sound = weaponSoundClass; break;
    case 26: s = 8, sound = weaponSoundClass; break;
    case 27: s = 2, sound = 7; break;
    case 28:
    case 42: s = 5, sound = 0; break;
    case 32: s = 9, sound = 4; break;
    case 35: s = 10, sound = 5; break;
    case 36: s = 11, sound = 6; break;
    default: break;
    }
    // The off hand overrides the stance but not the sound: main type 27 with off type 24 gives
    // stance 1 and sound 7.
    if (offType == 24 && mainType != 22 && mainType != 36) s = 1;
    *stance = s;
    *soundClass = sound;
}

// Numbers eight 45-degree sectors clockwise from straight ahead, with y pointing up. The limits
// are the cosines of 22.5 and 67.5 degrees, so the facing must have unit length; the velocity must
// not be zero. Facing (1, 0), a velocity of (0, 1) gives 6, (0, -1) gives 2 and (1, 1) gives 7.
u32 AvCharMoveDirection(f32 vx, f32 vy, f32 fx, f32 fy) {
    const f32 length = std::sqrt(vx * vx + vy * vy);
    vx /= length;
    vy /= length;
    const f32 d = fx * vx + fy * vy, c = vy * fx - fy * vx;
    if (d > 0.92388f) return 0;
    if (d < -0.92388f) return 4;
    if (d > 0.382683f) return c >= 0 ? 7 : 1;
    if (d > -0.382683f) return c >= 0 ? 6 : 2;
    return c >= 0 ? 5 : 3;
}

// ---- choosing ---------------------------------------------------------------------------------------------

CCharAnimTable *AvCharAnimTable(const AvChar *c) {
    return c->m_morphAnimTable ? c->m_morphAnimTable : c->m_animTable;
}

// Returns CHAR_ANIMATIONS, which is no valid kind, when the character neither moves nor turns.
// Callers must check for it before playing.
i32 AvCharChooseMoveKind(const AvChar *c) {
    const f32 vx = c->m_velocity.x, vy = c->m_velocity.y;
    const f32 speed2 = vx * vx + vy * vy;
    if (speed2 == 0) {
        if (c->m_flags & AV_AGENT_FLAG_TURN_POSITIVE) return 31;
        if (c->m_flags & AV_AGENT_FLAG_TURN_NEGATIVE) return 32;
        return CHAR_ANIMATIONS;
    }
    // Columns are the directions of AvCharMoveDirection. Directions 3 to 5 give the same kinds in
    // every row, so speed and combat matter only for the others.
    static constexpr u8 TABLES[5][8] = {{29, 29, 29, 20, 18, 19, 29, 29},
                                        {30, 30, 26, 20, 18, 19, 25, 30},
                                        {21, 23, 26, 20, 18, 19, 25, 22},
                                        {24, 28, 26, 20, 18, 19, 25, 27},
                                        {17, 17, 17, 20, 18, 19, 17, 17}};
    const u32 direction = AvCharMoveDirection(vx, vy, c->m_facing[0], c->m_facing[1]);
    // The limits are squared speeds, 315 and 150, which avoids a root. At speed 200 in direction 1
    // a character in combat gets kind 23 and one out of combat 28; below 150 it gets 17.
    u32 row = 4;
    if (c->m_dataVisible.status & 0x8)
        row = 0;
    else if (c->m_player && speed2 >= 99225.0f)
        row = 1;
    else if (speed2 >= 22500.0f && InCombat(c))
        row = 2;
    else if (speed2 >= 22500.0f)
        row = 3;
    return TABLES[row][direction];
}

// The order of the tests is the precedence: death, then the two status bits, then combat. Out of
// combat, class flag 0x8000 still gives a combat idle one time in four.
i32 AvCharChooseIdleKind(const AvChar *c) {
    if (c->m_viewFlags & AV_CHAR_VIEW_DEAD) return 61;
    const u32 status = c->m_dataVisible.status;
    if (status & 0x4000) return KIND_IDLE_4000;
    if (status & 0x2000) return KIND_IDLE_2000;
    if (InCombat(c) || ((c->m_classFlags & 0x8000) && (RandNext() & 3) == 3)) return CombatIdle();
    return KIND_IDLE;
}

i32 AvCharChooseStationaryKind(const AvChar *c) {
    // Tested before movement, since a dead character that still has velocity would otherwise get a
    // movement kind.
    if (c->m_viewFlags & AV_CHAR_VIEW_DEAD) return 61;
    const i32 move = AvCharChooseMoveKind(c);
    return move == CHAR_ANIMATIONS ? AvCharChooseIdleKind(c) : move;
}

// ---- playing ----------------------------------------------------------------------------------------------

void AvCharPlaySequence(AvChar *c, i32 animationId, i32 seqIndex, f32 seconds) {
    // Only the choice is recorded here; AvCharApplySequence later starts it on the model and arms
    // its triggers.
    c->m_viewFlags |= AV_CHAR_VIEW_SEQ_CHANGED;
    // Asking again for a sequence that already loops lets it run on without a jump; a different
    // one, or one played once, starts from the beginning.
    if (seqIndex != c->m_seqIndex || !(c->m_animState & AV_CHAR_STATE_LOOPS))
        c->m_viewFlags |= AV_CHAR_VIEW_RESTART;
    if (seqIndex == SEQ_INDEX_UNDEFINED || !c->m_model) {
        // With nothing to play, a nominal length of one second still lets the end trigger fire and
        // the character move on.
        c->m_seqDuration = 1.0f;
        c->m_animRate = 1.0f;
    } else {
        c->m_seqDuration = AvSeqGetDuration(c->m_model, (u32)seqIndex);
        // Infinity asks for the sequence's own speed. Otherwise a 2-second sequence to be shown in
        // 0.5 seconds gets rate 4.
        f32 rate = std::isinf(seconds) ? 1.0f : c->m_seqDuration / seconds;
        // Written as negated comparisons so that a NaN rate also falls back to 1, as do zero and
        // negative rates. Only a rate above the limit is logged.
        if (!(rate <= CHAR_ANIM_RATE_LIMIT) || !(rate > 0)) {
            if (rate > CHAR_ANIM_RATE_LIMIT) AvLogAgent(2, c->m_agentId, u"Animation scale limit exceeded");
            rate = 1.0f;
        }
        c->m_animRate = rate;
    }
    c->m_seqIndex = seqIndex;
    c->m_seqId = animationId;
}

void AvCharPlay(AvChar *c, i32 kind, i32 animationId, i32 seqIndex, f32 seconds) {
    ASSERTMSG(kind >= 0 && kind < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    const AvCharKind &row = KINDS[kind];
    // The complement binds before the OR: the old kind's bits are cleared, except the attack bit,
    // which is settled two lines below. This must run before m_animation is overwritten.
    c->m_animState &= ~StateBitsOf(c->m_animation) | AV_CHAR_STATE_ATTACKS;
    c->m_animState |= row.stateBits;
    // The attack bit survives only if the new kind sets it itself or is marked to keep it.
    if (!row.keeps20 && !(row.stateBits & AV_CHAR_STATE_ATTACKS)) c->m_animState &= ~AV_CHAR_STATE_ATTACKS;
    c->m_animation = kind;
    AvCharPlaySequence(c, animationId, seqIndex, seconds);
}

// The kind and its state bits change even when there is no table or nothing resolves; the
// animation id is then -1.
void AvCharPlayKindTimed(AvChar *c, i32 kind, f32 seconds) {
    CCharAnimTable *table = AvCharAnimTable(c);
    const AvCharResolved r = table ? CharAnimResolve(table, c->m_stance, kind) : AvCharResolved{false, -1, 0};
    AvCharPlay(c, kind, r.animationId, r.seqIndex, seconds);
}

void AvCharPlayKind(AvChar *c, i32 kind) {
    AvCharPlayKindTimed(c, kind, std::numeric_limits<f32>::infinity());
}

// Carries out what AvCharPlaySequence recorded. Several plays before this call collapse into one,
// and only the last reaches the model.
void AvCharApplySequence(AvChar *c) {
    if (!(c->m_viewFlags & (AV_CHAR_VIEW_SEQ_CHANGED | AV_CHAR_VIEW_RESTART))) return;
    const bool restart = (c->m_viewFlags & AV_CHAR_VIEW_RESTART) != 0;
    c->m_viewFlags &= ~(AV_CHAR_VIEW_SEQ_CHANGED | AV_CHAR_VIEW_RESTART);
    const u32 flags = c->m_animation < CHAR_ANIMATIONS ? KINDS[c->m_animation].playFlags : 0;
    if (restart && c->m_seqIndex != SEQ_INDEX_UNDEFINED && c->m_model) {
        const u32 extra = (c->m_flags & AV_AGENT_FLAG_MODEL_PICK) ? 0 : MODEL_PLAY_NO_TRANSITION;
        ModelPlaySequenceIndex(c->m_model, (u32)c->m_seqIndex, flags | extra);
    }
    // This bit describes the sequence now in force; the next AvCharPlaySequence reads it to decide
    // whether a restart is needed.
    if (flags & MODEL_PLAY_ONCE)
        c->m_animState &= ~AV_CHAR_STATE_LOOPS;
    else
        c->m_animState |= AV_CHAR_STATE_LOOPS;
    // Triggers of the previous sequence go before new ones are armed, or its end could be reported
    // in the middle of this one.
    if (c->m_animState & AV_CHAR_STATE_TRIGGER_END) AvCharCancelTriggers(c, AV_CHAR_TRIGGER_ANIM_END);
    if (c->m_animState & AV_CHAR_STATE_TRIGGER_FOOT) AvCharCancelTriggers(c, AV_CHAR_TRIGGER_FOOTSTEP);
    const f32 rate = c->m_animRate > 0 ? c->m_animRate : 1.0f;
    const bool steps =
        AvMapGetKind() == 1 ? (c->m_viewFlags & AV_CHAR_VIEW_PARTY) : (c->m_viewFlags & AV_CHAR_VIEW_OWN);
    if (steps && c->m_model && c->m_seqIndex != SEQ_INDEX_UNDEFINED) {
        const u32 events[2] = {2, 6};
        for (u32 foot = 0; foot < 2; ++foot) {
            // Times within the sequence are divided by the rate to get real time: a step at 0.6
            // seconds at rate 2 fires after 0.3. A time that is not finite arms nothing.
            const f32 at = AvSeqGetEventTime(c->m_model, (u32)c->m_seqIndex, events[foot]);
            if (std::isfinite(at))
                AvCharArmTrigger(c, AV_CHAR_TRIGGER_FOOTSTEP, at / rate, (void *)(uintptr_t)foot);
        }
    }
    // The trigger carries the kind it was armed for, as m_animation may have changed by the time
    // it fires. Looping sequences get one too, which is how they are chosen afresh or prolonged.
    AvCharArmTrigger(c, AV_CHAR_TRIGGER_ANIM_END, c->m_seqDuration / rate, (void *)(uintptr_t)c->m_animation);
}

// Decides what follows a finished kind. The parameter is the kind that ended, while m_animation is
// the current one; kinds not covered by a case or range are left as they are.
void AvCharAnimEnded(AvChar *c, i32 kind) {
    switch (kind) {
    // Playing the kind again resolves it again, so an idle can move to another variation of its
    // run.
    case 0:
    case 1:
    case 2: AvCharPlayKind(c, kind); return;
    case 3: AvCharPlayKind(c, InCombat(c) ? CombatIdle() : AvCharChooseIdleKind(c)); return;
    // Each of these leads into the idle four rows earlier, for example 6 into 2.
    case 4:
    case 5:
    case 6:
    case 7: AvCharPlayKind(c, kind - 4); return;
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
    case 33:
    case 34:
    case 55: AvCharPlayKind(c, AvCharChooseStationaryKind(c)); return;
    case 12:
    case 58:
    case 59: AvCharPlayKind(c, AvCharChooseIdleKind(c)); return;
    // These kinds have no base to resolve, so the id and sequence already on the character are
    // played again.
    case 13:
    case 60: AvCharPlay(c, kind, c->m_seqId, c->m_seqIndex, std::numeric_limits<f32>::infinity()); return;
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40: AvCharPlayKind(c, c->m_animation); return;
    case 56: {
        CCharAnimTable *table = AvCharAnimTable(c);
        if (AvCharKindPriority(c->m_animation) <= 0x200 && table &&
            CharAnimResolve(table, c->m_stance, 57).found)
            AvCharPlayKind(c, 57);
        return;
    }
    case 57: AvCharPlayKind(c, 57); return;
    case 62: {
        // The dying animation ends: what was still to be shown is dropped; its effects stay queued, unbound.
        while (AvActionChar *action = c->m_actionQueue.Head()) AvCharFreeAction(action);
        if (c->m_viewFlags & AV_CHAR_VIEW_LOCAL_CONTROLLED)
            FrameBroadcastMessage(UI_MSG_PLAYER_DIED, (void *)(uintptr_t)c->m_agentId, nullptr);
        if (c->m_shadow) AvShadowSetFadeTime((HShadow)c->m_shadow, 5.0f);
        return;
    }
    default:
        if (kind >= 41 && kind <= 52) {
            // Combat is entered before the choice because both the movement row and the idle
            // depend on the combat state.
            AvCharEnterCombat(c);
            AvCharPlayKind(c, AvCharChooseStationaryKind(c));
        } else if ((kind >= 17 && kind <= 20) || (kind >= 24 && kind <= 30)) {
            // The same looping sequence goes on without a restart; this mainly renews the end and
            // footstep triggers, and sets a timed rate back to 1.
            AvCharPlaySequence(c, c->m_seqId, c->m_seqIndex, std::numeric_limits<f32>::infinity());
        }
        return;
    }
}

// Returns the sequence started, or -1 when a kind of priority above 0x300 is playing or the model
// lacks the id. One scripted animation may replace another, since both scripted kinds have exactly
// 0x300.
i32 AvCharPlayScripted(AvChar *c, u32 animationId, bool loop, u32 variant) {
    if (AvCharKindPriority(c->m_animation) > 0x300) return -1;
    CCharAnimTable *table = AvCharAnimTable(c);
    u32 first = 0, count = 0;
    if (!table || !CharAnimHasId(table, animationId, &first, &count) || !count) return -1;
    // Variant 0 is random; others count from 1 and wrap, so variant 5 of a run of 3 picks its
    // second member.
    const u32 seq = first + (variant == 0 ? RandNext() % count : (variant - 1) % count);
    AvCharPlay(c, loop ? 60 : 59, (i32)animationId, (i32)seq, std::numeric_limits<f32>::infinity());
    return (i32)seq;
}

// Only the looping kind needs ending; kind 59 runs out and returns to an idle by itself.
void AvCharEndScripted(AvChar *c) {
    if (c->m_animation == 60) AvCharPlayKind(c, AvCharChooseStationaryKind(c));
}

void AvCharHoldPose(AvChar *c, bool on) {
    if (!on) {
        // A release plays the leave-pose kind only while no pose has been held; a held pose stays held.
        if (!(c->m_viewFlags & AV_CHAR_VIEW_POSE_HELD)) AvCharPlayKind(c, 16);
        return;
    }
    c->m_viewFlags |= AV_CHAR_VIEW_POSE_HELD;
    // Poses 1 to 5 play their own id if the model has it, without stance fallbacks; if it does
    // not, kind 16 is resolved in the ordinary way.
    const u32 v = c->m_dataVisible.pose;
    CCharAnimTable *table = AvCharAnimTable(c);
    u32 first = 0, count = 0;
    // Variants above 5 have no explicit id: they resolve kind 16 like variant 0.
    if (v >= 1 && v <= 5 && table && CharAnimHasId(table, POSE_IDS[v - 1], &first, &count)) {
        const u32 seq = count < 2 ? first : first + RandNext() % count;
        AvCharPlay(c, 16, (i32)POSE_IDS[v - 1], (i32)seq, std::numeric_limits<f32>::infinity());
        return;
    }
    AvCharPlayKind(c, 16);
}

// Only kinds 2 and 3 are chosen again at once. Any other kind keeps the sequence found for the old
// stance until it is next resolved.
void AvCharSetStance(AvChar *c, u32 stance) {
    if (stance == c->m_stance) return;
    c->m_stance = (u8)stance;
    if (c->m_animation == KIND_IDLE || c->m_animation == KIND_COMBAT_IDLE)
        AvCharPlayKind(c, AvCharChooseStationaryKind(c));
}
