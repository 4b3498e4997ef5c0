// The interface core's calls into modules that are not built yet: the game view and its context, agent
// views, the map, models, sound, the chat log and chat client, the mission and character clients, the
// account features, the engine's message-box dialog, and the frames of the game screens (the "Game" frame,
// the root's keys, screenshots, the network status icons, the connection-wait dialog). Each member says
// what its default does while its module is missing: nothing, or "none". A module fills its members from
// its own registration (copying Defaults() first); tests register recording tables and put the defaults
// back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct ExeAddr;
// The Game frame's and the character type page's records (game/ui/uigame.h).
struct UiDestination;
// The controlled player's appearance summary as the composites keep it (68 bytes).
struct CompositeSummary {
    u32 appearance;
    u32 profession; // 11 professions
    u32 itemCount;  // at most 7
    u32 items[7];   // item composites
    u32 colours[7];
};
static_assert(sizeof(CompositeSummary) == 68, "the composites' summary is 68 bytes");
// What a character's loaded summary tells the Game frame: its guild key and its last map.
struct UiCharSummaryHead {
    u8 guildKey[16];
    u32 mapId;
};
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

// One row of the sound system's distance categories (the game-master sound-distance dialog).
struct UiSndDistanceCategory {
    const char *name;
    u32 nameHash;
    i32 distance;
};

struct UiHookProcs {
    // Game view and its UI context. Defaults: nothing.
    void (*gmContextCreate)();
    void (*gmContextReset)();
    void (*gmContextDestroy)();
    void (*gmApiSetCameraFov)(u32 degrees);
    void (*gmApiSetCameraRotationSpeed)(float factor);
    // Agent views. Defaults: nothing.
    void (*avSuspendAgents)();
    void (*avResumeAgents)();
    void (*avSetPref)(u32 pref, u32 value);
    // Map. Defaults: nothing.
    void (*mapSetPref)(u32 pref, u32 value);
    void (*mapApplyTerrainPrefs)();
    // Models. Defaults: nothing.
    void (*modelImpostorInit)();
    void (*modelImpostorShutdown)();
    void (*modelLoadEffects)(u32 fileId);
    // Sound. Defaults: nothing; SndPlay answers no sound (0).
    void (*sndSetWindow)(void *window);
    void (*sndSetMasterVolume)(float volume);
    void (*sndSetTypeVolume)(u32 type, float volume);
    void (*sndSetDetailLevel)(u32 level);
    void (*sndSetStereoOptimized)(u32 on);
    void (*sndSetHardware3dEnabled)(u32 on);
    void (*sndSetEaxEnabled)(u32 on);
    void (*sndSetGlobalFocus)(u32 on);
    void (*sndUpdate)();
    unsigned_ptr (*sndPlay)(u32 fileId, u32 flags);
    // Chat log, chat edit line and chat client. Defaults: nothing.
    void (*chatLogClear)();
    void (*chatLogResetLines)();
    void (*chatLogHold)();
    void (*chatLogSetLive)();
    void (*chatLogAdd)(const TextCoded *text, u32 channel);
    void (*chatEditRefresh)();
    void (*commCliWriteChannel)(u32 channel, const TextCoded *text);
    void (*commCliClearCache)();
    // Mission client. Defaults: not a game master, the default value, nothing, no address, no district
    // language (18), game type 0.
    u32 (*missionCliIsGameMaster)();
    u32 (*missionCliConfigGetValue)(const wchar *name, u32 defaultValue);
    void (*missionCliResetSession)();
    void (*missionCliResetChapterAccessMasks)();
    void (*missionCliGetLastAddress)(ExeAddr *address);
    void (*missionCliSetTextLanguage)(u32 language);
    void (*missionCliSetAudioLanguage)(u32 language);
    u32 (*missionCliGetDistrictLanguage)();
    u32 (*missionCliGetGameType)(u32 mapId, u32 flag);
    // Character and account clients. Defaults: an empty name, no unused amount.
    const wchar *(*charCliPlayerGetName)(u32 playerId);
    u32 (*accountCliFeatureGetUnused)(u32 feature);
    // Frames of the game screens. Defaults: none (null procedures: the frame is made without one, the
    // keys are not pushed), nothing.
    FrameProc uiGameProc;
    FrameProc uiRootKeysProc;
    FrameProc uiConnectWaitProc;
    void (*uiScreenPrepare)(u32 hideUi);
    void (*uiScreenCapture)();
    void (*dnStatSetEnabled)(u32 enabled);
    // The Game frame and the character type page (each member's default in uiseam.cpp). Friend, mission,
    // party and guild clients: nothing; no e-mail, name or character key (empty, zero); not connected, no
    // travel pending, no reconnect record (MissionCliReconnect starts nothing: 0); the current and own
    // map none (877), map kind none (2), type 0, value 0; no chapter access (0); guild status 0, no hall,
    // a zero guild key.
    void (*friendCliStart)();
    void (*friendCliStop)();
    void (*friendSetMyStatus)(u32 status);
    void (*missionCliStart)();
    void (*missionCliStop)();
    void (*missionCliSetAccountEmail)(const wchar *email);
    const wchar *(*missionCliGetAccountEmail)();
    void (*missionCliSetCharacterKey)(const u8 key[16]);
    const u8 *(*missionCliGetCharacterKey)();
    void (*missionCliSetCharacterName)(const wchar *name);
    const wchar *(*missionCliGetCharacterName)();
    u32 (*missionCliIsConnected)();
    u32 (*missionCliIsObserver)();
    u32 (*missionCliIsPvpRules)();
    u32 (*missionCliIsTravelPending)();
    u32 (*missionCliHasReconnect)(const u8 key[16]);
    void (*missionCliClearReconnect)();
    u32 (*missionCliReconnect)();
    void (*missionCliRetryTravel)();
    void (*missionCliCancelRequests)();
    void (*missionCliTravelToCharCreate)(u32 pvp);
    void (*missionCliTravelToGuildHall)(const UiDestination *destination);
    void (*redirectMission)(u32 gameType, u32 mapId, i32 territory, i32 district, i32 language);
    u32 (*missionCliGetMap)();
    u32 (*missionCliGetMapType)();
    u32 (*missionCliGetMapId)();
    u32 (*missionCliGetOwnMapId)();
    u32 (*missionCliGetCharacterValue)();
    u32 (*missionCliGetChapterAccessMask)();
    u32 (*missionCliGetChapterAccessMaskPvp)();
    void (*partyCliTravelToMap)(u32 mapId, i32 territory, i32 district, i32 language, u32 flag);
    void (*partyCliTravelToGuildHall)(const u8 key[16], u32 flag);
    void (*partyCliTravelDefault)(u32 flag);
    void (*guildCliResetData)();
    u32 (*guildCliGetStatus)(u32 guild);
    u32 (*guildCliGetHall)();
    u32 (*guildCliIsHallFlagged)(u32 hall);
    const u8 *(*guildCliGetMyGuildKey)();
    // Character client: no controlled agent (0), level 0.
    u32 (*charCliAgentGetControlled)();
    u32 (*charCliGetLevel)(u32 agent);
    // Map, agents, agent views and composites: no map (MapIsCreated 0, MapCreate 0), an empty rectangle,
    // nothing; no valid agent, professions 0; no summary (0); no valid item.
    u32 (*mapIsCreated)();
    u32 (*mapCreate)(const wchar *path, u32 flags, u32 a, u32 b);
    void (*mapSetId)(u32 mapId);
    void (*mapGetRect)(float rect[4]);
    void (*mapUpdate)(float elapsed, const float eye[3], const float target[3], const float up[3], float out[3]);
    void (*mapPrepareRender)(float elapsed);
    void (*mapRender)(float elapsed, TArray<HGrModel> *modelList);
    void (*mapDestroy)();
    void (*agentSetWorldRect)(const float rect[4]);
    void (*avMapInit)();
    void (*avMapDestroy)();
    u32 (*avValidate)(u32 agent);
    void (*avGetProfessions)(u32 agent, u32 *primary, u32 *secondary);
    u32 (*compositeGetSummary)(const void *composite, CompositeSummary *summary);
    void (*compositeSetControlledPlayer)(const void *composite);
    u32 (*compositeIsItem)(u32 composite);
    // Models: nothing. Game view: the camera's eye and target both at the start position; the skill-icon
    // cache: nothing. Sound: nothing.
    void (*modelSetSyncLoad)(u32 on);
    void (*modelSetView)(const float eye[3], const float direction[3]);
    void (*gmApiComputeCameraPosition)(float x, float y, float yaw, float eye[3], float target[3]);
    void (*gmApiSkillIconCacheAddRef)();
    void (*gmApiSkillIconCacheRelease)();
    void (*gmApiSkillIconCacheTrim)();
    void (*gmApiSkillIconCachePreload)(u32 count, const u32 *fileIds);
    void (*sndStopAll)(u32 fadeMs);
    void (*sndSetMusicState)(u32 state, u32 value);
    void (*sndSetMapId)(u32 mapId);
    // Character summaries: none loaded (0, a zero head), never changed (0), nothing written.
    u32 (*uiCharSummaryLoad)(u32 kind, const void *data, u32 bytes, UiCharSummaryHead *head);
    u32 (*uiCharSummaryUpdate)(const UiCharSummaryFields *fields);
    void (*uiCharSummarySerialize)(TArray<u8> *buffer);
    // Character models: none made (null); with none the other members are never called, and do nothing,
    // heights 0, scale 1, no action points.
    UiCharModel *(*uiCharModelCreate)();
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
    u32 (*uiCharModelGetActionPoints)(UiCharModel *model, u32 id, float (*positions)[3], float (*directions)[3],
                                      u32 max);
    void (*uiCharModelUpdateFlags)(UiCharModel *model);
    void (*uiCharModelCollectModels)(UiCharModel *model, float elapsed, TArray<HGrModel> *modelList);
    void (*uiCharModelAppendModels)(UiCharModel *model, TArray<HGrModel> *modelList);
    void (*uiCharModelRelease)(UiCharModel *model);
    // The screens of the login, account and character, game view and store modules. Defaults: a game
    // message box naming the missing screen (UiMissing...Proc, game/ui/uigame.h).
    FrameProc actCreateProc;
    FrameProc actEditProc;
    FrameProc charCreateProc;
    FrameProc storeProc;
    FrameProc gmViewProc;
    FrameProc actConciseSkillTextOfferProc;
    // Screenshots: the map's and the agent views' settings a shot raises for its frame. Defaults: 0.
    u32 (*mapGetPref)(u32 pref);
    u32 (*avGetPref)(u32 pref);
    // The clock control: the game server's time (100-ns units since 1601). Default: 0, no server time.
    u64 (*missionCliGetServerTime)();
    // The game-master sound-distance dialog: the sound system's distance model and its table of distance
    // categories, which the dialog edits in place. Defaults: nothing; no table (null, count 0).
    void (*sndSetDistanceModel)(float fallOff, float minDist, float maxDist, float defDist);
    UiSndDistanceCategory *(*sndGetDistanceCategories)(u32 *count);
    // Loading screen and network status icon: the mission client's game-server address, the map and its
    // preview. Defaults: no address (all zero), no map (0), the camera left as given, nothing.
    void (*missionCliGetServerAddress)(ExeAddr *address);
    // mapIsCreated: the Game frame's member above.
    void (*mapGetPreviewCamera)(float eye[3], float target[3]);
    void (*mapRenderPreview)(const float eye[3], const float target[3], const float up[3]);
    // District chooser: the mission client's current district (missionCliGetMapId is the Game frame's
    // member above). Default: no district (0xFFFFFFFF).
    u32 (*missionCliGetDistrict)();
    // Skill lists and their group states, beside what the skill texts ask (g_gmSkillClientSeam): the
    // character and mission clients and the skill tooltip. Defaults: no agent is a hero ((u32)-1), no
    // activated heroes, secondary profession 0, local player id 0, no skill tooltip (null).
    u32 (*charCliHeroIndexByAgent)(u32 agentId); // the hero index, or (u32)-1
    void (*charCliHeroEnum)(TArray<u32> *agentIds);
    u32 (*charCliAgentGetProfessionSecondary)(u32 agentId);
    u32 (*missionCliGetPlayerId)();
    FrameProc gmTipSkillProc;
    // Options: general and sound pages, root keys. The sound page reads the sound system's state; without
    // a sound system the answers are a silent device's: every type volume 0 (nothing is heard), detail
    // level 0, the switches off, no hardware voices and no EAX, output kind 0 (none of the four kinds) and
    // no outside music library (status 0); the reset does nothing.
    float (*sndGetTypeVolume)(u32 type); // 0..1
    u32 (*sndGetDetailLevel)();
    u32 (*sndGetStereoOptimized)();
    u32 (*sndGetHardware3dEnabled)();
    u32 (*sndGetEaxEnabled)();
    u32 (*sndGetGlobalFocus)();
    u32 (*sndDeviceSupportsHardware3d)();
    u32 (*sndDeviceSupportsEax)();
    u32 (*sndGetOutputKind)();
    u32 (*sndGetMusicLibraryStatus)();
    void (*sndResetOptions)();
};
extern TSeam<UiHookProcs> g_uiHookSeam;

inline const UiHookProcs *UiHooks() {
    return g_uiHookSeam.Get();
}

// ---- Pregame: its dialogs, the character summaries and the reference count of the character models (the
// other character-model members are above), model instances beyond the model view's, composites and
// sound. Filled by those modules from their own registration; each member says what its default does.
#include "engine/controls/ctlmodel.h"

// One item of a character summary: its composite, colour and value.
struct UiCharSummaryItem {
    u32 composite, color, value;
};
// The unpacked summary a character shows in the pregame before it enters the world.
struct UiCharSummary {
    u32 appearance[5] = {}; // [3] the profession; the appearance is shown while [4] is below 3
    u32 pvp = 0;            // non-zero: every item is shown
    u32 chapter = 0;        // animation chapter, 0: the profession's
    u32 mapId = 0;
    TArray<UiCharSummaryItem> items{4};
};
// A character of the account as character select hands it over.
struct UiCharRecord {
    u8 key[16];
    wchar name[20];
    u32 mapId;
    u32 summaryKind;
    u32 summaryBytes;
    const void *summaryData;
};
// Character select's notification 7: one character to show (both null: an empty slot).
struct UiCharSlotNote {
    const UiCharRecord *record;
    UiCharModel *model;
};

struct UiPregameHookProcs {
    // Dialogs of the pregame. Defaults: a game message box naming the missing screen, nothing.
    FrameProc actFrLoginProc;
    void (*actFrLoginAutoLogin)(u32 loginFrame, const wchar *email, const wchar *password, const wchar *name);
    FrameProc uiCharSelectProc;
    FrameProc uiCharCreatePvpPvmProc;
    FrameProc dnStatProc; // default: the network status icon
    // A further reference on a character model. Default: nothing (no model is ever made without the
    // character screens).
    void (*uiCharModelAddRef)(UiCharModel *model);
    // The whole summary of a character record's summary bytes. Default: an empty summary, 0 (not valid).
    u32 (*uiCharSummaryLoadRecord)(UiCharSummary *summary, u32 kind, const void *data, u32 bytes);
    // Model instances. Defaults: nothing, no action points.
    void (*modelSetPosition)(HModel model, const GrVec3 &position, const GrVec3 &forward);
    void (*modelSetScale)(HModel model, float scale);
    u32 (*modelGetActionPoint)(HModel model, u32 id, TArray<GrVec3> *positions, TArray<GrVec3> *directions);
    void (*modelSetBlitTexture)(HModel model, u32 blit, HGrTexture texture);
    void (*modelSystemUpdate)(float elapsed);
    void (*modelSetMaterialMode)(u32 on);
    void (*modelSetWind)(const GrVec3 &wind);
    // Composites. Defaults: nothing, kind 0, not the profession's, no files.
    void (*compositeUpdatePending)(float elapsed);
    u32 (*compositeGetKind)(u32 composite);
    u32 (*compositeIsProfessionItem)(u32 composite, u32 profession, u32 slotKind);
    void (*compositeGetManifestFiles)(u32 count, const u32 *composites, TArray<u32> *files);
    // Sound. Default: nothing.
    void (*sndSetListener)(const GrVec3 &position, const GrVec3 &forward);
};
extern TSeam<UiPregameHookProcs> g_uiPregameHookSeam;

inline const UiPregameHookProcs *UiPregameHooks() {
    return g_uiPregameHookSeam.Get();
}
