// Inside the mission client: the context record of property-context slot 17 and the procedures its files
// share.
#pragma once

#include "base/core/types.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "game/const/constdefs.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/msclireconn.h"

constexpr u32 MISSION_CONFIG_NAME_CHARS = 128;
constexpr u32 MISSION_CONFIG_TEXT_CHARS = 256;
constexpr u32 MANIFEST_TYPES = 4;
constexpr u32 MANIFEST_PHASE_NONE = 2;
constexpr u32 MISSION_MASK_BYTES = 112;
// A phase buffer holds at most this much; a manifest whose data would pass it is dropped whole.
constexpr u32 MANIFEST_BUFFER_MAX_BYTES = 1u << 20;

// Archive files of the mission client.
constexpr u32 MISSION_MANIFEST_CACHE_FILE = 5;
constexpr u32 MISSION_RECONNECT_FILE = 11;

// Manifest cache flags.
constexpr u32 MANIFEST_CACHE_DIRTY = 0x2;
constexpr u32 MANIFEST_CACHE_LOADED = 0x4;
// A cache older than this (100-ns units) forgets its known missions.
constexpr u64 MANIFEST_CACHE_MAX_AGE = 864000000000ull;

struct MissionConfigNode {
    THashLink link;
    char name[MISSION_CONFIG_NAME_CHARS + 1];
    u32 value;
    wchar text[MISSION_CONFIG_TEXT_CHARS];
};
using MissionConfigTable = THashDeclare<MissionConfigNode, HashKeyNone, offsetof(MissionConfigNode, link)>;

struct MissionManifestCache {
    u32 versions[MISSIONS];
    u32 flags;   // MANIFEST_CACHE_*
    u64 created; // file time
    u8 mask[MISSION_MASK_BYTES];
};

// A transfer to a game server (and the one deferred while a connect is in flight).
struct MissionTransfer {
    u32 connectValue;
    u32 mapId;
    u32 rejoin;
    ExeAddr address;
    u32 valueA;
    u32 guildValue;
    u32 valueB;
};

// The last enter-map request. Kinds: 1 play, 2 game by id, 3 redirect.
struct MissionRequest {
    u32 kind;
    u32 gameType;
    u32 mapId;
    u8 id[16];
    i32 territory;
    u32 value;
    u32 value2;
    u32 playFlag;
};

// The mission clock.
constexpr u32 MISSION_CLOCK_RUNNING = 0x4;
struct MissionClock {
    u32 duration; // ms; 0 counts up
    u32 time;     // the start (ms of TimeGetMs) while running, the elapsed ms while stopped
    u32 flags;    // bits 0 and 1 from the server, MISSION_CLOCK_RUNNING
    wchar *caption;
};

struct MissionObjective {
    i32 value;
    u32 a, b;
    wchar *text;  // null: none
    wchar *text2; // null: none
    u32 id;
    float rate;     // per second
    float position; // 0..1
};

// A score entry: the record the accessors hand out, and its timer.
struct MissionScore {
    MissionCliScore score;
    u32 time; // ms: the start while running, the elapsed ms while stopped
};

// A feat set, keyed by (group << 16) | set; its feats by index, each one owned block.
struct MissionFeatSet {
    u32 key;
    u32 group, set;
    TArray<MissionCliFeat *> feats{64};
    u32 completed; // ms of TimeGetMs, 0: never
    bool complete;
};

// An observable game: the public record and the names of its teams.
struct MissionObserveGame {
    MissionCliObserveGame game;
    TArray<wchar> names{128};
};

struct MissionTournStage {
    u32 time; // ms of the last update or request, 0: never
    u32 value;
    TArray<MissionCliTournMatch *> matches{64};
};
struct MissionTournament {
    MissionCliTournament record;
    TArray<MissionTournStage *> stages{64};
};
struct MissionTournTable {
    TArray<MissionTournament *> byId{64};
    u32 live;
};
struct MissionTournEntry {
    u32 key;
    u32 type;
    u32 value;
    wchar name[MISSION_TOURNAMENT_NAME_CHARS];
};
// The text accumulator holds at most this many characters; what would pass it is dropped.
constexpr u32 MISSION_TEXT_MAX_CHARS = 65536;
// Tournament notice shown.
constexpr u32 MISSION_TOURN_NOTICE_SHOWN = 0x2;

struct MissionCliContext {
    // Tournaments: the committed table (what the accessors read) and the one being built (the other one
    // during a batch, else the committed one).
    MissionTournTable tournTables[2];
    MissionTournTable *tournCommitted;
    MissionTournTable *tournBuilding;
    u32 tournFlags;
    TArray<MissionTournEntry> tournEntries{64};
    TArray<MissionCliTournMatch *> tournPending{64};
    u8 charKey[16];
    wchar charName[MISSION_CHAR_NAME_CHARS];
    MissionConfigTable configA; // receive 386
    MissionConfigTable configB; // receive 388: what MissionCliConfigGetValue reads
    MissionConfigTable configText;
    u32 defeatLabel;
    MissionClock *clock; // null: none
    // Manifest download state.
    TArray<u8> phase[2]{TArray<u8>(256), TArray<u8>(256)};
    bool phaseOverflow[2];
    u32 manifestVersion;
    u32 manifestMission;       // MISSIONS = none
    u32 manifestPhase;         // MANIFEST_PHASE_NONE = none
    TArray<u32> manifestQueue; // missions whose manifest must be fetched, first in first out
    TArray<u32> announce{TArray<u32>(64)};
    u32 manifestType;                      // MANIFEST_TYPES = none
    TArray<MissionFeatSet *> featSets{64}; // sorted by key
    // Transfer.
    u32 transferFlags;
    MissionTransfer transfer;
    MissionTransfer deferred;
    MissionRequest request;
    // Instance.
    i32 district;
    i32 districtLanguage;
    u32 mapId;
    u32 ownMapId;
    u32 mapKind;
    u32 ownMapKind;
    TArray<MissionObserveGame *> observeGames{64};   // committed, in arrival order
    TArray<MissionObserveGame *> observePending{64}; // since the last commit
    u32 lastObserveRequest;
    // An observe request is out: the next list that arrives before the map changes also ends it (the
    // server answers a game that is gone with a new list instead of a move).
    bool observeRequested;
    TArray<wchar> text{TArray<wchar>(128)};
    u32 playerFlags;
    u32 playerId;
    MissionManifestCache cache;
    MissionObjective *objectives[MISSION_OBJECTIVES];
    TArray<MissionObjective *> objectiveOrder{32}; // in creation order
    TArray<MissionScore *> scores{16};             // by index; null: empty
    i64 serverTimeOffset;                          // 100-ns units
    TArray<u32> skillFiles;                        // sorted, unique; built when the game connection comes up
    u32 summaryValue;
    wchar email[MISSION_EMAIL_CHARS];
    struct MissionTeamTable *teamTable; // the game map's parties (game/mission/msnteam.h); null: none
};

MissionCliContext *MissionCliGetContext();
// The reset values (creation and the disconnect reset).
void MissionCliContextReset(MissionCliContext *ctx);
// The disconnect reset: manifest cache written and cleared, context reset, the other clients reset,
// PLAYER_FLAG_CONNECTED cleared.
void MissionCliResetOnDisconnect(MissionCliContext *ctx);

// The sub-records of the clock, objectives, scores, feats, observable games and tournaments: emptied by the
// reset (no broadcast), and freed with the context.
void MissionCliClockClear(MissionCliContext *ctx);
void MissionCliObjectivesClear(MissionCliContext *ctx);
void MissionCliScoresClear(MissionCliContext *ctx);
void MissionCliFeatsClear(MissionCliContext *ctx);
void MissionCliObserveClear(MissionCliContext *ctx);
void MissionCliTournamentsInit(MissionCliContext *ctx);
void MissionCliTournamentsClear(MissionCliContext *ctx);

// Receive handlers of the clock, objectives, feats, observable games and tournaments (the registration puts
// them into the game channel's hook tables).
u32 MissionCliOnClockRemove(const void *record, void *userParam);
u32 MissionCliOnClockValue(const void *record, void *userParam);
u32 MissionCliOnClockStart(const void *record, void *userParam);
u32 MissionCliOnClockStop(const void *record, void *userParam);
u32 MissionCliOnClockCaption(const void *record, void *userParam);
u32 MissionCliOnObjectiveAdd(const void *record, void *userParam);
u32 MissionCliOnObjectiveRemove(const void *record, void *userParam);
u32 MissionCliOnObjectiveChange(const void *record, void *userParam);
u32 MissionCliOnObjectiveTexts(const void *record, void *userParam);
u32 MissionCliOnFeat(const void *record, void *userParam);
u32 MissionCliOnFeatComplete(const void *record, void *userParam);
u32 MissionCliOnObserveGame(const void *record, void *userParam);
u32 MissionCliOnObserveCommit(const void *record, void *userParam);
u32 MissionCliOnTournamentBatchBegin(const void *record, void *userParam);
u32 MissionCliOnTournamentBatchEnd(const void *record, void *userParam);
u32 MissionCliOnTournamentAdd(const void *record, void *userParam);
u32 MissionCliOnTournamentRemove(const void *record, void *userParam);
u32 MissionCliOnTournamentClearStages(const void *record, void *userParam);
u32 MissionCliOnTournamentReplace(const void *record, void *userParam);
u32 MissionCliOnTournamentEntryAdd(const void *record, void *userParam);
u32 MissionCliOnTournamentEntryRemove(const void *record, void *userParam);
u32 MissionCliOnTournamentEntryChange(const void *record, void *userParam);
u32 MissionCliOnTournamentMatch(const void *record, void *userParam);
u32 MissionCliOnTournamentCommit(const void *record, void *userParam);

// Sending on the game connection: a record {u32 id, one word per field ...}; nothing while not connected.
void MissionCliSend(u32 bytes, const void *record);
void MissionCliSendArgs(u32 wordCount, const unsigned_ptr *words);
void MissionCliSendId(u32 id);

// Configuration tables (mscliconfig).
void MissionCliConfigSet(MissionConfigTable *table, const wchar *name, u32 value, const wchar *text);
void MissionCliConfigDestroy(MissionConfigTable *table);

// Manifests (mscliman).
void MissionCliManifestPhase(MissionCliContext *ctx, u32 phase);
void MissionCliManifestData(MissionCliContext *ctx, u32 bytes, const u8 *data);
void MissionCliManifestEnd(MissionCliContext *ctx, u32 type, u32 mission, u32 version);
void MissionCliManifestVersions(MissionCliContext *ctx, u32 count, const u32 (*entries)[2]);
void MissionCliManifestRefresh(MissionCliContext *ctx);
void MissionCliManifestResetOnDisconnect(MissionCliContext *ctx);
void MissionCliManifestCacheLoad(MissionCliContext *ctx);
void MissionCliManifestCacheWrite(MissionCliContext *ctx);
void MissionCliBuildSkillFiles(MissionCliContext *ctx);

// Transfer and map entry (mscligame).
void MissionCliLanguageReport(MissionCliContext *ctx);
void MissionCliMapLoad(MissionCliContext *ctx, u32 mapFile, float x, float y, u32 facing, u32 spawn,
                       bool acknowledge);
void MissionCliInstanceReady(MissionCliContext *ctx);
void MissionCliServerChange(MissionCliContext *ctx, const ExeAddr &address, u32 connectValue, i32 territory,
                            u32 mapId, u32 rejoin, u32 valueA);
void MissionCliPvpRules(MissionCliContext *ctx);
void MissionCliMapChangeComing();
void MissionCliErrorRedirect(u32 mapId);
void MissionCliSetServerTime(MissionCliContext *ctx, const u8 serverFileTime[8]);
void MissionCliTransferShutdown();
