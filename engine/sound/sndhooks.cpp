/*
 * Gives each seam of the sound system a full set of do-nothing procedures as its first value, so a
 * call through a seam that no module has filled still lands in a function. Most answers read as
 * nothing there: no map, no hit, no device, no script.
 */
#include "engine/sound/sndhooks.h"

#include "engine/sound/snddevice.h"

namespace {

u32 NoMap() {
    return 0;
}
u32 NoHit(const MathVec3 &, const MathVec3 &, u32, float *, float) {
    return 0;
}
// Null, not the none device: a caller that gets this answer has no object to call.
SndDevice *NoDevice() {
    return nullptr;
}
void Nothing() {}
void NothingPlay(const wchar *, CSoundHandle *, u32, const SndPlayInfo &) {}
void NothingType(u32) {}
u32 Zero() {
    return 0;
}
// The first entry of the decode set; 1 is also what DecodeThreadStart answers.
u32 GoOn() {
    return 1;
}
void NoFade(SndVoice *, u32, i32) {}
HSndScriptCode NoCode(const wchar *, HRiff) {
    return nullptr;
}
void NoSeed(u32) {}
HSndScriptContext NoContext(HSndScriptCode, const MathVec3 &, float, u32) {
    return nullptr;
}
u32 ScriptDone(HSndScriptContext) {
    return 0;
}
void NoStop(HSndScriptContext, u32) {}
void NoPosition(HSndScriptContext, const MathVec3 &) {}
void NoVolume(HSndScriptContext, float) {}
float NoLevel(HSndScriptContext) {
    return 0;
}
i32 NoReverb(HSndScriptContext) {
    return -1;
}
u32 NoReverbChange(HSndScriptContext) {
    return 0;
}
void NoVariable(HSndScriptContext, u32, i32) {}
void NoMusicVariable(u32, i32) {}

} // namespace

// constinit sets the seams before any dynamic initialisation, so static constructors can already
// call through them. Entries are matched by position, and swapping two of the same signature would
// still compile.
constinit TSeam<SndMapProcs> g_sndMapSeam{SndMapProcs{NoMap, NoHit}};
constinit TSeam<SndDeviceProcs> g_sndDeviceSeam{SndDeviceProcs{NoDevice, NoDevice}};
constinit TSeam<SndCacheProcs> g_sndCacheSeam{
    SndCacheProcs{Nothing, Nothing, NothingPlay, Nothing, Nothing, Nothing, NothingType, Zero}};
constinit TSeam<SndDecodeProcs> g_sndDecodeSeam{SndDecodeProcs{GoOn, Nothing, Nothing, NoFade, Zero}};
constinit TSeam<SndScriptProcs> g_sndScriptSeam{SndScriptProcs{NoCode, NoSeed, NoContext, ScriptDone, NoStop,
                                                               NoPosition, NoVolume, NoLevel, NoReverb,
                                                               NoReverbChange, NoVariable}};
constinit TSeam<SndMusicProcs> g_sndMusicSeam{
    SndMusicProcs{Nothing, Nothing, Nothing, NothingType, NoMusicVariable}};
