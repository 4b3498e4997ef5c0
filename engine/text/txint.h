// The text engine's internal records: the per-thread text context, its text buffers, decode requests,
// the string cache, the parser and the fix-up pass.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/text/text.h"

#include <cstddef>

// The records below hold growable arrays, so they are not standard-layout; their link offsets are
// still fixed, which is all the intrusive lists need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct TextContext;
struct TextDecodeRequest;

// Growth step, in words, of text buffers and decode buffers.
constexpr u32 TEXT_BUFFER_CHUNK = 128;
// Spare text buffers kept between passes.
constexpr u32 TEXT_SPARE_BUFFERS_MAX = 16;
// A cached string unused for longer than this (cache clock, ms) may be unloaded.
constexpr u32 TEXT_CACHE_UNLOAD_MS = 60000;
// Entries freed by one TextCacheUpdate at most.
constexpr u32 TEXT_CACHE_UNLOAD_MAX = 128;
// Fix-up tags never appear in an entry of the tag table without one of these positions.
constexpr u32 TEXT_TAG_POS_AFTER_WORD = 0;
constexpr u32 TEXT_TAG_POS_START = 1;
constexpr u32 TEXT_TAG_POS_ANY = 2;
constexpr u32 TEXT_TAG_LANGUAGE_ANY = 18;

// Characters below STRING_CHAR_FIRST would end or break the word format. Where text from a user (a
// literal parameter) or from a string file brings one, it is written as this control character
// instead, which the decode's final check rejects like every control character: the text shows empty
// and is logged.
constexpr wchar TEXT_CHAR_SUBSTITUTE = 0x1A;

inline bool TextIsValueWord(u32 w) {
    return (w & ~WORD_BIT_MORE) >= WORD_VALUE_BASE;
}
inline bool TextIsParamWord(u32 w) {
    return w > WORD_VALUE_BASE && w <= WORD_VALUE_BASE + TEXT_PARAM_LAST;
}
inline bool IsParamSegment(u32 w) {
    return w >= WORD_VALUE_BASE + TEXT_PARAM_CODED1 && w <= WORD_VALUE_BASE + TEXT_PARAM_CODED3;
}
inline bool TextIsParamLiteral(u32 w) {
    return w >= WORD_VALUE_BASE + TEXT_PARAM_STR1 && w <= WORD_VALUE_BASE + TEXT_PARAM_STR3;
}
inline bool IsParamNumeric(u32 w) {
    return TextIsParamWord(w) && !IsParamSegment(w) && !TextIsParamLiteral(w);
}

// A text buffer handed out by the encoders.
struct TextBuffer {
    TArray<TextCoded> words{TEXT_BUFFER_CHUNK};
    TLink link;
};

// One string file of one language.
struct TextFileRecord {
    bool downloadAsked = false;
    u32 throttleMs = 0;
    TArray<wchar> name{16};
    void *file = nullptr; // open handle of the file layer, if any
    u32 language = 0;
    u32 firstId = 0;
    u32 endId = 0; // exclusive
    TLink loadLink;
};

// One (string id, language) the cache knows. `id` stays the first member: the hash table keys on it.
struct TextStringEntry {
    u32 id = 0;
    u32 language = 0;
    TArray<TextDecodeRequest *> waiting{64};
    u8 *data = nullptr; // the whole record, header included, or null
    u32 lastUsedMs = 0;
    THashLink hashLink;
    TLink readyLink;
};

struct TextCache {
    TextDownloadFunc m_downloadFunc = nullptr;
    THashDeclare<TextStringEntry, HashKeyNone, offsetof(TextStringEntry, hashLink)> m_entries;
    TList<TextStringEntry> m_readyList;
    TArray<TextFileRecord *> m_fileArray[LANGUAGES];
    TList<TextFileRecord> m_loadList;
    u32 m_stringsPerFile = 0;
    u32 m_clockMs = 0;

    TextCache() {
        m_readyList.SetLinkOffset(offsetof(TextStringEntry, readyLink));
        m_loadList.SetLinkOffset(offsetof(TextFileRecord, loadLink));
    }
};

struct TextDecodeRequest {
    TextResultFunc resultFunc = nullptr;
    void *param = nullptr;
    u32 current = 0; // which of the two buffers holds the decode's present state
    TArray<TextCoded> buffers[2] = {TArray<TextCoded>(TEXT_BUFFER_CHUNK),
                                    TArray<TextCoded>(TEXT_BUFFER_CHUNK)};
    u32 pending = 0;
    u32 language = 0;
    u32 gender = 0;
    bool failed = false; // the coded string named what cannot be decoded: the result is empty
    THashLink hashLink;  // in the pending table
    TLink freeLink;      // in the free list
};

// One run of the fix-up pass's input.
struct TextTag;
struct TextSpan {
    const wchar *first;
    const wchar *last;
    u32 spanType;
    const TextTag *fixupData;
};

struct TextContext {
    // Text buffers.
    u32 m_bufferCount = 0;
    TList<TextBuffer> m_bufferList;
    u32 m_spareCount = 0;
    TList<TextBuffer> m_spareList;

    // What the parser is walking, for the dump before a strict-walk assertion.
    const TextCoded *m_parserDebugDataStart = nullptr;
    const TextCoded *m_parserDebugDataTerm = nullptr;
    u32 m_parserDebugStringId = 0;
    const wchar *m_parserDebugString = nullptr;

    TextCache m_cache;

    TArray<u8> m_scratchBytes{256};
    TArray<u32> m_decodeIdArray{16};
    TArray<wchar> m_scratchChars{256};

    // Decode requests.
    TList<TextDecodeRequest> m_freeRequests;
    // Cancelled requests whose strings are still pending (through their free-list link).
    TList<TextDecodeRequest> m_cancelledRequests;
    THashDeclare<TextDecodeRequest, HashKeyNone, offsetof(TextDecodeRequest, hashLink)> m_pendingRequests;

    TArray<TextSpan> m_spanArray{16};

    u32 m_gender = 0;
    u32 m_language = 0;
    u32 m_encryptedCount = 0;
    TArray<u32> m_encryptedBits{16};

    TextContext() {
        m_bufferList.SetLinkOffset(offsetof(TextBuffer, link));
        m_spareList.SetLinkOffset(offsetof(TextBuffer, link));
        m_freeRequests.SetLinkOffset(offsetof(TextDecodeRequest, freeLink));
        m_cancelledRequests.SetLinkOffset(offsetof(TextDecodeRequest, freeLink));
    }
};

#pragma GCC diagnostic pop

// The calling thread's text context (created by the property slot's create procedure).
TextContext *TextGetContext();

// Parser (txparse.cpp).
namespace CParser {
// Walks one coded string from data, which must end exactly at term; returns the position after the
// TERM_FINAL that ends it (or after a top-level TERM_INTERMEDIATE). Strict: violations are assertion
// failures after a dump; non-strict: null.
const TextCoded *Validate(const TextCoded *data, const TextCoded *term, bool strict);
} // namespace CParser
// Appends to the context's decodeIdArray the id of every segment that can be expanded now.
void TextParserCollectReady(const TextCoded *data, const TextCoded *term, TArray<u32> *ids);
// The key of the last segment with the id, in walk order; 0 when it has none.
u64 TextParserFindKey(const TextCoded *data, const TextCoded *term, u32 stringId);
// Writes the next state of a decode into dest: every ready segment with the id replaced by the text
// expanded with its parameters. Appends ids of segments that became ready to ids.
void TextParserExpand(const TextCoded *data, const TextCoded *term, u32 stringId, const wchar *text,
                      TArray<TextCoded> *dest, TArray<u32> *ids);
// The copy behind TextResolveParams (before its final check).
void TextParserResolve(const TextCoded *data, const TextCoded *term, u32 first, u32 last,
                       TextResolveFunc proc, TArray<TextCoded> *dest);
// Number text: decimal digits with [sep] between groups of three, then [plur] or [sing].
void TextParserAppendNumber(u32 value, TArray<TextCoded> *dest);
// Logs words as "%04x " groups, eight a line.
void TextLogWords(const wchar *first, const wchar *end);

// Cache (txcache.cpp).
void TextCacheRequest(TextContext *context, u32 language, u32 stringId, TextDecodeRequest *request);
// Whether the cache can hold that id in that language (it has files for it).
bool TextCacheIdInRange(TextContext *context, u32 language, u32 stringId);
void TextCacheUpdateContext(TextContext *context, u32 elapsedMs);
void TextCacheDestroy(TextContext *context);
// Unpacks a string record (header included) with a key into the context's scratch characters.
const wchar *TextUnpackString(TextContext *context, const u8 *record, u64 key);

// Decoding (txapi.cpp): a requested string arrived for the request.
void TextRequestArrive(TextContext *context, TextDecodeRequest *request, u32 stringId, const u8 *record);

// Fix-ups (txfixup.cpp): appends the display text and a terminating 0 to output.
void TextFixup(TextContext *context, TArray<wchar> *output, const wchar *expanded, u32 language, u32 gender);
// The first tag-table entry with the hash that fits the language and position (18 and 2 fit any).
const TextTag *TextTagFind(u32 hash, u32 language, u32 position);
u32 TextTagGetHash(const TextTag *tag);
