// What the game interface tests share: the controls on the software device (CtlFrameTest), a default
// archive holding the interface's sample art (tools/uicontent: every art file at its size, cut into cells
// of distinct colours), its English wording as the string files of language 0, the text styles the skins
// name, and the preference store with its defaults.
#pragma once

#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/gr/img/imgfile.h"
#include "game/pref/prapi.h"
#include "game/pref/print.h"
#include "game/pref/prtest.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"
#include "tools/uicontent/uicontent.h"

#include <filesystem>
#include <fstream>

#include <map>
#include <string>
#include <vector>

class UiTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        if (HasFatalFailure()) return;
        // The archive is the process's default one, set from the default property context. It is written
        // once per process and opened by every test.
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        const std::u16string path = ContentArchive();
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        for (const UiContentArt &art : UiContentArtTable()) {
            // Held read, so that textures made from it load at once.
            wchar name[3];
            MakeArchiveFilePath(art.fileId, name);
            HFile held = FileOpen(name, FILE_OPEN_READ, nullptr);
            ASSERT_NE(held, nullptr);
            u32 count;
            FileUnlockData(held, FileLockData(held, &count));
            m_held.push_back(held);
        }
        // Text styles 0, 3 and 8 (frames, labels, titles): the built-in glyphs on font slots of their own.
        TestTextStyle(0, u"normal", 14);
        TestTextStyle(3, u"label", 14);
        TestTextStyle(8, u"text", 14);
        // The sample wording's string files, made once a process.
        static const std::vector<std::vector<u8>> s_sampleFiles = StringFiles(UiContentTexts());
        SetFiles(0, (u32)s_sampleFiles.size());
        PutStringFiles(s_sampleFiles);
        PrefInit();
    }
    void TearDown() override {
        PrefTestReset();
        for (HFile file : m_held) HandleClose(file);
        m_held.clear();
        CtlFrameTest::TearDown();
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        ArchiveSetDefault(nullptr);
        PropContextSet(context);
        HandleCloseSafe(m_archive);
        ExeFileWaitAllClosed();
    }

    // The archive of the sample art: every art file of tools/uicontent by its id, written once by the build
    // (uicontent --archive). Each process takes a copy of its own, so that no two processes (a death-test
    // child and its parent among them) hold one archive file open.
    static std::u16string ContentArchive() {
        static std::u16string s_path;
        if (!s_path.empty()) return s_path;
        static TestTempDir s_dir;
        std::error_code copyError;
        const bool copied = std::filesystem::copy_file(TN_UI_CONTENT_ARCHIVE, s_dir.File("content.dat"), copyError);
        EXPECT_TRUE(copied) << "the build's art archive " << TN_UI_CONTENT_ARCHIVE << ": " << copyError.message();
        s_path = s_dir.WidePath() + u"content.dat";
        return s_path;
    }

    // The texts as string files of language 0, 1024 strings a file: file i holds ids i * 1024 on, a missing id
    // is an empty record.
    static std::vector<std::vector<u8>> StringFiles(const std::map<u32, std::u16string> &texts) {
        u32 files = 0;
        for (const auto &[id, text] : texts) files = std::max(files, id / kStringsPerFile + 1);
        std::vector<std::vector<std::vector<u8>>> records(files);
        for (const auto &[id, text] : texts) {
            std::vector<std::vector<u8>> &file = records[id / kStringsPerFile];
            const u32 index = id % kStringsPerFile;
            if (file.size() <= index) file.resize(index + 1, TestEmptyRecord());
            file[index] = TestPlainRecord(text);
        }
        std::vector<std::vector<u8>> out;
        for (const std::vector<std::vector<u8>> &file : records) out.push_back(TestStringFile(file, kStringsPerFile));
        return out;
    }
    // Puts string files of language 0 into the in-memory files (named already: SetFiles).
    void PutStringFiles(const std::vector<std::vector<u8>> &files) {
        for (u32 i = 0; i < files.size(); ++i) m_files.files[FileName(0, i)].data = files[i];
    }

    // With TN_UI_PICTURES set to a folder, the picture is written there as name.tga to look at.
    static void Keep(const std::vector<u32> &pixels, const std::string &name, u32 width = WIDTH,
                     u32 height = HEIGHT) {
        const char *folder = getenv("TN_UI_PICTURES");
        if (!folder || !*folder) return;
        const void *levels[1] = {pixels.data()};
        TArray<u8> bytes;
        ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, ImgDims{width, height}, 1, &bytes);
        std::ofstream(std::string(folder) + "/" + name + ".tga", std::ios::binary)
            .write((const char *)bytes.Ptr(), bytes.Count());
    }

    // The expected colour of an art file at a pixel counted from its top-left corner.
    static u32 ArtColor(u32 fileId, u32 x, u32 yFromTop) {
        const UiContentArt *art = UiContentArtFind(fileId);
        EXPECT_NE(art, nullptr) << fileId;
        return art ? UiContentArtPixel(*art, x, yFromTop) : 0;
    }
    // The cell colour of the nine-part grid of an art file: part (column, row), row 0 at the top.
    static u32 GridColor(u32 fileId, u32 column, u32 row) {
        const UiContentArt *art = UiContentArtFind(fileId);
        EXPECT_NE(art, nullptr) << fileId;
        if (!art) return 0;
        return UiContentArtPixel(*art, art->width * (2 * column + 1) / 6, art->height * (2 * row + 1) / 6);
    }

    HArchive m_archive = nullptr;
    std::vector<HFile> m_held;
};
