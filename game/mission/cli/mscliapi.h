// The mission client: which instance (map) the player is in and what belongs to it rather than to a
// character or an item: the map and its kind, the district and its language, the local player's id and
// flags, the server clock, the transfer between instances with its reconnect record, the mission manifests,
// the server-sent configuration values, the mission clock, objectives and score entries, the feat sets, the
// observable games and the tournaments. Its state is one record per thread (property-context slot 17);
// everything runs on the thread that pumps the game connection and the events.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct ExeAddr;

constexpr u32 MISSION_MAP_OUTPOST = 0;
constexpr u32 MISSION_MAP_GAME = 1;
constexpr u32 MISSION_MAPS = 2; // no map
constexpr u32 MISSION_DISTRICT_NONE = 0xFFFFFFFF;
constexpr u32 MISSION_LANGUAGE_NONE = 18;
constexpr u32 MISSION_CHAR_NAME_CHARS = 20;
constexpr u32 MISSION_EMAIL_CHARS = 64;

// Player flags.
constexpr u32 PLAYER_FLAG_SERVER = 0x1;
constexpr u32 PLAYER_FLAG_CONNECTED = 0x2;
constexpr u32 PLAYER_FLAG_DEVELOPER = 0x4;
constexpr u32 PLAYER_FLAG_GAME_MASTER = 0x8;
constexpr u32 PLAYER_FLAG_OBSERVER = 0x10;

// Transfer flags.
constexpr u32 MISSION_TRANSFER_PVP = 0x001;
constexpr u32 MISSION_TRANSFER_CANCEL_CONNECT = 0x002;
constexpr u32 MISSION_TRANSFER_CANCEL_ENTER = 0x004;
constexpr u32 MISSION_TRANSFER_RECORD_TIMER = 0x008;
constexpr u32 MISSION_TRANSFER_DEFERRED = 0x010;
constexpr u32 MISSION_TRANSFER_CONNECTING = 0x020;
constexpr u32 MISSION_TRANSFER_SETTLED = 0x040;
constexpr u32 MISSION_TRANSFER_DESCRIBED = 0x080;
constexpr u32 MISSION_TRANSFER_ENTERING = 0x200;

// Game types of the enter-map requests; 17 is none.
constexpr u32 GAME_TYPES = 17;

// Start-up: the slot's procedures (a start-up initialiser registers them), the mission client's receive
// handlers on the game channel, its calls from the layers below (g_missionCliSeam). Called once by the
// interface's registration of the clients.
void MissionCliRegister();

// The instance.
u32 MissionCliGetMap();
u32 MissionCliGetMapId();
u32 MissionCliGetOwnMapId();
u32 MissionCliGetOwnMap();
u32 MissionCliGetDistrict();
u32 MissionCliGetDistrictLanguage();
u32 MissionCliGetPlayerId();
bool MissionCliIsConnected();
bool MissionCliIsDeveloper();
bool MissionCliIsGameMaster();
bool MissionCliIsObserver();
bool MissionCliIsPvpRules();
// The current map's mission row (a map must be set).
u32 MissionCliGetMapFlags();
u32 MissionCliGetMapType();
u32 MissionCliGetMapWorld();
bool MissionCliIsMapDeckMode();
bool MissionCliIsRegionAltContent();
bool MissionCliChatTextUnrestricted();
u64 MissionCliGetServerTime();
u32 MissionCliGetSummaryValue();
u32 MissionCliGetDefeatLabel();
const u8 *MissionCliGetCharKey();
void MissionCliSetCharKey(const u8 key[16]);
const wchar *MissionCliGetCharName();
void MissionCliSetCharName(const wchar *name);
const wchar *MissionCliGetAccountEmail();
void MissionCliSetAccountEmail(const wchar *email);

// Server-sent configuration values: table B's value of the name, else the default.
u32 MissionCliConfigGetValue(const char *name, u32 defaultValue);

// Languages: sent to the server while connected; the known-mission mask starts again.
void MissionCliSetTextLanguage(u32 language);
void MissionCliSetAudioLanguage(u32 language);

// Transfer between instances.
void MissionCliRequestPlay(u32 flag);
void MissionCliRequestGameById(u32 gameType, const u8 id[16]);
void RedirectMission(u32 gameType, u32 mapId, i32 territory, u32 value, u32 value2);
void MissionCliRedirect(u32 gameType, u32 mapId, i32 territory, u32 value, u32 value2);
// Repeats the stored request; returns the stored kind when it is none of 1, 2, 3 (else 0).
u32 MissionCliRetryRedirect();
u32 MissionCliGetGameType(u32 mapId, u32 pvpFlag);
bool MissionCliIsTransferPending();
void MissionCliCancelPlay();
void MissionCliCancelTransfers();
void MissionCliGetServerAddress(ExeAddr *address);
void MissionCliRegisterEvents();
void MissionCliDisconnect();
bool MissionCliReconnectMatches(const u8 key[16]);
void MissionCliReconnectGetAddress(ExeAddr *address);
void MissionCliReconnectForget();
bool MissionCliReconnect();
void MissionCliSendCharRecord(const wchar *name, const u8 eightBytes[8]);

// The character summary record.
constexpr u32 MISSION_SUMMARY_WORDS = 28;
constexpr u32 MISSION_SUMMARY_VERSION = 6;
constexpr u32 MISSION_SUMMARY_ITEMS = 5;
struct MissionCliSummary {
    u32 w[MISSION_SUMMARY_WORDS];
};
void MissionCliSummaryPack(const MissionCliSummary &summary, TArray<u8> *output);
bool MissionCliSummaryUnpack(u32 bytes, const void *data, MissionCliSummary *summary, bool *converted);

// Manifests: the file-id list of one phase buffer. False (and an empty list) when the buffer is cut off in
// the middle of a value.
bool MissionCliManifestDecode(u32 bytes, const u8 *data, TArray<u32> *ids);

// ---- The mission clock, the objectives and the score entries -------------------------------------------

// The clock in ms: left of its duration (0 once run out), or run so far when it has none; false and 0
// without a clock.
bool MissionCliClockGetTime(u32 *ms);

// The objectives (ids below 32), shown as progress bars that the client fills between server updates.
constexpr u32 MISSION_OBJECTIVES = 32;
struct MissionCliProgress;
// Moves every objective's position by seconds x rate, kept within [0, 1]; the game view calls it every frame.
void MissionCliProgressAdvance(float seconds);
// The objective of an id; false and a zeroed record when there is none.
bool MissionCliProgressGet(u32 id, MissionCliProgress *progress);

// Score entries by index (a byte): flags (MISSION_SCORE_TIMED: the value is a duration in ms, 0 counts up;
// MISSION_SCORE_RUNNING: its timer runs), the value, texts and the server's other values.
constexpr u32 MISSION_SCORE_TIMED = 0x2;
constexpr u32 MISSION_SCORE_RUNNING = 0x8;
struct MissionCliScore {
    u32 flags;
    u32 value;
    const wchar *text; // null: none
    u32 value2;
    const wchar *text2; // null: none
    u32 value3, value4, value5;
};
// The entry at an index, null when there is none; the record lives until the entry changes.
const MissionCliScore *MissionCliScoreGet(u32 index);
// A timed entry's time in ms (left of its duration, floored at 0, or run so far for a duration of 0); 0 for
// a missing or untimed entry.
u32 MissionCliScoreGetTime(u32 index);

// ---- Feat sets ------------------------------------------------------------------------------------------

constexpr u32 MISSION_FEAT_EXTRA_TEXTS = 8;
constexpr u32 MISSION_FEAT_TEXT_CHARS = 64;
constexpr u32 MISSION_FEAT_EXTRA_CHARS = 20;
// A set asked for again within this time is answered from the table.
constexpr u32 MISSION_FEAT_KEEP_MS = 60000;
struct MissionCliFeat {
    u32 group;
    u32 value;
    u32 set;
    u32 index;
    u32 value2;
    const wchar *text;
    u32 extraCount;
    const wchar *extra[MISSION_FEAT_EXTRA_TEXTS]; // null beyond the count
};
// Broadcasts UI_MSG_FEAT_CHANGED at once for a set completed less than a minute ago, else asks the server.
void MissionCliFeatRequest(u32 group, u32 set);
// The feat at an index of a set; null for an unknown set or an empty index.
const MissionCliFeat *MissionCliFeatGet(u32 group, u32 set, u32 index);

// ---- Observable games -----------------------------------------------------------------------------------

constexpr u32 MISSION_OBSERVE_TEAMS = 2;
constexpr u32 MISSION_OBSERVE_TEAM_NAME_CHARS = 48;
// The list is asked for at most this often; between requests a refresh only re-announces it.
constexpr u32 MISSION_OBSERVE_REFRESH_MS = 15000;
struct MissionCliObserveTeam {
    u32 value1;       // the team's second byte
    u32 flagA, flagB; // bits 0 and 1 of its first byte
    u32 values[5];    // its third to seventh bytes
    u32 value16;      // its 16-bit value
    u32 last;         // its last byte
    const wchar *name;
};
struct MissionCliObserveGame {
    u32 key;
    u32 value1, value2;         // 16-bit values
    u32 value3, value4, value5; // 8-bit values
    u32 teamCount;              // 0..2; the teams beyond it are all zero
    MissionCliObserveTeam teams[MISSION_OBSERVE_TEAMS];
};
u32 MissionCliObserveGetCount();
const MissionCliObserveGame *MissionCliObserveGetGame(u32 index); // null beyond the count
const MissionCliObserveGame *MissionCliObserveFindGame(u32 key);  // null when absent
// Asks the server for the list (message 141) unless it was asked less than 15 s ago; then it only
// broadcasts UI_MSG_OBSERVE_MATCHES_CHANGED.
void MissionCliObserveRefresh();
// Asks to observe a game of the list (the key must be in it).
void MissionCliObserveRequest(u32 key);

// ---- Tournaments ----------------------------------------------------------------------------------------

// Tournament ids, stage numbers and the lists the server fills are held up to this many.
constexpr u32 MISSION_TOURNAMENT_LIMIT = 65535;
constexpr u32 MISSION_TOURNAMENT_NAME_CHARS = 32;
constexpr u32 MISSION_TOURNAMENT_TAG_CHARS = 5;
// A stage asked for again within this time is not asked; after the second time its value starts again.
constexpr u32 MISSION_TOURNAMENT_STAGE_WAIT_MS = 2000;
constexpr u32 MISSION_TOURNAMENT_STAGE_STALE_MS = 60000;
struct MissionCliTournament {
    u32 tournamentId;
    u32 type; // 0 and 1 matter to the notice and the tournament window
    u32 nameTextId;
    u32 descTextId;
    u32 endTime, periodTime; // seconds, as startTime
    u32 delay;               // seconds from the start
    u32 entryFormat, instanceCount, roundCount;
    u32 entryKind; // the entry text's kind (its numbers are roundCount and round)
    u32 round;
    u32 typeValue1, typeValue2;
    u32 shorts[3];
    u32 extraValue;
    u32 ticketCount, ticketType;
    u32 value21;
    u32 period;    // 0..5; 1 registration; 1, 2 and 3 give a notice
    u32 startTime; // TimeGetSeconds at receipt minus the elapsed seconds
};
// A party of a stage. The two score sets are six values each, in the order the window reads them: score
// values 1-4, then value 5 and value 6.
struct MissionCliTournMatch {
    u32 value0;
    wchar name[MISSION_TOURNAMENT_NAME_CHARS];
    wchar tag[MISSION_TOURNAMENT_TAG_CHARS];
    i32 opponent; // index of the opposing party in the stage; -1 for 0xFFFF
    u32 m4, m5, m6, m7;
    u32 m9, m8;
    u32 m10, m11, m12, m13;
    u32 m15, m14;
    u32 number, active, m18;
    u32 sequence; // 1-based, in its stage
    u32 state;
};
const MissionCliTournament *MissionCliTournamentGet(u32 id);
// The next tournament at or after *index (which moves past it), null at the end.
const MissionCliTournament *MissionCliTournamentNext(u32 *index);
u32 MissionCliTournamentGetCount();
const MissionCliTournMatch *MissionCliTournamentGetMatch(u32 tournament, u32 stage, u32 index);
u32 MissionCliTournamentGetStageValue(u32 tournament, u32 stage);
// The type of the first own entry with that key, 0 when none.
u32 MissionCliTournamentGetEntryType(u32 key);
// Asks for a stage's matches (message 148); returns the ms since the last request when that was less than
// 2 s ago (and sends nothing), else 0.
u32 MissionCliTournamentRequestStage(u32 tournament, u32 stage);
// Recomputes the notice of the nearest tournament event that concerns the player (guild halls and the
// other tournament map type only).
void MissionCliTournamentUpdateNotice();
