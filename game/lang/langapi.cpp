/*
 * Keeps a fixed set of twelve language ids and answers questions about them from small constant
 * tables. LangInit rewrites the enumeration list once from the operating system's language, and
 * LangGetByIndex reads that list. The name lookups and LangInit share FindNames, so an id counts
 * as listed when it has a row in s_names. The keyword table has its own lifetime, and LangRegister
 * hands the validity and audio rules to the preference store.
 */
#include "game/lang/langapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/tokentable.h"
#include "game/pref/prhooks.h"

namespace {

constexpr u32 TEXT_ID_NONE = 100298;
constexpr u32 LANG_ENGLISH = 0;

// The fixed order; the user's language moves to the front at start-up.
constexpr u32 s_langOrder[LANG_ENUM_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
u32 s_langEnumLUT[LANG_ENUM_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};

struct LangNames {
    u32 language;
    u32 name;
    u32 shortName;
};
// Must hold the same ids as s_langOrder: LangInit accepts a user language because it has a row
// here and then expects to meet it in s_langOrder.
constexpr LangNames s_names[] = {
    {0, 2563, 57796},  {1, 2564, 57797},  {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},  {5, 2568, 57801},  {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804}, {9, 44179, 57805}, {10, 58781, 58782}, {17, 2572, 57806},
};

const LangNames *FindNames(u32 language) {
    for (const LangNames &n : s_names) {
        if (n.language == language) return &n;
    }
    return nullptr;
}

// Keywords and their flag bits, in the order the table is given them.
const CTokenPair s_keywordPairs[] = {
    {u"LangEnglish", 1 << 0}, {u"LangKorean", 1 << 1},  {u"LangFrench", 1 << 2},   {u"LangGerman", 1 << 3},
    {u"LangItalian", 1 << 4}, {u"LangSpanish", 1 << 5}, {u"LangCHS", 1 << 7},      {u"LangCHT", 1 << 6},
    {u"LangJPN", 1 << 8},     {u"LangPolish", 1 << 9},  {u"LangRussian", 1 << 10}, {u"LocAmerica", 1 << 16},
    {u"LocEurope", 1 << 18},  {u"LocKorea", 1 << 17},   {u"LocCHS", 1 << 21},      {u"LocCHN", 1 << 22},
    {u"LocCHT", 1 << 19},     {u"LocJPN", 1 << 20},
};
// Owned here; the create and destroy calls must alternate, since creating asserts that the pointer
// is null.
CTokenTable *s_keywords;

bool PrefLangIsValidForText(u32 language) {
    return LangIsValidForText(language);
}
bool PrefLangIsValidForAudio(u32 language) {
    return LangIsValidForAudio(language);
}

} // namespace

void LangInit() {
    u32 user = OsGetUserLanguage();
    // The fallback also keeps the list in bounds. An id outside s_langOrder would never be skipped
    // below, and thirteen entries would go into twelve slots.
    if (!FindNames(user)) user = LANG_ENGLISH;
    u32 count = 0;
    s_langEnumLUT[count++] = user;
    // With user 3 the list becomes 3, 0, 1, 2, 4 and so on up to 10, then 17.
    for (u32 language : s_langOrder) {
        if (language != user) s_langEnumLUT[count++] = language;
    }
}

u32 LangGetCount() {
    return LANG_ENUM_COUNT;
}

u32 LangGetByIndex(u32 index) {
    ASSERT(index < LANG_ENUM_COUNT);
    return s_langEnumLUT[index];
}

u32 LangGetNameTextId(u32 language) {
    const LangNames *n = FindNames(language);
    return n ? n->name : TEXT_ID_NONE;
}

u32 LangGetShortNameTextId(u32 language) {
    const LangNames *n = FindNames(language);
    return n ? n->shortName : TEXT_ID_NONE;
}

bool LangIsValidForText(u32 language) {
    return language != LANG_SIMPLIFIED_CHINESE;
}

bool LangIsValidForAudio(u32 language) {
    return language <= 5 || language == LANG_SIMPLIFIED_CHINESE;
}

u32 LangGetAudioLanguage(u32 language) {
    // Polish (9) has no audio, so a user language of 3 gives 3, while a user language of 10 has
    // none either and gives 0.
    if (LangIsValidForAudio(language)) return language;
    u32 user = OsGetUserLanguage();
    return LangIsValidForAudio(user) ? user : LANG_ENGLISH;
}

void LangKeywordsCreate() {
    ASSERT(!s_keywords);
    s_keywords = NEW(CTokenTable);
    s_keywords->Init(arrsize(s_keywordPairs), s_keywordPairs);
}

void LangKeywordsDestroy() {
    delete s_keywords;
    s_keywords = nullptr;
}

const CTokenTable *LangGetKeywords() {
    return s_keywords;
}

void LangRegister() {
    static const PrefLangProcs s_procs = {
        PrefLangIsValidForText,  // langIsValidForText
        PrefLangIsValidForAudio, // langIsValidForAudio
        LangGetAudioLanguage,    // langGetAudioLanguage
    };
    g_prefLangSeam.Register(&s_procs);
}
