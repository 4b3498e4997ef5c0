// The text engine's interface. All game text travels as coded strings: arrays of 16-bit words that name
// localized strings by number and carry typed parameters. Modules build them with the encoders below,
// pass them around, and hand them to TextDecode, which delivers the plain text in the user's language
// once the string files holding the named strings are loaded.
//
// Everything works on the calling thread's text context (its property slot); nothing here takes a lock.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

#include <initializer_list>

// A coded string is a run of these words ending with TEXT_TERM_FINAL. Literal characters inside one
// are UTF-16 units, so the word type is the program's wide character.
using TextCoded = wchar;

// Word values.
constexpr u32 TERM_FINAL = 0;         // end of the coded string
constexpr u32 TERM_INTERMEDIATE = 1;  // end of a literal text, of a nested coded string or of a literal part
constexpr u32 CONCAT_CODED = 2;       // a further segment follows
constexpr u32 CONCAT_LITERAL = 3;     // a literal part follows, characters up to TERM_INTERMEDIATE
constexpr u32 STRING_CHAR_FIRST = 10; // smallest character allowed inside literal text
constexpr u32 WORD_VALUE_BASE = 256;  // value word = WORD_VALUE_BASE + digit
constexpr u32 WORD_BIT_MORE = 0x8000; // set on every digit word of a number but the last
constexpr u32 WORD_NUMBER_BASE = 0x7F00; // numbers are written in base 32512, most significant first

// Parameter codes; the parameter word is WORD_VALUE_BASE + code.
constexpr u32 TEXT_PARAM_NUM1 = 1; // 1-6: numbers, %num1% .. %num6%
constexpr u32 TEXT_PARAM_NUM6 = 6;
constexpr u32 TEXT_PARAM_STR1 = 7; // 7-9: literal text, %str1% .. %str3%
constexpr u32 TEXT_PARAM_STR3 = 9;
constexpr u32 TEXT_PARAM_CODED1 = 10; // 10-12: nested coded strings, %str1% .. %str3%
constexpr u32 TEXT_PARAM_CODED3 = 12;
constexpr u32 TEXT_PARAM_RESOLVE1 = 13; // 13-15: numbers that TextResolveParams turns into 10-12 or 7-9
constexpr u32 TEXT_PARAM_RESOLVE3 = 15;
constexpr u32 TEXT_PARAM_LAST = 15;

// Language slots (language numbers 0-17). 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish.
constexpr u32 LANGUAGES = 18;
constexpr u32 TEXT_LANGUAGE_ENGLISH = 0;
constexpr u32 TEXT_LANGUAGE_KOREAN = 1;
constexpr u32 TEXT_LANGUAGE_FRENCH = 2;
constexpr u32 TEXT_LANGUAGE_GERMAN = 3;
constexpr u32 TEXT_LANGUAGE_ITALIAN = 4;
constexpr u32 TEXT_LANGUAGE_SPANISH = 5;

// Most levels of nested coded-string parameters any walk accepts. Coded strings arrive from servers, so
// the bound keeps the recursive walks' stack use fixed.
constexpr u32 TEXT_MAX_NESTING = 32;

// One (code, value) pair of a parameter list; a list ends with code 0. The value is a number for codes
// 1-6 and 13-15, a null-terminated wide string for 7-9 and a coded string for 10-12.
struct TextParam {
    u32 code;
    union {
        u32 number;
        const wchar *text;
        const TextCoded *coded;
    };
};

inline TextParam TextParamNumber(u32 code, u32 number) {
    TextParam p;
    p.code = code;
    p.number = number;
    return p;
}
inline TextParam TextParamText(u32 code, const wchar *text) {
    TextParam p;
    p.code = code;
    p.text = text;
    return p;
}
inline TextParam TextParamCoded(u32 code, const TextCoded *coded) {
    TextParam p;
    p.code = code;
    p.coded = coded;
    return p;
}
inline TextParam TextParamEnd() {
    TextParam p;
    p.code = 0;
    p.number = 0;
    return p;
}

// Receives the final plain text of a decode; the text is valid only during the call.
using TextResultFunc = void (*)(void *param, const wchar *text);
// Turns a number of parameter codes 13-15 into a coded string, or null for an empty literal.
using TextResolveFunc = const TextCoded *(*)(u32 value);
// Asks the content download to fetch one archive file id into the local archive.
using TextDownloadFunc = void (*)(u32 fileId);

// Encoders. Those returning a "new coded string" hand out a text buffer of the calling thread, valid
// until the thread next calls TextReleaseBuffers. Parameter lists (params) may be null for none.
const TextCoded *TextEncodeId(u32 stringId);
const TextCoded *TextEncode(u32 stringId, const TextParam *params);
const TextCoded *TextEncodeIdInto(TArray<TextCoded> *buffer, u32 stringId);
const TextCoded *TextEncodeInto(TArray<TextCoded> *buffer, u32 stringId, const TextParam *params);
// The id (and key) of codedString with new parameters; its own parameters are dropped.
const TextCoded *TextEncodeFromCoded(const TextCoded *codedString, const TextParam *params);
// A copy with every numeric parameter of a code in [first, last] replaced by what proc makes of it.
const TextCoded *TextResolveParams(const TextCoded *codedString, u32 first, u32 last, TextResolveFunc proc);
const TextCoded *TextAppendId(TArray<TextCoded> *buffer, u32 stringId);
const TextCoded *TextAppend(TArray<TextCoded> *buffer, u32 stringId, const TextParam *params);
const TextCoded *TextAppendCoded(TArray<TextCoded> *buffer, const TextCoded *codedString);
const TextCoded *TextConcat(const TextCoded *existing, const TextCoded *codedString);
const TextCoded *TextConcatId(const TextCoded *existing, u32 stringId);
const TextCoded *TextConcatEncode(const TextCoded *existing, u32 stringId, const TextParam *params);
// Parameter lists written in place: TextEncode(id, {TextParamNumber(1, count)}); no end entry needed.
constexpr u32 TEXT_PARAMS_INLINE_MAX = 16;
class TextParamList {
public:
    TextParamList(std::initializer_list<TextParam> params) {
        ASSERT(params.size() <= TEXT_PARAMS_INLINE_MAX);
        u32 count = 0;
        for (const TextParam &p : params) m_params[count++] = p;
        m_params[count] = TextParamEnd();
    }
    operator const TextParam *() const { return m_params; }

private:
    TextParam m_params[TEXT_PARAMS_INLINE_MAX + 1];
};
inline const TextCoded *TextEncode(u32 stringId, const TextParamList &params) {
    return TextEncode(stringId, (const TextParam *)params);
}
inline const TextCoded *TextEncodeInto(TArray<TextCoded> *buffer, u32 stringId, const TextParamList &params) {
    return TextEncodeInto(buffer, stringId, (const TextParam *)params);
}
inline const TextCoded *TextEncodeFromCoded(const TextCoded *codedString, const TextParamList &params) {
    return TextEncodeFromCoded(codedString, (const TextParam *)params);
}
inline const TextCoded *TextAppend(TArray<TextCoded> *buffer, u32 stringId, const TextParamList &params) {
    return TextAppend(buffer, stringId, (const TextParam *)params);
}
inline const TextCoded *TextConcatEncode(const TextCoded *existing, u32 stringId,
                                         const TextParamList &params) {
    return TextConcatEncode(existing, stringId, (const TextParam *)params);
}

// Every buffer handed out since the last call becomes spare; more than 16 spare buffers are freed.
void TextReleaseBuffers();

// String files and the cache.
void TextSetDownloadProc(TextDownloadFunc proc, u32 m_stringsPerFile);
void TextSetLanguageFiles(u32 language, u32 fileCount, const wchar *const *fileNames);
// One bit per string id (bit i mod 32 of word i / 32); such ids are never encoded by the client.
void TextSetEncryptedStrings(u32 stringCount, const u32 *bits);
// Advances the cache clock by elapsed milliseconds; pending decodes complete inside this call.
void TextCacheUpdate(u32 elapsedMs);

// Starts an asynchronous decode; the result procedure runs inside this call when every named string is
// cached, else inside a later TextCacheUpdate. The result is an opaque request pointer.
void *TextDecode(const TextCoded *codedString, TextResultFunc resultFunc, void *param);
// Cancels every pending decode started with exactly this procedure and parameter.
void TextDecodeCancel(TextResultFunc resultFunc, void *param);

void TextSetLanguage(u32 language);
u32 TextGetLanguage();
// Grammatical value of later decodes: non-zero selects the feminine alternatives.
void TextSetGender(u32 gender);
// Whether words hold one well-formed coded string that begins with a value word.
bool TextValidateCoded(const TextCoded *words);
