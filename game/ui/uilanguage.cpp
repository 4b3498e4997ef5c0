/*
 * Keeps a selected language and a temporary override for text and for audio, decides which
 * languages are permitted, and passes changes on to the systems that depend on them. A lasting
 * change goes through UiLanguageStore or UiLanguageValidate and reaches preferences and network as
 * well; a temporary text change reaches only the text system and the frames.
 * UiLanguageGetEffective prefers the override, and storing a different language clears it.
 * UiLanguageIsAllowed gives different answers before and after login, so a selection can stop
 * being permitted later.
 */
#include "game/ui/uilanguage.h"

#include "base/core/assert.h"
#include "base/os/install/install.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/services/url.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/constmissioncli.h"
#include "game/const/consttext.h"
#include "game/download/dnapi.h"
#include "game/lang/langapi.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 LANGUAGE_ENGLISH = 0;
constexpr u32 LANGUAGE_TRADITIONAL_CHINESE = 6;
// UI states before the login screens answer.
constexpr i32 UI_STATE_STARTING = 1, UI_STATE_NONE = 10;
constexpr i32 UI_STATE_RESTRICTED = 6;
// Territories whose accounts use simplified Chinese.
constexpr i32 TERRITORY_CHINA_A = 5, TERRITORY_CHINA_B = 6;
// FrameSetLanguage flags: 2 a temporary language, 1 it is English.
constexpr u32 FRAME_LANGUAGE_TEMPORARY = 2, FRAME_LANGUAGE_ENGLISH = 1;
constexpr u32 STRINGS_PER_FILE = 1024;
// The order the string files are given to the text cache.
constexpr u32 s_fileOrder[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

i32 s_selected[LANGUAGE_USES] = {LANGUAGE_NONE, LANGUAGE_NONE};
// LANGUAGE_NONE means no override, so the selected language of that use counts.
i32 s_temporary[LANGUAGE_USES] = {LANGUAGE_NONE, LANGUAGE_NONE};

bool IsValidForUse(u32 language, u32 use) {
    return use == LANGUAGE_USE_TEXT ? LangIsValidForText(language) : LangIsValidForAudio(language);
}

bool IsChineseTerritory(i32 territory) {
    return territory == TERRITORY_CHINA_A || territory == TERRITORY_CHINA_B;
}

u32 Refuse(u32 *reason, u32 why) {
    if (reason) *reason = why;
    return 0;
}

// English gives 2 + 1 = 3, any other language 2.
u32 TemporaryFlags(u32 language) {
    return FRAME_LANGUAGE_TEMPORARY + (language == LANGUAGE_ENGLISH ? FRAME_LANGUAGE_ENGLISH : 0);
}

// Lasting text changes come through here; the temporary ones call just TextSetLanguage and
// FrameSetLanguage, so preferences, network and URLs keep the selected language.
void ApplyText(u32 language) {
    PrefSetValue(PrefValue::Language, language);
    TextSetLanguage(language);
    GcSetLanguage(language);
    UrlSetLanguage((i32)language);
    g_missionCliSeam.Get()->missionCliSetTextLanguage(language);
    FrameSetLanguage(language, 0);
}

void ApplyAudio(u32 language) {
    g_missionCliSeam.Get()->missionCliSetAudioLanguage(language);
    PrefSetValue(PrefValue::LanguageAudio, language);
}

// The text cache fetches a missing string file through the content download, ahead of other requests.
void DownloadStringFile(u32 fileId) {
    DownloadRequest(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}

} // namespace

bool ValidateLanguage(u32 language) {
    return language <= LANGUAGE_MAX;
}

i32 UiLanguageGet(u32 use) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_selected[use];
}

i32 UiLanguageGetEffective(u32 use) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_temporary[use] != LANGUAGE_NONE ? s_temporary[use] : s_selected[use];
}

// Traditional Chinese answers 0 as well.
u32 UiLanguageIsChinese(u32 language) {
    return language == LANG_SIMPLIFIED_CHINESE ? 1 : 0;
}

// The checks go from general to specific: validity for the use, then the UI state, then the
// territory. reason may be null; otherwise it is reset first, so it reads LANGUAGE_REASON_NONE on
// success.
u32 UiLanguageIsAllowed(u32 language, u32 use, u32 *reason) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    if (reason) *reason = LANGUAGE_REASON_NONE;
    if (!IsValidForUse(language, use)) return Refuse(reason, LANGUAGE_REASON_INVALID);
    // In these two states the territory of the install decides; later the account's home territory
    // does.
    const i32 state = UiGetState();
    if (state == UI_STATE_STARTING || state == UI_STATE_NONE) {
        if (!IsChineseTerritory(InGetTerritory())) return 1;
        // Before login a Chinese install offers simplified Chinese only, which is no text language.
        if (language == LANG_SIMPLIFIED_CHINESE) return 1;
        if (use == LANGUAGE_USE_AUDIO && language == LANGUAGE_ENGLISH) return 1;
        return Refuse(reason, LANGUAGE_REASON_TERRITORY);
    }
    // A game master skips the state and territory rules, but not the validity check above.
    if (g_missionCliSeam.Get()->missionCliIsGameMaster()) return 1;
    if (state == UI_STATE_RESTRICTED && (language > LANGUAGE_INTERFACE_LAST || language == LANGUAGE_TRADITIONAL_CHINESE))
        return Refuse(reason, LANGUAGE_REASON_STATE);
    if (!IsChineseTerritory((i32)GcGetHomeTerritory())) {
        if (language == LANG_SIMPLIFIED_CHINESE) return Refuse(reason, LANGUAGE_REASON_TERRITORY_CHINESE_ONLY);
        return 1;
    }
    // In a Chinese territory this leaves simplified Chinese, plus English for audio.
    if (language == LANG_SIMPLIFIED_CHINESE) return 1;
    if (use == LANGUAGE_USE_AUDIO && language == LANGUAGE_ENGLISH) return 1;
    return Refuse(reason, LANGUAGE_REASON_TERRITORY);
}

// Answers 1 also when the language was already selected and nothing changed.
u32 UiLanguageSet(u32 language, u32 use, u32 *reason) {
    if (!UiLanguageIsAllowed(language, use, reason)) return 0;
    UiLanguageStore(language, use);
    return 1;
}

// Checks only the ranges, not whether the language is permitted; UiLanguageSet does that first.
// Storing the language already selected returns early, so nothing is applied and an override stays
// in force.
void UiLanguageStore(u32 language, u32 use) {
    ASSERTMSG(ValidateLanguage(language), "ValidateLanguage(language)");
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    if (s_selected[use] == (i32)language) return;
    s_selected[use] = (i32)language;
    s_temporary[use] = LANGUAGE_NONE;
    if (use == LANGUAGE_USE_TEXT)
        ApplyText(language);
    else
        ApplyAudio(language);
}

// Prefers the system language, then the lowest permitted number up to LANGUAGE_INTERFACE_LAST. If
// none is permitted the system language comes back all the same, so the answer alone does not
// prove permission.
u32 UiLanguageGetAlternate() {
    const u32 system = OsGetUserLanguage();
    if (UiLanguageIsAllowed(system, LANGUAGE_USE_TEXT, nullptr)) return system;
    for (u32 language = 0; language <= LANGUAGE_INTERFACE_LAST; ++language) {
        if (UiLanguageIsAllowed(language, LANGUAGE_USE_TEXT, nullptr)) return language;
    }
    return system;
}

// Selects what UiLanguageGetAlternate answers for text, even if another language was selected, and
// then derives audio from it. Systems are told only about a value that differs from the selection.
void UiLanguageValidate() {
    const u32 alternate = UiLanguageGetAlternate();
    if ((i32)alternate != s_selected[LANGUAGE_USE_TEXT]) {
        s_selected[LANGUAGE_USE_TEXT] = (i32)alternate;
        s_temporary[LANGUAGE_USE_TEXT] = LANGUAGE_NONE;
        ApplyText(alternate);
    }
    u32 audio = (u32)s_selected[LANGUAGE_USE_TEXT];
    // A text language without audio of its own is mapped to the one it is spoken in.
    if (!LangIsValidForAudio(audio)) audio = LangGetAudioLanguage(audio);
    if ((i32)audio != s_selected[LANGUAGE_USE_AUDIO]) {
        s_selected[LANGUAGE_USE_AUDIO] = (i32)audio;
        s_temporary[LANGUAGE_USE_AUDIO] = LANGUAGE_NONE;
        ApplyAudio(audio);
    }
}

// Works as a toggle: with 0 in effect, primary 0 and alternate 2, the first call switches to 2 and
// the next back to 0. A target that is not permitted changes nothing. For audio only the override
// is recorded; readers see it through UiLanguageGetEffective.
void UiLanguageSetTemporary(u32 primary, u32 alternate, u32 use) {
    ASSERTMSG(ValidateLanguage(primary), "ValidateLanguage(primary)");
    ASSERTMSG(ValidateLanguage(alternate), "ValidateLanguage(alternate)");
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    const i32 effective = UiLanguageGetEffective(use);
    const u32 target = (i32)primary != effective ? primary : alternate;
    if ((i32)target == effective) return;
    if (!UiLanguageIsAllowed(target, use, nullptr)) return;
    s_temporary[use] = (i32)target;
    if (use == LANGUAGE_USE_TEXT) {
        TextSetLanguage(target);
        FrameSetLanguage(target, TemporaryFlags(target));
    }
}

void UiLanguageSetAlternateText() {
    const u32 alternate = UiLanguageGetAlternate();
    // Passing the same language twice turns the toggle into a one-way switch, so a repeated call
    // does nothing.
    UiLanguageSetTemporary(alternate, alternate, LANGUAGE_USE_TEXT);
}

// Swaps English for the alternate language and anything else for English. With language 2 in
// effect the target is 0 and the frame flags are 3. If English is in effect and is also the
// alternate, nothing happens.
void UiLanguageAltBegin() {
    const i32 effective = UiLanguageGetEffective(LANGUAGE_USE_TEXT);
    const u32 target = effective == (i32)LANGUAGE_ENGLISH ? UiLanguageGetAlternate() : LANGUAGE_ENGLISH;
    if ((i32)target == effective || !UiLanguageIsAllowed(target, LANGUAGE_USE_TEXT, nullptr)) return;
    s_temporary[LANGUAGE_USE_TEXT] = (i32)target;
    TextSetLanguage(target);
    FrameSetLanguage(target, TemporaryFlags(target));
}

// Returns each use to its selected language, but only if that one is still permitted; otherwise
// the override stays. Audio is handled too, although UiLanguageAltBegin sets text only, because
// UiLanguageSetTemporary can override either.
void UiLanguageAltEnd() {
    const i32 text = s_selected[LANGUAGE_USE_TEXT];
    if (s_temporary[LANGUAGE_USE_TEXT] != LANGUAGE_NONE && text >= 0 && ValidateLanguage((u32)text) &&
        UiLanguageIsAllowed((u32)text, LANGUAGE_USE_TEXT, nullptr)) {
        s_temporary[LANGUAGE_USE_TEXT] = LANGUAGE_NONE;
        TextSetLanguage((u32)text);
        FrameSetLanguage((u32)text, FRAME_LANGUAGE_TEMPORARY);
    }
    const i32 audio = s_selected[LANGUAGE_USE_AUDIO];
    if (s_temporary[LANGUAGE_USE_AUDIO] != LANGUAGE_NONE && audio >= 0 && ValidateLanguage((u32)audio) &&
        UiLanguageIsAllowed((u32)audio, LANGUAGE_USE_AUDIO, nullptr))
        s_temporary[LANGUAGE_USE_AUDIO] = LANGUAGE_NONE;
}

void UiLanguageInitFiles() {
    // Installed before the loop, so the download procedure is in place when the first file list is
    // handed over.
    TextSetDownloadProc(DownloadStringFile, STRINGS_PER_FILE);
    for (u32 language : s_fileOrder) {
        const ConstFileId *const *ids = ConstTextGetFileIds(language);
        wchar paths[CONST_TEXT_FILES][3];
        const wchar *names[CONST_TEXT_FILES];
        for (u32 i = 0; i < CONST_TEXT_FILES; ++i) {
            // A file the language lacks still gets a path, made from id 0, so that the position in
            // names keeps matching the file index.
            MakeArchiveFilePath(ids[i] ? ids[i]->fileId : 0, paths[i]);
            names[i] = paths[i];
        }
        TextSetLanguageFiles(language, CONST_TEXT_FILES, names);
    }
}

// Forgets the choices without telling the other systems. The next UiLanguageStore therefore
// applies its language in full, even if it is the one used before.
void UiLanguageReset() {
    for (u32 use = 0; use < LANGUAGE_USES; ++use) {
        s_selected[use] = LANGUAGE_NONE;
        s_temporary[use] = LANGUAGE_NONE;
    }
}
