// Coded-string encoders, the per-thread text context with its recycled text buffers, and decoding.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/txint.h"

#include <initializer_list>
#include <new>

namespace {

// Builds coded strings out of ids and typed parameters, and turns them back into plain text
// through asynchronous requests. Everything hangs on the calling thread's TextContext: encoders
// write into buffers from its lists, which stay out of reuse until TextReleaseBuffers. A decode
// checks and copies its string, asks the cache for each string id that is ready, and expands the
// request's text each time one arrives, which may uncover further ids. When the request's count of
// outstanding strings falls to zero, the text is fixed up and handed to the result procedure.
// Cancelled requests stay allocated until their last string has arrived.
void *TextContextCreate() {
    return NEWZERO(TextContext);
}

void FreeBufferList(TList<TextBuffer> *list) {
    // The loop relies on each delete taking the buffer off the list; that is what moves Head on.
    while (TextBuffer *buffer = list->Head()) {
        delete buffer;
    }
}

void TextContextDestroy(void *value) {
    auto *context = (TextContext *)value;
    FreeBufferList(&context->m_bufferList);
    FreeBufferList(&context->m_spareList);
    // The cache goes before the requests because the waiting arrays of its entries hold pointers
    // to them.
    TextCacheDestroy(context);
    // A request is pending (in the hash table), cancelled while pending, or free.
    while (TextDecodeRequest *request = context->m_pendingRequests.Head()) {
        delete request;
    }
    for (TList<TextDecodeRequest> *list : {&context->m_freeRequests, &context->m_cancelledRequests}) {
        while (TextDecodeRequest *request = list->Head()) {
            delete request;
        }
    }
    delete context;
}

// Registers the slot's create and destroy functions during static initialization. The order
// between source files is not fixed there, so a static constructor elsewhere cannot count on
// TextGetContext.
struct TextStartup {
    TextStartup() {
        PropRegisterCreate(PROP_SLOT_TEXT, TextContextCreate);
        PropRegisterDestroy(PROP_SLOT_TEXT, TextContextDestroy);
    }
} s_textStartup;

// Reuses the buffer at the tail of the spare list, or makes one when none is spare. The counters
// mirror the lengths of the two lists, so each move between lists must adjust them. The buffer is
// emptied here because a released one still holds its old words.
TArray<TextCoded> *TakeBuffer(TextContext *context) {
    TextBuffer *buffer = context->m_spareList.Tail();
    if (buffer) {
        --context->m_spareCount;
    } else {
        buffer = NEW(TextBuffer);
    }
    buffer->words.Truncate(0);
    context->m_bufferList.LinkTail(buffer);
    ++context->m_bufferCount;
    return &buffer->words;
}

// Returns the position just past TERM_FINAL. A plain string length finds the end because
// TERM_FINAL is 0 and the encoders write no other zero word: value words start at 256 and literal
// characters at 10.
const TextCoded *TermOf(const TextCoded *coded) {
    return coded + StrLen(coded) + 1;
}

// Validate returns the place it reached, so only a result equal to the end means that the whole
// string, final word included, is well formed.
void AssertValid(const TextCoded *coded) {
    ASSERT(CParser::Validate(coded, TermOf(coded), true) == TermOf(coded));
}

void AssertBufferValid(const TArray<TextCoded> &buffer) {
    ASSERT(CParser::Validate(buffer.Ptr(), buffer.Term(), true) == buffer.Term());
}

// Digits come out least significant first and are written in reverse. For 40000, the remainder
// 7488 gives 7744 and the quotient 1 gives 257, so the words are 0x8101 (257 with the more bit)
// and 0x1E40. The largest digit word is 256 + 32511 = 0x7FFF, which leaves the top bit free for
// the flag. Zero still yields one word, 256, thanks to the do loop.
void WriteNumber(TArray<TextCoded> *dest, u64 value) {
    TextCoded digits[16];
    u32 count = 0;
    do {
        digits[count++] = (TextCoded)(WORD_VALUE_BASE + value % WORD_NUMBER_BASE);
        value /= WORD_NUMBER_BASE;
    } while (value);
    while (count > 1) dest->Add((TextCoded)(digits[--count] | WORD_BIT_MORE));
    dest->Add(digits[0]);
}

// Step 1 of every segment or append: a coded string in the buffer gives up its TERM_FINAL as the join.
void JoinExisting(TArray<TextCoded> *dest) {
    // An empty buffer needs no join, so the same code both starts a string and extends one.
    if (!dest->Count()) return;
    ASSERT(dest->Top() == TERM_FINAL);
    dest->Top() = CONCAT_CODED;
}

void Finish(TArray<TextCoded> *dest) {
    ASSERT(dest->Count());
    TextCoded last = dest->Top();
    // A join word must be followed by a part, so a string may not end on one. TERM_INTERMEDIATE is
    // allowed, as it closes a literal or nested parameter.
    ASSERT(last != TERM_FINAL && last != CONCAT_CODED && last != CONCAT_LITERAL);
    dest->Add(TERM_FINAL);
}

// Id 70 is tested in word 2, bit 6. Ids at or past the count given to TextSetEncryptedStrings, or
// with no table set, count as not encrypted.
bool IsEncrypted(TextContext *context, u32 stringId) {
    if (!context->m_encryptedBits.Count() || stringId >= context->m_encryptedCount) return false;
    u32 word = stringId / 32;
    return word < context->m_encryptedBits.Count() && (context->m_encryptedBits[word] >> (stringId % 32)) & 1;
}

// Writes each pair as a code word followed by its value: code 1 with number 5 becomes 257, 261. A
// null list or a first code of 0 writes nothing.
void WriteParams(TArray<TextCoded> *dest, const TextParam *params) {
    for (; params && params->code; ++params) {
        u32 code = params->code;
        ASSERT(code <= TEXT_PARAM_LAST);
        dest->Add((TextCoded)(WORD_VALUE_BASE + code));
        if (code >= TEXT_PARAM_STR1 && code <= TEXT_PARAM_STR3) {
            ASSERT(params->text);
            for (const wchar *c = params->text; *c; ++c) {
                wchar ch = *c;
                // Brackets and backslashes get a leading backslash so that they stay literal text.
                if (ch == '[' || ch == '\\' || ch == ']') dest->Add('\\');
                // Values below 10 would collide with the control words, so a tab (9) is replaced
                // while a newline (10) passes.
                dest->Add(ch < STRING_CHAR_FIRST ? TEXT_CHAR_SUBSTITUTE : ch);
            }
            dest->Add(TERM_INTERMEDIATE);
        } else if (code >= TEXT_PARAM_CODED1 && code <= TEXT_PARAM_CODED3) {
            ASSERT(params->coded);
            AssertValid(params->coded);
            // The length leaves out the nested string's TERM_FINAL, which would otherwise end the
            // outer string; TERM_INTERMEDIATE closes it instead.
            dest->AddCount(params->coded, StrLen(params->coded));
            dest->Add(TERM_INTERMEDIATE);
        } else {
            WriteNumber(dest, params->number);
        }
    }
}

// Adds one complete segment: join, id, parameters, final word. The buffer is thus a finished coded
// string after each call and can be extended again.
void EncodeSegment(TextContext *context, TArray<TextCoded> *dest, u32 stringId, const TextParam *params) {
    JoinExisting(dest);
    if (IsEncrypted(context, stringId)) {
        LogPrintfA(2, "Text: Encoding encrypted string (%u). Check this string's security field.", stringId);
        // Id 0 takes the place of the encrypted one, and the parameters are still written after
        // it.
        stringId = 0;
    }
    WriteNumber(dest, stringId);
    WriteParams(dest, params);
    Finish(dest);
    AssertBufferValid(*dest);
}

// Appends the parts of a coded string (without its TERM_FINAL) to dest, joined to what dest holds.
void AppendParts(TArray<TextCoded> *dest, const TextCoded *coded) {
    ASSERT(coded);
    // An empty string cannot be appended, since the join word would then have no part after it.
    ASSERT(coded[0] != TERM_FINAL);
    AssertValid(coded);
    JoinExisting(dest);
    dest->AddCount(coded, StrLen(coded));
    Finish(dest);
    AssertBufferValid(*dest);
}

// Copies the final word as well, because JoinExisting expects to find it on top and turns it into
// the join.
void CopyExisting(TArray<TextCoded> *dest, const TextCoded *existing) {
    ASSERT(existing);
    AssertValid(existing);
    // An empty existing string adds nothing, so the result does not begin with a join word.
    if (existing[0] != TERM_FINAL) dest->AddCount(existing, StrLen(existing) + 1);
}

} // namespace

TextContext *TextGetContext() {
    auto *context = (TextContext *)PropGet(PROP_SLOT_TEXT);
    ASSERT(context);
    return context;
}

const TextCoded *TextEncodeId(u32 stringId) {
    return TextEncode(stringId, nullptr);
}

const TextCoded *TextEncode(u32 stringId, const TextParam *params) {
    TextContext *context = TextGetContext();
    TArray<TextCoded> *buffer = TakeBuffer(context);
    EncodeSegment(context, buffer, stringId, params);
    return buffer->Ptr();
}

const TextCoded *TextEncodeIdInto(TArray<TextCoded> *buffer, u32 stringId) {
    return TextEncodeInto(buffer, stringId, nullptr);
}

// Replaces whatever the buffer held, unlike TextAppend. The returned pointer is into the caller's
// buffer, so it lasts only until that buffer changes, and the parameters must not point into it.
const TextCoded *TextEncodeInto(TArray<TextCoded> *buffer, u32 stringId, const TextParam *params) {
    ASSERT(buffer);
    buffer->Truncate(0);
    EncodeSegment(TextGetContext(), buffer, stringId, params);
    return buffer->Ptr();
}

const TextCoded *TextEncodeFromCoded(const TextCoded *codedString, const TextParam *params) {
    ASSERT(codedString);
    AssertValid(codedString);
    ASSERT(TextIsValueWord(codedString[0]));
    TextContext *context = TextGetContext();
    TArray<TextCoded> *buffer = TakeBuffer(context);
    // The id words, then the key words when the word after the id carries the more bit.
    const TextCoded *data = codedString;
    while (*data & WORD_BIT_MORE) ++data;
    ++data;
    // Parameter codes are at most 256 + 15 and, like the join and final words, lack the more bit.
    // A word with that bit after the id can therefore only begin a key.
    if (*data & WORD_BIT_MORE) {
        while (*data & WORD_BIT_MORE) ++data;
        ++data;
    }
    // Only the head of the first segment is copied; its parameters and any further segments are
    // left behind.
    buffer->AddCount(codedString, (u32)(data - codedString));
    WriteParams(buffer, params);
    Finish(buffer);
    AssertBufferValid(*buffer);
    return buffer->Ptr();
}

const TextCoded *TextResolveParams(const TextCoded *codedString, u32 first, u32 last, TextResolveFunc proc) {
    ASSERT(codedString);
    ASSERT(proc);
    ASSERT(first <= last);
    // Every code in the range must be numeric, because the procedure is given a plain number.
    for (u32 code = first; code <= last; ++code) {
        ASSERT(IsParamNumeric(WORD_VALUE_BASE + code));
    }
    AssertValid(codedString);
    TextContext *context = TextGetContext();
    TArray<TextCoded> *buffer = TakeBuffer(context);
    TextParserResolve(codedString, TermOf(codedString), first, last, proc, buffer);
    // The procedure's output was not checked on its own, so the whole result is. If it is
    // malformed, the caller gets the string for id 0 (words 256, 0) instead.
    if (CParser::Validate(buffer->Ptr(), buffer->Term(), false) != buffer->Term()) {
        buffer->Truncate(0);
        WriteNumber(buffer, 0);
        buffer->Add(TERM_FINAL);
    }
    return buffer->Ptr();
}

const TextCoded *TextAppendId(TArray<TextCoded> *buffer, u32 stringId) {
    return TextAppend(buffer, stringId, nullptr);
}

const TextCoded *TextAppend(TArray<TextCoded> *buffer, u32 stringId, const TextParam *params) {
    ASSERT(buffer);
    if (buffer->Count()) AssertBufferValid(*buffer);
    EncodeSegment(TextGetContext(), buffer, stringId, params);
    return buffer->Ptr();
}

const TextCoded *TextAppendCoded(TArray<TextCoded> *buffer, const TextCoded *codedString) {
    ASSERT(buffer);
    if (buffer->Count()) AssertBufferValid(*buffer);
    AppendParts(buffer, codedString);
    return buffer->Ptr();
}

// Leaves both inputs untouched. Either may itself be a buffer handed out earlier, as those are not
// reused before the next release.
const TextCoded *TextConcat(const TextCoded *existing, const TextCoded *codedString) {
    TArray<TextCoded> *buffer = TakeBuffer(TextGetContext());
    CopyExisting(buffer, existing);
    AppendParts(buffer, codedString);
    return buffer->Ptr();
}

const TextCoded *TextConcatId(const TextCoded *existing, u32 stringId) {
    return TextConcatEncode(existing, stringId, nullptr);
}

const TextCoded *TextConcatEncode(const TextCoded *existing, u32 stringId, const TextParam *params) {
    TextContext *context = TextGetContext();
    TArray<TextCoded> *buffer = TakeBuffer(context);
    CopyExisting(buffer, existing);
    EncodeSegment(context, buffer, stringId, params);
    return buffer->Ptr();
}

// Invalidates all coded strings the encoders handed out from thread buffers since the last call.
// With a limit of 16, 10 spare and 12 released buffers make 22, so 6 are freed. They go from the
// head while TakeBuffer takes from the tail, which keeps the most recently released ones.
void TextReleaseBuffers() {
    TextContext *context = TextGetContext();
    context->m_spareList.MoveRange(&context->m_bufferList, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    context->m_spareCount += context->m_bufferCount;
    context->m_bufferCount = 0;
    while (context->m_spareCount > TEXT_SPARE_BUFFERS_MAX) {
        TextBuffer *buffer = context->m_spareList.Head();
        ASSERT(buffer);
        delete buffer;
        --context->m_spareCount;
    }
}

void TextSetEncryptedStrings(u32 stringCount, const u32 *bits) {
    TextContext *context = TextGetContext();
    // Once a non-zero count is set, the table may be replaced only by one of the same size.
    ASSERT(!context->m_encryptedCount || context->m_encryptedCount == stringCount);
    ASSERT(bits || !stringCount);
    context->m_encryptedCount = stringCount;
    // Rounds up to whole words: 32 strings take one word, 33 take two.
    context->m_encryptedBits.Copy(bits, (stringCount + 31) / 32);
}

// Affects later decodes only, since each request keeps the language it started with.
void TextSetLanguage(u32 language) {
    ASSERT(language < LANGUAGES);
    TextGetContext()->m_language = language;
}

u32 TextGetLanguage() {
    return TextGetContext()->m_language;
}

void TextSetGender(u32 gender) {
    TextGetContext()->m_gender = gender;
}

bool TextValidateCoded(const TextCoded *words) {
    // The first word is tested before the length is taken, so null and the empty string are
    // refused early. Other input must contain a zero word, as TermOf scans for it.
    if (!words || !TextIsValueWord(words[0])) return false;
    const TextCoded *term = TermOf(words);
    return CParser::Validate(words, term, false) == term;
}

// ---------------------------------------------------------------------------------------------------
// Decoding

namespace {

// Different pairs can share a hash, so a lookup must still compare both values.
u32 RequestHash(TextResultFunc resultFunc, void *param) {
    return HashU64((u64)(unsigned_ptr)resultFunc ^ (u64)(unsigned_ptr)param);
}

// Asks the cache for each id the parser just found ready; an id the language's files cannot hold
// (only a server's string can name one) fails the decode instead of asserting in the cache.
void RequestIds(TextContext *context, TextDecodeRequest *request) {
    // The id array is scratch shared by the context's decodes. It stays stable during the loop
    // because TextCacheRequest only queues work and never completes a request itself.
    TArray<u32> &ids = context->m_decodeIdArray;
    for (u32 i = 0; i < ids.Count(); ++i) {
        u32 id = ids[i];
        if (!TextCacheIdInRange(context, request->language, id)) {
            if (!request->failed) {
                LogPrintfA(2, "Text: String %u has no string file in language %u", id, request->language);
            }
            request->failed = true;
            continue;
        }
        // Each id counted here is matched by one TextRequestArrive, which drops it again. Ids
        // after a failed one are still requested, and the request waits for them too.
        ++request->pending;
        TextCacheRequest(context, request->language, id, request);
    }
    ids.Truncate(0);
}

void LogInvalidResult(const wchar *text, u32 chars) {
    LogPrintfA(2, "Invalid string:");
    TextLogWords(text, text + chars);
}

// Writes the fixed-up text into the buffer not holding the source. A failed request, or a result
// with a control character other than newline, is delivered as empty text, so the caller still
// gets its call.
void FinishRequest(TextContext *context, TextDecodeRequest *request) {
    ASSERT(!request->pending);
    TArray<TextCoded> &source = request->buffers[request->current];
    TArray<wchar> &output = request->buffers[request->current ^ 1];
    output.Truncate(0);
    if (request->failed || !source.Count()) {
        output.Add(0);
    } else {
        TextFixup(context, &output, source.Ptr(), request->language, request->gender);
        u32 chars = StrLen(output.Ptr());
        for (u32 i = 0; i < chars; ++i) {
            if (output[i] < 0x20 && output[i] != 0x0A) {
                LogInvalidResult(output.Ptr(), chars);
                output.Truncate(0);
                output.Add(0);
                break;
            }
        }
    }
    // Out of the pending table before the call: a cancel from inside the result procedure then finds
    // nothing, and a decode started from inside it cannot take this request.
    context->m_pendingRequests.Unlink(request);
    TextResultFunc func = request->resultFunc;
    // Null for a cancelled request, which comes through here when its last string arrives and then
    // moves to the free list.
    if (func) func(request->param, output.Ptr());
    request->resultFunc = nullptr;
    request->param = nullptr;
    context->m_freeRequests.LinkTail(request);
}

// At zero the request is finished and may be reused at once, so callers must not read its fields
// afterwards.
void DropHold(TextContext *context, TextDecodeRequest *request) {
    ASSERT(request->pending);
    if (--request->pending == 0) FinishRequest(context, request);
}

} // namespace

// Expands one arrived string from the current buffer into the other, then swaps their roles. After
// a failure only the count is dropped.
void TextRequestArrive(TextContext *context, TextDecodeRequest *request, u32 stringId, const u8 *record) {
    ASSERT(request->pending);
    if (!request->failed) {
        TArray<TextCoded> &source = request->buffers[request->current];
        TArray<TextCoded> &dest = request->buffers[request->current ^ 1];
        u64 key = TextParserFindKey(source.Ptr(), source.Term(), stringId);
        // The text lies in the context's scratch array and must be used before the next string is
        // unpacked. A key of 0 skips the cipher.
        const wchar *text = TextUnpackString(context, record, key);
        dest.Truncate(0);
        context->m_decodeIdArray.Truncate(0);
        TextParserExpand(source.Ptr(), source.Term(), stringId, text, &dest, &context->m_decodeIdArray);
        request->current ^= 1;
        // New ids are counted before this string's hold is dropped, or the request would finish
        // too early. With pending at 1 and two new ids, it goes to 3, then 2.
        RequestIds(context, request);
    }
    DropHold(context, request);
}

void *TextDecode(const TextCoded *codedString, TextResultFunc resultFunc, void *param) {
    ASSERT(codedString);
    ASSERT(resultFunc);
    TextContext *context = TextGetContext();

    TextDecodeRequest *request = context->m_freeRequests.Head();
    if (request) {
        context->m_freeRequests.Unlink(request);
    } else {
        request = NEW(TextDecodeRequest);
    }
    context->m_pendingRequests.Add(request, RequestHash(resultFunc, param));
    request->resultFunc = resultFunc;
    request->param = param;
    request->current = 0;
    request->buffers[0].Truncate(0);
    request->buffers[1].Truncate(0);
    request->language = context->m_language;
    request->gender = context->m_gender;
    request->failed = false;
    // A hold for this function itself. It keeps the request from finishing while ids are still
    // being requested and the cache runs, and the last DropHold gives it up.
    request->pending = 1;

    // Coded strings come from servers: a malformed one is logged and shows as empty text.
    const TextCoded *term = TermOf(codedString);
    if (!TextIsValueWord(codedString[0]) || CParser::Validate(codedString, term, false) != term) {
        LogPrintfA(2, "Text: Invalid coded string:");
        TextLogWords(codedString, term);
        request->failed = true;
        // This is the only hold, so the result procedure runs with empty text before the return.
        DropHold(context, request);
        return request;
    }
    // The copy, final word included, frees the request from the caller's buffer, which may be
    // released while strings load.
    request->buffers[0].AddCount(codedString, (u32)(term - codedString));

    context->m_decodeIdArray.Truncate(0);
    TextParserCollectReady(request->buffers[0].Ptr(), request->buffers[0].Term(), &context->m_decodeIdArray);
    RequestIds(context, request);
    // Zero elapsed time leaves the clock alone but still tries queued files and delivers ready
    // strings, so other pending decodes may complete here as well.
    TextCacheUpdateContext(context, 0);
    DropHold(context, request);
    return request;
}

void TextDecodeCancel(TextResultFunc resultFunc, void *param) {
    TextContext *context = TextGetContext();
    u32 hash = RequestHash(resultFunc, param);
    TextDecodeRequest *request = context->m_pendingRequests.FindHash(hash);
    while (request) {
        // Fetched before the unlink, which would lose the place in the hash chain.
        TextDecodeRequest *next = context->m_pendingRequests.FindHashNext(request, hash);
        if (request->resultFunc == resultFunc && request->param == param) {
            context->m_pendingRequests.Unlink(request);
            request->resultFunc = nullptr;
            request->param = nullptr;
            if (request->pending) {
                // Cache entries may still point at this request, so it must not be reused yet. It
                // waits here until its count reaches zero.
                context->m_cancelledRequests.LinkTail(request);
            } else {
                context->m_freeRequests.LinkTail(request);
            }
        }
        request = next;
    }
}
