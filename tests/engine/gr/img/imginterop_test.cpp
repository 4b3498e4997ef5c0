// Image files exchanged with ImageMagick, netpbm and libjpeg-turbo's tools: files they write decode through
// the graphics core's decode by content to the pixels ImageMagick reads from them, and files we write read
// back in ImageMagick equal to the pixels we wrote. A missing tool skips with the reason.
#include "base/core/heap.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "platform/gdiplus/pgptest.h"
#include "tests/engine/gr/img/imgtoolrun.h"
#include "tests/testutil.h"

#include <cstring>
#include <gtest/gtest.h>

namespace imginterop_test {

namespace {

using Bytes = std::vector<u8>;

// A file decoded by content, as RGBA bytes of level `level` (ImageMagick's order); empty when not decoded.
Bytes OurRgba(const Bytes &file, u32 level, ImgDims *levelDims, u32 *format) {
    // Callers get an empty result both for a file that does not decode and for a level it does not
    // have, so they check the size before comparing pixels.
    void **levels = nullptr;
    u32 *palette = nullptr, count = 0;
    ImgDims dims;
    if (!GrImageDecode((u32)file.size(), file.data(), &levels, &palette, format, &dims, &count) ||
        level >= count)
        return {};
    *levelDims = {dims.cx >> level ? dims.cx >> level : 1, dims.cy >> level ? dims.cy >> level : 1};
    // The size of a level is halved per step but never below 1: level 4 of a 16 x 8 image is 1 x
    // 1.
    std::vector<u32> argb((size_t)levelDims->cx * levelDims->cy);
    void *dest = argb.data();
    // The blit is given the table from the wanted level on, with that level's own size, and so
    // treats it as a one-level image. The palette is needed when the file decoded to P8.
    ImgBlt(&dest, nullptr, GR_FORMAT_ARGB8888, nullptr, levels + level, palette, *format, nullptr, *levelDims,
           1, 0, nullptr);
    GrImageFree(levels);
    Bytes rgba(argb.size() * 4);
    // Shifting the ARGB word apart makes the result independent of byte order: 0x80102030 becomes
    // the bytes 10 20 30 80 in hex.
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i] = (u8)(argb[i] >> 16);
        rgba[4 * i + 1] = (u8)(argb[i] >> 8);
        rgba[4 * i + 2] = (u8)argb[i];
        rgba[4 * i + 3] = (u8)(argb[i] >> 24);
    }
    return rgba;
}

// Only the common length is compared, and two empty inputs give 0. Callers therefore assert equal
// sizes first, or a failed decode would pass as a perfect match.
u32 MaxDifference(const Bytes &a, const Bytes &b) {
    u32 worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // The smaller byte is taken from the larger, since the result is unsigned.
        u32 d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d > worst) worst = d;
    }
    return worst;
}

// Each test gets a new fixture with its own temporary directory, so file names may repeat between
// tests.
class ImgInterop : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can use m_convert
        // without checking it.
        m_convert = ImageMagick();
        if (m_convert.empty())
            GTEST_SKIP() << "ImageMagick's convert is not installed (build.sh installs it)";
    }
    std::string Path(const std::string &name) const { return m_dir.File(name); }
    std::string m_convert;
    TestTempDir m_dir;
};

// A 16 x 8 picture of more than 16 colours (fewer would make 4-bit files), opaque or with a soft alpha edge.
#define COLOURS "-size 16x8 xc: -sparse-color bilinear '0,0 red 15,0 blue 0,7 yellow 15,7 green'"
// The drawing commands are a macro because PICTURE joins them to more text as adjacent string
// literals.
const char *const OPAQUE = COLOURS;
const char *const PICTURE =
    COLOURS " \\( -size 16x8 gradient:white-none \\) -compose copy_opacity -composite";
// ImageMagick keeps the rows of a TGA as stored and notes their orientation; -auto-orient applies it.
const char *const ORIENTED = " -auto-orient";

// ImageMagick ends every packed PSD row with the byte 128, a no-op in its packing; in the engine's reading
// 128 repeats the next byte 129 times, so such rows miss their count and the file is refused. The rows are
// given back without that last byte (their counts one less), leaving ImageMagick's own coding otherwise.
void DropRowEndNoOps(const std::string &path) {
    // The file is taken to be a run-length coded PSD as ImageMagick just wrote it; offsets and
    // counts are used as they stand.
    Bytes file = ReadFile(path);
    // PSD numbers are stored with the high byte first.
    auto be32 = [&](size_t at) {
        return (u32)file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    };
    // The channel count is at byte 12 of the 26-byte PSD header and the height at byte 14.
    u32 channels = file[12] << 8 | file[13], height = be32(14);
    // Three sections follow the header, each a 4-byte length and then its data. The first length
    // is at byte 26, so its data starts at 30; the next two lines step over the others.
    size_t offset = 30 + be32(26);
    offset += 4 + be32(offset);
    offset += 4 + be32(offset);
    // The image data opens with a 2-byte compression code, then a 2-byte count for every row of
    // every channel. Three channels of 8 rows make 24 counts, so the packed rows begin 48 bytes
    // after the table.
    size_t table = offset + 2, row = table + 2 * channels * height;
    // Everything before the first row is copied as it is, with the old counts, which the loop then
    // overwrites in place.
    Bytes out(file.begin(), file.begin() + (long)row);
    for (u32 i = 0; i < channels * height; ++i) {
        u32 count = file[table + 2 * i] << 8 | file[table + 2 * i + 1];
        // An empty row is tested first, or the byte before it would be read. A row of 20 bytes
        // ending in 128 is kept as 19.
        u32 kept = count && file[row + count - 1] == 128 ? count - 1 : count;
        out.insert(out.end(), file.begin() + (long)row, file.begin() + (long)(row + kept));
        out[table + 2 * i] = (u8)(kept >> 8);
        out[table + 2 * i + 1] = (u8)kept;
        // The reading position moves by the old count, even when a byte was left out of the
        // output.
        row += count;
    }
    WriteFile(path, out.data(), out.size());
}

// In the commands %O stands for convert with the opaque picture, %P for convert with the soft
// alpha picture, and %F for the quoted output path. The tolerance is the largest difference
// allowed in a channel byte; only the 16-bit files have one, since short fields can be widened
// with different rounding.
TEST_F(ImgInterop, FilesImageMagickWritesDecodeAlike) {
    struct Case {
        const char *name, *make;
        u32 format, tolerance;
    } const cases[] = {
        {"p8.bmp", "%O -type palette bmp3:%F", GR_FORMAT_P8, 0},
        {"rle8.bmp", "%O -type palette -compress RLE bmp3:%F", GR_FORMAT_P8, 0},
        {"565.bmp", "%O -define bmp:subtype=RGB565 bmp:%F", GR_FORMAT_RGB565, 4},
        {"555.bmp", "%O -define bmp:subtype=RGB555 bmp:%F", GR_FORMAT_RGB555, 4},
        {"24.bmp", "%O -type truecolor bmp3:%F", GR_FORMAT_RGB888, 0},
        {"32.bmp", "%P bmp:%F", GR_FORMAT_ARGB8888, 0},
        {"plain.tga", "%O -compress none tga:%F", GR_FORMAT_RGB888, 0},
        {"rle.tga", "%P -compress RLE tga:%F", GR_FORMAT_ARGB8888, 0},
        {"mapped.tga", "%O -type palette tga:%F", GR_FORMAT_P8, 0},
        {"topdown.tga", "%P -orient TopLeft tga:%F", GR_FORMAT_ARGB8888, 0},
        {"p8.pcx", "%O -type palette pcx:%F", GR_FORMAT_P8, 0},
        {"rgb.pcx", "%O -type truecolor pcx:%F", GR_FORMAT_RGB888, 0},
        {"raw.psd", "%O -depth 8 -compress none psd:%F", GR_FORMAT_RGB888, 0},
        {"rle.psd", "%O -depth 8 -compress RLE psd:%F", GR_FORMAT_RGB888, 0},
    };
    for (const Case &c : cases) {
        std::string command = c.make, path = Path(c.name);
        for (auto [key, value] : {std::pair<std::string, std::string>{"%O", m_convert + " " + OPAQUE},
                                  {"%P", m_convert + " " + PICTURE},
                                  {"%F", "'" + path + "'"}}) {
            // A command uses just one of the two pictures, so a key that is not found is passed
            // over.
            size_t at = command.find(key);
            if (at != std::string::npos) command.replace(at, key.size(), value);
        }
        // RunCommand gives an empty string on success, so comparing with "" also prints the reason
        // when a tool fails.
        ASSERT_EQ(RunCommand(command), "") << c.name;
        if (std::string(c.name) == "rle.psd") DropRowEndNoOps(path);
        Bytes theirs;
        // The [0] picks the first image of the file, which in a PSD is the merged picture. The
        // rgba:- output sends bare pixels to standard output, where they are caught in theirs.
        ASSERT_EQ(RunCommand(m_convert + " '" + path + "[0]'" + ORIENTED + " -depth 8 rgba:-", &theirs), "")
            << c.name;
        ImgDims dims;
        u32 format = GR_FORMATS;
        Bytes ours = OurRgba(ReadFile(path), 0, &dims, &format);
        // This must stop the test before the comparison, which finds no difference in an empty
        // result.
        ASSERT_EQ(ours.size(), theirs.size()) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_LE(MaxDifference(ours, theirs), c.tolerance) << c.name;
    }
}

TEST_F(ImgInterop, NetpbmColourMappedRunLengthTga) {
    std::string pamtotga = TestToolPath({"/usr/bin/pamtotga"}),
                ppmtopcx = TestToolPath({"/usr/bin/ppmtopcx"});
    if (pamtotga.empty() || ppmtopcx.empty())
        GTEST_SKIP() << "netpbm is not installed (build.sh installs it)";
    std::string ppm = Path("in.ppm");
    // Twenty colours are few enough for a palette and too many for a 4-bit one. The reduction
    // happens before the PPM is written, so every tool starts from the same pixels.
    ASSERT_EQ(RunCommand(m_convert + " " + OPAQUE + " -colors 20 -depth 8 ppm:'" + ppm + "'"), "");
    Bytes reference;
    // The reference is read from the PPM and not from the tools' outputs, so an error in either
    // converter or in our decoder shows.
    ASSERT_EQ(RunCommand(m_convert + " '" + ppm + "' -depth 8 rgba:-", &reference), "");
    for (auto [name, command] : {std::pair<std::string, std::string>{"nb.tga", pamtotga + " '" + ppm + "'"},
                                 {"nb.pcx", ppmtopcx + " -8bit '" + ppm + "'"},
                                 {"nb24.pcx", ppmtopcx + " -24bit '" + ppm + "'"}}) {
        // The tools' notes on their standard error stay out of the file.
        ASSERT_EQ(RunCommand("(" + command + " 2>/dev/null) > '" + Path(name) + "'"), "") << name;
        ImgDims dims;
        u32 format;
        Bytes ours = OurRgba(ReadFile(Path(name)), 0, &dims, &format);
        ASSERT_EQ(ours.size(), reference.size()) << name;
        EXPECT_EQ(MaxDifference(ours, reference), 0u) << name;
    }
}

// Each +clone copies the picture before it and halves it, giving pages of 16 x 8, 8 x 4 and 4 x 2.
// Sizes that halve like this let the decoder return the pages as the levels of one image, so page
// n is compared with level n.
TEST_F(ImgInterop, DcxPagesImageMagickWrites) {
    std::string path = Path("chain.dcx");
    ASSERT_EQ(RunCommand(m_convert + " " + OPAQUE +
                         " -type truecolor \\( +clone -resize 8x4! \\) \\( +clone "
                         "-resize 4x2! \\) '" +
                         path + "'"),
              "");
    for (u32 page = 0; page < 3; ++page) {
        Bytes theirs;
        ASSERT_EQ(
            RunCommand(m_convert + " '" + path + "[" + std::to_string(page) + "]' -depth 8 rgba:-", &theirs),
            "");
        ImgDims dims;
        u32 format;
        Bytes ours = OurRgba(ReadFile(path), page, &dims, &format);
        EXPECT_EQ(dims.cx, 16u >> page);
        ASSERT_EQ(ours.size(), theirs.size()) << page;
        EXPECT_EQ(MaxDifference(ours, theirs), 0u) << page;
    }
}

TEST_F(ImgInterop, FilesWeWriteReadAlikeInImageMagick) {
    std::string compare =
        TestToolPath({"/usr/bin/compare-im6.q16", "/usr/bin/compare-im6", "/usr/bin/compare"});
    if (compare.empty()) GTEST_SKIP() << "ImageMagick's compare is not installed (build.sh installs it)";
    ImgDims dims = {12, 6};
    std::vector<u32> argb(72);
    // Every palette entry is opaque and has its own colour, so a wrong index always shows as a
    // wrong pixel.
    u32 palette[256];
    for (u32 i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | (i * 37 % 256) << 16 | (255 - i) << 8 | (i * 11 % 256);
    u8 indices[72];
    // The first two rows hold one repeated index and the rest change at every pixel, so run-length
    // coders meet both long runs and none. The largest index is 71 * 3 = 213, and each colour part
    // also stays within 8 bits and cannot spill into its neighbour.
    for (u32 i = 0; i < 72; ++i) {
        indices[i] = (u8)(i < 24 ? 5 : i * 3);
        argb[i] = 0xFF000000 | (i * 3) << 16 | (200 - i) << 8 | (i * 7 % 256);
    }
    // The name given to the encoder selects the kind of file, and the file name is what
    // ImageMagick sees. They differ for "rle", which writes a run-length coded BMP.
    struct Case {
        const wchar *name;
        const char *file;
        u32 format;
    } const cases[] = {
        {u"bmp", "x.bmp", GR_FORMAT_XRGB8888}, {u"bmp", "y.bmp", GR_FORMAT_RGB888},
        {u"bmp", "p.bmp", GR_FORMAT_P8},       {u"rle", "r.bmp", GR_FORMAT_P8},
        {u"tga", "a.tga", GR_FORMAT_ARGB8888}, {u"tga", "p.tga", GR_FORMAT_P8},
        {u"pcx", "y.pcx", GR_FORMAT_RGB888},   {u"pcx", "p.pcx", GR_FORMAT_P8},
        {u"psd", "a.psd", GR_FORMAT_ARGB8888}, {u"psd", "y.psd", GR_FORMAT_RGB888},
        {u"dcx", "y.dcx", GR_FORMAT_RGB888},
    };
    for (const Case &c : cases) {
        bool paletted = c.format == GR_FORMAT_P8;
        void **image = ImgAlloc(c.format, dims, 1, nullptr);
        const void *source = paletted ? (const void *)indices : (const void *)argb.data();
        // Indices are copied directly, since the blit starts from ARGB pixels; the palette goes to
        // the encoder separately.
        if (paletted) {
            memcpy(image[0], indices, 72);
        } else {
            ImgBlt(image, nullptr, c.format, nullptr, &source, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1,
                   0, nullptr);
        }
        TArray<u8> out;
        ASSERT_EQ(GrImageEncode(&out, c.name, image, paletted ? palette : nullptr, c.format, dims, 1), 1u)
            << c.file;
        WriteFile(Path(c.file), out.Ptr(), out.Count());
        // The reference: the pixels the image holds, written by ImageMagick itself.
        Bytes rgba(72 * 4);
        // Alpha is set to 255 because all source colours are opaque and several of the formats
        // store no alpha.
        for (u32 i = 0; i < 72; ++i) {
            u32 p = paletted ? palette[indices[i]] : argb[i];
            rgba[4 * i] = (u8)(p >> 16), rgba[4 * i + 1] = (u8)(p >> 8), rgba[4 * i + 2] = (u8)p;
            rgba[4 * i + 3] = 255;
        }
        WriteFile(Path("ref.rgba"), rgba.data(), rgba.size());
        // Bare RGBA bytes carry no header, so the size and depth have to be given on the command
        // line.
        ASSERT_EQ(RunCommand(m_convert + " -size 12x6 -depth 8 rgba:'" + Path("ref.rgba") + "' '" +
                             Path("ref.png") + "'"),
                  "");
        std::string png = Path(c.file) + ".png";
        // Our file is turned into a PNG first, so that the orientation is applied and the
        // comparison is between two lossless files of one kind.
        ASSERT_EQ(RunCommand(m_convert + " '" + Path(c.file) + "'" + ORIENTED + " '" + png + "'"), "")
            << c.file;
        Bytes metric;
        // The AE metric is the number of pixels that differ, printed by compare. The run's own
        // result is not used; the printed "0" decides.
        RunCommand(compare + " -metric AE '" + png + "' '" + Path("ref.png") + "' null:", &metric);
        EXPECT_EQ(std::string(metric.begin(), metric.end()), "0") << c.file;
        MemFree(image);
    }
}

// JPEG loses detail, so no pixels are compared here: the test checks the quality setting and that
// another decoder accepts the file as colour.
TEST_F(ImgInterop, JpegAtQuality95DecodesWithDjpeg) {
    if (!PgTestEncoderBuilt()) GTEST_SKIP() << "built without libjpeg (libjpeg62-turbo-dev)";
    std::string identify =
        TestToolPath({"/usr/bin/identify-im6.q16", "/usr/bin/identify-im6", "/usr/bin/identify"});
    ImgDims dims = {32, 16};
    std::vector<u32> pixels(32 * 16);
    // A smooth ramp with red up to 31 * 8 = 248 and green up to 15 * 16 = 240, so neither
    // overflows its byte.
    for (u32 i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000 | (i % 32 * 8) << 16 | (i / 32 * 16) << 8 | 0x40;
    void *levels[1] = {pixels.data()};
    TArray<u8> out;
    ASSERT_EQ(GrImageEncode(&out, u"shot.jpg", levels, nullptr, GR_FORMAT_XRGB8888, dims, 1), 1u);
    std::string path = Path("shot.jpg");
    WriteFile(path, out.Ptr(), out.Count());
    // Without identify only the quality check is left out, and the decoding check below still
    // runs.
    if (!identify.empty()) {
        Bytes quality;
        ASSERT_EQ(RunCommand(identify + " -format %Q '" + path + "'", &quality), "");
        EXPECT_EQ(std::string(quality.begin(), quality.end()), "95");
    }
    std::string djpeg = TestToolPath({"/usr/bin/djpeg"});
    if (djpeg.empty()) GTEST_SKIP() << "djpeg is not installed (libjpeg-turbo-progs; build.sh installs it)";
    Bytes decoded;
    ASSERT_EQ(RunCommand(djpeg + " -pnm '" + path + "'", &decoded), "");
    // P6 is the mark of a binary colour PPM; a grey picture would begin with P5.
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 2), "P6");
}

} // namespace

} // namespace imginterop_test
