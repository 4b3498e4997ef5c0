// String files and the per-thread text cache: files of consecutive string ids per language, records
// with bit-packed characters, loading on demand with a throttle, a minute's grace before unloading.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/crypt/crypt.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/txfile.h"
#include "engine/text/txint.h"

#include <cstring>
#include <new>

namespace {

// The head of a string record, followed by the packed characters. All little-endian; records lie
// unaligned in the file, so the fields are read byte by byte.
struct StringHeader {
    u16 bytes;    // the whole record, header included
    u16 baseChar; // a packed index i from 32 up stands for baseChar + i - 32
    u8 bits;      // bits per packed character, 1-16
    u8 reserved;
};
static_assert(sizeof(StringHeader) == 6, "a string record's head is 6 bytes");
constexpr u32 STRING_BITS_MAX = 16;
// Indices 1-31 of the packed characters select these.
constexpr wchar s_commonChars[32] = {0,   '0', '1', '2',  '3', '4', '5', '6', 's', 't', 'r',
                                     'n', 'u', 'm', '(',  ')', '[', ']', '<', '>', '%', '#',
                                     '/', ':', '-', '\'', '"', ' ', ',', '.', '!', '\n'};
constexpr u32 STRING_INDEX_BASE = 32; // indices from here on give base character + index - 32

u32 ReadU16(const u8 *p) {
    return (u32)p[0] | (u32)p[1] << 8;
}

u32 EntryHash(u32 stringId) {
    return HashU32(stringId);
}

TextStringEntry *FindEntry(TextCache *cache, u32 language, u32 stringId) {
    u32 hash = EntryHash(stringId);
    for (TextStringEntry *entry = cache->m_entries.FindHash(hash); entry;
         entry = cache->m_entries.FindHashNext(entry, hash)) {
        if (entry->id == stringId && entry->language == language) return entry;
    }
    return nullptr;
}

TextStringEntry *CreateEntry(TextCache *cache, u32 language, u32 stringId) {
    auto *entry = NEW(TextStringEntry);
    entry->id = stringId;
    entry->language = language;
    cache->m_entries.Add(entry, EntryHash(stringId));
    return entry;
}

void FreeEntry(TextCache *cache, TextStringEntry *entry) {
    cache->m_entries.Unlink(entry);
    cache->m_readyList.Unlink(entry);
    FREE(entry->data);
    delete entry;
}

// Used now: last-used time and the newest end of the full list.
void TouchEntry(TextCache *cache, TextStringEntry *entry) {
    entry->lastUsedMs = cache->m_clockMs;
    cache->m_entries.Link(entry, LIST_LINK_BEFORE, nullptr);
}

void StoreRecord(TextCache *cache, u32 language, u32 stringId, const u8 *record, u32 bytes) {
    TextStringEntry *entry = FindEntry(cache, language, stringId);
    if (!entry) {
        if (bytes <= sizeof(StringHeader)) return;
        entry = CreateEntry(cache, language, stringId);
    }
    TouchEntry(cache, entry);
    if (entry->data) return;
    entry->data = (u8 *)MemAllocCopy(record, bytes, 0, __FILE__, __LINE__);
}

// The files's load is done: every entry of it that has waiting requests is completed by this update.
void ScheduleFileEntries(TextCache *cache, const TextFileRecord *file) {
    for (u32 id = file->firstId; id < file->endId; ++id) {
        TextStringEntry *entry = FindEntry(cache, file->language, id);
        if (entry && entry->data && entry->waiting.Count()) cache->m_readyList.LinkTail(entry);
    }
}

// Whether this step of elapsed ms may try the file: at once when new, then each time the throttle
// counter crosses a multiple of 32 ms up to 256 ms, of 128 ms afterwards.
bool ThrottlePasses(TextFileRecord *file, u32 elapsedMs) {
    u32 old = file->throttleMs;
    file->throttleMs = old + elapsedMs;
    if (!old) return true;
    u32 step = old <= 256 ? 32 : 128;
    return old / step != file->throttleMs / step;
}

void LoadStep(TextContext *context, TextFileRecord *file, u32 elapsedMs) {
    TextCache *cache = &context->m_cache;
    if (!ThrottlePasses(file, elapsedMs)) return;
    const TextFileAccess *access = TextFileAccessGet();

    if (!file->downloadAsked) {
        if (u32 fileId = access->archiveFileId(file->name.Ptr())) {
            file->downloadAsked = true;
            ASSERT(cache->m_downloadFunc);
            cache->m_downloadFunc(fileId);
        }
    }
    if (!file->file && !(file->file = access->open(file->name.Ptr()))) return;
    if (!access->isReady(file->file)) return;

    u32 size = 0;
    const void *data = access->lockData(file->file, &size);
    const u8 *bytes = (const u8 *)data;
    u32 offset = 0;
    u32 id = file->firstId;
    for (; id < file->endId; ++id) {
        // Records are file data: a size below the header (which would never advance) and zero bits per
        // character (which cannot be unpacked) are invalid like a record that overruns the file.
        bool valid = bytes && offset + sizeof(StringHeader) <= size;
        u32 recordBytes = valid ? ReadU16(bytes + offset) : 0;
        u32 bits = valid ? bytes[offset + 4] : 0;
        valid = valid && recordBytes >= sizeof(StringHeader) && offset + recordBytes <= size && bits >= 1 &&
                bits <= STRING_BITS_MAX;
        if (!valid) {
            LogPrintfA(2, "Invalid text string file data at language %u string %u", file->language, id);
            break;
        }
        StoreRecord(cache, file->language, id, bytes + offset, recordBytes);
        offset += recordBytes;
    }
    access->unlockData(file->file, data);
    access->close(file->file);
    file->file = nullptr;
    file->throttleMs = 0;
    cache->m_loadList.Unlink(file);
    if (id == file->endId) ScheduleFileEntries(cache, file);
}

} // namespace

void TextSetDownloadProc(TextDownloadFunc proc, u32 m_stringsPerFile) {
    TextCache *cache = &TextGetContext()->m_cache;
    cache->m_downloadFunc = proc;
    cache->m_stringsPerFile = m_stringsPerFile;
}

void TextSetLanguageFiles(u32 language, u32 fileCount, const wchar *const *fileNames) {
    TextCache *cache = &TextGetContext()->m_cache;
    ASSERT(language < LANGUAGES);
    ASSERT(!cache->m_fileArray[language].Count());
    ASSERT(cache->m_stringsPerFile);
    ASSERT(fileNames || !fileCount);
    TArray<TextFileRecord *> &files = cache->m_fileArray[language];
    for (u32 i = 0; i < fileCount; ++i) {
        ASSERT(fileNames[i]);
        auto *file = NEW(TextFileRecord);
        file->name.AddCount(fileNames[i], StrLen(fileNames[i]) + 1);
        file->language = language;
        file->firstId = i * cache->m_stringsPerFile;
        file->endId = (i + 1) * cache->m_stringsPerFile;
        files.Add(file);
    }
}

bool TextCacheIdInRange(TextContext *context, u32 language, u32 stringId) {
    TextCache *cache = &context->m_cache;
    return language < LANGUAGES && cache->m_stringsPerFile &&
           stringId / cache->m_stringsPerFile < cache->m_fileArray[language].Count();
}

void TextCacheRequest(TextContext *context, u32 language, u32 stringId, TextDecodeRequest *request) {
    TextCache *cache = &context->m_cache;
    ASSERT(language < LANGUAGES);
    ASSERT(TextCacheIdInRange(context, language, stringId));
    TextStringEntry *entry = FindEntry(cache, language, stringId);
    if (!entry) entry = CreateEntry(cache, language, stringId);
    TouchEntry(cache, entry);
    entry->waiting.Add(request);
    if (entry->data) {
        cache->m_readyList.LinkTail(entry);
    } else {
        cache->m_loadList.LinkTail(cache->m_fileArray[language][stringId / cache->m_stringsPerFile]);
    }
}

void TextCacheUpdateContext(TextContext *context, u32 elapsedMs) {
    TextCache *cache = &context->m_cache;
    cache->m_clockMs += elapsedMs;

    // Unload from the oldest end; the first entry that must stay ends the walk.
    for (u32 freed = 0; freed < TEXT_CACHE_UNLOAD_MAX; ++freed) {
        TextStringEntry *entry = cache->m_entries.Head();
        if (!entry || !entry->data || entry->waiting.Count() ||
            cache->m_clockMs - entry->lastUsedMs <= TEXT_CACHE_UNLOAD_MS)
            break;
        FreeEntry(cache, entry);
    }

    for (TextFileRecord *file = cache->m_loadList.Head(); file;) {
        TextFileRecord *next = cache->m_loadList.Next(file);
        LoadStep(context, file, elapsedMs);
        file = next;
    }

    // Arrivals may request more strings (linking entries here again) and may start or finish other
    // decodes, so each entry leaves the list and hands over its waiting requests before any call.
    TArray<TextDecodeRequest *> waiting(64);
    while (TextStringEntry *entry = cache->m_readyList.Head()) {
        cache->m_readyList.Unlink(entry);
        waiting.Copy(entry->waiting.Ptr(), entry->waiting.Count());
        entry->waiting.Truncate(0);
        u32 id = entry->id;
        const u8 *data = entry->data;
        for (u32 i = waiting.Count(); i-- > 0;) TextRequestArrive(context, waiting[i], id, data);
    }
}

void TextCacheUpdate(u32 elapsedMs) {
    TextCacheUpdateContext(TextGetContext(), elapsedMs);
}

void TextCacheDestroy(TextContext *context) {
    TextCache *cache = &context->m_cache;
    while (TextStringEntry *entry = cache->m_entries.Head()) FreeEntry(cache, entry);
    cache->m_loadList.UnlinkAll();
    const TextFileAccess *access = TextFileAccessGet();
    for (TArray<TextFileRecord *> &files : cache->m_fileArray) {
        for (u32 i = 0; i < files.Count(); ++i) {
            if (files[i]->file) access->close(files[i]->file);
            delete files[i];
        }
        files.Clear();
    }
}

const wchar *TextUnpackString(TextContext *context, const u8 *record, u64 key) {
    ASSERT(record);
    u32 bytes = ReadU16(record);
    ASSERT(bytes >= sizeof(StringHeader));
    u32 base = ReadU16(record + 2);
    u32 bits = record[4];
    ASSERT(bits >= 1 && bits <= STRING_BITS_MAX);
    u32 dataBytes = bytes - sizeof(StringHeader);
    const u8 *data = record + sizeof(StringHeader);

    TArray<u8> &scratch = context->m_scratchBytes;
    if (key && dataBytes) {
        u8 keyBytes[8];
        for (u32 i = 0; i < 8; ++i) keyBytes[i] = (u8)(key >> (8 * i));
        TArray<u8> derived(CRYPT_DERIVED_KEY_BYTES);
        CryptKeyDerive(CRYPT_ALG_RC4, 0, sizeof(keyBytes), keyBytes, &derived);
        HCryptKey cipher = CryptKeyCreate(CRYPT_ALG_RC4, derived.Count(), derived.Ptr());
        CryptKeyTransform(cipher, &scratch, dataBytes, data);
        HandleClose(cipher);
    } else {
        scratch.Copy(data, dataBytes);
    }

    TArray<wchar> &chars = context->m_scratchChars;
    chars.Truncate(0);
    if (base == 0 && bits == 16 && !(dataBytes & 1)) {
        for (u32 i = 0; i < dataBytes; i += 2) chars.Add((wchar)ReadU16(scratch.Ptr() + i));
        chars.Add(0);
        return chars.Ptr();
    }

    // Without an end index the string has n characters; the terminator after them bounds it.
    u32 n = dataBytes * 8 / bits + 1;
    chars.SetCount(n + 1);
    u32 mask = (1u << bits) - 1;
    u32 buffer = 0, buffered = 0, next = 0;
    for (u32 i = 0; i < n; ++i) {
        while (buffered < 25) {
            u32 byte = next < dataBytes ? scratch[next] : 0;
            ++next;
            buffer |= byte << buffered;
            buffered += 8;
        }
        u32 index = buffer & mask;
        buffer >>= bits;
        buffered -= bits;
        chars[i] = index == 0                  ? (wchar)0
                   : index < STRING_INDEX_BASE ? s_commonChars[index]
                                               : (wchar)(base + index - STRING_INDEX_BASE);
    }
    chars[n] = 0;
    return chars.Ptr();
}
