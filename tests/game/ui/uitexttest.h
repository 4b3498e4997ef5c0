// Coded texts of the interface decoded into English with the sample content's string files, served from
// memory in place of the archive.
#pragma once

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "game/const/consttext.h"
#include "tests/engine/text/txtestutil.h"
#include "tools/uicontent/uicontent.h"

namespace uitest {

class UiTextFixture {
public:
    UiTextFixture() {
        s_testFiles = &m_files;
        for (auto &[fileId, bytes] : UiContentStringFiles()) {
            wchar path[3];
            MakeArchiveFilePath(fileId, path);
            m_files.files[std::u16string(path)].data = bytes;
        }
        TextFileAccessSet(&s_testFileAccess);
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TextSetDownloadProc([](u32) {}, UI_CONTENT_STRINGS_PER_FILE);
        const ConstFileId *const *ids = ConstTextGetFileIds(0);
        wchar paths[CONST_TEXT_FILES][3];
        const wchar *names[CONST_TEXT_FILES];
        for (u32 i = 0; i < CONST_TEXT_FILES; ++i) {
            MakeArchiveFilePath(ids[i] ? ids[i]->fileId : 0, paths[i]);
            names[i] = paths[i];
        }
        TextSetLanguageFiles(0, CONST_TEXT_FILES, names);
        TextSetLanguage(0);
        PropContextSet(nullptr);
        s_current = m_context;
    }
    ~UiTextFixture() {
        s_current = nullptr;
        PropContextDestroy(m_context);
        TextFileAccessSet(nullptr);
        s_testFiles = nullptr;
    }
    // The text context holding the string files (for tests that encode outside an event context).
    PropContext *Context() const { return m_context; }
    // The English text of a coded text; "<pending>" when it never arrives.
    static std::string Decode(const TextCoded *coded) {
        // The words are copied first: the coded text may live in another context's buffers.
        std::vector<TextCoded> words(coded, coded + StrLen(coded) + 1);
        PropContext *previous = PropIsDefault() ? nullptr : PropContextGet();
        PropContextSet(s_current);
        TestResult result;
        TextDecode(words.data(), TestResultFunc, &result);
        for (int i = 0; i < 50 && !result.calls; ++i) TextCacheUpdate(1000);
        PropContextSet(previous);
        if (!result.calls) return "<pending>";
        std::string out;
        for (char16_t c : result.text) out += c < 128 ? (char)c : '?';
        return out;
    }

private:
    static inline PropContext *s_current;
    TestFiles m_files;
    PropContext *m_context;
};

} // namespace uitest
