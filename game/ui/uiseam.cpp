#include "game/ui/uiseam.h"

#include "base/os/exe/exeaddr.h"
#include "game/ui/uigame.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uipregame.h"

#include <cstring>

namespace {

constexpr u32 DISTRICT_LANGUAGE_NONE = 18;

void Nothing() {}
void NothingU32(u32) {}
void NothingU32U32(u32, u32) {}
void NothingFloat(float) {}
void NothingU32Float(u32, float) {}
void NothingPtr(void *) {}
float SilentVolume(u32) {
    return 0;
}
unsigned_ptr NoSound(u32, u32) {
    return 0;
}
void NoChatLine(const TextCoded *, u32) {}
void NoChannelWrite(u32, const TextCoded *) {}
u32 Zero() {
    return 0;
}
u32 DefaultValue(const wchar *, u32 value) {
    return value;
}
void NoAddress(ExeAddr *address) {
    memset(address, 0, sizeof(*address));
}
u32 NoDistrictLanguage() {
    return DISTRICT_LANGUAGE_NONE;
}
u32 GameTypeZero(u32, u32) {
    return 0;
}
const wchar *EmptyName(u32) {
    return u"";
}
u32 NoUnused(u32) {
    return 0;
}
// Skill lists.
u32 NoHero(u32) {
    return (u32)-1;
}
void NoHeroes(TArray<u32> *) {}
u64 NoServerTime() {
    return 0;
}
void NoDistanceModel(float, float, float, float) {}
UiSndDistanceCategory *NoDistanceCategories(u32 *count) {
    *count = 0;
    return nullptr;
}
void NoCamera(float *, float *) {}
void NoPreview(const float *, const float *, const float *) {}
// District chooser.
u32 NoDistrict() {
    return 0xFFFFFFFF;
}

// The Game frame's and the character type page's defaults.
constexpr u32 MAP_NONE = 877, MAP_KIND_NONE = 2;
const u8 s_zeroKey[16] = {};
u32 ZeroU32(u32) {
    return 0;
}
void NothingPtrU32(const void *) {}
void NothingText(const wchar *) {}
void NothingKey(const u8 *) {}
const wchar *EmptyText() {
    return u"";
}
const u8 *ZeroKey() {
    return s_zeroKey;
}
u32 NoReconnect(const u8 *) {
    return 0;
}
void NothingDestination(const UiDestination *) {}
void NothingRedirect(u32, u32, i32, i32, i32) {}
u32 MapNone() {
    return MAP_NONE;
}
u32 MapKindNone() {
    return MAP_KIND_NONE;
}
void NothingPartyMap(u32, i32, i32, i32, u32) {}
void NothingKeyU32(const u8 *, u32) {}
u32 NoMap(const wchar *, u32, u32, u32) {
    return 0;
}
void EmptyRect(float rect[4]) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
}
void NothingMapUpdate(float, const float *, const float *, const float *, float out[3]) {
    out[0] = out[1] = out[2] = 0;
}
void NothingRender(float, TArray<HGrModel> *) {}
void NothingRect(const float *) {}
void NoProfessions(u32, u32 *primary, u32 *secondary) {
    *primary = *secondary = 0;
}
u32 NoSummary(const void *, CompositeSummary *) {
    return 0;
}
void NothingVec2(const float *, const float *) {}
void CameraAtStart(float x, float y, float, float eye[3], float target[3]) {
    eye[0] = target[0] = x;
    eye[1] = target[1] = y;
    eye[2] = target[2] = 0;
}
void NothingPreload(u32, const u32 *) {}
u32 NoSummaryLoaded(u32, const void *, u32, UiCharSummaryHead *head) {
    memset(head, 0, sizeof(*head));
    return 0;
}
u32 NeverChanged(const UiCharSummaryFields *) {
    return 0;
}
void NothingSerialize(TArray<u8> *) {}
UiCharModel *NoModel() {
    return nullptr;
}
void NothingModelVec(UiCharModel *, const float *, const float *) {}
void NothingModelSequence(UiCharModel *, u32, u32, const u32 *) {}
void NothingModel(UiCharModel *) {}
void NothingModelPtr(UiCharModel *, const void *) {}
void NothingModelU32U32(UiCharModel *, u32, u32) {}
void NothingModelU32x3(UiCharModel *, u32, u32, u32) {}
void NothingModelU32(UiCharModel *, u32) {}
void NoHeights(UiCharModel *, float heights[2], float *third) {
    heights[0] = heights[1] = 0;
    if (third) *third = 0;
}
float UnitScale(UiCharModel *) {
    return 1;
}
u32 NoActionPoints(UiCharModel *, u32, float (*)[3], float (*)[3], u32) {
    return 0;
}
void NothingModelCollect(UiCharModel *, float, TArray<HGrModel> *) {}
void NothingModelAppend(UiCharModel *, TArray<HGrModel> *) {}

} // namespace

constinit TSeam<UiHookProcs> g_uiHookSeam{{
    Nothing,          // gmContextCreate
    Nothing,          // gmContextReset
    Nothing,          // gmContextDestroy
    NothingU32,       // gmApiSetCameraFov
    NothingFloat,     // gmApiSetCameraRotationSpeed
    Nothing,          // avSuspendAgents
    Nothing,          // avResumeAgents
    NothingU32U32,    // avSetPref
    NothingU32U32,    // mapSetPref
    Nothing,          // mapApplyTerrainPrefs
    Nothing,          // modelImpostorInit
    Nothing,          // modelImpostorShutdown
    NothingU32,       // modelLoadEffects
    NothingPtr,       // sndSetWindow
    NothingFloat,     // sndSetMasterVolume
    NothingU32Float,  // sndSetTypeVolume
    NothingU32,       // sndSetDetailLevel
    NothingU32,       // sndSetStereoOptimized
    NothingU32,       // sndSetHardware3dEnabled
    NothingU32,       // sndSetEaxEnabled
    NothingU32,       // sndSetGlobalFocus
    Nothing,          // sndUpdate
    NoSound,          // sndPlay
    Nothing,          // chatLogClear
    Nothing,          // chatLogResetLines
    Nothing,          // chatLogHold
    Nothing,          // chatLogSetLive
    NoChatLine,       // chatLogAdd
    Nothing,          // chatEditRefresh
    NoChannelWrite,   // commCliWriteChannel
    Nothing,          // commCliClearCache
    Zero,             // missionCliIsGameMaster
    DefaultValue,     // missionCliConfigGetValue
    Nothing,          // missionCliResetSession
    Nothing,          // missionCliResetChapterAccessMasks
    NoAddress,        // missionCliGetLastAddress
    NothingU32,       // missionCliSetTextLanguage
    NothingU32,       // missionCliSetAudioLanguage
    NoDistrictLanguage, // missionCliGetDistrictLanguage
    GameTypeZero,     // missionCliGetGameType
    EmptyName,        // charCliPlayerGetName
    NoUnused,         // accountCliFeatureGetUnused
    nullptr,          // uiGameProc
    nullptr,          // uiRootKeysProc
    nullptr,          // uiConnectWaitProc
    NothingU32,       // uiScreenPrepare
    Nothing,          // uiScreenCapture
    NothingU32,       // dnStatSetEnabled
    // The Game frame and the character type page.
    Nothing,          // friendCliStart
    Nothing,          // friendCliStop
    NothingU32,       // friendSetMyStatus
    Nothing,          // missionCliStart
    Nothing,          // missionCliStop
    NothingText,      // missionCliSetAccountEmail
    EmptyText,        // missionCliGetAccountEmail
    NothingKey,       // missionCliSetCharacterKey
    ZeroKey,          // missionCliGetCharacterKey
    NothingText,      // missionCliSetCharacterName
    EmptyText,        // missionCliGetCharacterName
    Zero,             // missionCliIsConnected
    Zero,             // missionCliIsObserver
    Zero,             // missionCliIsPvpRules
    Zero,             // missionCliIsTravelPending
    NoReconnect,      // missionCliHasReconnect
    Nothing,          // missionCliClearReconnect
    Zero,             // missionCliReconnect
    Nothing,          // missionCliRetryTravel
    Nothing,          // missionCliCancelRequests
    NothingU32,       // missionCliTravelToCharCreate
    NothingDestination, // missionCliTravelToGuildHall
    NothingRedirect,  // redirectMission
    MapKindNone,      // missionCliGetMap
    Zero,             // missionCliGetMapType
    MapNone,          // missionCliGetMapId
    MapNone,          // missionCliGetOwnMapId
    Zero,             // missionCliGetCharacterValue
    Zero,             // missionCliGetChapterAccessMask
    Zero,             // missionCliGetChapterAccessMaskPvp
    NothingPartyMap,  // partyCliTravelToMap
    NothingKeyU32,    // partyCliTravelToGuildHall
    NothingU32,       // partyCliTravelDefault
    Nothing,          // guildCliResetData
    ZeroU32,          // guildCliGetStatus
    Zero,             // guildCliGetHall
    ZeroU32,          // guildCliIsHallFlagged
    ZeroKey,          // guildCliGetMyGuildKey
    Zero,             // charCliAgentGetControlled
    ZeroU32,          // charCliGetLevel
    Zero,             // mapIsCreated
    NoMap,            // mapCreate
    NothingU32,       // mapSetId
    EmptyRect,        // mapGetRect
    NothingMapUpdate, // mapUpdate
    NothingFloat,     // mapPrepareRender
    NothingRender,    // mapRender
    Nothing,          // mapDestroy
    NothingRect,      // agentSetWorldRect
    Nothing,          // avMapInit
    Nothing,          // avMapDestroy
    ZeroU32,          // avValidate
    NoProfessions,    // avGetProfessions
    NoSummary,        // compositeGetSummary
    NothingPtrU32,    // compositeSetControlledPlayer
    ZeroU32,          // compositeIsItem
    NothingU32,       // modelSetSyncLoad
    NothingVec2,      // modelSetView
    CameraAtStart,    // gmApiComputeCameraPosition
    Nothing,          // gmApiSkillIconCacheAddRef
    Nothing,          // gmApiSkillIconCacheRelease
    Nothing,          // gmApiSkillIconCacheTrim
    NothingPreload,   // gmApiSkillIconCachePreload
    NothingU32,       // sndStopAll
    NothingU32U32,    // sndSetMusicState
    NothingU32,       // sndSetMapId
    NoSummaryLoaded,  // uiCharSummaryLoad
    NeverChanged,     // uiCharSummaryUpdate
    NothingSerialize, // uiCharSummarySerialize
    NoModel,          // uiCharModelCreate
    NothingModelVec,  // uiCharModelSetPlacement
    NothingModelSequence, // uiCharModelSetSequence
    NothingModel,     // uiCharModelUpdate
    NothingModel,     // uiCharModelMakeCurrent
    NothingModelPtr,  // uiCharModelSetAppearance
    NothingModelU32U32, // uiCharModelSetValue
    NothingModelU32U32, // uiCharModelSetAnimation
    NothingModelU32x3, // uiCharModelEquip
    NothingModelU32,  // uiCharModelAttachFile
    NothingModel,     // uiCharModelClearEquipment
    NoHeights,        // uiCharModelGetHeights
    UnitScale,        // uiCharModelGetScale
    NoActionPoints,   // uiCharModelGetActionPoints
    NothingModel,     // uiCharModelUpdateFlags
    NothingModelCollect, // uiCharModelCollectModels
    NothingModelAppend, // uiCharModelAppendModels
    NothingModel,     // uiCharModelRelease
    UiMissingAccountCreateProc,  // actCreateProc
    UiMissingAccountEditProc,    // actEditProc
    UiMissingCharCreateProc,     // charCreateProc
    UiMissingStoreProc,          // storeProc
    UiMissingGameViewProc,       // gmViewProc
    UiMissingSkillTextOfferProc, // actConciseSkillTextOfferProc
    // Screenshots, the clock control and the game-master sound-distance dialog.
    ZeroU32,          // mapGetPref
    ZeroU32,          // avGetPref
    NoServerTime,     // missionCliGetServerTime
    NoDistanceModel,  // sndSetDistanceModel
    NoDistanceCategories, // sndGetDistanceCategories
    // Loading screen and network status icon (mapIsCreated is shared with the Game frame's above).
    NoAddress,        // missionCliGetServerAddress
    NoCamera,         // mapGetPreviewCamera
    NoPreview,        // mapRenderPreview
    // District chooser.
    NoDistrict,       // missionCliGetDistrict
    // Skill lists.
    NoHero,           // charCliHeroIndexByAgent
    NoHeroes,         // charCliHeroEnum
    NoUnused,         // charCliAgentGetProfessionSecondary
    Zero,             // missionCliGetPlayerId
    nullptr,          // gmTipSkillProc
    // Options: general and sound pages, root keys (a silent device's answers).
    SilentVolume,     // sndGetTypeVolume
    Zero,             // sndGetDetailLevel
    Zero,             // sndGetStereoOptimized
    Zero,             // sndGetHardware3dEnabled
    Zero,             // sndGetEaxEnabled
    Zero,             // sndGetGlobalFocus
    Zero,             // sndDeviceSupportsHardware3d
    Zero,             // sndDeviceSupportsEax
    Zero,             // sndGetOutputKind
    Zero,             // sndGetMusicLibraryStatus
    Nothing,          // sndResetOptions
}};

// ---- Pregame defaults.
namespace {

void NoAutoLogin(u32, const wchar *, const wchar *, const wchar *) {}
void NoAddRef(UiCharModel *) {}
u32 NoSummaryRecord(UiCharSummary *summary, u32, const void *, u32) {
    *summary = UiCharSummary{};
    return 0;
}
void NoModelPosition(HModel, const GrVec3 &, const GrVec3 &) {}
void NoModelScale(HModel, float) {}
u32 NoModelActionPoint(HModel, u32, TArray<GrVec3> *, TArray<GrVec3> *) {
    return 0;
}
void NoBlit(HModel, u32, HGrTexture) {}
void NothingVec3(const GrVec3 &) {}
void NothingVec3Vec3(const GrVec3 &, const GrVec3 &) {}
u32 KindZero(u32) {
    return 0;
}
u32 NoProfessionItem(u32, u32, u32) {
    return 0;
}
void NoManifestFiles(u32, const u32 *, TArray<u32> *) {}

} // namespace

constinit TSeam<UiPregameHookProcs> g_uiPregameHookSeam{{
    UiMissingLoginProc,         // actFrLoginProc
    NoAutoLogin,                // actFrLoginAutoLogin
    UiMissingCharSelectProc,    // uiCharSelectProc
    UiMissingCharTypeProc,      // uiCharCreatePvpPvmProc
    DnStatProc,                 // dnStatProc
    NoAddRef,                   // uiCharModelAddRef
    NoSummaryRecord,            // uiCharSummaryLoadRecord
    NoModelPosition,            // modelSetPosition
    NoModelScale,               // modelSetScale
    NoModelActionPoint,         // modelGetActionPoint
    NoBlit,                     // modelSetBlitTexture
    NothingFloat,               // modelSystemUpdate
    NothingU32,                 // modelSetMaterialMode
    NothingVec3,                // modelSetWind
    NothingFloat,               // compositeUpdatePending
    KindZero,                   // compositeGetKind
    NoProfessionItem,           // compositeIsProfessionItem
    NoManifestFiles,            // compositeGetManifestFiles
    NothingVec3Vec3,            // sndSetListener
}};
