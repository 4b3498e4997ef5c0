#include "game/main/mainhooks.h"

#include "game/const/programmer/constpref.h"

namespace {

void Nothing() {}
void NothingU32(u32) {}
void NothingText(const wchar *) {}
u32 GoOn() {
    return 1;
}
u32 GoOnStartContent(u32, u32, u32, u32, u32) {
    return 1;
}
u32 ChooseReinstallHere(const wchar *, u32, u32) {
    return 1;
}

// The defaults of the preferences the start reads. The recommended graphics settings are those the rules
// give for an adapter that reports no capabilities and no memory: the lowest ones.
u32 PrefEnumDefault(u32 pref) {
    switch (pref) {
    case PrefEnum::Reflections: return 0;
    case PrefEnum::ShadowQuality: return 1;
    case PrefEnum::TerrainQuality: return 1;
    default: return 0;
    }
}
u32 PrefFlagDefault(u32 pref) {
    return 0; // PostProcess (recommended), the sound flags and NoLod
}
const wchar *PrefStringDefault(u32 pref) {
    return u""; // Email, SecurityCharacterName
}
u32 PrefValueDefault(u32 pref) {
    switch (pref) {
    case PrefValue::SoundQuality: return 2;
    case PrefValue::TextureLod: return 2;
    case PrefValue::VolBackground:
    case PrefValue::VolDialog:
    case PrefValue::VolEffect:
    case PrefValue::VolMusic:
    case PrefValue::VolUi: return 75;
    case PrefValue::VolMaster: return 100;
    default: return 0; // Territory
    }
}

u32 FileClientPort() {
    return 6112;
}
u32 GcInitGoOn(u32) {
    return 1;
}
u32 UiStartupGoOn(const GameStartRecord *) {
    return 1;
}
const wchar *DiagLogFileName() {
    return u"NetworkDiag.log";
}
void NothingBool(bool) {}
void NothingU32Pair(u32, u32) {}

} // namespace

constinit TSeam<MainHookProcs> g_mainHookSeam{{
    NothingU32,          // downloadSetEnabled
    GoOn,                // downloadStartup
    GoOnStartContent,    // downloadStartContent
    Nothing,             // downloadCloseStartWindow
    Nothing,             // downloadShutdown
    ChooseReinstallHere, // downloadRunSplash
    Nothing,             // prefInit
    PrefEnumDefault,     // prefGetEnum
    PrefFlagDefault,     // prefGetFlag
    PrefStringDefault,   // prefGetString
    PrefValueDefault,    // prefGetValue
    Nothing,             // prefFlushLocalNow
    NothingText,         // gcSetAuthServer
    GcInitGoOn,          // gcInit
    Nothing,             // gcShutdown
    FileClientPort,      // fileCliGetPort
    UiStartupGoOn,       // uiStartup
    Nothing,             // uiCreateRoot
    Nothing,             // uiShutdown
    NothingU32,          // uiSetFrameRateCap
    DiagLogFileName,     // diagGetLogFileName
    NothingText,         // diagRunDialog
    NothingU32,          // modelSetFileCaching
    NothingU32,          // modelDisableImpostors
    NothingU32,          // modelForceFullDetail
    Nothing,             // modelSystemFlush
    NothingBool,         // agentRemoveAll
    Nothing,             // compositeInitialize
    Nothing,             // compositeShutdown
    NothingU32,          // sndSetDevicePreference
    NothingU32Pair,      // sndSetGlobalVariable
    NothingText,         // sndLoadCategories
    NothingText,         // sndLoadReverbPresets
    NothingU32,          // sndInitialize
    NothingU32,          // sndSetAppActive
    Nothing,             // sndShutdown
}};
