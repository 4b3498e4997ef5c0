/*
 * Answers the preference store's calls while no other module has registered: remapping does
 * nothing, and language rules use fixed ranges.
 */
#include "game/pref/prhooks.h"

#include "base/os/ossysinfo.h"

namespace {

void RemapNothing(u32, const u32 *) {}

bool IsValidForText(u32 language) {
    return language != 7;
}

bool IsValidForAudio(u32 language) {
    return language <= 5 || language == 7;
}

// Falls back once: for language 6, a user language of 2 gives 2, but 9 gives 0.
u32 AudioLanguage(u32 language) {
    if (IsValidForAudio(language)) return language;
    u32 user = OsGetUserLanguage();
    return IsValidForAudio(user) ? user : 0;
}

} // namespace

constinit TSeam<PrefFrameKeyProcs> g_prefFrameKeySeam{{
    RemapNothing, // frameKeySetRemapTable
}};

constinit TSeam<PrefLangProcs> g_prefLangSeam{{
    IsValidForText,  // langIsValidForText
    IsValidForAudio, // langIsValidForAudio
    AudioLanguage,   // langGetAudioLanguage
}};
