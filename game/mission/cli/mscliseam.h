// The mission client's calls into the world's clients that sit after it in the clients layer (the guild
// client, game/world) or are not built yet (items, parties, communication, cinematics, trade, characters):
// one seam per providing module, each registered whole by that module from its own registration call. Each
// member says what its default does while the module is not there. Tests register recording tables and put
// the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

// The guild client (game/world/guild).
struct MissionGuildCliProcs {
    u32 (*guildCliGetTransferValue)(); // Default: 0.
    void (*guildCliClearOwnGuild)();   // Default: nothing.
    void (*guildCliResetGuildTable)(); // Default: nothing.
    void (*guildCliReset)();           // Default: nothing.
};
extern TSeam<MissionGuildCliProcs> g_missionGuildCliSeam;

// The item client. Defaults: nothing.
struct MissionItemCliProcs {
    void (*itemCliEnableIconRefresh)();
    void (*itemCliReset)();
};
extern TSeam<MissionItemCliProcs> g_missionItemCliSeam;

// The resets of the other clients when the game connection ends. Defaults: nothing.
struct MissionPartyCliProcs {
    void (*partyCliReset)();
    u32 (*partyCliGetMyPartyId)(); // Default: no party (0).
    // The tournament notice's questions about the own party. Defaults: not in a mission nor flagged, no
    // mission state, not the leader (false).
    bool (*partyCliIsInMissionOrFlagged)();
    bool (*partyCliIsInMissionState)();
    bool (*partyCliIsLeader)();
};
extern TSeam<MissionPartyCliProcs> g_missionPartyCliSeam;
struct MissionCommCliProcs {
    void (*commCliReset)();
};
extern TSeam<MissionCommCliProcs> g_missionCommCliSeam;
struct MissionCinematicCliProcs {
    void (*cinematicCliReset)();
};
extern TSeam<MissionCinematicCliProcs> g_missionCinematicCliSeam;
struct MissionTradeCliProcs {
    void (*tradeCliReset)();
};
extern TSeam<MissionTradeCliProcs> g_missionTradeCliSeam;
struct MissionCharCliProcs {
    void (*charCliContextReset)();
};
extern TSeam<MissionCharCliProcs> g_missionCharCliSeam;

// The game-server client and the content download below the mission client: direct calls by default; the
// seams stay so that the mission client's tests record what it asks of them.
struct ExeAddr;
struct MissionGcProcs {
    // MsgConnSend / MsgConnSendArgs on the game connection (GcGetGameConnection); nothing while there is
    // none.
    void (*send)(u32 bytes, const void *record);
    void (*sendArgs)(u32 wordCount, const unsigned_ptr *words);
    void (*requestEnterMap)(u32 gameType, u32 mapId, u32 value12, i32 territory, const wchar *characterName,
                            const u8 characterId[16], const u8 id[16], u32 value20);
    void (*requestEnterDefaultMap)();
    void (*requestJoinGame)(u32 a, u32 b, const ExeAddr &address, u32 c, u32 d, u32 e);
    void (*gameLeave)();
    void (*cancel)(u32 kind);
    void (*setTerritory)(i32 territory);
    void (*setServerLoad)(float load, u32 value);
    void (*getInstallationId)(u8 guid[16]);
};
extern TSeam<MissionGcProcs> g_missionGcSeam;
struct MissionDownloadProcs {
    u32 (*request)(u32 count, const u32 *fileIds, u32 flags);
    void (*cancelAll)();
    void (*addDoneProc)(void (*proc)(), u32 allStored);
    void (*removeDoneProc)(void (*proc)());
    bool (*isForegroundTracking)(); // ITrackIsLoadingScreenActive
};
extern TSeam<MissionDownloadProcs> g_missionDownloadSeam;
