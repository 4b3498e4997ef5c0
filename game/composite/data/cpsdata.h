// The composite data file: the composite records (the archive files of each part of a composed character,
// its type, profession and flags) and the lists of base parts per race, profession and type. Read once at
// the game's start; the tables stay until the program ends.
//
// A missing or corrupt file does not stop the program: it is logged (a corrupt one deleted from the
// archive), requested again from the file servers and loaded when it arrives (CompositeDataPoll). Until
// then the tables are empty and CompositeDataIsLoaded is false.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr u32 COMPOSITE_DATA_FILE_ID = 13290;
constexpr u32 COMPOSITE_TYPES = 20;
constexpr u32 COMPOSITE_NO_TYPE = COMPOSITE_TYPES;
constexpr u32 COMPOSITE_FILES = 11;
constexpr u32 COMPOSITE_PROFESSIONS = 11;
constexpr u32 COMPOSITE_TYPE_FIRST_ITEM = 14;
// A file id with this bit names no archive file (the texture cache keys its low-resolution entries so).
constexpr u32 FILE_ID_RESERVED_BIT = 0x80000000;

// Bits of the record word.
constexpr u32 COMPOSITE_FILE_BITS = 0x7FF;   // file slots 0..10 present
constexpr u32 COMPOSITE_FLAG_MASK2 = 0x800;  // the second texture takes the second shift without a mask
constexpr u32 COMPOSITE_FLAG_OVERLAY = 0x4000;
constexpr u32 COMPOSITE_FLAG_DEV = 0x20000;
constexpr u32 COMPOSITE_PROFESSION_SHIFT = 18; // 4 bits
constexpr u32 COMPOSITE_TYPE_SHIFT = 22;       // 10 bits

// File slots of a record: geometry and four textures per sex, then one finished model.
constexpr u32 COMPOSITE_SLOT_SEX1 = 5;
constexpr u32 COMPOSITE_SLOT_MODEL = 10;

struct CompositeRecord {
    u32 word;
    u32 file[COMPOSITE_FILES]; // 0 where the slot is absent
};

struct CompositeTypeTable {
    u16 count[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES];
    u16 start[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES]; // index into the id array
};

inline u32 CompositeRecordType(const CompositeRecord &r) {
    return r.word >> COMPOSITE_TYPE_SHIFT;
}
inline u32 CompositeRecordProfession(const CompositeRecord &r) {
    return (r.word >> COMPOSITE_PROFESSION_SHIFT) & 0xF;
}

// What the parse reports, in file order. Each callback may refuse (false), which fails the parse.
struct CompositeDataParseProcs {
    bool (*raceCount)(void *param, u32 races);
    bool (*idList)(void *param, u32 race, u32 profession, u32 type, u32 count, const u8 *ids); // u16 each
    bool (*record)(void *param, u32 word);
    bool (*fileId)(void *param, u32 slot, u32 fileId);
};

// Why a parse failed (0: it did not).
enum ECompositeDataError : u32 {
    COMPOSITE_DATA_OK = 0,
    COMPOSITE_DATA_EMPTY,
    COMPOSITE_DATA_TRUNCATED_LIST,
    COMPOSITE_DATA_TRUNCATED_RECORD,
    COMPOSITE_DATA_REFUSED, // a callback refused a value (bad type or profession, too many ids)
};

// Walks the bytes and reports them; 1-3 bytes left at a record boundary are ignored.
u32 CompositeDataParse(const u8 *bytes, u32 size, const CompositeDataParseProcs &procs, void *param);

// Parses the bytes into the tables (emptied first). The checks beyond the layout: every type below 20 and
// profession below 11, list ids below the record count, id totals within the u16 starts. On failure the
// tables are left empty.
u32 CompositeDataLoadBytes(const u8 *bytes, u32 size);

// Loads the file of the default archive. A missing file is logged and requested; a corrupt one is logged,
// deleted and requested. Returns whether the tables hold the file.
bool CompositeDataLoad(u32 fileId);
// Loads the file once it has arrived after a failed load; true once loaded. Cheap when nothing waits.
bool CompositeDataPoll();
bool CompositeDataIsLoaded();
// Empties the tables (the program's end, tests).
void CompositeDataClear();
// How a missing file is asked for again; the default asks the file client when it runs.
using CompositeDataRequestProc = void (*)(u32 fileId);
void CompositeDataSetRequestProc(CompositeDataRequestProc proc); // null: the default

const CompositeRecord &CompositeDataGetRecord(u32 id);
const CompositeRecord *CompositeDataGetRecords(u32 *count);
u32 CompositeDataGetRaceCount();
const u16 *CompositeDataGetIds(u32 type, u32 race, u32 profession, u32 *count);
u32 CompositeDataGetFileFlags(u32 slot);
void CompositeDataMakePath(u32 fileId, wchar *path, u32 pathLength);
bool CompositeDataCheckFileId(u32 fileId);

// Queries on a composite id; id 0 and ids past the records are no record.
u32 CompositeDataGetType(u32 id);
bool CompositeDataIsItem(u32 id);
bool CompositeDataMatches(u32 id, u32 profession, u32 type);
