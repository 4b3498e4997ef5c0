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

u32 GcInitGoOn(u32) {
    return 1;
}
u32 UiStartupGoOn(const GameStartRecord *) {
    return 1;
}
const wchar *DiagLogFileName() {
    return u"NetworkDiag.log";
}

} // namespace

constinit TSeam<MainDownloadProcs> g_mainDownloadSeam{{
    NothingU32,          // downloadSetEnabled
    GoOn,                // downloadStartup
    GoOnStartContent,    // downloadStartContent
    Nothing,             // downloadCloseStartWindow
    Nothing,             // downloadShutdown
    ChooseReinstallHere, // downloadRunSplash
}};

constinit TSeam<MainPrefProcs> g_mainPrefSeam{{
    Nothing,           // prefInit
    PrefEnumDefault,   // prefGetEnum
    PrefFlagDefault,   // prefGetFlag
    PrefStringDefault, // prefGetString
    PrefValueDefault,  // prefGetValue
    Nothing,           // prefFlushLocalNow
}};

constinit TSeam<MainGcProcs> g_mainGcSeam{{
    NothingText, // gcSetAuthServer
    GcInitGoOn,  // gcInit
    Nothing,     // gcShutdown
}};

constinit TSeam<MainUiProcs> g_mainUiSeam{{
    UiStartupGoOn, // uiStartup
    Nothing,       // uiCreateRoot
    Nothing,       // uiShutdown
    NothingU32,    // uiSetFrameRateCap
}};

constinit TSeam<MainDiagProcs> g_mainDiagSeam{{
    DiagLogFileName, // diagGetLogFileName
    NothingText,     // diagRunDialog
}};
