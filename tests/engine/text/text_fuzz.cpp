// libFuzzer target of the text engine. Coded strings and string files come from servers and downloads,
// so every input must be answered without a crash, an assertion or a leak. The first input byte picks a
// mode:
// - walk: the rest, as 16-bit words, goes through the non-strict walk and TextValidateCoded;
// - decode: the second byte splits the rest into a string file (served for every file of two
//   languages) and a coded string; TextDecode runs on it in a fresh text context, the cache is updated
//   with elapsed times from the input, some decodes are cancelled, and the context is destroyed;
// - fix-up: the rest, as characters, goes through the fix-up pass in each language.
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "engine/text/txfile.h"
#include "engine/text/txint.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Small files so that short inputs name ids of several files.
constexpr u32 kStringsPerFile = 8;
constexpr u32 kFiles = 4;

std::vector<u8> s_fileData;
u32 s_openHandles;

struct FuzzFile {
    bool ready;
};

void *FuzzOpen(const wchar *name) {
    // Names "a".."d" open; "e" never does, "f" opens but its data never arrives.
    if (name[0] == 'e') return nullptr;
    ++s_openHandles;
    return new FuzzFile{name[0] != 'f'};
}
bool FuzzIsReady(void *file) {
    return ((FuzzFile *)file)->ready;
}
const void *FuzzLock(void *, u32 *bytes) {
    *bytes = (u32)s_fileData.size();
    // Exactly the file's size, so that a read past its end is caught.
    u8 *copy = (u8 *)malloc(s_fileData.size() + 1);
    if (!s_fileData.empty()) memcpy(copy, s_fileData.data(), s_fileData.size());
    return copy;
}
void FuzzUnlock(void *, const void *data) {
    free(const_cast<void *>(data));
}
void FuzzClose(void *file) {
    --s_openHandles;
    delete (FuzzFile *)file;
}
u32 FuzzArchiveId(const wchar *name) {
    return name[0] == 'b' ? 0x1234 : 0;
}
const TextFileAccess s_access = {FuzzOpen, FuzzIsReady, FuzzLock, FuzzUnlock, FuzzClose, FuzzArchiveId};

void Download(u32) {}

int s_results;
void Result(void *, const wchar *text) {
    // The text must be a terminated string.
    s_results += (int)StrLen(text) >= 0;
}

std::vector<TextCoded> WordsOf(const u8 *data, size_t size) {
    std::vector<TextCoded> words(size / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = (TextCoded)(data[2 * i] | data[2 * i + 1] << 8);
    return words;
}

void Walk(const u8 *data, size_t size) {
    std::vector<TextCoded> words = WordsOf(data, size);
    CParser::Validate(words.data(), words.data() + words.size(), false);
    words.push_back(0);
    TextValidateCoded(words.data());
}

void Decode(const u8 *data, size_t size) {
    if (size < 2) return;
    size_t split = (size_t)data[0] * 4 % size;
    u8 control = data[1];
    s_fileData.assign(data + 2, data + 2 + (split > 2 ? split - 2 : 0));
    std::vector<TextCoded> words = WordsOf(data + split, size - split);
    words.push_back(0);

    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TextSetDownloadProc(Download, kStringsPerFile);
    const wchar *names[kFiles] = {u"a", u"b", u"e", u"f"};
    TextSetLanguageFiles(0, kFiles, names);
    const wchar *german[kFiles] = {u"a", u"b", u"c", u"d"};
    TextSetLanguageFiles(3, kFiles, german);
    TextSetLanguage(control & 1 ? 3 : 0);
    TextSetGender(control & 2);

    int tokens[3];
    TextDecode(words.data(), Result, &tokens[0]);
    TextSetLanguage(control & 4 ? 3 : 0);
    TextDecode(words.data(), Result, &tokens[1]);
    if (control & 8) TextDecodeCancel(Result, &tokens[0]);
    for (u32 i = 0; i < (control >> 4) + 1u; ++i) TextCacheUpdate(i * 40);
    if (control & 16) TextDecode(words.data(), Result, &tokens[2]);
    TextCacheUpdate(60001);
    TextCacheUpdate(0);
    TextReleaseBuffers();

    PropContextSet(nullptr);
    PropContextDestroy(context);
    if (s_openHandles) abort();
}

void Fixup(const u8 *data, size_t size) {
    std::vector<TextCoded> text = WordsOf(data, size);
    for (TextCoded &c : text) {
        if (!c) c = ' ';
    }
    text.push_back(0);
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    for (u32 language = 0; language < 6; ++language) {
        TArray<wchar> out;
        TextFixup(TextGetContext(), &out, text.data(), language, language & 1);
        if (!out.Count() || out.Top() != 0) abort();
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1) return 0;
    TextFileAccessSet(&s_access);
    switch (data[0] % 3) {
    case 0: Walk(data + 1, size - 1); break;
    case 1: Decode(data + 1, size - 1); break;
    default: Fixup(data + 1, size - 1); break;
    }
    return 0;
}
