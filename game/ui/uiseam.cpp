#include "game/ui/uiseam.h"

#include "base/os/exe/exeaddr.h"

#include <cstring>

namespace {

constexpr u32 DISTRICT_LANGUAGE_NONE = 18;

void Nothing() {}
void NothingU32(u32) {}
void NothingU32U32(u32, u32) {}
void NothingFloat(float) {}
void NothingU32Float(u32, float) {}
void NothingPtr(void *) {}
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
}};

// ---- Pregame defaults.
namespace {

void NoAutoLogin(u32, const wchar *, const wchar *, const wchar *) {}
UiCharModel *NoCharModel() {
    return nullptr;
}
void NothingCharModel(UiCharModel *) {}
void NoPlacement(UiCharModel *, const GrVec3 &, const GrVec3 &) {}
void NoSequence(UiCharModel *, u32, u32, const u32 *) {}
void NoAppearance(UiCharModel *, const UiCharSummary *) {}
void NoCharValue(UiCharModel *, u32, u32) {}
void NoAnimation(UiCharModel *, const u32 *) {}
void NoEquip(UiCharModel *, u32, u32, u32) {}
void NoAttach(UiCharModel *, u32) {}
void NoHeights(UiCharModel *, float heights[2], float *third) {
    heights[0] = heights[1] = 0;
    if (third) *third = 0;
}
float UnitScale(UiCharModel *) {
    return 1;
}
u32 NoCharActionPoints(UiCharModel *, u32, TArray<GrVec3> *, TArray<GrVec3> *) {
    return 0;
}
void NoCollect(UiCharModel *, float, TArray<HGrModel> *) {}
void NoAppend(UiCharModel *, TArray<HGrModel> *) {}
u32 NoSummary(UiCharSummary *summary, u32, const void *, u32) {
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
u32 ZeroU32(u32) {
    return 0;
}
u32 NoProfessionItem(u32, u32, u32) {
    return 0;
}
void NoManifestFiles(u32, const u32 *, TArray<u32> *) {}

} // namespace

constinit TSeam<UiPregameHookProcs> g_uiPregameHookSeam{{
    nullptr,            // actFrLoginProc
    NoAutoLogin,        // actFrLoginAutoLogin
    nullptr,            // uiCharSelectProc
    nullptr,            // uiCharCreatePvpPvmProc
    nullptr,            // dnStatProc
    NoCharModel,        // charModelCreate
    NothingCharModel,   // charModelAddRef
    NothingCharModel,   // charModelRelease
    NoPlacement,        // charModelSetPlacement
    NoSequence,         // charModelSetSequence
    NothingCharModel,   // charModelUpdate
    NothingCharModel,   // charModelMakeCurrent
    NoAppearance,       // charModelSetAppearance
    NoCharValue,        // charModelSetValue
    NoAnimation,        // charModelSetAnimation
    NoEquip,            // charModelEquip
    NoAttach,           // charModelAttachFile
    NothingCharModel,   // charModelClearEquipment
    NoHeights,          // charModelGetHeights
    UnitScale,          // charModelGetScale
    NoCharActionPoints, // charModelGetActionPoints
    NothingCharModel,   // charModelUpdateFlags
    NoCollect,          // charModelCollectModels
    NoAppend,           // charModelAppendModels
    NoSummary,          // charSummaryLoad
    NoModelPosition,    // modelSetPosition
    NoModelScale,       // modelSetScale
    NoModelActionPoint, // modelGetActionPoint
    NoBlit,             // modelSetBlitTexture
    NothingFloat,       // modelSystemUpdate
    NothingU32,         // modelSetMaterialMode
    NothingVec3,        // modelSetWind
    NothingVec3Vec3,    // modelSetView
    NothingFloat,       // compositeUpdatePending
    ZeroU32,            // compositeIsItem
    ZeroU32,            // compositeGetKind
    NoProfessionItem,   // compositeIsProfessionItem
    NoManifestFiles,    // compositeGetManifestFiles
    NothingU32,         // sndStopAll
    NothingVec3Vec3,    // sndSetListener
}};
