// DDS files: the probe's rules and refusals, reading chains and cube maps, writing, and files exchanged
// with ImageMagick when it is installed.
#include "base/core/heap.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "tests/engine/gr/grtestutil.h"
#include "tests/engine/gr/img/imgdxttestutil.h"
#include "tests/engine/gr/img/imgtoolrun.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace imgdds_test {

namespace {

using Bytes = std::vector<u8>;

// Overwrites four bytes in place and never grows the vector, so offset + 4 must not exceed its
// size. The bytes are copied in the machine's order, which has to be little-endian for the file to
// be right.
void Put32(Bytes &file, u32 offset, u32 value) {
    memcpy(file.data() + offset, &value, 4);
}

// A file header as other writers make it, then chainBytes bytes of data (counting up).
struct Header {
    // The defaults describe one 64 x 64 DXT5 level, which takes 16 x 16 blocks of 16 bytes = 4096
    // bytes. Flags 0x1007 mark caps, height, width and pixel format as present, and pfFlags 0x4
    // says that the four-character code is valid.
    u32 width = 64, height = 64, flags = 0x1007, mipCount = 0, pfFlags = 0x4, fourCc = 0x35545844; // "DXT5"
    u32 bitCount = 0, red = 0, green = 0, blue = 0, alpha = 0, caps2 = 0, headerSize = 124;
};
// The data starts at 128 whatever headerSize says: that value is only written into its field, so a
// test can state a wrong size without moving anything.
Bytes MakeFile(const Header &h, u64 dataBytes) {
    Bytes file(4 + 124 + dataBytes);
    Put32(file, 0, 0x20534444);
    Put32(file, 4, h.headerSize);
    Put32(file, 8, h.flags);
    Put32(file, 12, h.height);
    Put32(file, 16, h.width);
    Put32(file, 28, h.mipCount);
    // The pixel format block at 76 begins with its own size, 32.
    Put32(file, 76, 32);
    Put32(file, 80, h.pfFlags);
    Put32(file, 84, h.fourCc);
    Put32(file, 88, h.bitCount);
    Put32(file, 92, h.red);
    Put32(file, 96, h.green);
    Put32(file, 100, h.blue);
    Put32(file, 104, h.alpha);
    Put32(file, 112, h.caps2);
    // Each data byte is the low byte of its file offset, so the first one is 128 and the values
    // wrap after 255.
    for (u64 i = 128; i < file.size(); ++i) file[i] = (u8)i;
    return file;
}

// Returns the bytes taken by the given number of levels of one chain. Tests use it to supply
// exactly the data a header promises, or deliberately more or less.
u64 Chain(u32 format, ImgDims dims, u32 levels) {
    ImgDims block;
    return ImgDdsCalcChainSize(ImgFmtGetBitCount(format), *ImgFmtGetBlockDims(&block, format), dims, levels);
}

struct Probed {
    bool ok;
    u32 format, levels, kind;
    ImgDims dims;
};
// The result starts zeroed, so fields that a refusing probe does not set read as 0 rather than as
// garbage.
Probed Probe(const Bytes &file) {
    Probed p = {};
    p.ok = ImgDdsProbe(file.data(), (u32)file.size(), &p.format, &p.dims, &p.levels, &p.kind);
    return p;
}

TEST(ImgDds, ProbeLevelsAndKinds) {
    // 9 levels stated, 8 stored: 8.
    Header h;
    h.width = h.height = 256;
    h.flags |= 0x20000;
    h.mipCount = 9;
    // 256 x 256 has a full chain of 9 levels, so the stated count is plausible and the amount of
    // data alone brings it down to 8.
    Probed p = Probe(MakeFile(h, Chain(GR_FORMAT_DXT5, {256, 256}, 8)));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.levels, 8u);
    EXPECT_EQ(p.format, (u32)GR_FORMAT_DXT5);
    // More than the full chain: 64 x 64 is cut to 7.
    h.width = h.height = 64;
    h.mipCount = 20;
    // The 1000 extra bytes could hold further tiny levels. The limit of 7 must therefore come from
    // the dimensions: 64, 32, 16, 8, 4, 2, 1.
    p = Probe(MakeFile(h, Chain(GR_FORMAT_DXT5, {64, 64}, 7) + 1000));
    EXPECT_EQ(p.levels, 7u);
    // Without the mip-count flag: one level.
    h.flags = 0x1007;
    EXPECT_EQ(Probe(MakeFile(h, Chain(GR_FORMAT_DXT5, {64, 64}, 7))).levels, 1u);
    // Cube maps: kind 2 with all six face bits; one missing refuses the file.
    h.caps2 = 0x200 | 0xFC00;
    p = Probe(MakeFile(h, 6 * Chain(GR_FORMAT_DXT5, {64, 64}, 1)));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.kind, (u32)IMG_DDS_KIND_CUBE);
    h.caps2 = 0x200 | 0x7C00;
    EXPECT_FALSE(Probe(MakeFile(h, 6 * Chain(GR_FORMAT_DXT5, {64, 64}, 1))).ok);
    // A cube whose six chains do not all fit is refused before anything is copied.
    h.caps2 = 0x200 | 0xFC00;
    // Five chains of 4096 bytes are present where six are needed.
    EXPECT_FALSE(Probe(MakeFile(h, 5 * Chain(GR_FORMAT_DXT5, {64, 64}, 1))).ok);
    // A volume texture reads as a plain chain.
    h.caps2 = 0x200000;
    p = Probe(MakeFile(h, Chain(GR_FORMAT_DXT5, {64, 64}, 1)));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.kind, (u32)IMG_DDS_KIND_VOLUME);
}

TEST(ImgDds, ProbeFormats) {
    struct Case {
        const char *what;
        u32 pfFlags, fourCc, bitCount, red, green, blue, alpha;
        u32 format; // GR_FORMATS: refused
    } const cases[] = {
        {"RGB 555", 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0, GR_FORMAT_RGB555},
        {"ARGB 1555", 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, GR_FORMAT_ARGB1555},
        {"alpha mask ignored without its flag", 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, GR_FORMAT_RGB555},
        {"AL 88", 0x20001, 0, 16, 0xFF, 0, 0, 0xFF00, GR_FORMAT_AL88},
        {"L 8", 0x20000, 0, 8, 0xFF, 0, 0, 0, GR_FORMAT_L8},
        {"A 8", 0x2, 0, 8, 0, 0, 0, 0xFF, GR_FORMAT_A8},
        {"ARGB 8888", 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GR_FORMAT_ARGB8888},
        {"XRGB 8888", 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, GR_FORMAT_XRGB8888},
        {"RGB 888 by its bit count", 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, GR_FORMAT_RGB888},
        {"VU 88", 0x80000, 0, 16, 0xFF, 0xFF00, 0, 0, GR_FORMAT_VU88},
        {"bump of another size", 0x80000, 0, 32, 0xFF, 0xFF00, 0, 0, GR_FORMATS},
        {"DXTA", 0x4, 0x41545844, 0, 0, 0, 0, 0, GR_FORMAT_DXTA},
        {"DXTN", 0x4, 0x4E545844, 0, 0, 0, 0, 0, GR_FORMAT_DXTN},
        {"unknown code", 0x4, 0x30315844, 0, 0, 0, 0, 0, GR_FORMATS},
        {"code without its flag", 0x40, 0x31545844, 32, 0xFF0000, 0xFF00, 0xFF, 0, GR_FORMATS},
        {"unknown masks", 0x40, 0, 16, 0xF, 0xF0, 0xF00, 0, GR_FORMATS},
    };
    // The rows come in near pairs that differ in one field: equal masks give RGB 888 at 24 bits
    // and XRGB 8888 at 32, and the XRGB 8888 description is refused once a code is present without
    // its flag.
    for (const Case &c : cases) {
        Header h;
        h.pfFlags = c.pfFlags;
        h.fourCc = c.fourCc;
        h.bitCount = c.bitCount;
        h.red = c.red, h.green = c.green, h.blue = c.blue, h.alpha = c.alpha;
        // 64 x 64 x 4 bytes is enough for the largest of these formats, so a refusal comes from
        // the pixel format and not from missing data.
        Probed p = Probe(MakeFile(h, 64 * 64 * 4));
        EXPECT_EQ(p.ok, c.format != GR_FORMATS) << c.what;
        if (p.ok) {
            EXPECT_EQ(p.format, c.format) << c.what;
        }
    }
}

TEST(ImgDds, ProbeRefusals) {
    Header good;
    Bytes file = MakeFile(good, Chain(GR_FORMAT_DXT5, {64, 64}, 1));
    // The default file has to be accepted, since the cases below each start from the same header
    // and change it.
    EXPECT_TRUE(Probe(file).ok);
    struct Case {
        const char *what;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        void (*change)(Header &);
        u64 dataBytes;
    } const cases[] = {
        {"zero width", [](Header &h) { h.width = 0; }, 4096},
        {"zero height", [](Header &h) { h.height = 0; }, 4096},
        {"too wide", [](Header &h) { h.width = 70000, h.height = 4; }, 1 << 20},
        {"header size 100", [](Header &h) { h.headerSize = 100; }, 4096},
        {"header size past the data", [](Header &h) { h.headerSize = 0x7FFFFFFF; }, 4096},
        {"header size near 4 GiB", [](Header &h) { h.headerSize = 0xFFFFFFF0; }, 4096},
        {"flags without the pixel format", [](Header &h) { h.flags = 0x7; }, 4096},
        {"mip flag with count 0", [](Header &h) { h.flags |= 0x20000, h.mipCount = 0; }, 4096},
        {"level 0 beyond the data", [](Header &h) {}, 4095},
        {"huge mip count, one level short",
         [](Header &h) { h.flags |= 0x20000, h.mipCount = 0xFFFFFFFF, h.width = h.height = 65535; }, 4096},
    };
    // Each case gets a fresh header. 4096 bytes is exactly what the default image needs, so 4095
    // is one short, and the 70000 x 4 image has 1 MiB for its 280000 bytes, which leaves the width
    // as the cause.
    for (const Case &c : cases) {
        Header h;
        c.change(h);
        EXPECT_FALSE(Probe(MakeFile(h, c.dataBytes)).ok) << c.what;
    }
    // A file too short for the header, and a wrong magic.
    EXPECT_FALSE(ImgDdsProbe(file.data(), 127, nullptr, nullptr, nullptr, nullptr));
    file[0] = 'X';
    EXPECT_FALSE(Probe(file).ok);
    // The old 120-byte header size is accepted.
    Header old;
    old.headerSize = 120;
    Probed p = Probe(MakeFile(old, Chain(GR_FORMAT_DXT5, {64, 64}, 1)));
    EXPECT_TRUE(p.ok);
}

TEST(ImgDds, ReadersStayInsideTheData) {
    Header h;
    h.flags |= 0x20000;
    h.mipCount = 3;
    // The three levels take 4096, 1024 and 256 bytes, so level 2 begins 4096 + 1024 bytes into the
    // data.
    Bytes file = MakeFile(h, Chain(GR_FORMAT_DXT5, {64, 64}, 3));
    Probed p = Probe(file);
    ASSERT_TRUE(p.ok);
    void **image = ImgAlloc(p.format, p.dims, p.levels, nullptr);
    // The reader returns 0 when the data was complete and 1 when it ran short.
    EXPECT_EQ(ImgDdsRead(file.data(), (u32)file.size(), p.format, p.dims, p.levels, image, nullptr), 0u);
    EXPECT_EQ(memcmp(image[0], file.data() + 128, 4096), 0);
    EXPECT_EQ(memcmp(image[2], file.data() + 128 + 4096 + 1024, 256), 0);
    // Handed fewer bytes than the probe saw: the levels beyond are zeroed, nothing is read past the end.
    EXPECT_EQ(ImgDdsRead(file.data(), 128 + 4096 + 10, p.format, p.dims, p.levels, image, nullptr), 1u);
    EXPECT_EQ(((u8 *)image[1])[0], 0);
    MemFree(image);
    // DDS images have no palette, and passing one must trigger the assertion. The level count of 0
    // and the null level pointer leave the reader nothing to copy.
    TestExpectAssertion(
        [&] {
            u32 palette[256] = {};
            void *bits[1] = {nullptr};
            ImgDdsRead(file.data(), (u32)file.size(), GR_FORMAT_DXT5, {64, 64}, 0, bits, palette);
        },
        "!palette");

    // A cube: six chains, face after face.
    h.caps2 = 0x200 | 0xFC00;
    h.mipCount = 2;
    // One face takes 4096 + 1024 = 5120 bytes. The mip-count flag set on the header above is still
    // in force, so the count of 2 is honoured.
    u64 chain = Chain(GR_FORMAT_DXT5, {64, 64}, 2);
    Bytes cube = MakeFile(h, 6 * chain);
    p = Probe(cube);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.levels, 2u);
    // Indexed by face and then by level, and released by a single MemFree like the plain image.
    void ***faces = ImgAllocCube(p.format, p.dims, p.levels);
    EXPECT_EQ(ImgDdsReadCube(cube.data(), (u32)cube.size(), p.format, p.dims, p.levels, faces), 0u);
    // Looks at the last level of the last face, the place where an error in the size of any
    // earlier chain would add up.
    EXPECT_EQ(memcmp(faces[5][1], cube.data() + 128 + 5 * chain + 4096, 1024), 0);
    // One byte less cuts only the final level of face 5, and this must still be reported.
    EXPECT_EQ(ImgDdsReadCube(cube.data(), (u32)(cube.size() - 1), p.format, p.dims, p.levels, faces), 1u);
    MemFree(faces);
}

TEST(ImgDds, WriteAndReadBackEveryFormat) {
    // ARGB 8888, one level: the header fields other readers rely on.
    TestRandom random(2);
    ImgDims dims = {8, 4};
    void **image = ImgAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    for (u32 i = 0; i < 32; ++i) ((u32 *)image[0])[i] = random.Next();
    TArray<u8> out;
    ASSERT_TRUE(ImgDdsWrite(image, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out));
    // Captures out by reference and copies the value with memcpy, so the offset needs no
    // alignment.
    auto field = [&](u32 offset) {
        u32 v;
        memcpy(&v, out.Ptr() + offset, 4);
        return v;
    };
    EXPECT_EQ(field(4), 124u);
    // 0x1007 plus 0x8, the flag that says the row pitch at offset 20 is valid. The pitch is 8
    // pixels of 4 bytes, 32.
    EXPECT_EQ(field(8), 0x100Fu);
    EXPECT_EQ(field(20), 4u * 8);
    EXPECT_EQ(field(108), 0x1000u);
    // 0x40 for colour masks plus 0x1 for a valid alpha mask, the combination that the probe needs
    // to tell ARGB 8888 from XRGB 8888.
    EXPECT_EQ(field(80), 0x41u);
    EXPECT_EQ(field(92), 0xFF0000u);
    EXPECT_EQ(field(96), 0xFF00u);
    EXPECT_EQ(field(100), 0xFFu);
    EXPECT_EQ(field(104), 0xFF000000u);
    MemFree(image);
    // P 8 is refused.
    EXPECT_FALSE(ImgDdsWrite(nullptr, nullptr, GR_FORMAT_P8, dims, 1, &out));

    // Every format the writer takes reads back as itself, with its whole chain.
    for (u32 format = 0; format < GR_FORMATS; ++format) {
        if (format == GR_FORMAT_P8) continue;
        // The chain is 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1. Its last levels are smaller than a 4
        // x 4 block, where a size computed without rounding up would go wrong.
        ImgDims size = {16, 8};
        u32 levels = ImgCalcLevelCount(size);
        void **source = ImgAlloc(format, size, levels, nullptr);
        for (u32 level = 0; level < levels; ++level)
            for (u64 i = 0; i < ImgFmtCalcLevelSize(format, size, level); ++i)
                ((u8 *)source[level])[i] = (u8)random.Next();
        ASSERT_TRUE(ImgDdsWrite(source, nullptr, format, size, levels, &out));
        u32 readFormat, readLevels, kind;
        ImgDims readDims;
        ASSERT_TRUE(ImgDdsProbe(out.Ptr(), out.Count(), &readFormat, &readDims, &readLevels, &kind))
            << ImgFmtGetBitCount(format) << " format " << format;
        EXPECT_EQ(readFormat, format);
        EXPECT_EQ(readLevels, levels);
        EXPECT_EQ(readDims.cx, 16u);
        EXPECT_EQ(readDims.cy, 8u);
        void **back = ImgAlloc(format, size, levels, nullptr);
        // Reads with the format and dimensions that were written, not the probed ones; the checks
        // above have just shown them to be equal.
        EXPECT_EQ(ImgDdsRead(out.Ptr(), out.Count(), format, size, levels, back, nullptr), 0u);
        for (u32 level = 0; level < levels; ++level)
            EXPECT_EQ(memcmp(back[level], source[level], ImgFmtCalcLevelSize(format, size, level)), 0)
                << format;
        MemFree(source);
        MemFree(back);
    }
}

// ---- Files exchanged with ImageMagick

// Decodes level 0 of a DDS file with our reader into RGBA bytes (the order ImageMagick writes).
Bytes OurRgba(const Bytes &file, ImgDims *dims, u32 *levels, u32 *format) {
    u32 kind;
    // A refused file gives an empty result, which callers notice when they compare its size with
    // the other decoder's.
    if (!ImgDdsProbe(file.data(), (u32)file.size(), format, dims, levels, &kind)) return {};
    void **image = ImgAlloc(*format, *dims, *levels, nullptr);
    ImgDdsRead(file.data(), (u32)file.size(), *format, *dims, *levels, image, nullptr);
    // Holds level 0 only. The whole chain is read, but the conversion below is asked for a single
    // level.
    std::vector<u32> argb((size_t)dims->cx * dims->cy);
    void *destBits[1] = {argb.data()};
    ImgBlt(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, image, nullptr, *format, nullptr, *dims, 1, 0,
           nullptr);
    MemFree(image);
    Bytes rgba(argb.size() * 4);
    // Takes each 32-bit value apart from red down to alpha: 0x80102030 becomes the bytes 10, 20,
    // 30, 80 in hexadecimal.
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i] = (u8)(argb[i] >> 16);
        rgba[4 * i + 1] = (u8)(argb[i] >> 8);
        rgba[4 * i + 2] = (u8)argb[i];
        rgba[4 * i + 3] = (u8)(argb[i] >> 24);
    }
    return rgba;
}

// Returns the largest difference of a single byte. It stops at the end of the shorter input, so
// callers must check first that the sizes agree, or an empty image would count as a perfect match.
u32 MaxDifference(const Bytes &a, const Bytes &b, bool alpha) {
    u32 worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Every fourth byte is alpha and is left out when the caller does not want it compared.
        if (!alpha && i % 4 == 3) continue;
        // Subtracts the smaller value from the larger because an unsigned result below zero would
        // wrap to a huge number.
        u32 d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d > worst) worst = d;
    }
    return worst;
}

// Provides the path of the convert tool and a temporary folder for each test, and skips the test
// when the tool is missing.
class ImgDdsImageMagick : public testing::Test {
protected:
    void SetUp() override {
        m_convert = ImageMagick();
        if (m_convert.empty())
            GTEST_SKIP() << "ImageMagick's convert is not installed (build.sh installs it)";
        // This must be a writable array, since mkdtemp replaces the six X characters in place with
        // the name it chose.
        char folder[] = "/tmp/tn_dds_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        // Set only once the folder exists, so TearDown never removes a path that was not created
        // here.
        m_folder = folder;
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, and then there is no folder to
        // remove.
        if (!m_folder.empty()) RunCommand("rm -rf '" + m_folder + "'");
    }
    std::string m_convert, m_folder;
};

TEST_F(ImgDdsImageMagick, FilesItWritesDecodeAlike) {
    struct Case {
        const char *compression;
        const char *mipmaps;
        u32 tolerance;
    } const cases[] = {
        {"dxt1", "0", 1}, {"dxt5", "0", 1}, {"none", "0", 0}, {"dxt5", "3", 1}, {"none", "3", 0},
    };
    // Uncompressed files have to match exactly. Compressed ones may differ by one step per
    // channel, which leaves room for different rounding of the interpolated colours.
    for (const Case &c : cases) {
        std::string path = m_folder + "/im_" + c.compression + c.mipmaps + ".dds";
        // A gradient with a soft alpha edge, 64 x 32.
        std::string made =
            RunCommand(m_convert +
                       " -size 64x32 gradient:red-blue \\( -size 64x32 gradient:white-none \\)"
                       " -compose copy_opacity -composite -define dds:compression=" +
                       c.compression + " -define dds:mipmaps=" + c.mipmaps + " '" + path + "'");
        // RunCommand is expected to give back an empty text on success, so a message from the tool
        // appears in the test's failure output.
        ASSERT_EQ(made, "") << c.compression;
        Bytes file = ReadFile(path), theirs;
        // The name rgba:- makes the tool write raw bytes to its standard output, which is
        // collected in theirs.
        ASSERT_EQ(RunCommand(m_convert + " '" + path + "' rgba:-", &theirs), "");
        ImgDims dims;
        u32 levels, format;
        Bytes ours = OurRgba(file, &dims, &levels, &format);
        // Both must be 64 x 32 x 4 = 8192 bytes. The check also guards MaxDifference, which would
        // ignore a surplus on either side.
        ASSERT_EQ(ours.size(), theirs.size()) << c.compression;
        EXPECT_EQ(dims.cx, 64u);
        EXPECT_EQ(dims.cy, 32u);
        if (std::string(c.mipmaps) != "0") {
            EXPECT_GT(levels, 1u) << c.compression;
        }
        EXPECT_LE(MaxDifference(ours, theirs, true), c.tolerance) << c.compression << " " << c.mipmaps;
    }
}

TEST_F(ImgDdsImageMagick, FilesWeWriteReadAlike) {
    TestRandom random(6);
    ImgDims dims = {32, 16};
    std::vector<u32> pixels(dims.cx * dims.cy);
    // Smooth ramps keep the colours within a block close together. The arguments stay within a
    // byte: the first is 255 on the left half and then 128 to 248, and the last falls from 200 to
    // 76.
    for (u32 y = 0; y < dims.cy; ++y)
        for (u32 x = 0; x < dims.cx; ++x)
            pixels[y * dims.cx + x] = TestArgb(x < 16 ? 255 : 8 * x, 4 * x + 64, 8 * y + 40, 200 - 4 * x);
    for (u32 format : {GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565}) {
        u32 levels = ImgCalcLevelCount(dims);
        void **argb = ImgAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
        memcpy(argb[0], pixels.data(), pixels.size() * 4);
        // The smaller levels are built in ARGB 8888 before the conversion, so each is compressed
        // once from full-precision pixels.
        ImgBuildMips(argb, GR_FORMAT_ARGB8888, dims, nullptr, 1, levels);
        void **image = ImgAlloc(format, dims, levels, nullptr);
        ImgBlt(image, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, levels, 0,
               nullptr);
        TArray<u8> out;
        ASSERT_TRUE(ImgDdsWrite(image, nullptr, format, dims, levels, &out));
        std::string path = m_folder + "/ours" + std::to_string(format) + ".dds";
        {
            // The inner scope closes the stream, and so flushes the file, before the tool opens
            // it.
            std::ofstream file(path, std::ios::binary);
            file.write((const char *)out.Ptr(), out.Count());
        }
        Bytes file(out.Ptr(), out.Ptr() + out.Count()), theirs;
        std::string size;
        Bytes identify;
        // The suffix [0] selects the largest level. Without it the tool would go through the
        // smaller ones as well, and neither the size text nor the pixel count would match.
        ASSERT_EQ(RunCommand(m_convert + " '" + path + "[0]' -format '%w %h' info:", &identify), "")
            << format;
        EXPECT_EQ(std::string(identify.begin(), identify.end()), "32 16") << format;
        ASSERT_EQ(RunCommand(m_convert + " '" + path + "[0]' rgba:-", &theirs), "") << format;
        ImgDims readDims;
        u32 readLevels, readFormat;
        // The file is decoded from the bytes in memory, so both decoders work on the same content
        // and only their results are compared.
        Bytes ours = OurRgba(file, &readDims, &readLevels, &readFormat);
        ASSERT_EQ(ours.size(), theirs.size()) << format;
        // RGB 565 carries no alpha: ImageMagick reads it opaque, as we do.
        EXPECT_LE(MaxDifference(ours, theirs, true), 1u) << format;
        MemFree(argb);
        MemFree(image);
    }
}

} // namespace

} // namespace imgdds_test
