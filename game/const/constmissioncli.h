// The calls into the mission client (game/mission): the constant tables' region question, and the
// interface's session, languages, travel, characters, maps and server. The constant tables sit below the
// mission client, which registers this one table whole from its registration call (MissionCliRegister).
// Each member says what its default answers while the mission client is not registered. Tests register
// tables of fakes and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

struct ExeAddr;
struct MissionCliObserveGame;
struct MissionCliTournament;
struct MissionCliTournMatch;
struct MissionCliFeat;
struct MissionTeamTabard;

// A mission objective the server defines, shown as a progress bar: its id (< 32), coded caption (null:
// none) and tooltip texts, its kind, fill rate and fill fraction (0..1) and two colours (ARGB).
struct MissionCliProgress {
    u32 id;
    const wchar *text;
    const wchar *text2;
    u32 value;
    f32 rate;
    f32 position;
    u32 a, b;
};

struct MissionCliProcs {
    // MissionCliIsRegionAltContent: whether the client's region (5 or 6) takes the alternative skill icons
    // and effect models. Default: false, the usual icons and models.
    bool (*isRegionAltContent)();
    // The session and its account, as the Game frame runs it.
    void (*missionCliRegisterEvents)();                                            // Default: nothing.
    void (*missionCliDisconnect)();                                             // Default: nothing.
    void (*missionCliResetSession)();                                     // Default: nothing.
    void (*missionCliResetChapterAccessMasks)();                          // Default: nothing.
    u32 (*missionCliIsGameMaster)();                                      // Default: not a game master (0).
    u32 (*missionCliConfigGetValue)(const wchar *name, u32 defaultValue); // Default: the default value.
    void (*missionCliSetAccountEmail)(const wchar *email);                // Default: nothing.
    const wchar *(*missionCliGetAccountEmail)();                          // Default: no e-mail (empty).
    void (*missionCliSetCharKey)(const u8 key[16]);                  // Default: nothing.
    const u8 *(*missionCliGetCharKey)();                             // Default: a zero key.
    void (*missionCliSetCharName)(const wchar *name);                // Default: nothing.
    const wchar *(*missionCliGetCharName)();                         // Default: no name (empty).
    u32 (*missionCliGetSummaryValue)();                                 // Default: 0.
    u32 (*missionCliGetPlayerId)(); // The local player's id. Default: 0.
    // Languages: the text and audio languages the interface chose, the district's language.
    void (*missionCliSetTextLanguage)(u32 language);  // Default: nothing.
    void (*missionCliSetAudioLanguage)(u32 language); // Default: nothing.
    u32 (*missionCliGetDistrictLanguage)();           // Default: no district language (18).
    // The connection and travel.
    u32 (*missionCliIsConnected)();                        // Default: not connected (0).
    u32 (*missionCliIsObserver)();                         // Default: not observing (0).
    u32 (*missionCliIsPvpRules)();                         // Default: no PvP rules (0).
    u32 (*missionCliIsTransferPending)();                    // Default: no travel pending (0).
    u32 (*missionCliReconnectMatches)(const u8 key[16]);       // Default: no reconnect record (0).
    void (*missionCliReconnectForget)();                    // Default: nothing.
    u32 (*missionCliReconnect)();                          // Default: starts nothing (0).
    u32 (*missionCliRetryRedirect)();                      // Default: nothing (0).
    void (*missionCliCancelTransfers)();                    // Default: nothing.
    // MissionCliCancelPlay: stops a connect to a game server and leaves the game server (the connection
    // closes once the server answers the leave, or after its grace time). Default: nothing.
    void (*missionCliCancelPlay)();
    void (*missionCliRequestPlay)(u32 pvp);         // Default: nothing.
    // MissionCliRequestGameById(game type, id): the game of a 16-byte id, such as a guild's hall by the guild's
    // key. Default: nothing.
    void (*missionCliRequestGameById)(u32 gameType, const u8 id[16]);
    // RedirectMission(game type, map, territory, district, language). Default: nothing.
    void (*redirectMission)(u32 gameType, u32 mapId, i32 territory, i32 district, i32 language);
    u32 (*missionCliGetGameType)(u32 mapId, u32 flag); // A map's game type. Default: 0.
    // The maps: the current map's kind, type and id, the character's own map, the district, the deck mode.
    u32 (*missionCliGetMap)();        // Default: map kind none (2).
    u32 (*missionCliGetMapType)();    // Default: type 0.
    u32 (*missionCliGetMapId)();      // Default: no map (877, the map id that stands for none).
    u32 (*missionCliGetOwnMapId)();   // Default: no map (877).
    u32 (*missionCliGetDistrict)();   // Default: no district (0xFFFFFFFF): no choice is the current one.
    u32 (*missionCliIsMapDeckMode)(); // Default: no deck mode (0).
    // The chapters open to the account's characters, and to its PvP characters. Defaults: none (0).
    u32 (*missionCliGetChapterAccessMask)();
    u32 (*missionCliGetChapterAccessMaskPvp)();
    // The game server: its time (100-ns units since 1601) and the address of the last transfer to one.
    // Defaults: no server time (0); no address (all zero).
    u64 (*missionCliGetServerTime)();
    void (*missionCliGetServerAddress)(ExeAddr *address);
    // Whether chat on the current map allows every character class. Default: no (0).
    u32 (*missionCliChatTextUnrestricted)();
    // The world of the current map. Default: no map, world 9 (WORLDS), which no map lies in.
    u32 (*missionCliGetMapWorld)();
    // The objective of an id; false and a zeroed record when there is none. Default: none (false).
    bool (*missionCliProgressGet)(u32 id, MissionCliProgress *progress);
    // The mission clock in ms (left of its duration, or run while it has none); false and 0 without a clock.
    // Default: no clock.
    bool (*missionCliClockGetTime)(u32 *ms);
    // Whether the account is a developer's. Default: no (0).
    u32 (*missionCliIsDeveloper)();
    // The party panels: the current map's flags (the map row's word 5), a party's name, team colour index
    // (0: none) and tag (0: none; names carry the tag today) in the current game. Defaults: no flags, no
    // name (null), no colour, no tag.
    u32 (*missionCliGetMapFlags)();
    const wchar *(*missionCliPartyGetName)(u32 party);
    u32 (*missionCliPartyGetColor)(u32 party);
    u32 (*missionCliGetPartyTag)(u32 party);
    // The observer panels: the observable games (how many, by index, by key; null beyond the count or when
    // absent), asking for the list (at most every 15 s, else only announcing it again) and asking to observe
    // a game. Defaults: no games, nothing asked.
    u32 (*missionCliObserveGetCount)();
    const MissionCliObserveGame *(*missionCliObserveGetGame)(u32 index);
    const MissionCliObserveGame *(*missionCliObserveFindGame)(u32 key);
    void (*missionCliObserveRefresh)();
    void (*missionCliObserveRequest)(u32 key);
    // The teams of the current game (game maps only): every party's team token, the n-th party (from 0) of a
    // token (0: none), a party's rank (0: unranked) and rating (the account's or guild's first and second
    // value), territory (7: unknown) and tabard (null: none). Defaults: no teams, no party, 0, 0, 7, null.
    void (*missionCliTeamListTokens)(TArray<u32> *tokens);
    u32 (*missionCliTeamGetParty)(u32 teamToken, u32 n);
    u32 (*missionCliPartyGetRank)(u32 party);
    u32 (*missionCliPartyGetRating)(u32 party);
    u32 (*missionCliPartyGetTerritory)(u32 party);
    const MissionTeamTabard *(*missionCliPartyGetTabard)(u32 party);
    // The tournament and feat windows: the tournaments (by id; the next at or after a cursor, which moves past
    // it; how many), a stage's match at an index (null past the end), the type of the own entry of a
    // tournament (0: none), asking for a stage's matches (the ms since the last request when that was less
    // than 2 s ago, else 0); asking for a feat set (answered with UI_MSG_FEAT_CHANGED) and a set's feat at an
    // index (null past the end). Defaults: none, nothing asked.
    const MissionCliTournament *(*missionCliTournamentGet)(u32 id);
    const MissionCliTournament *(*missionCliTournamentNext)(u32 *index);
    u32 (*missionCliTournamentGetCount)();
    const MissionCliTournMatch *(*missionCliTournamentGetMatch)(u32 tournament, u32 stage, u32 index);
    u32 (*missionCliTournamentGetEntryType)(u32 key);
    u32 (*missionCliTournamentRequestStage)(u32 tournament, u32 stage);
    void (*missionCliFeatRequest)(u32 group, u32 set);
    const MissionCliFeat *(*missionCliFeatGet)(u32 group, u32 set, u32 index);
};
extern TSeam<MissionCliProcs> g_missionCliSeam;
