// The interface's two languages, text (use 0) and audio (use 1): the selected language of each, a
// temporary language laid over it (the language key, the store), and which languages may be chosen.
#pragma once

#include "base/core/types.h"

constexpr u32 LANGUAGE_USE_TEXT = 0;
constexpr u32 LANGUAGE_USE_AUDIO = 1;
constexpr u32 LANGUAGE_USES = 2;
constexpr u32 LANGUAGE_MAX = 17;          // language ids 0..17
constexpr u32 LANGUAGE_INTERFACE_LAST = 10; // the interface languages are 0..10
constexpr i32 LANGUAGE_NONE = -1;

// Reasons of a refusal.
enum : u32 {
    LANGUAGE_REASON_NONE = 0,
    LANGUAGE_REASON_TERRITORY_CHINESE_ONLY = 1, // 7 is refused outside the Chinese territories
    LANGUAGE_REASON_INVALID = 2,
    LANGUAGE_REASON_STATE = 3,
    LANGUAGE_REASON_TERRITORY = 4,
};

bool ValidateLanguage(u32 language);

i32 UiLanguageGet(u32 use);          // the selected language, -1 before the start chose one
i32 UiLanguageGetEffective(u32 use); // the temporary language when set, else the selected one
u32 UiLanguageIsChinese(u32 language);
u32 UiLanguageIsAllowed(u32 language, u32 use, u32 *reason);
u32 UiLanguageSet(u32 language, u32 use, u32 *reason);
void UiLanguageStore(u32 language, u32 use);
u32 UiLanguageGetAlternate();
void UiLanguageValidate();
void UiLanguageSetTemporary(u32 primary, u32 alternate, u32 use);
void UiLanguageSetAlternateText();
void UiLanguageAltBegin();
void UiLanguageAltEnd();
void UiLanguageInitFiles();

// Both uses back to "none" (the UI stop and tests).
void UiLanguageReset();
