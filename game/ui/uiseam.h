// The interface's calls into other modules, one seam per providing module: modules that are not built yet
// (the game view, agent views, the map, the chat, communication, friend, party, guild, item and account
// clients, the login, account, character and store screens) and two of the interface's own frames that its
// tests replace (the "Game" frame and the network status icon). Calls into the mission client, the
// character client, composites, models, sound and agents go through the seams of the layers below
// (game/const/constmissioncli.h, game/seam). Each module registers its table whole from its own
// registration call; each member says what its default does while that module is missing: nothing, or
// "none". Tests register recording tables and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h" // COMM_TYPES: chat channels are below it
#include "game/item/cli/itcliapi.h"
#include "game/party/cli/pycliparty.h"

// ---- The game view (game/ui/game): its UI context, camera and API, the skill icons' cache, its frame, the
// item and skill tooltips and the inventories it keeps. GmViewRegister (game/ui/game/gmapi.h) registers it.
// The game view shares the interface's layer but includes the interface core, so the core calls it here.
struct UiGameViewProcs {
    void (*gmContextCreate)();                         // Default: nothing.
    void (*gmContextReset)();                          // Default: nothing.
    void (*gmContextDestroy)();                        // Default: nothing.
    void (*gmApiSetCameraFov)(u32 degrees);            // Default: nothing.
    void (*gmApiSetCameraRotationSpeed)(float factor); // Default: nothing.
    // The camera's eye and target for a map position and yaw. Default: both at the position, height 0.
    void (*gmApiComputeCameraPosition)(float x, float y, float yaw, float eye[3], float target[3]);
    // The skill icons' cache (the skill images fill these). Defaults: nothing.
    void (*gmApiSkillIconCacheAddRef)();
    void (*gmApiSkillIconCacheRelease)();
    void (*gmApiSkillIconCacheTrim)();
    void (*gmApiSkillIconCachePreload)(u32 count, const u32 *fileIds);
    // The game view's frame. Default: a game message box naming it (UiMissingGameViewProc, game/ui/uigame.h).
    FrameProc gmViewProc;
    // Item tooltip frames. Defaults: none (null: the item image sets no tip).
    FrameProc gmTipItemProc;       // {item id, 255}
    FrameProc gmTipItemRecordProc; // {item id, count, 255}
    FrameProc gmTipItemProcMode1;  // {item id, 255}
    FrameProc gmTipItemProcMode2;  // {item id, 255}
    // The skill tooltip (create parameter {skill, 0, no-agent flag, agent, 0}). Default: none (null: no tip).
    FrameProc gmTipSkillProc;
    // The inventory of an agent (the controlled one's, or a hero's). Default: no inventory (0).
    u32 (*gmItemGetAgentInventory)(u32 agentId);
    // A map's location icon kind: the mission row's kind, adjusted for content the account lacks. Default:
    // the row's kind as it stands.
    u32 (*gmApiGetMissionIconKind)(u32 mapId);
    // The camera: the current view's direction (target minus position, with the shake or not), its look-only
    // key flag, clearing its pending move, a request (1) or release (0) of a camera mode, and whether a mode
    // is requested. Defaults: a zero direction, flag clear, nothing, not requested.
    void (*gmCamGetViewDirection)(f32 direction[3], u32 withShake);
    u32 (*gmCamGetKeyFlag)();
    void (*gmCamClearMove)();
    void (*gmCamSetMode)(u32 mode, i32 requested);
    i32 (*gmCamIsModeRequested)(u32 mode);
    // The character doll (a 3-D figure of an agent's look and equipment). Default: none (null: a plain frame
    // stands in its place and shows nothing).
    FrameProc gmDollProc;
    // The tooltip of two items side by side ({first item, second item, 255}). Default: none (null: no tip).
    FrameProc gmTipItemPlainProc;
    // A skill's coded description (flags 1: the concise form). Default: none (null; the concise-text offer then
    // shows the skill's name with an empty description).
    const TextCoded *(*gmApiGetSkillDescription)(u32 skillId, u32 flags);
    // The camera's current eye position (world units). Default: the origin.
    void (*gmCamGetView)(f32 position[3]);
};
extern TSeam<UiGameViewProcs> g_uiGameViewSeam;

// Agent kinds (AvGetAgentKind).
constexpr u32 AGENT_KIND_CHARACTER = 219;
constexpr u32 AGENT_KIND_GADGET = 512;
constexpr u32 AGENT_KIND_ITEM = 1024;

// An agent's health or energy as the HUD shows it: the shown fraction (0..1), the points at full, the signed
// change per second as a fraction of the maximum, the lowered maximum and the character status flags (0x10:
// dead).
struct AgentStatusRecord {
    f32 fraction;
    u32 maximum;
    f32 rate;
    f32 loweredMaximum;
    u32 flags;
};

// ---- Agent views (game/agentview): the views' settings, their map, the agents' professions, the target and
// the agents' states for the skill images.
struct UiAvProcs {
    void (*avSuspendAgents)();                                           // Default: nothing.
    void (*avResumeAgents)();                                            // Default: nothing.
    void (*avSetPref)(u32 pref, u32 value);                              // Default: nothing.
    u32 (*avGetPref)(u32 pref);                                          // Default: 0.
    void (*avMapInit)();                                                 // Default: nothing.
    void (*avMapDestroy)();                                              // Default: nothing.
    u32 (*avValidate)(u32 agentId);                                      // Default: no agent is valid (0).
    void (*avGetProfessions)(u32 agentId, u32 *primary, u32 *secondary); // Default: professions 0.
    u32 (*avGetTarget)();                                                // Default: no target (0).
    // The footprint grid of the current map: w x h cells of 1152 world units, row-major; 0 is empty, else
    // bits 0-5 and 6-11 hold the mark's x and y in the cell in 63rds. Default: no grid (0 x 0, null).
    void (*avGetVisitedGrid)(u32 *width, u32 *height, const u16 **cells);
    u32 (*avGetAllegiance)(u32 agentId);                                 // Default: 0.
    u32 (*avGetComboState)(u32 agentId);                                 // Default: 0.
    u32 (*avGetCharFlags)(u32 agentId);                                  // Default: 0.
    // The HUD's targets: the manual and the automatic one, and the selection (0 clears). Defaults: no target
    // (0); nothing is selected.
    u32 (*avGetManualTarget)();
    u32 (*avGetAutoTarget)();
    void (*avSelectAgent)(u32 agentId);
    // An agent's kind (219 a character, 512 a gadget, 1024 an item; default 0), its velocity (default zero),
    // its player number (default 0: not a player), whether a character is a henchman of the party and
    // whether it has a character record (defaults 0), its level (default 0); the target cursor at a ground
    // point (default: nothing shown).
    u32 (*avGetAgentKind)(u32 agentId);
    void (*avGetAgentVelocity)(f32 velocity[2], u32 agentId);
    u32 (*avGetPlayerNumber)(u32 agentId);
    u32 (*avIsCharHenchman)(u32 agentId);
    u32 (*avHasCharData)(u32 agentId);
    u32 (*avGetCharLevel)(u32 agentId);
    void (*avShowTargetCursor)(const f32 position[3]);
    // A copy of an agent for a doll: its model and the composite dressing it (new handles the caller
    // closes; the composite is what a doll borrows). Default: none (both null).
    void (*avMakeCharDoll)(u32 agentId, void **model, void **composite);
    // A character's health record. Default: a zero record (fraction 0, no status flags).
    void (*avGetCharStatus)(u32 agentId, AgentStatusRecord *status);
    // The mission map: the agent and the map marker the view follows (0: none), an agent's position (false,
    // position untouched, when the agent has none), the agents a filter mask selects (appended), and an
    // agent's colour of a kind (0: its map dot). Defaults: none (0), no position, no agents, white.
    u32 (*avGetViewAgent)();
    u32 (*avGetViewMarker)();
    bool (*avGetAgentPosition)(u32 agentId, f32 position[3]);
    void (*avQueryAgents)(u32 mask, TArray<u32> *agentIds);
    u32 (*avGetCharColor)(u32 agentId, u32 kind);
    // The texts over agents and the status bars: an agent's model height (default 0), a character's energy
    // record (default: a zero record), its team colour id (0..8; default 8, none) and whether it is a
    // player's character (default 0).
    f32 (*avGetAgentHeight)(u32 agentId);
    void (*avGetCharEnergyStatus)(u32 agentId, AgentStatusRecord *status);
    u32 (*avGetCharTeamColor)(u32 agentId);
    u32 (*avIsPlayerChar)(u32 agentId);
    // A sound file (archive path) played at a character. Default: nothing.
    void (*avPlayCharSound)(u32 agentId, const wchar *file, u32 flags);
};
extern TSeam<UiAvProcs> g_uiAvSeam;

// ---- The map (engine/map): its settings, the Game frame's map and the loading screen's preview.
struct UiMapProcs {
    void (*mapSetPref)(u32 pref, u32 value);                      // Default: nothing.
    void (*mapApplyTerrainPrefs)();                               // Default: nothing.
    u32 (*mapGetPref)(u32 pref);                                  // Default: 0.
    u32 (*mapIsCreated)();                                        // Default: no map (0).
    u32 (*mapCreate)(const wchar *path, u32 flags, u32 a, u32 b); // Default: none made (0).
    void (*mapSetId)(u32 mapId);                                  // Default: nothing.
    void (*mapGetRect)(float rect[4]);                            // Default: an empty rectangle.
    // The map's pass from the camera: out the unit view direction. Default: out 0.
    void (*mapUpdate)(float elapsed, const float eye[3], const float target[3], const float up[3],
                      float out[3]);
    void (*mapPrepareRender)(float elapsed);                       // Default: nothing.
    void (*mapRender)(float elapsed, TArray<HGrModel> *modelList); // Default: nothing.
    void (*mapDestroy)();                                          // Default: nothing.
    void (*mapGetPreviewCamera)(float eye[3], float target[3]);    // Default: the camera left as given.
    void (*mapRenderPreview)(const float eye[3], const float target[3],
                             const float up[3]); // Default: nothing.
    // MapIntersectRay(start, direction, out hit, out plane): the first prop or terrain hit along the ray.
    // Default: no hit (false; hit (0, 0, 0), plane 0).
    bool (*mapIntersectRay)(const f32 start[3], const f32 direction[3], f32 hit[3], i32 *plane);
    // MapGetStartPoint(kind, index): a start point of the map's mission, out its x and y; false when there
    // is none. Default: none (false).
    bool (*mapGetStartPoint)(u32 kind, u32 index, f32 point[2]);
};
extern TSeam<UiMapProcs> g_uiMapSeam;


// ---- The chat log, the chat edit line and the chat filter (game/world).
struct UiChatProcs {
    void (*chatLogClear)();                                 // Default: nothing.
    void (*chatLogResetLines)();                            // Default: nothing.
    void (*chatLogHold)();                                  // Default: nothing.
    void (*chatLogSetLive)();                               // Default: nothing.
    void (*chatLogAdd)(const TextCoded *text, u32 channel); // Default: nothing.
    void (*chatEditRefresh)();                              // Default: nothing.
    // The chat window's and chat log's calls.
    // The stored line at *index (counted from the oldest) and past it: its coded text, channel and arrival
    // time (100 ns units since 1601); null at the end. Default: no lines (null).
    const TextCoded *(*chatLogEnumLines)(u32 *index, u32 *channel, u64 *time);
    void (*chatLogDump)(); // Default: nothing is written.
    // The flag preference that hides a channel (< COMM_TYPES), PREF_FLAGS when it has none, and its value.
    // Defaults: by the channels' fixed table (0 -> 4, 1 and 11 -> 9, 3 -> 8, 6 -> 6, 9 -> 7, 12 -> 10), read
    // from the preference store.
    u32 (*chatChannelGetPref)(u32 channel);
    u32 (*chatChannelIsHidden)(u32 channel);
    // A character name without its suffixes. Default: the name as it is.
    void (*chatCopyCharacterName)(wchar *dest, const wchar *source, u32 destChars);
    // The history of sent lines. Defaults: nothing is kept, nothing recalled (null).
    void (*chatEditAddHistory)(const wchar *text);
    const wchar *(*chatEditHistoryPrev)();
    const wchar *(*chatEditHistoryNext)();
    void (*chatEditHistoryReset)();
    // The two edits' texts and focus kept while the chat window does not exist (the texts with their
    // terminator). Defaults: empty texts without focus; nothing is kept.
    void (*chatEditGetMessageFragment)(TArray<wchar> *text, u32 *hadFocus);
    void (*chatEditSetMessageFragment)(const wchar *text, u32 hadFocus);
    void (*chatEditGetWhisperFragment)(TArray<wchar> *text, u32 *hadFocus);
    void (*chatEditSetWhisperFragment)(const wchar *text, u32 hadFocus);
    // The whisper-name completion set (coded names, each with its terminator). Default: empty.
    void (*chatEditGetNameSet)(TArray<wchar> *names);
    const wchar *(*chatEditGetLastWhisperName)(); // Default: none (null).
    // Censors or suppresses (empties) a text in place. Default: the text stays as it is.
    void (*chatFilterApply)(wchar *text, u32 level);
};
extern TSeam<UiChatProcs> g_uiChatSeam;

// ---- The communication client (game/world).
struct UiCommCliProcs {
    void (*commCliWriteChannel)(u32 channel, const TextCoded *text); // Default: nothing.
    void (*commCliClearCache)();                                     // Default: nothing.
    // A typed line (with its channel designator or command character) to the game server, with the agent it
    // refers to (0: none). Default: nothing is sent.
    void (*commCliSendChat)(const wchar *text, u32 targetAgentId);
};
extern TSeam<UiCommCliProcs> g_uiCommCliSeam;

// ---- The friend list (game/world).
struct FriendData;
struct UiFriendCliProcs {
    void (*friendCliStart)();              // Default: nothing.
    void (*friendCliStop)();               // Default: nothing.
    void (*friendSetMyStatus)(u32 status); // Default: nothing.
    void (*friendListReset)();             // Empties the friend list before a login. Default: nothing.
    // The friends window: the next entry at or after *index (null at the end), entries by character name and
    // user GUID, adding (both names; null when the server answers later), removing, moving to a category,
    // renaming (friends and ignored only), the own status and the count of a category. Defaults: no
    // entries (null, 0), status 4 (unknown); nothing is sent.
    FriendData *(*friendEnum)(u32 *index);
    FriendData *(*friendFindByCharacterName)(const wchar *name);
    FriendData *(*friendFindByGuid)(const u8 guid[16]);
    FriendData *(*friendAdd)(const wchar *characterName, const wchar *friendName, u32 category);
    void (*friendRemove)(u32 id);
    void (*friendMove)(u32 id, u32 category);
    void (*friendRename)(u32 id, const wchar *friendName);
    u32 (*friendGetMyStatus)();
    u32 (*friendGetCategoryCount)(u32 category);
};
extern TSeam<UiFriendCliProcs> g_uiFriendCliSeam;

// ---- The party client (game/world): travel with the party.
struct UiPartyCliProcs {
    void (*partyCliTravelToMap)(u32 mapId, i32 territory, i32 district, i32 language,
                                u32 flag);                         // Default: nothing.
    void (*partyCliTravelToGuildHall)(const u8 key[16], u32 flag); // Default: nothing.
    void (*partyCliTravelDefault)(u32 flag);                       // Default: nothing.
    u32 (*partyCliIsHardMode)(); // Whether the own party plays in hard mode. Default: no (0).
    // The own party: its id (0: none), whether the player leads it and whether it is ready, a player of a
    // party (0: the own one) by index (null past the end), and the request to enter the mission (out 161).
    // Defaults: no party (0, false, false, null); nothing is sent.
    u32 (*partyCliGetMyPartyId)();
    bool (*partyCliIsLeader)();
    bool (*partyCliIsReady)();
    const PartyPlayer *(*partyCliGetPlayer)(u32 partyId, u32 index);
    void (*partyCliRequestEnterMission)();
    // The party panels' reading of a party (0: the own one): its players', heroes', henchmen's and minions'
    // counts and records by index (null past the end), the extra count the server reports, a player or a
    // henchman found in it (index out), the membership lock and the mission state, a player's ready mark,
    // whether a player is invited, the invitations received and sent, the n-th most recent target caller
    // (0: the newest; null past them), the party battles by id and the next after the cursor (0 starts; null
    // at the end). Defaults: no party (0, null, false), nothing locked, not ready, no invitations, no battles.
    u32 (*partyCliGetPlayerCount)(u32 partyId);
    u32 (*partyCliGetHeroCount)(u32 partyId);
    u32 (*partyCliGetHenchmanCount)(u32 partyId);
    u32 (*partyCliGetMinionCount)(u32 partyId);
    const PartyHero *(*partyCliGetHero)(u32 partyId, u32 index);
    const PartyHenchman *(*partyCliGetHenchman)(u32 partyId, u32 index);
    const u32 *(*partyCliGetMinion)(u32 partyId, u32 index);
    u32 (*partyCliGetPartyValue)(u32 partyId);
    bool (*partyCliFindPlayer)(u32 partyId, u32 playerId, u32 *index);
    bool (*partyCliFindHenchman)(u32 partyId, u32 agentId, u32 *index);
    bool (*partyCliIsMembershipLocked)();
    bool (*partyCliIsInMissionState)();
    bool (*partyCliIsPlayerReady)(u32 partyId, u32 playerId);
    bool (*partyCliIsPlayerInvited)(u32 playerId);
    void (*partyCliGetInvitesReceived)(TArray<u32> *partyIds);
    void (*partyCliGetInvitesSent)(TArray<u32> *partyIds);
    const PartyPlayer *(*partyCliGetTargetCaller)(u32 n);
    const PartyCliBattle *(*partyCliBattleGet)(u32 battleId);
    const PartyCliBattle *(*partyCliBattleGetNext)(u32 *cursor);
    // The party panels' requests (the client checks leadership and pending requests itself): invitations by
    // name, player and agent (a henchman); accepting, declining and cancelling an invitation; the leader's
    // kicks (value 1: a henchman's agent, value 2: a player); leaving; hard mode; the player's ready option;
    // the party's ready state; entering a map (877: the default) and a party battle (by id with its name, or
    // by tournament); the tournament formation; accepting a redirect. Defaults: nothing is sent.
    void (*partyCliInviteName)(const wchar *name);
    void (*partyCliInvitePlayer)(u32 playerId);
    void (*partyCliInviteAgent)(u32 agentId);
    void (*partyCliAcceptInvite)(u32 partyId);
    void (*partyCliDeclineInvite)(u32 partyId);
    void (*partyCliCancelInvite)(u32 partyId);
    void (*partyCliSendLeaderValue1)(u32 value);
    void (*partyCliSendLeaderValue2)(u32 value);
    void (*partyCliLeave)();
    void (*partyCliSetHardMode)(u32 value);
    void (*partyCliSendOption)(u32 value);
    void (*partyCliSetReady)();
    void (*partyCliClearReady)();
    void (*partyCliRequestMission)(u32 mapId, u32 value, u32 option);
    void (*partyCliRequestMissionDefault)(u32 option);
    void (*partyCliJoinBattle)(u32 battleId, const wchar *text);
    void (*partyCliJoinBattleByTournament)(u32 tournamentId);
    void (*partyCliRequestFormation)();
    void (*partyCliAcceptRedirect)();
    // The party search: the own entry's search id (0: none), an entry by search id (null: none), the next
    // entry at or after the cursor (null at the end), whether an entry asked the own one (incoming) or the
    // own one asked it (outgoing); asking an entry (or accepting its request), declining a request or taking
    // the own one back, the own entry's category, publishing the own entry {category, description, the entry
    // to ask or 0} and withdrawing it. Defaults: no entries, no requests; nothing is sent.
    u32 (*partyCliSearchGetOwnId)();
    const PartySearchEntry *(*partyCliSearchGetParty)(u32 searchId);
    const PartySearchEntry *(*partyCliSearchGetNext)(u32 *cursor);
    bool (*partyCliSearchHasIncoming)(u32 searchId);
    bool (*partyCliSearchHasOutgoing)(u32 searchId);
    void (*partyCliSearchRequest)(u32 searchId);
    void (*partyCliSearchCancelRequest)(u32 searchId);
    void (*partyCliSearchSendOwnValue)(u32 category);
    void (*partyCliSearchSendText)(u32 category, const wchar *description, u32 searchId);
    void (*partyCliSearchSendLeaderRequest)();
};
extern TSeam<UiPartyCliProcs> g_uiPartyCliSeam;

// The length of a guild's tabard description.
constexpr u32 GUILD_TABARD_BYTES = 28;

// ---- The guild client (game/world).
struct GuildMember;
struct GuildInvite;
struct GuildEvent;
struct GuildAllianceEntry;
// A location held by a guild, as the guild client's territory list keeps it.
struct UiGuildTerritory {
    u32 holderValue;
    u32 side; // the holder's faction, 0 or 1
    u32 holderValue2;
    wchar holderName[32];
    wchar holderTag[6];
    u32 holderTabard[7]; // the holder's cape
    u32 locationKey;
};

struct UiGuildCliProcs {
    void (*guildCliReset)();                // Default: nothing.
    u32 (*guildCliGetStatus)(u32 guild);    // Default: status 0.
    u32 (*guildCliGetHall)();               // Default: no hall (0).
    u32 (*guildCliIsHallFlagged)(u32 hall); // Default: no (0).
    const u8 *(*guildCliGetMyGuildKey)();   // Default: a zero key.
    // The guild's (0 = own) 28-byte tabard description, or null. Default: null.
    const u8 *(*guildCliGetTabard)(u32 guild);
    // The contested world's frontier value: locations whose faction the frontier decides belong to
    // faction 1 below their threshold, else to faction 0. Default: 0.
    u32 (*guildCliTerritoryGetValue)();
    // The territory list's entry of a location key (a map row's holder word), or null. Default: none.
    const UiGuildTerritory *(*guildCliTerritoryFind)(u32 locationKey);
    // The known guilds: the next guild id after the cursor (0 starts; 0 at the end) and a guild's name
    // (null when unknown); the alliance's guild names, the next after the cursor (null at the end).
    // Defaults: none.
    u32 (*guildCliEnum)(u32 *cursor);
    const wchar *(*guildCliGetName)(u32 guild);
    const wchar *(*guildCliEnumAllianceNames)(u32 *cursor);
    // The map of the player's guild hall. Default: none (877).
    u32 (*guildCliGetHallMapId)();
    // ---- The guild window's calls (records of game/world/guild/gucliapi.h). Defaults: no data received,
    // no guild (0), rank 0, no names (empty texts), status and values 0, faction none (4, 0 points), no
    // members, invitations, events or alliance entries (null, 0); requests do nothing.
    u32 (*guildCliIsInfoReceived)();
    u32 (*guildCliGetMyGuildId)();
    u32 (*guildCliGetMyRank)();
    const wchar *(*guildCliGetMyName)();
    const wchar *(*guildCliGetTag)(u32 guild);
    void (*guildCliGetFaction)(u32 guild, u32 *faction, u32 *points);
    u32 (*guildCliGetStanding)(u32 guild);
    u32 (*guildCliGetStatistic1)(u32 guild);
    u32 (*guildCliGetStatistic3)(u32 guild);
    u32 (*guildCliGetTerritory)(u32 guild);
    u32 (*guildCliHasServerFlagA)(u32 guild);
    const GuildMember *(*guildCliGetMember)(u32 slot);
    const GuildMember *(*guildCliGetMemberNext)(u32 *cursor);
    u32 (*guildCliGetOfficerCount)();
    const GuildInvite *(*guildCliInviteGet)(u32 slot);
    const u8 *(*guildCliInviteGetGuid)(u32 slot);
    u32 (*guildCliInviteGetCount)(u32 kind);
    const GuildInvite *(*guildCliInviteGetNext)(u32 *cursor);
    const GuildEvent *(*guildCliHistoryGet)(u32 index);
    const wchar *(*guildCliGetMotd)();
    const wchar *(*guildCliGetMotdAuthor)();
    u32 (*guildCliGetAllianceLeaderId)();
    bool (*guildCliIsAllianceLeader)();
    const u8 *(*guildCliAllianceGetGuid)(u32 guild);
    u32 (*guildCliAllianceGetRank)(u32 guild);
    const GuildAllianceEntry *(*guildCliAllianceGetNext)(const GuildAllianceEntry *previous);
    // The requests; each completes with UI_MSG_GUILD_TRANSACTION_DONE {request id, result}.
    void (*guildCliRequestPlayer177)(const wchar *name, u32 requestId);
    void (*guildCliRequestPlayer178)(const wchar *name, u32 requestId);
    void (*guildCliRequestGuild179Kind0)(const wchar *name, u32 requestId);
    void (*guildCliRequestGuild179Kind1)(const wchar *name, u32 requestId);
    void (*guildCliRequestGuild179Kind2)(const wchar *name, u32 requestId);
    void (*guildCliAcceptInvite)(u32 inviteSlot, u32 requestId);
    void (*guildCliDeclineInvite)(u32 inviteSlot, u32 requestId);
    void (*guildCliRequestPlayer182)(const wchar *name, u32 requestId);
    void (*guildCliRequestValue183)(u32 value, u32 requestId);
    void (*guildCliRequestPlayer184)(const wchar *name, u32 requestId);
    void (*guildCliRequestPlain185)(u32 requestId);
    void (*guildCliLeaveAlliance)(u32 requestId);
    void (*guildCliRequestPlayer187)(const wchar *name, u32 requestId);
    void (*guildCliSetMotd)(const wchar *text, u32 requestId);
    void (*guildCliRequestGuild189Kind0)(const wchar *name, u32 requestId);
    void (*guildCliRequestGuild189Kind2)(const wchar *name, u32 requestId);
    // The guild whose record last came with the server's mark: the guild whose hall the current map is (0:
    // not known yet). Default: none.
    u32 (*guildCliGetMarkedGuildId)();
};
extern TSeam<UiGuildCliProcs> g_uiGuildCliSeam;

// The first words of the item client's data block of an item (ITEM_FLAG_COMPOSITE: game/item/cli/itcliapi.h).
struct UiItemData {
    u32 fileId;   // the item's icon file (or composite file with ITEM_FLAG_COMPOSITE)
    u32 itemType; // the type byte
    u32 flags;
    u32 value;        // the gold value of one item
    u32 color = 0;    // the packed dye colours (the dyed form with ITEM_FLAG_DYED in the flags)
    u32 material = 0; // the material byte
};

// ---- The item client (game/item).
struct AccountTemplateEquipData;
struct UiItemCliProcs {
    const UiItemData *(*itemCliGetData)(u32 itemId); // Default: no data (null).
    u32 (*itemCliValidate)(u32 itemId);              // Default: not valid (0).
    u32 (*itemCliGetQuantity)(u32 itemId);           // Default: quantity 0.
    // The type of the item equipped in a slot of an inventory; 0: no item. Default: nothing equipped (0).
    u32 (*itemCliInventoryGetEquippedType)(u32 inventory, u32 slot);
    // Inventories, bags and equipment: the player's inventory id, the item equipped in a slot of an
    // inventory (with whether it shows on the character; visible may be null), an item's equipment slot (9:
    // not equipped), its equipment slot mask, whether it can be equipped, the inventory that holds it, the
    // bag slot of the bag it provides (21: none) with that bag's used count, and the bag id in a bag slot of
    // the player's inventory (-1: none). Defaults: no inventory (0), nothing equipped (0, not visible), slot
    // 9, mask 0, not equippable (0), inventory 0, bag slot 21 and count 0, no bag (-1).
    u32 (*itemCliGetPlayerInventoryId)();
    u32 (*itemCliInventoryGetEquipped)(u32 inventory, u32 slot, bool *visible);
    u32 (*itemCliGetEquipSlot)(u32 itemId);
    u32 (*itemCliGetEquipSlotMask)(u32 itemId);
    u32 (*itemCliCanEquip)(u32 itemId);
    u32 (*itemCliGetInventoryId)(u32 itemId);
    u32 (*itemCliGetBagItemSlot)(u32 itemId, u32 *count);
    i32 (*itemCliGetBagIdBySlot)(u32 bagSlot);
    // The bag slot of the bag that holds an item (21: none, as an equipped item). Default: none (21).
    u32 (*itemCliGetItemBagSlot)(u32 itemId);
    // Moves: a whole stack, part of one, a bag (bag slot -1: a bag the client picks); each non-zero when
    // sent. Defaults: nothing is sent (0).
    u32 (*itemCliMove)(u32 itemId, i32 bagSlot, u32 slot);
    u32 (*itemCliMoveQuantity)(u32 itemId, u32 quantity, i32 bagSlot, u32 slot);
    u32 (*itemCliMoveBag)(u32 itemId, i32 bagSlot, u32 slot);
    // The character's and the storage's gold. Defaults: none (0).
    u32 (*itemCliGetGold)();
    u32 (*itemCliGetGoldStorage)();
    // The item an item agent stands for, and an item's coded name (part flags, count). Defaults: none (0, null).
    u32 (*itemCliGetAgentItem)(u32 agentId);
    const wchar *(*itemCliGetName)(u32 itemId, u32 partFlags, u32 count);
    // The player's weapon sets: the current one and a set's weapon and off-hand items. Defaults: set 0, no
    // items.
    u32 (*itemCliGetEquipSet)();
    void (*itemCliGetEquipSetItems)(u32 set, ItemCliEquipSet *items);
    // The build templates: a PvP item's index in the PvP item table (0: none), an inventory's worn PvP
    // pieces as an equipment template (false when there is none), and the request for a PvP piece
    // {inventory, index, upgrade count, upgrade ids, value, equipment slot, flag}. Defaults: none (0,
    // false); nothing is sent (false).
    u32 (*itemCliGetPvpItemIndex)(u32 itemId);
    bool (*itemCliInventoryGetPvpEquip)(u32 inventory, AccountTemplateEquipData *data);
    // Asks the server for an inventory's worn PvP pieces; UI_MSG_EQUIP_SPEC_CHANGED {inventory} tells they came.
    // Default: nothing is sent.
    void (*itemCliInventoryRequestPvpEquip)(u32 inventory);
    bool (*itemCliCreatePvpItem)(u32 inventory, u32 pvpItemIndex, u32 unlockCount, const u32 *unlocks, u32 value,
                                 u32 equipSlot, u32 flag);
    // The merchant windows: an item's coded name and basic description by part flags and count (both null
    // for a missing item), whether it is customized, its weapon-set mask, the bag slot it lies in (21:
    // none), whether it has its inventory placement, a material's element, the bag item of a bag slot (0:
    // none) and the items in a bag slot, an inventory's items (at most limit), a gold amount as a coded
    // text, an upgrade's target item type, an item's unlock id (0: unlocked) and its profession. Defaults:
    // null names, not customized, mask 0, bag slot 21, not placed, element 0, no items, null text, type 46,
    // unlock id 0, profession 11.
    void (*itemCliGetNameAndDetailBasic)(u32 itemId, u32 partFlags, u32 count, const wchar **name,
                                         const wchar **description);
    u32 (*itemCliIsCustomized)(u32 itemId);
    u32 (*itemCliGetEquipSetMask)(u32 itemId);
    u32 (*itemCliGetBagSlot)(u32 itemId);
    u32 (*itemCliIsInInventory)(u32 itemId);
    u32 (*itemCliGetElement)(u32 itemId);
    u32 (*itemCliBagSlotGetItem)(u32 bagSlot);
    void (*itemCliBagSlotGetItems)(u32 bagSlot, TArray<u32> *ids);
    void (*itemCliInventoryGetItems)(u32 inventory, u32 limit, u32 *ids, u32 *count);
    const wchar *(*itemCliFormatGold)(u32 amount, u32 flag);
    u32 (*itemCliGetComponentTargetType)(u32 itemId);
    u32 (*itemCliGetUnlockId)(u32 itemId);
    u32 (*itemCliGetProfession)(u32 itemId);
    // The books: a book item's row in the book table (ITEM_BOOKS: no book) and its bound pages (bit i: page
    // definition i), the four texts of a book's page cell (false, all null, when the client has none), an
    // item's definition (false when it has none), the player's next item of a definition after another (0
    // first; 0: none left), an item's coded name and description (null for a missing item), and the book
    // requests (action 99, page insertion 100, removal 101; each true when sent). Defaults: no book, mask 0,
    // no texts, no definition, no item, null names, nothing is sent.
    u32 (*itemCliGetBook)(u32 itemId);
    u32 (*itemCliGetBookPageMask)(u32 itemId);
    bool (*itemCliGetBookPage)(u32 itemId, u32 column, ItemBookPage *page);
    bool (*itemCliGetItemDef)(u32 itemId, u32 *def);
    u32 (*itemCliInventoryFindNext)(u32 def, u32 previousItemId);
    void (*itemCliGetNameAndDetail)(u32 itemId, u32 partFlags, u32 count, u32 level, const wchar **name,
                                    const wchar **description);
    bool (*itemCliBookAction)(u32 bookItemId);
    bool (*itemCliBookInsertPage)(u32 bookItemId, u32 pageItemId, u32 pageIndex);
    bool (*itemCliBookRemovePage)(u32 bookItemId, u32 page, i32 bagSlot, u32 slot);
    // The dye window: the equipment slot of an item type (9: none), an item's packed dye colours (4 bits each,
    // low nibble first; 14 when it carries none, *second 0) and the dye request (the item, 1 to 4 dye
    // items). Defaults: slot 9, no colours (14), nothing is sent (false).
    u32 (*itemCliTypeGetEquipSlot)(u32 type);
    u32 (*itemCliGetDyeColors)(u32 itemId, u32 *second);
    bool (*itemCliDyeMix)(u32 itemId, u32 count, const u32 *dyeItemIds);
    // The inventory windows: an item's crafting formula (1498: none) and tool kind (10: none), whether a
    // component fits a base item, a bag slot's size and item count, the number of storage panes. Defaults: no
    // formula, no tool, no fit (0), 0, 0, 0.
    u32 (*itemCliGetFormula)(u32 itemId);
    u32 (*itemCliGetTool)(u32 itemId);
    u32 (*itemCliCanApplyComponent)(u32 baseItemId, u32 componentItemId);
    u32 (*itemCliBagSlotGetSize)(u32 bagSlot);
    u32 (*itemCliBagSlotGetItemCount)(u32 bagSlot);
    u32 (*itemCliGetStoragePaneCount)();
    // Their requests, each non-zero when sent (the dye mix and a book's page removal are the dye window's and
    // the book window's above): destroy, equip a bag (bag slot -1: any free one), use an item on another (in
    // an inventory: a salvage start), open an item, accept the pending items, swap two bag slots, the
    // salvage's cancel, materials and component choice,
    // a gold move {character's, storage's new gold}, the upgrade's confirmation and cancel. Defaults:
    // nothing is sent (0).
    u32 (*itemCliDestroy)(u32 itemId);
    u32 (*itemCliEquipBag)(u32 bagItemId, i32 bagSlot);
    u32 (*itemCliUseOnItem)(u32 sourceItemId, u32 targetItemId);
    u32 (*itemCliUseOnInventoryItem)(u32 inventoryId, u32 sourceItemId, u32 targetItemId);
    u32 (*itemCliOpen)(u32 itemId);
    u32 (*itemCliAcceptAll)();
    u32 (*itemCliSwapBags)(i32 fromBagSlot, i32 toBagSlot);
    u32 (*itemCliSalvageCancel)();
    u32 (*itemCliSalvageDefault)();
    u32 (*itemCliSalvageChoose)(u32 choice);
    u32 (*itemCliMoveGold)(u32 characterGold, u32 storageGold);
    u32 (*itemCliUpgradeConfirm)();
    u32 (*itemCliUpgradeCancel)();
    // An item's loot definition; false when it has none (its item definition is the book window's above).
    // Default: none (false).
    bool (*itemCliGetLootDef)(u32 itemId, u32 *def);
    // Whether an item may get a customized name (a single item without one). Default: no (false).
    bool (*itemCliCanCustomize)(u32 itemId);
    // Uses a skill tome on a skill the account has unlocked; false when not sent. Default: not sent (false).
    bool (*itemCliUseSkillTome)(u32 tomeItemId, u32 skillId);
    // The multiplier of an item's crafting formula (0: none). Default: none (0).
    u32 (*itemCliGetFormulaArg)(u32 itemId);
};

// ---- The gadget client (game/world).
struct UiGadgetCliProcs {
    const wchar *(*gadgetCliGetName)(u32 agentId); // A gadget agent's coded name. Default: none (null).
};
extern TSeam<UiGadgetCliProcs> g_uiGadgetCliSeam;

// ---- The cinematic client (game/world).
struct UiCinematicCliProcs {
    void (*cinematicCliRequestSkip)(); // The user's vote to skip the running cut scene. Default: nothing.
};
extern TSeam<UiCinematicCliProcs> g_uiCinematicCliSeam;
extern TSeam<UiItemCliProcs> g_uiItemCliSeam;

// ---- The account client (game/mission).
struct UiAccountCliProcs {
    u32 (*accountCliFeatureGetUnused)(u32 feature); // The feature's unused amount. Default: none (0).
    // The account's bit set of unlocked skills. Default: an empty set.
    void (*accountCliGetUnlockedSkills)(const CBitArray **skills);
    // The kind of a template code text: 0 skills, 1 equipment, 2 no template. Default: no template (2).
    u32 (*accountCliTemplateClassifyCode)(const wchar *code);
    // An account feature's count (the mercenary slots). Default: none (0).
    u32 (*accountCliFeatureGetCount)(u32 feature);
};
extern TSeam<UiAccountCliProcs> g_uiAccountCliSeam;

// ---- The login and account screens (game/ui/account).
struct UiAccountProcs {
    // The pregame's login dialog. Default: a game message box naming the missing screen.
    FrameProc actFrLoginProc;
    // Submits the login dialog with the password given (the start record's; the account and character names
    // come from the command line). Default: nothing.
    void (*actFrLoginSubmitPassword)(u32 loginFrame, const wchar *password);
    // The Game frame's account screens. Defaults: a game message box naming the missing screen
    // (UiMissing...Proc, game/ui/uigame.h).
    FrameProc actCreateProc;
    FrameProc actEditProc;
    FrameProc actConciseSkillTextOfferProc;
    // The re-authentication dialog of the error frames' wait box (a reply with error 14). Default: none (a
    // bare dialog frame).
    FrameProc uiConnectWaitProc;
};
extern TSeam<UiAccountProcs> g_uiAccountSeam;

// ---- The character screens (game/ui/char): character select, the characters' summaries and the character
// model the screens share.

// What a character's loaded summary tells the Game frame: its guild key and its last map.
struct UiCharSummaryHead {
    u8 guildKey[16];
    u32 mapId;
};
struct CompositeSummary;
// The fields the character summary is filled from.
struct UiCharSummaryFields {
    u32 pvp;
    u32 outpost;
    u32 mapId;
    u32 value;
    u8 key[16];
    const CompositeSummary *appearance;
    u32 primary, secondary; // professions
    u32 level;
};
// The character model the character screens share: reference-counted, released through its first
// virtual operation when the count drops to 0.
class UiCharModel;
// One item of a character summary: its composite, colour and value.
struct UiCharSummaryItem {
    u32 composite, color, value;
};
// The unpacked summary a character shows in the pregame before it enters the world.
struct UiCharSummary {
    u32 appearance[5] = {}; // fields 0-4 of the packed appearance: [3] the profession; shown while [4] < 3
    u32 bits = 0;           // the packed appearance word itself
    u32 pvp = 0;            // non-zero: every item is shown
    u32 chapter = 0;        // animation chapter, 0: the profession's
    u32 mapId = 0;
    TArray<UiCharSummaryItem> items{4};
};
struct GcCharacterInfo;
// Character select's notification 7: one character of the account's list (the record is valid only during
// the notification; the receiver takes its own reference on the model), both null for an empty slot.
struct UiCharSlotNote {
    const GcCharacterInfo *record;
    UiCharModel *model;
};

struct UiCharProcs {
    // The pregame's character selection. Default: a game message box naming the missing screen.
    FrameProc uiCharSelectProc;
    // Summaries (the kind is the stored byte count): the whole summary of a record's bytes (default: an
    // empty summary, 0: not valid); the Game frame's summary loaded (default: none, 0, a zero head), updated (default: never changed, 0) and
    // written (default: nothing).
    u32 (*uiCharSummaryLoadRecord)(UiCharSummary *summary, u32 kind, const void *data, u32 bytes);
    u32 (*uiCharSummaryLoad)(u32 kind, const void *data, u32 bytes, UiCharSummaryHead *head);
    u32 (*uiCharSummaryUpdate)(const UiCharSummaryFields *fields);
    void (*uiCharSummarySerialize)(TArray<u8> *buffer);
    // Character models: none made (null). With none the other members are never called; their defaults do
    // nothing, heights 0, scale 1, no action points.
    UiCharModel *(*uiCharModelCreate)();
    void (*uiCharModelAddRef)(UiCharModel *model);
    void (*uiCharModelSetPlacement)(UiCharModel *model, const float position[3], const float direction[3]);
    void (*uiCharModelSetSequence)(UiCharModel *model, u32 index, u32 count, const u32 *values);
    void (*uiCharModelUpdate)(UiCharModel *model);
    void (*uiCharModelMakeCurrent)(UiCharModel *model);
    void (*uiCharModelSetAppearance)(UiCharModel *model, const void *summary);
    void (*uiCharModelSetValue)(UiCharModel *model, u32 value, u32 index);
    void (*uiCharModelSetAnimation)(UiCharModel *model, u32 chapter, u32 set);
    void (*uiCharModelEquip)(UiCharModel *model, u32 composite, u32 colour, u32 value);
    void (*uiCharModelAttachFile)(UiCharModel *model, u32 fileId);
    void (*uiCharModelClearEquipment)(UiCharModel *model);
    void (*uiCharModelGetHeights)(UiCharModel *model, float heights[2], float *third);
    float (*uiCharModelGetScale)(UiCharModel *model);
    u32 (*uiCharModelGetActionPoints)(UiCharModel *model, u32 id, float (*positions)[3],
                                      float (*directions)[3], u32 max);
    void (*uiCharModelUpdateFlags)(UiCharModel *model);
    void (*uiCharModelCollectModels)(UiCharModel *model, float elapsed, TArray<HGrModel> *modelList);
    void (*uiCharModelAppendModels)(UiCharModel *model, TArray<HGrModel> *modelList);
    void (*uiCharModelRelease)(UiCharModel *model);
};
extern TSeam<UiCharProcs> g_uiCharSeam;

// ---- Character creation (game/ui/char): UiCharRegister registers it.
struct UiCharCreateProcs {
    // The Game frame's creation screen. Default: a game message box naming it (UiMissingCharCreateProc).
    FrameProc charCreateProc;
};
extern TSeam<UiCharCreateProcs> g_uiCharCreateSeam;

// ---- The store (game/ui/game/store).
struct UiStoreProcs {
    // The Game frame's store screen. Default: a game message box naming it (UiMissingStoreProc).
    FrameProc storeProc;
};
extern TSeam<UiStoreProcs> g_uiStoreSeam;

// ---- The "Game" frame (game/ui/uigame): UiGameRegister registers it. The root and the pregame could call it
// directly; the seam stays so that their tests run without the Game frame's state machine and record the
// character type page.
struct UiGameProcs {
    // The root's "Game" child. Default: none (null: the frame is made without a procedure).
    FrameProc uiGameProc;
    // The pregame's character type page. Default: a game message box naming it (UiMissingCharTypeProc).
    FrameProc uiCharCreatePvpPvmProc;
};
extern TSeam<UiGameProcs> g_uiGameSeam;

// ---- The network status icon (game/ui/uidnstat): DnStatRegister registers it. The pregame could call it
// directly; the seam stays so that the pregame's tests run without the icon, which needs the download
// layer and its art.
struct UiDnStatProcs {
    FrameProc dnStatProc; // Default: none (null: the pregame shows no icon).
};
extern TSeam<UiDnStatProcs> g_uiDnStatSeam;
