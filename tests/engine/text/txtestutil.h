// Helpers of the text engine tests: a text context per test, a writer of string files, an in-memory
// table in place of the file layer, and a log reader.
#pragma once

#include "base/crypt/crypt.h"
#include "base/os/osfolder.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/txfile.h"
#include "engine/text/txint.h"
#include "tests/testutil.h"

#include <functional>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using Words = std::vector<TextCoded>;

inline Words WordsOf(const TextCoded *coded) {
    return Words(coded, coded + StrLen(coded) + 1);
}

inline std::string Utf8(const wchar *text) {
    std::string out(StrUtf8Bytes(text), '\0');
    out.resize(StrToUtf8(out.data(), text, (u32)out.size()));
    return out;
}

// ---- string-file writer

// Characters of the common-character table by index 1-31.
inline int TestCommonIndex(char16_t c) {
    static const char16_t order[] = {'0', '1', '2',  '3', '4', '5', '6', 's', 't', 'r', 'n',
                                     'u', 'm', '(',  ')', '[', ']', '<', '>', '%', '#', '/',
                                     ':', '-', '\'', '"', ' ', ',', '.', '!', '\n'};
    for (int i = 0; i < 31; ++i) {
        if (order[i] == c) return i + 1;
    }
    return -1;
}

// Packs indices into a little-endian bit stream, least significant bit first.
inline std::vector<u8> TestPackIndices(const std::vector<u32> &indices, u32 bits) {
    std::vector<u8> out;
    u64 buffer = 0;
    u32 buffered = 0;
    for (u32 index : indices) {
        buffer |= (u64)index << buffered;
        buffered += bits;
        while (buffered >= 8) {
            out.push_back((u8)buffer);
            buffer >>= 8;
            buffered -= 8;
        }
    }
    if (buffered) out.push_back((u8)buffer);
    return out;
}

inline void TestRc4(std::vector<u8> *data, u64 key) {
    if (!key || data->empty()) return;
    u8 keyBytes[8];
    for (u32 i = 0; i < 8; ++i) keyBytes[i] = (u8)(key >> (8 * i));
    TArray<u8> derived;
    CryptKeyDerive(CRYPT_ALG_RC4, 0, 8, keyBytes, &derived);
    HCryptKey cipher = CryptKeyCreate(CRYPT_ALG_RC4, derived.Count(), derived.Ptr());
    TArray<u8> out;
    CryptKeyTransform(cipher, &out, (u32)data->size(), data->data());
    HandleClose(cipher);
    data->assign(out.Ptr(), out.Ptr() + out.Count());
}

// A record from a header and data bytes as they stand.
inline std::vector<u8> TestRawRecord(u32 base, u32 bits, const std::vector<u8> &data, int bytesField = -1) {
    u32 bytes = bytesField < 0 ? (u32)(6 + data.size()) : (u32)bytesField;
    std::vector<u8> out = {(u8)bytes, (u8)(bytes >> 8), (u8)base, (u8)(base >> 8), (u8)bits, 0};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A packed record of text: common characters by their index, others as base + index - 32; an end
// index follows unless withEnd is false. Enciphered with key when it is not 0.
inline std::vector<u8> TestPackedRecord(const std::u16string &text, u32 base, u32 bits, u64 key = 0,
                                        bool withEnd = true) {
    std::vector<u32> indices;
    for (char16_t c : text) {
        int common = TestCommonIndex(c);
        u32 index = common > 0 ? (u32)common : (u32)(c - base + 32);
        EXPECT_LT(index, 1u << bits) << "character does not fit the bit width";
        EXPECT_GE(index, 1u);
        indices.push_back(index);
    }
    if (withEnd) indices.push_back(0);
    std::vector<u8> data = TestPackIndices(indices, bits);
    TestRc4(&data, key);
    return TestRawRecord(base, bits, data);
}

// A record of plain UTF-16 characters (base 0, 16 bits, no end index).
inline std::vector<u8> TestPlainRecord(const std::u16string &text, u64 key = 0) {
    std::vector<u8> data;
    for (char16_t c : text) {
        data.push_back((u8)c);
        data.push_back((u8)(c >> 8));
    }
    TestRc4(&data, key);
    return TestRawRecord(0, 16, data);
}

inline std::vector<u8> TestEmptyRecord() {
    return TestRawRecord(0x20, 8, {});
}

// A string file of records back to back; the missing ids of the file are empty records.
inline std::vector<u8> TestStringFile(const std::vector<std::vector<u8>> &records, u32 m_stringsPerFile) {
    static const std::vector<u8> s_empty = TestEmptyRecord();
    size_t bytes = 0;
    for (u32 i = 0; i < m_stringsPerFile; ++i) bytes += i < records.size() ? records[i].size() : s_empty.size();
    std::vector<u8> out;
    out.reserve(bytes);
    for (u32 i = 0; i < m_stringsPerFile; ++i) {
        const std::vector<u8> &record = i < records.size() ? records[i] : s_empty;
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// ---- in-memory files in place of the file layer

struct TestFiles {
    struct File {
        std::vector<u8> data;
        bool ready = true;
        u32 archiveId = 0;
    };
    std::map<std::u16string, File> files;
    u32 opens = 0;       // open calls, successful or not
    u32 openHandles = 0; // handles not yet closed
    u32 locks = 0;
};

inline TestFiles *s_testFiles = nullptr;
inline TestFiles *TestFilesCurrent() {
    return s_testFiles;
}

struct TestOpenFile {
    std::u16string name;
};

inline void *TestFileOpen(const wchar *name) {
    TestFiles *files = TestFilesCurrent();
    ++files->opens;
    auto it = files->files.find(name);
    if (it == files->files.end()) return nullptr;
    ++files->openHandles;
    return new TestOpenFile{name};
}
inline bool TestFileIsReady(void *file) {
    return TestFilesCurrent()->files[((TestOpenFile *)file)->name].ready;
}
inline const void *TestFileLock(void *file, u32 *bytes) {
    TestFiles *files = TestFilesCurrent();
    ++files->locks;
    std::vector<u8> &data = files->files[((TestOpenFile *)file)->name].data;
    *bytes = (u32)data.size();
    // A block of exactly the file's size, so that reading past it is caught.
    u8 *copy = new u8[data.size() + 1];
    if (!data.empty()) memcpy(copy, data.data(), data.size());
    return copy;
}
inline void TestFileUnlock(void *, const void *data) {
    --TestFilesCurrent()->locks;
    delete[](const u8 *) data;
}
inline void TestFileClose(void *file) {
    --TestFilesCurrent()->openHandles;
    delete (TestOpenFile *)file;
}
inline u32 TestFileArchiveId(const wchar *name) {
    TestFiles *files = TestFilesCurrent();
    auto it = files->files.find(name);
    return it == files->files.end() ? 0 : it->second.archiveId;
}

inline const TextFileAccess s_testFileAccess = {TestFileOpen,   TestFileIsReady, TestFileLock,
                                                TestFileUnlock, TestFileClose,   TestFileArchiveId};

// ---- log reader

class TestLog {
public:
    TestLog() : m_queue(LogQueueCreate(0)) {}
    ~TestLog() { LogQueueDestroy(m_queue); }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        u32 severity;
        while (const wchar *text = LogQueueRead(m_queue, &severity)) lines.push_back(Utf8(text));
        return lines;
    }

private:
    LogQueue *m_queue;
};

inline bool TestHasLine(const std::vector<std::string> &lines, const std::string &line) {
    for (const std::string &l : lines) {
        if (l == line) return true;
    }
    return false;
}

// ---- fixture

// One decode's result as the result procedure saw it.
struct TestResult {
    int calls = 0;
    std::u16string text;
};
inline void TestResultFunc(void *param, const wchar *text) {
    auto *result = (TestResult *)param;
    ++result->calls;
    result->text = text;
}

class TextTest : public testing::Test {
protected:
    static constexpr u32 kStringsPerFile = 1024;

    void SetUp() override {
        s_testFiles = &m_files;
        s_downloads.clear();
        TextFileAccessSet(&s_testFileAccess);
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        ASSERT_NE(PropGet(PROP_SLOT_TEXT), nullptr);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        EXPECT_EQ(m_files.openHandles, 0u);
        EXPECT_EQ(m_files.locks, 0u);
        TextFileAccessSet(nullptr);
        s_testFiles = nullptr;
    }

    TextContext *Context() { return TextGetContext(); }

    // Language files named "L<language>F<index>" for ids 0 .. files x 1024.
    void SetFiles(u32 language, u32 count) {
        if (!Context()->m_cache.m_stringsPerFile) TextSetDownloadProc(DownloadProc, kStringsPerFile);
        std::vector<std::u16string> names;
        for (u32 i = 0; i < count; ++i) names.push_back(FileName(language, i));
        std::vector<const wchar *> pointers;
        for (auto &n : names) pointers.push_back(n.c_str());
        TextSetLanguageFiles(language, count, pointers.data());
    }
    static std::u16string FileName(u32 language, u32 index) {
        std::string name = "L" + std::to_string(language) + "F" + std::to_string(index);
        return std::u16string(name.begin(), name.end());
    }
    // Puts a string file of records into the in-memory files.
    TestFiles::File &PutFile(u32 language, u32 index, const std::vector<std::vector<u8>> &records) {
        TestFiles::File &file = m_files.files[FileName(language, index)];
        file.data = TestStringFile(records, kStringsPerFile);
        return file;
    }

    static void DownloadProc(u32 fileId) { s_downloads.push_back(fileId); }

    // Decodes and returns the text when the decode finished inside the call.
    std::u16string DecodeNow(const TextCoded *coded) {
        TestResult result;
        TextDecode(coded, TestResultFunc, &result);
        EXPECT_EQ(result.calls, 1);
        return result.text;
    }

    static inline std::vector<u32> s_downloads;
    TestFiles m_files;
    PropContext *m_context = nullptr;
};
