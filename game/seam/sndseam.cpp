#include "game/seam/sndseam.h"

namespace {

void Nothing() {}
void NothingU32(u32) {}
void NothingU32U32(u32, u32) {}
void NothingText(const wchar *) {}
void NothingPtr(void *) {}
void NothingFloat(float) {}
void NothingU32Float(u32, float) {}
unsigned_ptr NoSound(u32, u32) {
    return 0;
}
void NoDistanceModel(float, float, float, float) {}
SndDistanceCategory *NoDistanceCategories(u32 *count) {
    *count = 0;
    return nullptr;
}
float SilentVolume(u32) {
    return 0;
}
u32 Zero() {
    return 0;
}
void NoListener(const GrVec3 &, const GrVec3 &) {}

} // namespace

constinit TSeam<GameSoundProcs> g_gameSoundSeam{{
    NothingU32,           // sndSetDevicePreference
    NothingU32U32,        // sndSetGlobalVariable
    NothingText,          // sndLoadCategories
    NothingText,          // sndLoadReverbPresets
    NothingU32,           // sndInitialize
    NothingU32,           // sndSetAppActive
    Nothing,              // sndShutdown
    NothingPtr,           // sndSetWindow
    NothingFloat,         // sndSetMasterVolume
    NothingU32Float,      // sndSetTypeVolume
    NothingU32,           // sndSetDetailLevel
    NothingU32,           // sndSetStereoOptimized
    NothingU32,           // sndSetHardware3dEnabled
    NothingU32,           // sndSetEaxEnabled
    NothingU32,           // sndSetGlobalFocus
    Nothing,              // sndUpdate
    NoSound,              // sndPlay
    NothingU32,           // sndStopAll
    NothingU32U32,        // sndSetMusicState
    NothingU32,           // sndSetMapId
    NoDistanceModel,      // sndSetDistanceModel
    NoDistanceCategories, // sndGetDistanceCategories
    SilentVolume,         // sndGetTypeVolume
    Zero,                 // sndGetDetailLevel
    Zero,                 // sndGetStereoOptimized
    Zero,                 // sndGetHardware3dEnabled
    Zero,                 // sndGetEaxEnabled
    Zero,                 // sndGetGlobalFocus
    Zero,                 // sndDeviceSupportsHardware3d
    Zero,                 // sndDeviceSupportsEax
    Zero,                 // sndGetOutputKind
    Zero,                 // sndGetMusicLibraryStatus
    Nothing,              // sndResetOptions
    NoListener,           // sndSetListener
}};
