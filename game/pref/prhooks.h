// The preference store's calls into other modules, one seam per module: the frame system's key remapping
// and the language rules. (The character blob goes to the character client through g_gameCharCliSeam,
// game/seam/charseam.h.) Each member says what its default does; tests register recording tables and put
// the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

// The frame system's keys. The key layer sits below the store, which could call it directly; the seam stays
// so that the store's tests record the tables it sends and the interface's tests run without remapping. The
// interface registers the key layer's function from UiRegister, which brings up the frame system.
struct PrefFrameKeyProcs {
    // FrameKeySetRemapTable(count, table): the frame system's key remap table, 117 entries. Default:
    // nothing (no key is remapped).
    void (*frameKeySetRemapTable)(u32 count, const u32 *table);
};
extern TSeam<PrefFrameKeyProcs> g_prefFrameKeySeam;

// The language rules of the language list (game/lang), which the interface's library holds: LangRegister
// registers this table.
struct PrefLangProcs {
    // LangIsValidForText(language). Default: the rule, any language but 7.
    bool (*langIsValidForText)(u32 language);
    // LangIsValidForAudio(language). Default: the rule, 0..5 and 7.
    bool (*langIsValidForAudio)(u32 language);
    // LangGetAudioLanguage(language). Default: the rule, the language when it has audio, else the user's
    // language when that has, else 0.
    u32 (*langGetAudioLanguage)(u32 language);
};
extern TSeam<PrefLangProcs> g_prefLangSeam;
