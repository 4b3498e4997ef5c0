// The content kit's compressed streams: each lies beside the file it was made from, headed by that file's
// size and CRC-32, and decodes to the file's bytes; a file written again gets its stream made again.
#include "base/compress/cmpapi.h"
#include "base/rtl/crc.h"
#include "game/const/constmanifest.h"
#include "tools/uicontent/uicontent.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace uicontent_test {

namespace {

std::vector<u8> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string &path, const std::vector<u8> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

bool Exists(const std::string &path) {
    return std::ifstream(path).good();
}

u32 Get32(const u8 *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
}

// Empty when the stream beside path is made from path's bytes as they are now, else what is wrong.
std::string StreamMismatch(const std::string &path) {
    const std::vector<u8> data = ReadBytes(path), stream = ReadBytes(path + ".cmp");
    if (stream.size() < UI_CONTENT_STREAM_HEAD_BYTES) return "no head";
    if (Get32(stream.data()) != UI_CONTENT_STREAM_MAGIC) return "no magic";
    if (Get32(stream.data() + 4) != data.size())
        return "the head names " + std::to_string(Get32(stream.data() + 4)) + " bytes";
    if (Get32(stream.data() + 8) != CrcCompute(0, data.data(), (u32)data.size()))
        return "the head's CRC differs";
    const u32 packed = (u32)stream.size() - UI_CONTENT_STREAM_HEAD_BYTES;
    if (packed >= data.size()) return "the stream saves nothing";
    std::vector<u8> out(data.size());
    if (!CmpDecompress(out.data(), (u32)out.size(), stream.data() + UI_CONTENT_STREAM_HEAD_BYTES, packed,
                       nullptr, 0))
        return "the stream does not decode";
    return out == data ? "" : "the stream decodes to other bytes";
}

// Text-like bytes that compress well.
std::vector<u8> Compressible(u32 seed, u32 bytes) {
    static const char *const words[] = {"glyph ", "cell ", "row ", "width ", "kerning "};
    std::vector<u8> out;
    u32 state = seed | 1;
    while (out.size() < bytes) {
        state = state * 1103515245 + 12345;
        const char *word = words[(state >> 16) % 5];
        out.insert(out.end(), word, word + strlen(word));
    }
    out.resize(bytes);
    return out;
}

TEST(UiContentStream, EveryKitFileLiesBesideAStreamOfItsOwnBytes) {
    TestTempDir dir;
    std::string error;
    ASSERT_TRUE(UiContentWrite(dir.Path(), &error)) << error;
    u32 files = 0, streams = 0;
    DIR *folder = opendir(dir.Path().c_str());
    ASSERT_TRUE(folder);
    while (dirent *entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        ++files;
        if (!Exists(dir.File(name + ".cmp"))) continue;
        ++streams;
        EXPECT_EQ(StreamMismatch(dir.File(name)), "") << name;
    }
    closedir(folder);
    EXPECT_GT(streams, files / 2);

    // A glyph file written over a manifest's filler of the same id, as the kit's font step does, bigger than
    // the filler: its stream is made again from the glyphs.
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(1, &count);
    std::string filler;
    for (u32 i = 0; i < count && filler.empty(); ++i) {
        const std::vector<u8> bytes = ReadBytes(dir.File(std::to_string(ids[i])));
        if (bytes.size() > 6 && !memcmp(bytes.data(), "TNFILL", 6)) filler = dir.File(std::to_string(ids[i]));
    }
    ASSERT_FALSE(filler.empty());
    ASSERT_EQ(StreamMismatch(filler), "");
    const u32 fillerBytes = (u32)ReadBytes(filler).size();
    WriteBytes(filler, Compressible(5, 6832));
    EXPECT_EQ(StreamMismatch(filler), "the head names " + std::to_string(fillerBytes) + " bytes");
    ASSERT_TRUE(UiContentWriteStream(filler, &error)) << error;
    EXPECT_EQ(StreamMismatch(filler), "");

    // Other writers after the kit: art written over (as the map atlas does) gets its stream made again by the
    // folder's pass; a file of their own without a stream stays without one, the kit's others as they are.
    const std::string art = dir.File(std::to_string(UiContentArtTable()[0].fileId));
    ASSERT_EQ(StreamMismatch(art), "");
    WriteBytes(art, Compressible(6, 12000));
    WriteBytes(dir.File("500999"), Compressible(7, 12000));
    const std::vector<u8> fillerStream = ReadBytes(filler + ".cmp");
    u32 made = 0;
    ASSERT_TRUE(UiContentWriteStreams(dir.Path(), &made, &error)) << error;
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(StreamMismatch(art), "");
    EXPECT_FALSE(Exists(dir.File("500999.cmp")));
    EXPECT_EQ(ReadBytes(filler + ".cmp"), fillerStream);
}

// A stream only where compression saves bytes; an earlier stream goes either way.
TEST(UiContentStream, AStreamIsWrittenOnlyWhereItSavesBytes) {
    std::vector<u8> noise(3000);
    u32 state = 9;
    for (u8 &b : noise) {
        state = state * 1103515245 + 12345;
        b = (u8)(state >> 16);
    }
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        bool streamed;
    } cases[] = {
        {"text", Compressible(1, 20000), true},
        {"short text", Compressible(2, 1000), true},
        {"noise", noise, false},
        {"empty", {}, false},
    };
    TestTempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.File(c.name);
        WriteBytes(path, c.bytes);
        WriteBytes(path + ".cmp", Compressible(3, 100)); // an earlier stream of other bytes
        std::string error;
        ASSERT_TRUE(UiContentWriteStream(path, &error)) << c.name << ": " << error;
        EXPECT_EQ(Exists(path + ".cmp"), c.streamed) << c.name;
        if (c.streamed) EXPECT_EQ(StreamMismatch(path), "") << c.name;
    }
    std::string error;
    EXPECT_FALSE(UiContentWriteStream(dir.File("missing"), &error));
    EXPECT_EQ(error, "cannot read " + dir.File("missing"));
}

} // namespace

} // namespace uicontent_test
