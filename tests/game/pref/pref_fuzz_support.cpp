// What the preference blob fuzzer needs of the modules around the store (the rest comes from
// tests/fuzz/fuzz_support.cpp): no frame listens, no timer runs, the local profile is never read or
// written ("prefresetlocal" is set), no server takes a blob, the adapter reports nothing.
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "game/const/programmer/constkey.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"

void FrameBroadcastMessage(u32, void *, void *) {}
void EventTimerAdd(float, EventHandlerFn, u32) {}
void EventTimerRemove(EventHandlerFn, u32) {}
int EventIsPlayback() {
    return 0;
}
u32 TimeGetMs() {
    return 0;
}
u32 ParamGetFlag(u32 flag) {
    return flag == PARAM_FLAG_PREFRESETLOCAL ? 1 : 0;
}
u32 OsGetUserLanguage() {
    return 0;
}
u32 GcSetAccountPrefs(u32, const void *) {
    return 1;
}
u32 GcGetHomeTerritory() {
    return 0;
}
u32 GrDeviceChooseInterface() {
    return 0;
}
bool GrDeviceGetAdapterInfo(u32, u32, u32, wchar *, u32 *caps, u32 *videoMemory) {
    *caps = 0;
    *videoMemory = 0;
    return false;
}
u32 GrDeviceGetMetric(HGrDevice, u32) {
    return 0;
}
const u32 *ConstKeyGetDefaultBindings() {
    static const u32 s_keys[CONST_KEY_BINDINGS] = {1, 2, 3, 4, 5, 130, 131, 7};
    return s_keys;
}
void MakeArchiveFilePath(u32, wchar path[3]) {
    path[0] = path[1] = path[2] = 0;
}
HProfile ProfileCreate() {
    return nullptr;
}
bool ProfileAddFile(HProfile, const wchar *) {
    return false;
}
u32 ProfileGetUnsigned(HProfile, const wchar *, const wchar *, u32 def, u32) {
    return def;
}
const wchar *ProfileGetString(HProfile, const wchar *, const wchar *, const wchar *def, u32) {
    return def;
}
void ProfileSetUnsigned(HProfile, const wchar *, const wchar *, u32, u32) {}
void ProfileSetString(HProfile, const wchar *, const wchar *, const wchar *, u32) {}
bool ProfileSave(HProfile, const wchar *) {
    return false;
}
void HandleClose(const void *) {}
