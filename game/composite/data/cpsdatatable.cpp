/*
 * Parses the composite data bytes into three linked tables and answers queries on them.
 * CompositeDataParse walks the layout and reports each value through callbacks; the loader's
 * callbacks store the values and refuse those out of range. CompositeDataLoadBytes then checks the
 * id lists against the records and sets s_loaded only if everything passed.
 */
#include "game/composite/data/cpsdata.h"

#include "base/core/assert.h"
#include "game/const/programmer/constchar.h"

#include <cstring>

namespace {

constexpr u32 MAX_IDS = 0xFFFF; // the starts are u16

// Texture slots have 1; the geometry slots 0 and 5 and the finished model in slot 10 have 0.
const u8 s_fileFlags[COMPOSITE_FILES] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// Each count and start here selects a run in s_ids, and each id there indexes s_items.
TArray<CompositeTypeTable> s_type;
TArray<u16> s_ids;
TArray<CompositeRecord> s_items;
bool s_loaded;

// Little-endian whatever the machine, and without alignment needs: bytes 34 12 give 0x1234.
u32 ReadU16(const u8 *p) {
    return p[0] | (u32)p[1] << 8;
}
u32 ReadU32(const u8 *p) {
    return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

// The loader's callbacks: fill the tables and check what the layout alone does not.
bool LoadRaceCount(void *, u32 races) {
    s_type.SetCount(races);
    return true;
}
bool LoadIdList(void *, u32 race, u32 profession, u32 type, u32 count, const u8 *ids) {
    // Checked before the casts below, so neither count nor start can lose bits.
    if (s_ids.Count() + count > MAX_IDS) return false;
    CompositeTypeTable &t = s_type[race];
    t.count[profession][type] = (u16)count;
    // Taken before the ids are appended, so it points at the first of them.
    t.start[profession][type] = (u16)s_ids.Count();
    for (u32 i = 0; i < count; ++i) s_ids.Add((u16)ReadU16(ids + 2 * i));
    return true;
}
bool LoadRecord(void *, u32 word) {
    // The type field has 10 bits and could hold 1023, so it is checked before anyone uses it as an
    // index.
    if ((word >> COMPOSITE_TYPE_SHIFT) >= COMPOSITE_TYPES) return false;
    if (((word >> COMPOSITE_PROFESSION_SHIFT) & 0xF) >= COMPOSITE_PROFESSIONS) return false;
    CompositeRecord r{};
    r.word = word;
    s_items.Add(r);
    return true;
}
bool LoadFileId(void *, u32 slot, u32 fileId) {
    // Belongs to the record added last, which relies on the parser reporting a record before its
    // files. Slots not reported stay 0.
    s_items.Top().file[slot] = fileId;
    return true;
}
constexpr CompositeDataParseProcs s_loadProcs = {LoadRaceCount, LoadIdList, LoadRecord, LoadFileId};

} // namespace

u32 CompositeDataParse(const u8 *bytes, u32 size, const CompositeDataParseProcs &procs, void *param) {
    const u8 *cursor = bytes, *end = bytes + size;
    if (!size) return COMPOSITE_DATA_EMPTY;
    const u32 races = *cursor++;
    if (!procs.raceCount(param, races)) return COMPOSITE_DATA_REFUSED;
    for (u32 race = 0; race < races; ++race) {
        for (u32 profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession) {
            for (u32 type = 0; type < COMPOSITE_TYPES; ++type) {
                if (end - cursor < 2) return COMPOSITE_DATA_TRUNCATED_LIST;
                const u32 n = ReadU16(cursor);
                cursor += 2;
                // The count is at most 65535, so doubling it cannot overflow.
                if ((u32)(end - cursor) < 2 * n) return COMPOSITE_DATA_TRUNCATED_LIST;
                if (!procs.idList(param, race, profession, type, n, cursor)) return COMPOSITE_DATA_REFUSED;
                cursor += 2 * n;
            }
        }
    }
    while (end - cursor >= 4) {
        const u32 word = ReadU32(cursor);
        cursor += 4;
        if (!procs.record(param, word)) return COMPOSITE_DATA_REFUSED;
        for (u32 slot = 0; slot < COMPOSITE_FILES; ++slot) {
            // Only slots whose bit is set have an id in the file: low bits 0x21 mean two ids
            // follow, for slots 0 and 5.
            if (!(word & (1u << slot))) continue;
            if (end - cursor < 4) return COMPOSITE_DATA_TRUNCATED_RECORD;
            if (!procs.fileId(param, slot, ReadU32(cursor))) return COMPOSITE_DATA_REFUSED;
            cursor += 4;
        }
    }
    return COMPOSITE_DATA_OK;
}

u32 CompositeDataLoadBytes(const u8 *bytes, u32 size) {
    CompositeDataClear();
    const u32 error = CompositeDataParse(bytes, size, s_loadProcs, nullptr);
    if (!error) {
        // Every listed id must name a record (id 0 is reserved).
        for (u32 i = 0; i < s_ids.Count(); ++i) {
            // Possible only now, because the lists come before the records in the file.
            if (!s_ids[i] || s_ids[i] >= s_items.Count()) {
                CompositeDataClear();
                return COMPOSITE_DATA_REFUSED;
            }
        }
        s_loaded = true;
        return COMPOSITE_DATA_OK;
    }
    // Drops whatever the callbacks stored before the parse failed.
    CompositeDataClear();
    return error;
}



bool CompositeDataIsLoaded() {
    return s_loaded;
}

void CompositeDataClear() {
    s_type.Clear();
    s_ids.Clear();
    s_items.Clear();
    s_loaded = false;
}


const CompositeRecord &CompositeDataGetRecord(u32 id) {
    ASSERTMSG(id != 0, "id != 0");
    ASSERTMSG(id < s_items.Count(), "id < s_items.Count()");
    return s_items[id];
}

const CompositeRecord *CompositeDataGetRecords(u32 *count) {
    ASSERTMSG(count, "count");
    *count = s_items.Count();
    // Points into the table itself, so it must not be kept across a load or clear.
    return s_items.Ptr();
}

u32 CompositeDataGetRaceCount() {
    return s_type.Count();
}

const u16 *CompositeDataGetIds(u32 type, u32 race, u32 profession, u32 *count) {
    ASSERTMSG(profession < COMPOSITE_PROFESSIONS, "profession < arrsize(s_type[0].count)");
    ASSERTMSG(type < COMPOSITE_TYPES, "type < arrsize(s_type[0].count[0])");
    ASSERTMSG(count, "count");
    *count = 0;
    if (race >= s_type.Count()) return nullptr;
    u32 n = s_type[race].count[profession][type];
    if (!n) {
        // A profession of a later chapter without its own entry takes the table of its chapter's race.
        const u32 chapter = ConstCharGetProfessionChapter(profession);
        // Chapter 2 leads to race 1, and chapter 0 to race 0. A race the file does not have
        // becomes 0, which exists because an empty table has already returned.
        race = chapter ? chapter - 1 : 0;
        if (race >= s_type.Count()) race = 0;
        n = s_type[race].count[profession][type];
    }
    if (!n) return nullptr;
    *count = n;
    return s_ids.Ptr() + s_type[race].start[profession][type];
}

u32 CompositeDataGetFileFlags(u32 slot) {
    ASSERTMSG(slot < COMPOSITE_FILES, "file < arrsize(s_fileFlags)");
    return s_fileFlags[slot] & 1;
}


bool CompositeDataCheckFileId(u32 fileId) {
    ASSERTMSG(fileId, "id");
    ASSERTMSG(!(fileId & FILE_ID_RESERVED_BIT), "!(id & FILE_ID_RESERVED_BIT)");
    return true;
}

u32 CompositeDataGetType(u32 id) {
    if (!id || id >= s_items.Count()) return COMPOSITE_NO_TYPE;
    return CompositeRecordType(s_items[id]);
}

bool CompositeDataIsItem(u32 id) {
    // The no-type value is 20, which would pass the item comparison, so it is excluded first.
    return CompositeDataGetType(id) != COMPOSITE_NO_TYPE && CompositeDataGetType(id) >= COMPOSITE_TYPE_FIRST_ITEM;
}

bool CompositeDataMatches(u32 id, u32 profession, u32 type) {
    if (!id || id >= s_items.Count()) return false;
    return CompositeRecordProfession(s_items[id]) == profession && CompositeRecordType(s_items[id]) == type;
}
