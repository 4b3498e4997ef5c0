// The mission client: which instance (map) the player is in and what belongs to it rather than to a
// character or an item: the map and its kind, the district and its language, the local player's id and
// flags, the server clock, the transfer between instances with its reconnect record, the mission manifests
// and the server-sent configuration values. Its state is one record per thread (property-context slot 17);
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
