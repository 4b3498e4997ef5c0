// fntbuild: glyph ranges for the bitmap fonts, rendered from an outline font with FreeType.
//   fntbuild range [--font FILE] [--size PIXELS] [--cell WIDTH,HEIGHT] [--baseline ROW] FIRST END OUT
//       writes the range file of the codes FIRST .. END - 1 (for the content kits)
//   fntbuild range --builtin [--font FILE] OUT.cpp
//       writes the source of the range compiled into the program: codes 33 .. 126, cell 18 x 21
//   fntbuild ranges LIST
//       runs the range command once for each line of LIST, whose arguments are separated by tabs (the
//       content kits write a range for every font row in one process); stops at the first that fails
//   fntbuild dump (--builtin | --first CODE FILE)
//       prints every glyph of a range as text: level nibbles in hexadecimal, '.' for no ink
//   fntbuild render [--effects HEX] TEXT OUT.pgm
//       draws a line of the built-in font through bands, glyph pages and their converters (white text
//       on a dark grey ground)
// Each glyph is the coverage FreeType renders, cropped to its ink, its top counted from the cell's top,
// every pixel quantised to the nearest of the 16 coverage levels, and encoded two-level or grey,
// whichever is shorter. The pixels depend on the font file and on FreeType's version and TrueType
// interpreter, so the built-in source records those inputs.
#include "base/rtl/crc.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntconv.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/img/imgfmt.h"
#include "tools/toolargs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr u32 BUILTIN_FIRST = 33, BUILTIN_END = 127;
constexpr ImgDims BUILTIN_CELL = {18, 21};
constexpr u32 BUILTIN_SIZE = 18; // pixels per em
const char *const BUILTIN_SOURCE = "engine/gr/fnt/fntbuiltin.cpp";

int Usage() {
    fputs("usage: fntbuild range [--font FILE] [--size PIXELS] [--cell WIDTH,HEIGHT] [--baseline ROW] FIRST "
          "END OUT\n"
          "       fntbuild range --builtin [--font FILE] OUT.cpp\n"
          "       fntbuild ranges LIST\n"
          "       fntbuild dump (--builtin | --first CODE FILE)\n"
          "       fntbuild render [--effects HEX] TEXT OUT.pgm\n",
          stderr);
    return 2;
}

bool ParseDims(const char *text, ImgDims *dims) {
    std::string s(text);
    size_t comma = s.find(',');
    if (comma == std::string::npos) return false;
    return ToolParseNumber(s.substr(0, comma).c_str(), 1, 1024, &dims->cx) &&
           ToolParseNumber(s.substr(comma + 1).c_str(), 1, 1024, &dims->cy);
}

bool ReadFile(const char *path, std::vector<u8> *bytes) {
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    u8 buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

bool WriteFile(const char *path, const void *data, size_t bytes) {
    FILE *file = fopen(path, "wb");
    if (!file) return false;
    bool ok = fwrite(data, 1, bytes, file) == bytes;
    return fclose(file) == 0 && ok;
}

// Glyph encoding.

class NibbleWriter {
public:
    void Put(u32 nibble) {
        if (m_half) {
            m_bytes.back() |= (u8)((nibble & 15) << 4);
        } else {
            m_bytes.push_back((u8)(nibble & 15));
        }
        m_half = !m_half;
        ++m_nibbles;
    }
    void Value(u32 value) {
        if (value < 8) {
            Put(value);
        } else {
            Put(8 | (value & 7));
            Put(value >> 3);
        }
    }
    void Length(u32 length) {
        if (length < 16) {
            Put(length - 1);
            return;
        }
        Put(15);
        u32 rest = length - 16;
        for (; rest >= 15; rest -= 15) Put(15);
        Put(rest);
    }
    size_t Nibbles() const { return m_nibbles; }
    const std::vector<u8> &Bytes() const { return m_bytes; }

private:
    std::vector<u8> m_bytes;
    bool m_half = false;
    size_t m_nibbles = 0;
};

// A glyph as level nibbles, row by row.
struct LevelGlyph {
    u32 top = 0, width = 1, height = 1;
    std::vector<u8> levels{0};
};

u32 NearestLevel(u32 coverage) {
    u32 best = 0;
    for (u32 i = 1; i < 16; ++i) {
        if (abs((int)FNT_RLE_LEVELS[i] - (int)coverage) < abs((int)FNT_RLE_LEVELS[best] - (int)coverage))
            best = i;
    }
    return best;
}

u32 RunFrom(const std::vector<u8> &levels, size_t i) {
    size_t j = i;
    while (j < levels.size() && levels[j] == levels[i]) ++j;
    return (u32)(j - i);
}

std::vector<u8> Encode(const LevelGlyph &glyph) {
    NibbleWriter grey;
    grey.Value(glyph.top);
    grey.Value(glyph.width - 1);
    grey.Value(glyph.height - 1);
    NibbleWriter twoLevel = grey;
    grey.Put(FNT_RLE_TYPE_GREY);
    for (size_t i = 0; i < glyph.levels.size();) {
        u32 level = glyph.levels[i];
        grey.Put(level);
        if (level == 0 || level == 15) {
            u32 run = RunFrom(glyph.levels, i);
            grey.Length(run);
            i += run;
        } else {
            ++i;
        }
    }
    bool onlyTwoLevels =
        std::all_of(glyph.levels.begin(), glyph.levels.end(), [](u8 l) { return l == 0 || l == 15; });
    if (!onlyTwoLevels) return grey.Bytes();
    twoLevel.Put(glyph.levels[0] ? FNT_RLE_TYPE_TWO_LEVEL_INVERSE : FNT_RLE_TYPE_TWO_LEVEL);
    for (size_t i = 0; i < glyph.levels.size();) {
        u32 run = RunFrom(glyph.levels, i);
        twoLevel.Length(run);
        i += run;
    }
    return twoLevel.Nibbles() <= grey.Nibbles() ? twoLevel.Bytes() : grey.Bytes();
}

// Decodes the encoded glyph with the program's own decoder and compares it with what was meant.
bool DecodesTo(const std::vector<u8> &encoded, const LevelGlyph &glyph) {
    FntGlyph record;
    const u8 *data = encoded.data();
    if (FntGlyphInit(&record, data, data + encoded.size(), 0, 0) != encoded.size()) return false;
    FntRle rle;
    FntRleBegin(&rle, data, data + encoded.size());
    if (rle.m_top != glyph.top || rle.m_width != glyph.width || rle.m_height != glyph.height) return false;
    for (u8 level : glyph.levels) {
        u32 value;
        if (!FntRleReadPixel(&rle, &value) || value != FNT_RLE_LEVELS[level]) return false;
    }
    return true;
}

struct RenderOptions {
    const char *font = DEFAULT_FONT;
    u32 size = BUILTIN_SIZE;
    ImgDims cell = BUILTIN_CELL;
    bool baselineGiven = false;
    u32 baseline = 0;
};

// The glyph of one code cut to the cell rows and to its ink; a code without ink becomes one blank pixel.
LevelGlyph CropToInk(const FT_Bitmap &bitmap, int firstRow, const ImgDims &cell) {
    LevelGlyph glyph;
    int rowMin = INT32_MAX, rowMax = -1, columnMin = INT32_MAX, columnMax = -1;
    auto level = [&](int row, int column) {
        return NearestLevel(bitmap.buffer[(size_t)row * (size_t)abs(bitmap.pitch) + (size_t)column]);
    };
    for (int row = 0; row < (int)bitmap.rows; ++row) {
        int cellRow = firstRow + row;
        if (cellRow < 0 || cellRow >= (int)cell.cy) continue;
        for (int column = 0; column < (int)bitmap.width; ++column) {
            if (!level(row, column)) continue;
            rowMin = std::min(rowMin, row);
            rowMax = std::max(rowMax, row);
            columnMin = std::min(columnMin, column);
            columnMax = std::max(columnMax, column);
        }
    }
    if (rowMax < 0) return glyph;
    glyph.top = (u32)(firstRow + rowMin);
    glyph.width = std::min((u32)(columnMax - columnMin + 1), FNT_RLE_MAX_VALUE + 1);
    glyph.height = std::min((u32)(rowMax - rowMin + 1), FNT_RLE_MAX_VALUE + 1);
    glyph.levels.assign((size_t)glyph.width * glyph.height, 0);
    for (u32 y = 0; y < glyph.height; ++y) {
        for (u32 x = 0; x < glyph.width; ++x) {
            glyph.levels[(size_t)y * glyph.width + x] = (u8)level(rowMin + (int)y, columnMin + (int)x);
        }
    }
    return glyph;
}

// What the rendered pixels depend on besides this tool, as two comment lines: the font (family, style,
// and its file by name, size and CRC-32) and the rasteriser (FreeType's version and TrueType interpreter).
// False with a message when the font file cannot be read.
bool DescribeInputs(FT_Library library, FT_Face face, const char *fontPath, std::string *inputs) {
    std::vector<u8> font;
    if (!ReadFile(fontPath, &font) || font.size() > 0xFFFFFFFFu) {
        fprintf(stderr, "cannot read the font %s\n", fontPath);
        return false;
    }
    FT_Int major, minor, patch;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_UInt interpreter = 0;
    FT_Property_Get(library, "truetype", "interpreter-version", &interpreter);
    const char *name = strrchr(fontPath, '/');
    char line[512];
    snprintf(line, sizeof(line),
             "//   font: %s %s (%s, %zu bytes, CRC-32 0x%08x)\n"
             "//   rasteriser: FreeType %d.%d.%d, TrueType interpreter %u\n",
             face->family_name ? face->family_name : "?", face->style_name ? face->style_name : "?",
             name ? name + 1 : fontPath, font.size(), CrcCompute(0, font.data(), (u32)font.size()), major,
             minor, patch, interpreter);
    *inputs = line;
    return true;
}

// Renders codes first .. end - 1 into one range; false with a message on failure. With inputs, also
// describes what the pixels depend on.
bool RenderRange(const RenderOptions &options, u32 first, u32 end, std::vector<u8> *range,
                 std::vector<std::vector<u8>> *glyphs, std::string *inputs = nullptr) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        fprintf(stderr, "FreeType does not start\n");
        return false;
    }
    FT_Face face;
    bool ok = false;
    if (FT_New_Face(library, options.font, 0, &face)) {
        fprintf(stderr, "cannot open the font %s\n", options.font);
    } else if (FT_Set_Pixel_Sizes(face, 0, options.size)) {
        fprintf(stderr, "the font has no size of %u pixels\n", options.size);
    } else {
        if (inputs && !DescribeInputs(library, face, options.font, inputs)) {
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return false;
        }
        // The baseline sits the font's descent above the cell's bottom unless given.
        int descent = (int)((-face->size->metrics.descender + 32) >> 6);
        int baseline = options.baselineGiven ? (int)options.baseline : (int)options.cell.cy - descent;
        ok = true;
        for (u32 code = first; code < end && ok; ++code) {
            LevelGlyph glyph;
            if (FT_Get_Char_Index(face, code)) {
                if (FT_Load_Char(face, code, FT_LOAD_RENDER) ||
                    face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
                    fprintf(stderr, "FreeType cannot render U+%04X\n", code);
                    ok = false;
                    break;
                }
                glyph = CropToInk(face->glyph->bitmap, baseline - face->glyph->bitmap_top, options.cell);
            }
            std::vector<u8> encoded = Encode(glyph);
            if (!DecodesTo(encoded, glyph)) {
                fprintf(stderr, "U+%04X does not decode as encoded\n", code);
                ok = false;
            }
            range->insert(range->end(), encoded.begin(), encoded.end());
            if (glyphs) glyphs->push_back(encoded);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

std::string CharText(u32 code) {
    char text[16];
    if (code == '\'' || code == '\\') {
        snprintf(text, sizeof(text), "'\\%c'", (char)code);
    } else if (code >= 32 && code < 127) {
        snprintf(text, sizeof(text), "'%c'", (char)code);
    } else {
        snprintf(text, sizeof(text), "U+%04X", code);
    }
    return text;
}

bool WriteBuiltinSource(const char *path, const std::vector<std::vector<u8>> &glyphs, u32 total,
                        const std::string &inputs) {
    std::string out;
    char line[1024];
    snprintf(
        line, sizeof(line),
        "// The glyph range compiled into the program: codes %u to %u for a cell of %u x %u pixels, "
        "rendered\n"
        "// with FreeType at %u pixels per em. Generated; do not edit. Made with\n"
        "//   tools/fntbuild range --builtin %s\n"
        "// The pixels depend on these inputs; a regenerated source is compared byte for byte only where\n"
        "// they are the same:\n"
        "%s",
        BUILTIN_FIRST, BUILTIN_END - 1, BUILTIN_CELL.cx, BUILTIN_CELL.cy, BUILTIN_SIZE, BUILTIN_SOURCE,
        inputs.c_str());
    out += line;
    out += "#include \"engine/gr/fnt/fntglyph.h\"\n\nnamespace {\n\n// clang-format off\nconst u8 s_glyphs[] "
           "= {\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        out += "    // " + CharText(BUILTIN_FIRST + (u32)i) + "\n";
        const std::vector<u8> &bytes = glyphs[i];
        for (size_t j = 0; j < bytes.size(); j += 16) {
            out += "   ";
            for (size_t k = j; k < std::min(j + 16, bytes.size()); ++k) {
                snprintf(line, sizeof(line), " 0x%02x,", bytes[k]);
                out += line;
            }
            out += "\n";
        }
    }
    out += "};\n// clang-format on\n\n} // namespace\n\n";
    snprintf(line, sizeof(line),
             "void FntGetBuiltinFont(u32 *firstCode, const u8 **data, u32 *bytes, ImgDims *metrics) {\n"
             "    static_assert(sizeof(s_glyphs) == %u);\n"
             "    *firstCode = %u;\n"
             "    *data = s_glyphs;\n"
             "    *bytes = sizeof(s_glyphs);\n"
             "    *metrics = {%u, %u};\n"
             "}\n",
             total, BUILTIN_FIRST, BUILTIN_CELL.cx, BUILTIN_CELL.cy);
    out += line;
    return WriteFile(path, out.data(), out.size());
}

int CommandRange(int argc, char **argv) {
    RenderOptions options;
    bool builtin = false;
    std::vector<const char *> positional;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--builtin") {
            builtin = true;
        } else if (arg == "--font" && hasValue) {
            options.font = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!ToolParseNumber(argv[++i], 1, 1000, &options.size)) return Usage();
        } else if (arg == "--cell" && hasValue) {
            if (!ParseDims(argv[++i], &options.cell)) return Usage();
        } else if (arg == "--baseline" && hasValue) {
            if (!ToolParseNumber(argv[++i], 0, 1024, &options.baseline)) return Usage();
            options.baselineGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage();
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (builtin) {
        if (positional.size() != 1 || options.size != BUILTIN_SIZE || options.baselineGiven ||
            options.cell.cx != BUILTIN_CELL.cx || options.cell.cy != BUILTIN_CELL.cy) {
            return Usage();
        }
        std::vector<u8> range;
        std::vector<std::vector<u8>> glyphs;
        std::string inputs;
        if (!RenderRange(options, BUILTIN_FIRST, BUILTIN_END, &range, &glyphs, &inputs)) return 1;
        if (!WriteBuiltinSource(positional[0], glyphs, (u32)range.size(), inputs)) {
            fprintf(stderr, "cannot write %s\n", positional[0]);
            return 1;
        }
        printf("%zu glyphs, %zu bytes\n", glyphs.size(), range.size());
        return 0;
    }
    u32 first, end;
    if (positional.size() != 3 || !ToolParseNumber(positional[0], 1, 0xffff, &first) ||
        !ToolParseNumber(positional[1], 2, 0x10000, &end) || end <= first) {
        return Usage();
    }
    std::vector<u8> range;
    if (!RenderRange(options, first, end, &range, nullptr)) return 1;
    if (!WriteFile(positional[2], range.data(), range.size())) {
        fprintf(stderr, "cannot write %s\n", positional[2]);
        return 1;
    }
    printf("%u glyphs, %zu bytes\n", end - first, range.size());
    return 0;
}

// One range command per line of the list, its arguments separated by tabs; an empty line is skipped.
int CommandRanges(int argc, char **argv) {
    if (argc != 1) return Usage();
    std::vector<u8> list;
    if (!ReadFile(argv[0], &list)) {
        fprintf(stderr, "cannot read %s\n", argv[0]);
        return 1;
    }
    std::string text(list.begin(), list.end());
    size_t start = 0;
    for (u32 line = 1; start < text.size(); ++line) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::vector<std::string> args;
        for (size_t at = start; at < stop;) {
            size_t tab = std::min(text.find('\t', at), stop);
            args.push_back(text.substr(at, tab - at));
            at = tab + 1;
        }
        start = stop + 1;
        if (args.empty()) continue;
        std::vector<char *> argv2;
        for (std::string &arg : args) argv2.push_back(arg.data());
        if (int result = CommandRange((int)argv2.size(), argv2.data())) {
            fprintf(stderr, "%s: line %u failed\n", argv[0], line);
            return result;
        }
    }
    return 0;
}

// Walks a range as the font loader does; prints every glyph.
int CommandDump(int argc, char **argv) {
    std::vector<u8> file;
    const u8 *data;
    u32 bytes, first = 0;
    ImgDims cell = {0, 0};
    if (argc == 1 && !strcmp(argv[0], "--builtin")) {
        FntGetBuiltinFont(&first, &data, &bytes, &cell);
        printf("built-in range: first U+%04X, %u bytes, cell %u x %u\n", first, bytes, cell.cx, cell.cy);
    } else if (argc == 3 && !strcmp(argv[0], "--first") && ToolParseNumber(argv[1], 1, 0xffff, &first)) {
        if (!ReadFile(argv[2], &file)) {
            fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        data = file.data();
        bytes = (u32)file.size();
        printf("%s: first U+%04X, %u bytes\n", argv[2], first, bytes);
    } else {
        return Usage();
    }
    u32 offset = 0, count = 0;
    for (u32 code = first; offset < bytes && code <= 0xffff; ++code, ++count) {
        FntGlyph glyph;
        u32 size = FntGlyphInit(&glyph, data, data + bytes, offset, 0);
        if (!size) {
            fprintf(stderr, "the glyph of %s at byte %u does not decode\n", CharText(code).c_str(), offset);
            return 1;
        }
        FntRle rle;
        FntRleBegin(&rle, data + offset, data + bytes);
        printf("%s top %u width %u height %u type %u bytes %u\n", CharText(code).c_str(), rle.m_top,
               rle.m_width, rle.m_height, rle.m_rleType, size);
        for (u32 y = 0; y < rle.m_height; ++y) {
            std::string row = "    ";
            for (u32 x = 0; x < rle.m_width; ++x) {
                u32 level;
                FntRleReadPixel(&rle, &level);
                u32 nibble = (u32)(std::find(FNT_RLE_LEVELS, FNT_RLE_LEVELS + 16, level) - FNT_RLE_LEVELS);
                row += nibble ? "0123456789abcdef"[nibble] : '.';
            }
            puts(row.c_str());
        }
        offset += size;
    }
    printf("%u glyphs\n", count);
    return 0;
}

u32 PixelArgb(u32 format, u32 argb) {
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
}

int CommandRender(int argc, char **argv) {
    u32 effects = 0;
    int i = 0;
    if (argc == 4 && !strcmp(argv[0], "--effects")) {
        if (!ToolParseNumber(argv[1], 0, 0xff, &effects)) return Usage();
        i = 2;
    }
    if (argc - i != 2) return Usage();
    std::string text = argv[i];
    const char *outPath = argv[i + 1];

    // The built-in font: its glyph table, the kerning profiles of its letters and its levels.
    u32 first, bytes;
    const u8 *data;
    ImgDims cell;
    FntGetBuiltinFont(&first, &data, &bytes, &cell);
    FntGlyphTable table;
    FntGlyphTableInit(&table);
    FntGlyphTableSetMask(&table, 128);
    for (u32 offset = 0, code = first; offset < bytes; ++code) {
        FntGlyph glyph;
        u32 size = FntGlyphInit(&glyph, data, data + bytes, offset, 0);
        if (!size) return 1;
        bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
        FntGlyphComputeProfile(&glyph, data, cell, 127, letter);
        FntGlyphTableInsert(&table, code, &glyph);
        offset += size;
    }
    const u32 spacing = (cell.cy + 23) / 24, spaceWidth = (cell.cy + 3) / 4;

    // Layout: where each glyph goes, and the line's width.
    struct Placed {
        const FntGlyph *glyph;
        u32 x;
    };
    std::vector<Placed> placed;
    FntPen pen;
    FntPenClear(&pen);
    // After a glyph with a profile, a blank or the line's start, a glyph goes after every edge without a
    // kerning gap; otherwise a glyph with a profile is kerned against the one before.
    bool previousFlag = true;
    u32 width = 0;
    for (unsigned char c : text) {
        const FntGlyph *glyph = c == ' ' ? nullptr : FntGlyphTableFind(&table, c);
        if (!glyph) {
            width = FntPenSkip(&pen, spaceWidth) + spaceWidth;
            previousFlag = true;
            continue;
        }
        const FntProfile &profile = glyph->profile;
        u32 x = FntPenPlace(&pen, profile, profile.valid && !previousFlag ? spacing : 0, previousFlag);
        width = FntPenAdvance(&pen, profile, profile.valid ? spacing : 0);
        placed.push_back({glyph, x});
        previousFlag = profile.valid != 0;
    }
    if (!width) {
        fputs("nothing to draw\n", stderr);
        return 1;
    }

    // The band of the whole line, unclipped, its pieces rendered and converted into ARGB 4444 pages.
    FntBand band;
    ImgDims extent = {width, cell.cy};
    FntBandInit(&band, (f32)cell.cy, {0, 0}, {0, 0, (f32)width, (f32)cell.cy}, extent);
    u32 pageCount;
    ImgDims pageDims, lastPageDims;
    FntBandLayoutPages(&band, &pageCount, &pageDims, &lastPageDims, nullptr, nullptr);
    std::vector<std::vector<u16>> pages(pageCount);
    for (u32 p = 0; p < pageCount; ++p) {
        const ImgDims &dims = p + 1 == pageCount ? lastPageDims : pageDims;
        pages[p].assign((size_t)dims.cx * dims.cy, 0);
    }
    FntRampSetPixelFunc(PixelArgb);
    const u32 *ramp = FntRampGet(GR_FORMAT_ARGB4444, 0xffffffff, {0, 255}, {255, 255});
    std::vector<u8> image((size_t)width * cell.cy, 0x40);
    ImgDims pieceDims;
    FntRect clip;
    for (u32 piece = 0; FntBandPiece(&band, piece, &pieceDims, &clip, nullptr); ++piece) {
        u8 *level0 = FntBandClear(&band, pieceDims);
        // Line column clip.x0 (the margin, -1 for the first piece) is band column 0.
        long long left = (i32)clip.x0;
        for (const Placed &p : placed) {
            ImgDims dims = FntGlyphGetDims(p.glyph, data);
            long long from = std::max<long long>(left - p.x, 0), to = (long long)clip.x1 - p.x;
            if (to <= from || from >= dims.cx) continue;
            FntRect glyphClip = {(u32)from, clip.y0, (u32)std::min<long long>(to, dims.cx), clip.y1};
            FntGlyphDraw(p.glyph, level0 + (p.x + from - left), data, pieceDims.cx, glyphClip);
        }
        u32 page;
        FntPos pos;
        FntBandPiecePos(&band, piece, &page, &pos);
        const ImgDims &dims = page + 1 == pageCount ? lastPageDims : pageDims;
        u8 *pageLevel = (u8 *)pages[page].data();
        FontConvert(&pageLevel, pos, dims.cx, FntBandLevels(&band), pieceDims, 1, effects, ramp, 2);
        // The piece's texels over the ground, as a quad would show them.
        for (u32 row = clip.y0; row < clip.y1; ++row) {
            for (long long column = std::max(left, 0LL); column < clip.x1 && column < width; ++column) {
                u16 texel =
                    pages[page][(size_t)(pos.y + row - clip.y0) * dims.cx + (size_t)(pos.x + column - left)];
                u32 argb = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, texel);
                u32 alpha = argb >> 24, grey = ((argb >> 16 & 255) + (argb >> 8 & 255) + (argb & 255)) / 3;
                u8 &out = image[(size_t)row * width + (size_t)column];
                out = (u8)((out * (255 - alpha) + grey * alpha + 127) / 255);
            }
        }
    }
    FntBandFree(&band);
    FntRampCacheTrim(true);

    std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(cell.cy) + "\n255\n";
    std::vector<u8> file(header.begin(), header.end());
    file.insert(file.end(), image.begin(), image.end());
    if (!WriteFile(outPath, file.data(), file.size())) {
        fprintf(stderr, "cannot write %s\n", outPath);
        return 1;
    }
    printf("%u x %u pixels, %u pages\n", width, cell.cy, pageCount);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "range") return CommandRange(argc - 2, argv + 2);
    if (command == "ranges") return CommandRanges(argc - 2, argv + 2);
    if (command == "dump") return CommandDump(argc - 2, argv + 2);
    if (command == "render") return CommandRender(argc - 2, argv + 2);
    return Usage();
}
