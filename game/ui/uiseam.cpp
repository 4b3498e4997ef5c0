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
// Skill lists.
u32 NoHero(u32) {
    return (u32)-1;
}
void NoHeroes(TArray<u32> *) {}
void NoCamera(float *, float *) {}
void NoPreview(const float *, const float *, const float *) {}

// Skill icon cache.
void NoIconPreload(u32, const u32 *) {}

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
    // Skill lists.
    NoHero,           // charCliHeroIndexByAgent
    NoHeroes,         // charCliHeroEnum
    NoUnused,         // charCliAgentGetProfessionSecondary
    Zero,             // missionCliGetPlayerId
    nullptr,          // gmTipSkillProc
    NoAddress,        // missionCliGetServerAddress
    Zero,             // mapIsCreated
    NoCamera,         // mapGetPreviewCamera
    NoPreview,        // mapRenderPreview
    // Skill icon cache.
    Nothing,          // gmApiSkillIconCacheAddRef
    Nothing,          // gmApiSkillIconCacheRelease
    Nothing,          // gmApiSkillIconCacheTrim
    NoIconPreload,    // gmApiSkillIconCachePreload
}};
