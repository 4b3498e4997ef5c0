// The DXT block encoder against libsquish (range, cluster and iterative cluster fit) and stb_dxt (normal,
// high quality), which are measured here only and never linked into the program. One corpus: generated
// gradients, noise, checkerboards and alpha ramps, plus ImageMagick's built-in rose:, logo:, wizard: and
// granite: images when ImageMagick is installed. Every encoder's blocks are decoded by the engine's own
// decoder. Prints, per format: RGB PSNR (alpha PSNR where alpha is coded) and single-thread MPix/s, then how
// the engine's encoder stands against its goals: quality at least libsquish's cluster fit, speed at least
// stb_dxt's normal mode; and what its early stop saves and costs. Last, the engine's and stb_dxt's normal
// mode's MPix/s image by image in DXT1 and DXT5 (benchmarks named image/NAME/FORMAT/ENCODER).
#include "engine/gr/img/imgdxt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef TN_BENCH_SQUISH
#include <squish.h>
#endif
#ifdef TN_BENCH_STB
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#endif

namespace {

// Pixels lie row by row, cx * cy ARGB words with alpha in the top byte. Both sides must be
// multiples of 4, since MakeCorpus cuts whole blocks without checking the edges.
struct Image {
    std::string name;
    u32 cx, cy;
    std::vector<u32> argb;
};

// Nothing is masked, so each channel must already be within 0 to 255: a blue of 256 would set the
// lowest bit of green. Callers whose values can leave the range clamp them first.
u32 Argb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// The pictures come out the same on every run: each pixel depends on its position or on a
// generator with a fixed seed, so PSNR figures can be compared between runs.
std::vector<Image> GeneratedImages() {
    std::vector<Image> images;
    const u32 n = 256;
    // Calls pixel(x, y) row by row. The noise picture relies on this order, as each call advances
    // the shared generator.
    auto add = [&](const char *name, auto pixel) {
        Image image = {name, n, n, std::vector<u32>(n * n)};
        for (u32 y = 0; y < n; ++y)
            for (u32 x = 0; x < n; ++x) image.argb[y * n + x] = pixel(x, y);
        images.push_back(image);
    };
    // A xorshift generator. The seed must not be zero, because shifts and exclusive ors of zero
    // give zero for ever.
    u32 state = 12345;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto clamp = [](int v) { return (u32)(v < 0 ? 0 : v > 255 ? 255 : v); };
    // With n at 256 the coordinates serve as channels directly: the largest are 255, 255 and (255
    // + 255) / 2 = 255.
    add("gradient", [](u32 x, u32 y) { return Argb(255, x, y, (x + y) / 2); });
    // The noise covers alpha too, so the formats that code alpha get random alpha, while Prepare
    // makes the pixels opaque for DXT1.
    add("noise", [&](u32, u32) { return next(); });
    // The squares are 8 pixels wide and start on multiples of 8, so each 4 x 4 block falls inside
    // one square and has a single colour.
    add("checkerboard", [](u32 x, u32 y) { return ((x / 8 + y / 8) & 1) ? 0xffe0c040 : 0xff2040a0; });
    // Alpha falling off from the centre, three steps a pixel, over a colour gradient.
    add("alpha ramp", [&](u32 x, u32 y) {
        int dx = (int)x - 128, dy = (int)y - 128;
        // Alpha reaches 0 at 85 pixels from the centre (255 - 3 * 85) and is clamped beyond. The
        // colours need no clamp: red runs from 200 down to 73, blue from 40 up to 167.
        return Argb(clamp(255 - 3 * (int)std::sqrt((double)(dx * dx + dy * dy))), 200 - y / 2, 90,
                    y / 2 + 40);
    });
    // Discs with soft edges two pixels wide: alpha jumps between 0 and 255 inside a block.
    add("alpha edges", [&](u32 x, u32 y) {
        int dx = (int)(x % 32) - 16, dy = (int)(y % 32) - 16;
        double r = std::sqrt((double)(dx * dx + dy * dy));
        // One disc per 32 x 32 tile, of radius 11. At r = 10 the sum is 256, clamped to 255; at r
        // = 11 it is 128; at r = 12 it is 0.
        return Argb(clamp((int)((11.0 - r) * 128.0) + 128), x, 255 - y, 128);
    });
    return images;
}

// ImageMagick's built-in pictures, cut to whole blocks; none when ImageMagick is not there.
std::vector<Image> ImageMagickImages() {
    std::vector<Image> images;
    const char *convert = nullptr;
    // The first executable path in this order wins, as later ones are skipped once convert is set.
    for (const char *path :
         {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im6", "/usr/bin/magick", "/usr/bin/convert"})
        if (!convert && access(path, X_OK) == 0) convert = path;
    if (!convert) {
        fprintf(stderr, "ImageMagick not installed: the corpus is the generated images only\n");
        return images;
    }
    for (const char *name : {"rose:", "logo:", "wizard:", "granite:"}) {
        // The first run only asks for the size. The quotes keep the shell from splitting the
        // format into two arguments, and error messages are dropped because a failure shows up as
        // missing numbers.
        std::string command = std::string(convert) + " " + name + " -format '%w %h' info: 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        u32 cx = 0, cy = 0;
        // A pipe that did not open or output without two numbers becomes size 0, which the check
        // below skips.
        if (!pipe || fscanf(pipe, "%u %u", &cx, &cy) != 2) cx = cy = 0;
        if (pipe) pclose(pipe);
        // Rounds down to multiples of 4, so a 70 x 46 picture is cut to 68 x 44. A side under 4
        // becomes 0 and the picture is left out.
        cx &= ~3u, cy &= ~3u;
        if (!cx || !cy) continue;
        command = std::string(convert) + " " + name + " -crop " + std::to_string(cx) + "x" +
                  std::to_string(cy) + "+0+0 rgba:- 2>/dev/null";
        pipe = popen(command.c_str(), "r");
        std::vector<u8> rgba((size_t)cx * cy * 4);
        size_t got = pipe ? fread(rgba.data(), 1, rgba.size(), pipe) : 0;
        if (pipe) pclose(pipe);
        // A short read means the conversion failed or stopped early. The picture is dropped whole,
        // so no zero-filled rest gets into the corpus.
        if (got != rgba.size()) continue;
        Image image = {name, cx, cy, std::vector<u32>((size_t)cx * cy)};
        // The stream has the bytes in the order red, green, blue, alpha, hence alpha from offset
        // 3.
        for (size_t i = 0; i < image.argb.size(); ++i)
            image.argb[i] = Argb(rgba[4 * i + 3], rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
        images.push_back(image);
    }
    return images;
}

// The corpus as 4 x 4 blocks, and the pixel count.
struct Corpus {
    // Each entry holds 16 ARGB pixels, row by row within the block.
    std::vector<std::vector<u32>> blocks;
    u64 pixels = 0;
};

// Walks each image in steps of 4 both ways. Images follow one another in the list, but no block
// spans two of them.
Corpus MakeCorpus(const std::vector<Image> &images) {
    Corpus corpus;
    for (const Image &image : images) {
        for (u32 by = 0; by < image.cy; by += 4)
            for (u32 bx = 0; bx < image.cx; bx += 4) {
                std::vector<u32> block(16);
                // i / 4 is the row and i % 4 the column inside the block: with by = 4, bx = 8 and
                // i = 6 the pixel is read from row 5, column 10.
                for (u32 i = 0; i < 16; ++i) block[i] = image.argb[(by + i / 4) * image.cx + bx + i % 4];
                corpus.blocks.push_back(block);
            }
        // As the sides are multiples of 4, this stays 16 times the number of blocks. Measure takes
        // it as its sample count and the benchmarks as their items.
        corpus.pixels += (u64)image.cx * image.cy;
    }
    return corpus;
}

// The values index FORMAT_NAMES, so the two must keep the same order.
enum Format { DXT1, DXT3, DXT5, DXTA, DXTN };
const char *const FORMAT_NAMES[] = {"DXT1", "DXT3", "DXT5", "DXTA", "DXTN"};

// The pixels a format is given: DXT1 gets opaque pixels, DXTA the alpha, DXTN red moved into alpha.
std::vector<u32> Prepare(Format format, const std::vector<u32> &block) {
    std::vector<u32> out(16);
    for (u32 i = 0; i < 16; ++i) {
        u32 p = block[i];
        if (format == DXT1) p |= 0xff000000;
        // The block's own alpha is lost and red's place gets the constant 0x80: 0xFF123456 becomes
        // 0x12803456. Measure undoes this before comparing.
        if (format == DXTN) p = (p & 0xff0000) << 8 | 0x800000 | (p & 0xffff);
        out[i] = p;
    }
    return out;
}

// An encoder writes one block (8 or 16 bytes) from 16 prepared ARGB pixels.
struct Encoder {
    std::string name;
    Format format;
    // A plain function pointer carries no settings, so the fit or mode of each encoder is a
    // template argument of the function stored here.
    void (*encode)(Format format, const u32 *pixels, u8 *block);
};

// The engine's encoder, with or without the early stop of its end-point search.
template <bool EARLY_STOP> void EncodeOurs(Format format, const u32 *pixels, u8 *block) {
    u32 scratch[16], words[4], count;
    // The encoder works on a copy, so the prepared pixels stay as they were: the benchmark encodes
    // the same block again in each iteration, and Measure compares against it afterwards.
    memcpy(scratch, pixels, sizeof(scratch));
    // DXT5, DXTA and DXTN share the interpolated alpha kind; DXTA is told apart by the mode below.
    u32 alphaEnc = format == DXT1   ? BLT_KIND_COLOR
                   : format == DXT3 ? BLT_KIND_EXPLICIT_ALPHA
                                    : BLT_KIND_INTERPOLATED_ALPHA;
    u32 mode = format == DXTA ? BLT_MODE_ALPHA_ONLY : BLT_MODE_PLAIN;
    if (EARLY_STOP) {
        ImgDxtEncodeBlock(words, &count, scratch, alphaEnc, mode);
    } else {
        ImgDxtEncodeBlockExhaustive(words, &count, scratch, alphaEnc, mode);
    }
    // count is in 32-bit words: 2 for an 8-byte block, 4 for a 16-byte one.
    memcpy(block, words, count * 4);
}

// RGBA bytes; for DXTA the alpha in red (single-channel coders read red).
void ToRgba(Format format, const u32 *pixels, u8 *rgba) {
    for (u32 i = 0; i < 16; ++i) {
        u32 p = pixels[i];
        // 0x80112233 becomes the bytes 11 22 33 80, or 80 22 33 80 for DXTA.
        rgba[4 * i] = (u8)(format == DXTA ? p >> 24 : p >> 16);
        rgba[4 * i + 1] = (u8)(p >> 8);
        rgba[4 * i + 2] = (u8)p;
        rgba[4 * i + 3] = (u8)(p >> 24);
    }
}

#ifdef TN_BENCH_SQUISH
template <int FIT> void EncodeSquish(Format format, const u32 *pixels, u8 *block) {
    u8 rgba[64];
    ToRgba(format, pixels, rgba);
    // DXTN is coded as DXT5, since Prepare has already moved red into alpha. FIT is ORed in and is
    // 0 for BC4, which has no colour to fit.
    int flags = format == DXT1   ? squish::kDxt1
                : format == DXT3 ? squish::kDxt3
                : format == DXTA ? squish::kBc4
                                 : squish::kDxt5;
    squish::Compress(rgba, block, flags | FIT);
}
#endif

#ifdef TN_BENCH_STB
template <int MODE> void EncodeStb(Format format, const u32 *pixels, u8 *block) {
    u8 rgba[64];
    ToRgba(format, pixels, rgba);
    if (format == DXTA) {
        u8 alpha[16];
        // ToRgba has put alpha into the red byte for this format, so every fourth byte from 0 is
        // the channel to code.
        for (u32 i = 0; i < 16; ++i) alpha[i] = rgba[4 * i];
        stb_compress_bc4_block(block, alpha);
        return;
    }
    // The fourth argument asks for an alpha block: 0 writes 8 bytes, 1 writes 16 in the DXT5
    // layout. DXT3 would get DXT5 blocks here, which is why Encoders lists no stb entry for it.
    stb_compress_dxt_block(block, rgba, format == DXT1 ? 0 : 1, MODE);
}
#endif

// The names are more than labels: main finds the engine and its rivals by format and exact name,
// so a name changed here must be changed there too.
std::vector<Encoder> Encoders() {
    std::vector<Encoder> encoders;
    for (Format format : {DXT1, DXT3, DXT5, DXTA, DXTN}) {
        encoders.push_back({"engine", format, EncodeOurs<true>});
        encoders.push_back({"engine, no early stop", format, EncodeOurs<false>});
#ifdef TN_BENCH_SQUISH
        if (format != DXTA) {
            encoders.push_back({"squish range fit", format, EncodeSquish<squish::kColourRangeFit>});
            encoders.push_back({"squish cluster fit", format, EncodeSquish<squish::kColourClusterFit>});
            encoders.push_back(
                {"squish iterative cluster", format, EncodeSquish<squish::kColourIterativeClusterFit>});
        } else {
            encoders.push_back({"squish BC4", format, EncodeSquish<0>});
        }
#endif
#ifdef TN_BENCH_STB
        if (format != DXT3) {
            encoders.push_back(
                {format == DXTA ? "stb BC4" : "stb normal", format, EncodeStb<STB_DXT_NORMAL>});
            if (format != DXTA) encoders.push_back({"stb high quality", format, EncodeStb<STB_DXT_HIGHQUAL>});
        }
#endif
    }
    return encoders;
}

struct Quality {
    double rgbPsnr, alphaPsnr;
};

// squared is the sum of squared errors, not their mean. An average squared error of 1 gives about
// 48.13 dB. An exact match would divide by zero, so it counts as 99 dB.
double Psnr(double squared, double samples) {
    if (squared == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * samples / squared);
}

Quality Measure(const Encoder &encoder, const Corpus &corpus) {
    double rgb = 0, alpha = 0;
    for (const std::vector<u32> &original : corpus.blocks) {
        std::vector<u32> prepared = Prepare(encoder.format, original);
        // Room for the largest block; the 8-byte formats fill only the first half, and their
        // decoding kinds match.
        u8 block[16];
        encoder.encode(encoder.format, prepared.data(), block);
        u32 decoded[16];
        switch (encoder.format) {
        case DXT1: ImgDxtDecodeBlock(decoded, block, BLT_KIND_COLOR, BLT_MODE_PLAIN); break;
        case DXT3: ImgDxtDecodeBlock(decoded, block, BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PLAIN); break;
        case DXTA: ImgDxtDecodeBlock(decoded, block, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_ALPHA_ONLY); break;
        default: ImgDxtDecodeBlock(decoded, block, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN); break;
        }
        for (u32 i = 0; i < 16; ++i) {
            u32 want = prepared[i], got = decoded[i];
            if (encoder.format == DXTN) {
                // Moves red back from alpha and compares with the pixel before Prepare: 0x12803456
                // becomes 0xFF123456. Alpha is set to 255 here, so this format's alpha figure
                // means nothing and main prints a dash.
                want = original[i], got = (got >> 8 & 0xff0000) | (got & 0xffff) | 0xff000000;
            }
            auto sq = [](u32 a, u32 b, u32 shift) {
                // The bytes are converted before subtracting, because an unsigned difference below
                // zero would wrap to a huge value.
                double d = (double)((a >> shift) & 0xff) - (double)((b >> shift) & 0xff);
                return d * d;
            };
            if (encoder.format != DXTA) rgb += sq(want, got, 0) + sq(want, got, 8) + sq(want, got, 16);
            alpha += sq(want, got, 24);
        }
    }
    double pixels = (double)corpus.pixels;
    // Colour has three samples a pixel, alpha one.
    return {Psnr(rgb, 3 * pixels), Psnr(alpha, pixels)};
}

// One encoder's benchmark over a corpus: pixels per second.
void RegisterEncoding(const std::string &name, const Encoder *e, const Corpus *corpus) {
    // The lambda runs later, from RunSpecifiedBenchmarks, and keeps only the two pointers. The
    // encoder and the corpus must therefore stay at their addresses until then.
    benchmark::RegisterBenchmark(name.c_str(), [e, corpus](benchmark::State &state) {
        std::vector<std::vector<u32>> prepared;
        // Preparation happens before the timed loop, so the rate covers the encoder alone,
        // including its own conversion to RGBA bytes.
        for (const std::vector<u32> &block : corpus->blocks) prepared.push_back(Prepare(e->format, block));
        u8 out[16];
        for (auto _ : state) {
            for (const std::vector<u32> &block : prepared) {
                e->encode(e->format, block.data(), out);
                // Each block overwrites the last one; this keeps the compiler from dropping
                // encodings whose result nobody reads.
                benchmark::DoNotOptimize(out);
            }
        }
        state.SetItemsProcessed(state.iterations() * (i64)corpus->pixels);
    })->Unit(benchmark::kMillisecond);
}

// Captures each benchmark's pixel rate for the table: the best of its repetitions (on a busy machine the
// others measure the neighbours).
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            auto it = run.counters.find("items_per_second");
            // Aggregates such as the mean or median of repetitions are passed over, so the table
            // holds rates of real runs.
            if (run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
            // The key is the name given to RegisterEncoding. A new entry starts at 0, so the first
            // run's rate replaces it and later repetitions only raise it.
            double &rate = m_rates[run.run_name.function_name];
            if (it->second.value / 1e6 > rate) rate = it->second.value / 1e6;
        }
    }
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<Image> images = GeneratedImages(), pictures = ImageMagickImages();
    images.insert(images.end(), pictures.begin(), pictures.end());
    // Built in full before registration, as the benchmarks hold its address.
    static Corpus corpus = MakeCorpus(images);
    std::string names;
    for (const Image &image : images) names += " " + image.name;
    printf("Corpus: %zu blocks (%llu pixels):%s\n", corpus.blocks.size(), (unsigned long long)corpus.pixels,
           names.c_str());

    // The list must not grow after this: RegisterEncoding keeps pointers to its elements, and a
    // reallocation would leave them dangling.
    static std::vector<Encoder> encoders = Encoders();
    std::vector<Quality> quality;
    std::vector<std::string> benchNames;
    for (const Encoder &encoder : encoders) {
        // Quality is measured for each encoder, even one whose benchmark a command-line filter
        // leaves out. quality and benchNames share the index of encoders, which the tables below
        // rely on.
        quality.push_back(Measure(encoder, corpus));
        std::string name = std::string(FORMAT_NAMES[encoder.format]) + "/" + encoder.name;
        benchNames.push_back(name);
        RegisterEncoding(name, &encoder, &corpus);
    }
    // Image by image: the engine against stb_dxt's normal mode in DXT1 and DXT5, where the corpus's total
    // hides that a kind of picture (flat areas, noise) costs one of them more than the other.
    struct ImageRow {
        std::string image;
        Format format;
        std::string bench[2]; // engine, stb normal
    };
    static std::vector<Corpus> imageCorpora;
    std::vector<ImageRow> imageRows;
    // Filled completely before the next loop takes addresses of its elements, since growth would
    // move them.
    for (const Image &image : images) imageCorpora.push_back(MakeCorpus({image}));
    for (size_t i = 0; i < images.size(); ++i) {
        for (Format format : {DXT1, DXT5}) {
            ImageRow row = {images[i].name, format, {}};
            for (u32 which = 0; which < 2; ++which) {
                int at = -1;
                for (size_t e = 0; e < encoders.size() && at < 0; ++e)
                    if (encoders[e].format == format && encoders[e].name == (which ? "stb normal" : "engine"))
                        at = (int)e;
                // An encoder that was not compiled in leaves the name empty, and rateOf turns that
                // into 0.
                if (at < 0) continue;
                row.bench[which] =
                    "image/" + images[i].name + "/" + FORMAT_NAMES[format] + "/" + encoders[at].name;
                RegisterEncoding(row.bench[which], &encoders[at], &imageCorpora[i]);
            }
            imageRows.push_back(row);
        }
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\n%-6s %-26s %9s %11s %9s\n", "format", "encoder", "RGB PSNR", "alpha PSNR", "MPix/s");
    for (size_t i = 0; i < encoders.size(); ++i) {
        const Encoder &e = encoders[i];
        // DXTN has no alpha column: its alpha block carries red, which is counted in the RGB
        // figure.
        bool hasRgb = e.format != DXTA, hasAlpha = e.format == DXT3 || e.format == DXT5 || e.format == DXTA;
        char rgb[16] = "-", alpha[16] = "-";
        if (hasRgb) snprintf(rgb, sizeof(rgb), "%.2f", quality[i].rgbPsnr);
        if (hasAlpha) snprintf(alpha, sizeof(alpha), "%.2f", quality[i].alphaPsnr);
        auto rate = reporter.m_rates.find(benchNames[i]);
        printf("%-6s %-26s %9s %11s %9.1f\n", FORMAT_NAMES[e.format], e.name.c_str(), rgb, alpha,
               rate == reporter.m_rates.end() ? 0.0 : rate->second);
    }
    // The goals, format by format.
    auto find = [&](Format format, const char *name) -> int {
        // Gives the index into encoders, quality and benchNames alike, or -1 for an encoder that
        // is not compiled in.
        for (size_t i = 0; i < encoders.size(); ++i)
            if (encoders[i].format == format && encoders[i].name == name) return (int)i;
        return -1;
    };
    auto rate = [&](int i) {
        auto it = reporter.m_rates.find(benchNames[i]);
        return it == reporter.m_rates.end() ? 0.0 : it->second;
    };
    printf("\nGoals (engine against the anchors; PSNR in dB, speed as a ratio of MPix/s):\n");
    for (Format format : {DXT1, DXT3, DXT5, DXTA, DXTN}) {
        bool alphaOnly = format == DXTA;
        // DXTA has no colour, so its goal is judged by alpha PSNR; the other formats are judged by
        // colour.
        auto psnr = [&](int i) { return alphaOnly ? quality[i].alphaPsnr : quality[i].rgbPsnr; };
        int ours = find(format, "engine"), exhaustive = find(format, "engine, no early stop");
        int cluster = find(format, alphaOnly ? "squish BC4" : "squish cluster fit");
        // stb_dxt has no DXT3 entry, so DXT3's speed is set against its DXT5, and the line says
        // so.
        int stb = find(format == DXT3 ? DXT5 : format, alphaOnly ? "stb BC4" : "stb normal");
        printf("%-6s", FORMAT_NAMES[format]);
        if (cluster >= 0) {
            double delta = psnr(ours) - psnr(cluster);
            printf(" quality %s: %+.2f against %s;", delta >= 0 ? "met" : "missed", delta,
                   encoders[cluster].name.c_str());
        }
        // A rate of 0 means the benchmark did not run, for instance under a filter; the check also
        // keeps the ratio from dividing by zero.
        if (stb >= 0 && rate(stb) > 0) {
            double ratio = rate(ours) / rate(stb);
            printf(" speed %s: %.2fx %s%s;", ratio >= 1 ? "met" : "missed", ratio, encoders[stb].name.c_str(),
                   format == DXT3 ? " (its DXT5)" : "");
        }
        // Both branches end the line, so a format's row is closed even when the exhaustive search
        // was not timed. The second figure is the early stop's PSNR change, negative when it costs
        // quality.
        if (rate(exhaustive) > 0)
            printf(" early stop: %.2fx faster for %+.2f\n", rate(ours) / rate(exhaustive),
                   psnr(ours) - psnr(exhaustive));
        else
            printf("\n");
    }
    auto rateOf = [&](const std::string &name) {
        auto it = reporter.m_rates.find(name);
        return name.empty() || it == reporter.m_rates.end() ? 0.0 : it->second;
    };
    printf("\nImage by image (MPix/s):\n%-12s %-6s %9s %11s %7s\n", "image", "format", "engine", "stb normal",
           "ratio");
    for (const ImageRow &row : imageRows) {
        double ours = rateOf(row.bench[0]), stb = rateOf(row.bench[1]);
        // A row is dropped only when neither encoder ran; with one of them the row shows 0.0 for
        // the other and no ratio.
        if (ours <= 0 && stb <= 0) continue;
        printf("%-12s %-6s %9.1f %11.1f", row.image.c_str(), FORMAT_NAMES[row.format], ours, stb);
        if (ours > 0 && stb > 0) printf(" %6.2fx", ours / stb);
        printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
