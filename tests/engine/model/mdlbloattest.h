// Helpers of the bloat's tests: shipped files from presets and chunks, bloats in memory, and an archive in a
// fresh folder as the default archive.
#pragma once

#include "base/os/exe/exeio.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/riff.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "tests/testutil.h"
#include "tools/mdlgen/mdlgen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// A failed build is reported with the generator's message, but the test goes on with whatever
// bytes were written.
inline MdlBytes MdlTestBuild(const MdlGenModel &model) {
    MdlBytes file;
    std::string error;
    EXPECT_TRUE(MdlGenBuild(model, &file, &error)) << error;
    return file;
}

inline MdlGenModel MdlTestPreset(const std::string &name) {
    MdlGenModel model;
    EXPECT_TRUE(MdlGenPreset(name, &model)) << name;
    return model;
}

// Takes the chunks as they are, so a test can store contents that MdlTestBuild would not produce.
inline MdlBytes MdlTestFile(u32 type, const std::vector<std::pair<u32, MdlBytes>> &chunks) {
    MdlBytes file;
    MdlBuildChunkFile(type, chunks, &file);
    return file;
}

// Low byte first: the word 0x3001 becomes 01 30 00 00.
inline MdlBytes MdlTestWords(std::initializer_list<u32> words) {
    MdlBytes out;
    for (u32 w : words)
        for (u32 i = 0; i < 4; ++i) out.push_back((u8)(w >> (8 * i)));
    return out;
}

// A chunk of chunk-file bytes; empty when absent.
inline MdlBytes MdlTestChunk(const MdlBytes &file, u32 id) {
    u32 type;
    std::vector<MdlChunkRef> chunks;
    // Bytes that are no chunk file give the same empty result as a missing chunk, so callers
    // cannot tell the two apart.
    if (!MdlListChunks(file.data(), (u32)file.size(), &type, &chunks)) return {};
    // The first chunk with the id wins. Its bytes are copied, so the result stays valid when file
    // was a temporary.
    for (const MdlChunkRef &c : chunks)
        if (c.id == id) return MdlBytes(c.data, c.data + c.bytes);
    return {};
}

// A bloat in memory: the chunk loop over the shipped bytes, the two chunk files saved.
struct MdlTestBloated {
    bool ok = false;
    MdlBytes model, collision;
};
// The default name is the archive path of file 0x100, which is why log lines of such a bloat speak
// of 0x000100.
inline MdlTestBloated MdlTestBloatInMemory(const MdlBytes &shipped, const wchar *name = u"\x01FF\x0100") {
    MdlTestBloated out;
    // Opened in place: the handle reads from shipped's own memory and is closed before the
    // function returns, while shipped is still alive.
    HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)shipped.size(), shipped.data());
    EXPECT_NE(source, nullptr);
    if (!source) return out;
    HRiff model = RiffCreate(RiffGetType((u32)shipped.size(), shipped.data()));
    HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    // Both outputs are saved whatever the result, so a test can also look at what a failed bloat
    // wrote.
    out.ok = MdlBloatChunks(name, source, model, collision);
    TArray<u8> bytes;
    RiffSave(model, &bytes);
    out.model.assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    bytes.Clear();
    RiffSave(collision, &bytes);
    out.collision.assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    HandleClose(source);
    HandleClose(model);
    HandleClose(collision);
    return out;
}

// An archive in a fresh folder, the default one while the fixture lives.
class MdlArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = m_dir.File("models.dat");
        const std::u16string wide(path.begin(), path.end());
        PropContext *context = PropContextGet();
        // The archive is opened and made the default with no property context set; afterwards the
        // caller's context is put back. TearDown clears the default in the same state.
        PropContextSet(nullptr);
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(context);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there is no archive to close.
        if (m_archive) {
            PropContext *context = PropContextGet();
            PropContextSet(nullptr);
            // Cleared before the handle closes, so the default does not outlive its archive.
            ArchiveSetDefault(nullptr);
            PropContextSet(context);
            HandleClose(m_archive);
        }
        // m_dir is destroyed only after TearDown, so closes still in progress finish while the
        // folder exists.
        ExeFileWaitAllClosed();
    }

    // The null archive stands for the default one, so SetUp must have run. The ASSERT leaves only
    // this function, not the calling test.
    static void Put(u32 fileId, u8 stream, const MdlBytes &bytes) {
        HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), (u32)bytes.size());
        HandleClose(file);
    }
    // The stream's bytes; empty when the archive lacks it.
    static MdlBytes Stream(u32 fileId, u8 stream) {
        if (!ArchiveHasStream(nullptr, fileId, stream)) return {};
        HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file) return {};
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        // Copied while the data is locked; the pointer is not used after the unlock.
        MdlBytes out((const u8 *)data, (const u8 *)data + bytes);
        FileUnlockData(file, data);
        HandleClose(file);
        return out;
    }
    // Stores the shipped bytes as stream 0 and bloats them.
    static bool Ship(u32 fileId, const MdlBytes &shipped) {
        Put(fileId, MDL_STREAM_SHIPPED, shipped);
        // The result is that of the bloat alone; a failed Put is reported separately.
        return MdlBloatFile(fileId, (u32)shipped.size(), shipped.data(), nullptr);
    }
    static std::u16string ArchiveName(u32 fileId) {
        // A name is two units and a terminator.
        wchar path[3];
        MakeArchiveFilePath(fileId, path);
        return path;
    }

    TestTempDir m_dir;
    HArchive m_archive = nullptr;
};
