// The client's languages: the list offered to the user (own language first), their name texts, which
// serve for text and for spoken audio, and the keyword table of language and location flags that the
// message-of-the-day reader selects its sections with.
#pragma once

#include "base/core/types.h"

class CTokenTable;

// Language ids: 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish, 6 traditional Chinese,
// 7 simplified Chinese, 8 Japanese, 9 Polish, 10 Russian, 17 an extra language.
constexpr u32 LANG_ENUM_COUNT = 12;
constexpr u32 LANG_SIMPLIFIED_CHINESE = 7;

// Orders the language list: the user's language (0 when it is not listed) first, the rest in their fixed
// order. Until it runs, the list is the fixed order.
void LangInit();
u32 LangGetCount();
u32 LangGetByIndex(u32 index); // index < LANG_ENUM_COUNT
// Text ids of a language's name and short name; 100298 (no text) for an unlisted id.
u32 LangGetNameTextId(u32 language);
u32 LangGetShortNameTextId(u32 language);
// Any language but 7 is a text language (the chat history uses the same test for its channels).
bool LangIsValidForText(u32 language);
bool LangIsValidForAudio(u32 language); // 0..5 and 7
// The language when it has audio, else the user's language when that has, else 0.
u32 LangGetAudioLanguage(u32 language);

// The keyword table ("LangEnglish" .. "LocJPN", each a one-bit flag); built by LangKeywordsCreate, gone
// with LangKeywordsDestroy; null while there is none.
void LangKeywordsCreate();
void LangKeywordsDestroy();
const CTokenTable *LangGetKeywords();

// The preference store asks the language rules through its hooks; fills them.
void LangRegister();
