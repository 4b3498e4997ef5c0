// The preference store's calls into modules that are not built yet: the frame system's key remapping,
// the character client and the language rules of the world-state clients. Each member says what its
// default does while its module is missing; the module fills its member from its own registration
// (copying Defaults() first). Tests register recording tables and put the defaults back with
// Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct PrefHookProcs {
    // FrameKeySetRemapTable(count, table): the frame system's key remap table, 117 entries. Default:
    // nothing (no key is remapped until the frame system's keys exist).
    void (*frameKeySetRemapTable)(u32 count, const u32 *table);
    // CharCliSendPrefBlob(count, bytes): sends the character blob to the game server while a character
    // is played. Default: nothing is sent (the blob is dropped, as with no character connection).
    void (*charCliSendPrefBlob)(u32 count, const void *bytes);
    // LangIsValidForText(language). Default: the rule, any language but 7.
    bool (*langIsValidForText)(u32 language);
    // LangIsValidForAudio(language). Default: the rule, 0..5 and 7.
    bool (*langIsValidForAudio)(u32 language);
    // LangGetAudioLanguage(language). Default: the rule, the language when it has audio, else the user's
    // language when that has, else 0.
    u32 (*langGetAudioLanguage)(u32 language);
};
extern TSeam<PrefHookProcs> g_prefHookSeam;
