// Interface tests on the download layer: the test file client of tests/game/download, and the layer's
// archive opened on a copy of the sample content (it becomes the process's default archive, so the art
// still loads) for the progress tracking that commits through it.
#pragma once

#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"
#include "tests/game/download/dnfake.h"
#include "tests/game/ui/uitestutil.h"

#include <filesystem>

class UiDownloadTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        const std::u16string from = ContentArchive();
        const std::string narrow(from.begin(), from.end());
        const std::string copy = m_dir.File("Tn.dat");
        std::filesystem::copy_file(narrow, copy, std::filesystem::copy_options::overwrite_existing);
        const std::u16string wide(copy.begin(), copy.end());
        DownloadTestSetArchivePath(wide.c_str());
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        const u32 opened = IDownloadArchiveOpen(false);
        PropContextSet(context);
        ASSERT_EQ(opened, 1u);
        DnFake::Current() = &m_fake;
        DownloadTestSetFileClient(DnFake::Procs());
        DownloadTestReset();
        DownloadSetEnabled(1);
    }
    void TearDown() override {
        DownloadTestReset();
        DownloadTestSetFileClient(nullptr);
        DnFake::Current() = nullptr;
        PropContext *context = PropContextGet();
        PropContextSet(nullptr);
        IDownloadArchiveRelease();
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
        DownloadTestSetArchivePath(nullptr);
        UiTest::TearDown();
    }
    TestTempDir m_dir;
    DnFake m_fake;
};
