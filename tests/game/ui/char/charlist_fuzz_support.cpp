// The account client, preferences and constant tables the character list reads, for the fuzz targets: the
// characters and features the target sets up, one string preference, and every map without flags.
#include "tests/game/ui/char/charlist_fuzz_support.h"

#include "game/const/constmission.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"

#include <cstring>
#include <vector>

namespace {
std::vector<GcCharacterInfo> s_characters;
u32 s_extraSlots = 0;
wchar s_slotOrder[PREF_STRING_CHARS];
ConstMissionClientData s_map = {};
} // namespace

void FuzzCharactersReset(u32 extraSlots) {
    s_characters.clear();
    s_extraSlots = extraSlots;
    memset(s_slotOrder, 0, sizeof(s_slotOrder));
}
void FuzzCharacterAdd(const GcCharacterInfo &record) {
    s_characters.push_back(record);
}

bool GcGetCharacter(u32 index, GcCharacterInfo *info) {
    if (index >= s_characters.size()) {
        memset(info, 0, sizeof(*info));
        return false;
    }
    *info = s_characters[index];
    return true;
}
u32 GcGetAccountFeature(u32 featureId) {
    return featureId == 1 ? s_extraSlots : 0;
}
const wchar *PrefGetString(u32) {
    return s_slotOrder;
}
void PrefSetString(u32, const wchar *text) {
    u32 i = 0;
    for (; text[i] && i + 1 < PREF_STRING_CHARS; ++i) s_slotOrder[i] = text[i];
    s_slotOrder[i] = 0;
}
u32 CharCliAppearanceDecode(u32 slot, u32 packed) {
    return (packed >> (4 * slot)) & 0xF;
}
const ConstMissionClientData *ConstMissionGetClientData(u32) {
    return &s_map;
}
void LogPrintfAtA(u32, const char *, s32, const char *, ...) {}
