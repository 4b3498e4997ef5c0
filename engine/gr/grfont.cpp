/*
 * Measures lines of text and turns them into textured models. Measuring and building both run
 * LayOut, which gets glyphs from FindGlyph; a lookup may load a range and mark the font dirty, and
 * RecomputeLevels then settles levels, profiles and spacing before the glyph is used. A build goes
 * on to render band pieces into pages, copy the pages into sheets, and make one geoset and one
 * material per page. Sheets, clock and build counts live in a single GrFontModule, and the sheets
 * go with the last font. Glyph pointers hold only until their range is freed.
 */
#include "engine/gr/grfont.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/fnt/fntband.h"
#include "engine/gr/fnt/fntconv.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstring>

namespace {

// Text models: their render layer, and the material and texture flags of their pages.
constexpr u32 TEXT_LAYER = 6;
constexpr u32 PAGE_TEXOP = GR_TEXOP_BLEND_ALPHA;
constexpr u32 PAGE_TEXTURE_FLAGS = 0x19A;
constexpr u32 PAGE_MATERIAL_FLAGS = 0x3E0;
constexpr u32 PAGE_FVF = 0x101; // position and one texture-coordinate pair: FntVertex
constexpr u32 PAGE_FORMAT = GR_FORMAT_ARGB4444;
constexpr u32 PAGE_BYTES_PER_PIXEL = 2;
constexpr u32 LEVEL_FLAGS_FIXED = GR_FONT_LEVEL_SPACING | GR_FONT_LEVEL_SPACE_WIDTH;
constexpr u32 LEVEL_FLAGS_DERIVED =
    GR_FONT_LEVEL_BLACK_ZERO | GR_FONT_LEVEL_LOW | GR_FONT_LEVEL_WHITE | GR_FONT_LEVEL_HIGH;
// Build statistics: more builds than this in one frame make it hot; the pressure that triggers the trace.
constexpr u32 HOT_FRAME_BUILDS = 50;
constexpr u32 PRESSURE_LIMIT = 800;
// A longer gap than this between two updates clears the pressure instead of lowering it by one.
constexpr u32 PRESSURE_RESET_MS = 100;
constexpr wchar SPACE = 0x20;
constexpr wchar MNEMONIC = '_';

// A run of consecutive characters and, while loaded, their glyphs. A non-null m_data is the test
// for usable glyphs; m_state decides whether the file may be read and whether the data may be
// dropped.
struct GrFontRange {
    u32 m_state;
    wchar *m_path; // own copy; null for the built-in range
    u32 m_first;
    u32 m_end; // exclusive
    // The module clock at the last lookup. The clock moves only in GrFontFrameUpdate, so lookups
    // between two updates share one stamp.
    u32 m_lastUse;
    u8 *m_data; // the range's glyph data, a copy (null while not loaded)
    u32 m_bytes;
    FntGlyphTable m_table;
};

} // namespace

// Owns its ranges, which are deleted in the destructor, and stays in the module's font list from
// NewFont until then.
class CIGrFont : public CRefObject {
public:
    ~CIGrFont() override;

    // Set when glyphs arrive and cleared by RecomputeLevels. While it is set, glyphs may lack a
    // profile and the levels and spacing may be out of date.
    u32 m_dirty = 1;
    i32 m_current = -1; // the two most recently used ranges, or -1
    i32 m_previous = -1;
    ImgDims m_cellDims = {0, 0};
    u32 m_levelFlags = LEVEL_FLAGS_FIXED;
    // Derived values are written back into these fields. Flagged white, low and high restart from
    // 255, 0 and 0 at each recompute, so an earlier result does not carry over into them.
    u8 m_black = 0x00, m_low = 0xFF, m_white = 0xFF, m_high = 0xFF;
    u32 m_spacing = 0, m_spaceWidth = 0, m_middle = 0;
    TArray<GrFontRange *> m_ranges{4};
    TLink m_link;
};

namespace {

struct GrFontModule {
    TListDeclare<CIGrFont, offsetof(CIGrFont, m_link)> fonts;
    u32 clock = 0;  // TimeGetMs at the last end of frame
    u32 builds = 0; // text models built since then
    // Goes up by one for a frame above HOT_FRAME_BUILDS and down by one, not below zero, for a
    // calmer one.
    u32 hotFrames = 0;
    u32 pressure = 0;
    u32 lastUpdate = 0;
    // The font sheets, shared by every font while one exists.
    TArray<CIGrTextureSheet *> sheets{4};
};

// The module is allocated on first use and never deleted, so a font destroyed late in shutdown
// still finds its list and the sheets.
GrFontModule &Module() {
    static GrFontModule *s_module = NEW(GrFontModule)();
    return *s_module;
}

// The key has to be the one Register used. A handle that yields no font asserts, and null is
// returned if execution continues.
CIGrFont *Lookup(HGrFont font) {
    auto *ptr = (CIGrFont *)HandleGetObject(font, GR_FONT_ACCESS_KEY);
    ASSERTMSG(ptr, "fontPtr");
    return ptr;
}

bool IsLetter(u32 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x17F);
}

// Table and data go together, because the table's glyphs can only be read with these bytes. The
// path stays, so the range can be loaded again; the new state is left to the caller.
void FreeGlyphs(GrFontRange *range) {
    FntGlyphTableInit(&range->m_table);
    FREE(range->m_data);
    range->m_data = nullptr;
    range->m_bytes = 0;
}

// Enters the glyphs of the range's data for its characters from the first on. False when a glyph does not
// decode or there are more glyphs than characters; the table is then left empty.
bool ParseGlyphs(GrFontRange *range, u32 rangeIndex) {
    FntGlyphTableInit(&range->m_table);
    FntGlyphTableSetMask(&range->m_table, range->m_end - range->m_first + 1);
    const u8 *data = range->m_data, *end = data + range->m_bytes;
    // Glyphs carry no character code: they are numbered in file order. For the range 0x41 to 0x44
    // (exclusive), a file of two glyphs fills 0x41 and 0x42 and leaves 0x43 without one, which is
    // accepted. An empty file also succeeds, with an empty table.
    u32 code = range->m_first;
    for (u32 offset = 0; offset < range->m_bytes; ++code) {
        FntGlyph glyph;
        // A glyph beyond the last character gets size 0, the same as one that does not decode.
        // Size 0 must end the loop, since the offset would no longer advance.
        u32 size = code < range->m_end ? FntGlyphInit(&glyph, data, end, offset, rangeIndex) : 0;
        if (!size) {
            FntGlyphTableInit(&range->m_table);
            return false;
        }
        FntGlyphTableInsert(&range->m_table, code, &glyph);
        offset += size;
    }
    return true;
}

// Range files are downloaded content: one that cannot be opened, holds a glyph that does not decode or
// more glyphs than the range has characters is a missing file, reported once and never retried.
void LoadRange(CIGrFont *font, GrFontRange *range, u32 rangeIndex) {
    HFile file = FileOpen(range->m_path, FILE_OPEN_READ, nullptr);
    bool loaded = false;
    if (file) {
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        range->m_bytes = bytes;
        // An empty file still gets one byte, so that m_data is non-null and the range counts as
        // loaded.
        range->m_data = (u8 *)ALLOC(bytes ? bytes : 1);
        if (bytes) memcpy(range->m_data, data, bytes);
        FileUnlockData(file, data);
        HandleClose(file);
        loaded = ParseGlyphs(range, rangeIndex);
        if (!loaded) FreeGlyphs(range);
    }
    if (loaded) {
        // The new glyphs have no profiles yet, and their coverage may move the derived levels.
        font->m_dirty = 1;
        range->m_state = GR_FONT_RANGE_LOADED;
    } else {
        LogPrintfA(2, "Failed to load font range 0x%x - 0x%x", range->m_first, range->m_end);
        range->m_state = GR_FONT_RANGE_FAILED;
    }
}

// The stamp is set in every state, but only loaded ranges are ever dropped for age. Failed and
// built-in ranges pass through without a read.
void MakeLoaded(CIGrFont *font, u32 rangeIndex) {
    GrFontRange *range = font->m_ranges[rangeIndex];
    if (range->m_state == GR_FONT_RANGE_PENDING || range->m_state == GR_FONT_RANGE_UNLOADED)
        LoadRange(font, range, rangeIndex);
    range->m_lastUse = Module().clock;
}

// A negative index is the "no range" value of m_current and m_previous and covers nothing.
bool Covers(const CIGrFont *font, i32 rangeIndex, u32 c) {
    if (rangeIndex < 0) return false;
    const GrFontRange *range = font->m_ranges[(u32)rangeIndex];
    return c >= range->m_first && c < range->m_end;
}

// Works in a fixed order: levels from the data of the ranges now in memory, then their limits,
// then the glyph profiles, which need the final middle, then the spacing. Callers test m_dirty
// first.
void RecomputeLevels(CIGrFont *font) {
    ASSERTMSG(font->m_dirty, "m_dirty");
    font->m_dirty = 0;
    const u32 flags = font->m_levelFlags;
    u32 black = font->m_black, low = font->m_low, white = font->m_white, high = font->m_high;
    if (flags & LEVEL_FLAGS_DERIVED) {
        // The flagged levels start at the far end of their scale, so that the loop can lower white
        // to the smallest value found in a range and raise low and high to the largest.
        if (flags & GR_FONT_LEVEL_WHITE) white = 255;
        if (flags & GR_FONT_LEVEL_LOW) low = 0;
        if (flags & GR_FONT_LEVEL_HIGH) high = 0;
        for (u32 i = 0; i < font->m_ranges.Count(); ++i) {
            const GrFontRange *range = font->m_ranges[i];
            if (!range->m_data) continue;
            u32 counts[256];
            FntHistBuild(counts, range->m_data, range->m_data + range->m_bytes);
            if (flags & GR_FONT_LEVEL_WHITE) {
                // Values 0 and 255 are left out of the count, so empty and fully covered pixels do
                // not pull the halfway point.
                u32 value = FntHistPercentile(counts, 1, 254, 50);
                if (value < white) white = value;
            }
            if (flags & GR_FONT_LEVEL_BLACK_ZERO) black = 0;
            if (flags & GR_FONT_LEVEL_LOW) {
                // White has already been lowered for this range, so low is sought beneath it. At
                // white 1 the upper bound stays 1, because 0 would turn the interval 1 to 0
                // around.
                u32 value = FntHistPercentile(counts, 1, white == 1 ? white : white - 1, 90);
                if (value > low) low = value;
            }
            if (flags & GR_FONT_LEVEL_HIGH) {
                // The same guard at the other end: with white at 255 the lower bound stays 255, as
                // counts has no entry 256.
                u32 value = FntHistPercentile(counts, white == 255 ? white : white + 1, 255, 95);
                if (value > high) high = value;
            }
        }
    }
    // Taken before low is raised to black. With the fixed levels black 0 and low 255 it is 127.
    font->m_middle = (low + black) / 2;
    // Keeps black <= low and white <= high, the two pairs FntRampGet receives.
    if (low < black) low = black;
    if (high < white) high = white;
    font->m_black = (u8)black;
    font->m_low = (u8)low;
    font->m_white = (u8)white;
    font->m_high = (u8)high;
    for (u32 i = 0; i < font->m_ranges.Count(); ++i) {
        GrFontRange *range = font->m_ranges[i];
        if (!range->m_data) continue;
        u32 code = 0;
        // Glyphs profiled earlier are done again too, since a newly loaded range may have moved
        // the middle.
        for (FntGlyph *glyph = FntGlyphTableNext(&range->m_table, nullptr, &code); glyph;
             glyph = FntGlyphTableNext(&range->m_table, glyph, &code)) {
            FntGlyphComputeProfile(glyph, range->m_data, font->m_cellDims, font->m_middle, IsLetter(code));
        }
    }
    // Both divisions round up, so a cell height above zero never gives zero. A height of 32 gives
    // spacing 55 / 24 = 2 and space width 35 / 4 = 8.
    if (flags & GR_FONT_LEVEL_SPACING) font->m_spacing = (font->m_cellDims.cy + 23) / 24;
    if (flags & GR_FONT_LEVEL_SPACE_WIDTH) font->m_spaceWidth = (font->m_cellDims.cy + 3) / 4;
}

// The glyph of c, with its range's data; null for the space and characters no range has a glyph for.
const FntGlyph *FindGlyph(CIGrFont *font, u32 c, const u8 **data) {
    // The space leaves before the search, so it neither loads a range nor disturbs the two recent
    // ones.
    if (c == SPACE) return nullptr;
    i32 found = -1;
    if (Covers(font, font->m_current, c)) {
        found = font->m_current;
    } else if (Covers(font, font->m_previous, c)) {
        // A hit on the older range swaps the two, so text alternating between two ranges never
        // reaches the search below.
        found = font->m_previous;
        font->m_previous = font->m_current;
        font->m_current = found;
    } else {
        // Ranges are tried in the order they were added; where two overlap, the earlier one is
        // found here.
        for (u32 i = 0; i < font->m_ranges.Count(); ++i) {
            if (Covers(font, (i32)i, c)) {
                found = (i32)i;
                break;
            }
        }
        if (found < 0) return nullptr;
        font->m_previous = font->m_current;
        font->m_current = found;
    }
    MakeLoaded(font, (u32)found);
    // This has to come between the load and the return: the load may have set m_dirty, and LayOut
    // reads the glyph's profile at once.
    if (font->m_dirty) RecomputeLevels(font);
    GrFontRange *range = font->m_ranges[(u32)found];
    // A range whose file failed keeps covering its characters but has no data, so they are laid
    // out like spaces.
    if (!range->m_data) return nullptr;
    *data = range->m_data;
    return FntGlyphTableFind(&range->m_table, c);
}

// A glyph placed by the layout: its cell's left column in line pixels.
struct Placed {
    // Both pointers are borrowed from the range and would dangle after FreeGlyphs. A build draws
    // from them before it returns and trims nothing in between.
    const FntGlyph *glyph;
    const u8 *data;
    u32 x;
    bool underline; // the character after a mnemonic '_'
};

struct Layout {
    u32 chars = 0;
    u32 width = 0; // pixels
};

// Lays the text out with the pen until it passes maxPixels; the glyphs that fit go to placed when given.
Layout LayOut(CIGrFont *font, const wchar *text, u32 length, u32 flags, u32 maxPixels,
              TArray<Placed> *placed) {
    // Needed even for text without glyphs: m_spaceWidth is 0 until the first recompute.
    if (font->m_dirty) RecomputeLevels(font);
    const bool bold = (flags & GR_TEXT_BOLD) != 0;
    const bool mnemonics = (flags & GR_TEXT_MNEMONIC) != 0;
    Layout result;
    FntPen pen;
    FntPenClear(&pen);
    // previousFlag says that no spacing is owed before the next glyph. It starts true, so the line
    // does not begin with spacing.
    bool previousFlag = true, pending = false;
    for (u32 i = 0; i < length && text[i]; ++i) {
        const wchar c = text[i];
        // The mark adds no width but counts in chars, which is a position in text. In "__" the
        // first sets pending and the second, seen while pending, is drawn as an ordinary
        // underlined character.
        if (mnemonics && c == MNEMONIC && !pending) {
            pending = true;
            ++result.chars;
            continue;
        }
        const bool underline = pending;
        pending = false;
        const u8 *data = nullptr;
        const FntGlyph *glyph = FindGlyph(font, c, &data);
        // Lookups may have loaded a range and so changed the spacing.
        const u32 spacing = font->m_spacing + (bold ? 1 : 0);
        u32 width, x = 0;
        bool profile = true;
        if (glyph) {
            profile = glyph->profile.valid != 0;
            // A glyph with a valid profile passes the spacing to FntPenAdvance, so the next one
            // adds none here. After a glyph without a valid profile the spacing is still owed, and
            // a profiled glyph supplies it at this point.
            x = FntPenPlace(&pen, glyph->profile, profile && !previousFlag ? spacing : 0, previousFlag);
            width = FntPenAdvance(&pen, glyph->profile, profile ? spacing : (bold ? 1 : 0));
        } else {
            // Spaces and characters without a glyph take the space width, and they count at the
            // end of a line too.
            width = FntPenSkip(&pen, font->m_spaceWidth) + font->m_spaceWidth;
        }
        // Tested before anything is recorded, so the result describes the last character that
        // fitted. A width equal to the maximum still fits.
        if (width > maxPixels) break;
        result.width = width;
        ++result.chars;
        previousFlag = profile;
        if (glyph && placed) placed->Add({glyph, data, x, underline});
    }
    return result;
}

// Runs when the last font goes. Clearing the array lets the next font start with no sheets.
void ReleaseSheets() {
    GrFontModule &module = Module();
    for (u32 i = 0; i < module.sheets.Count(); ++i) IGrTextureSheetDestroy(module.sheets[i]);
    module.sheets.Clear();
}

// Places a page image into the first sheet with room, adding a sheet when none has; one reference.
CIGrTexture *PlacePage(void **levels, const ImgDims &pageDims, const ImgDims &cellDims, ImgRect *rect) {
    GrFontModule &module = Module();
    for (u32 i = 0; i < module.sheets.Count(); ++i) {
        if (CIGrTexture *cell =
                IGrTextureSheetAllocate(module.sheets[i], cellDims, levels, PAGE_FORMAT, pageDims, 1, rect))
            return cell;
    }
    CIGrTextureSheet *sheet = IGrTextureSheetCreate({GR_FONT_SHEET_SIZE, GR_FONT_SHEET_SIZE}, PAGE_FORMAT,
                                                    GR_TEXTURE_NO_MIP_LEVELS);
    module.sheets.Add(sheet);
    CIGrTexture *cell = IGrTextureSheetAllocate(sheet, cellDims, levels, PAGE_FORMAT, pageDims, 1, rect);
    // A fresh sheet has to take the cell, so no cell may exceed GR_FONT_SHEET_SIZE in either
    // direction.
    ASSERTMSG(cell, "cell");
    return cell;
}

// Puts the arguments in the order the ramp code calls with: destination format first, the source
// being ARGB8888.
u32 PixelFromArgb(u32 format, u32 argb) {
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
}

// A horizontal line of full coverage over line columns [from, to) in band row `row` of a piece whose
// level 0 starts at line column left (the margin column, -1 for the first piece).
void DrawLine(u8 *level0, const ImgDims &pieceDims, long long left, long long from, long long to, u32 row) {
    if (row >= pieceDims.cy) return;
    // Clipping uses signed 64-bit columns because left can be -1. With left -1 and from 0, the
    // first byte written is column 1 of the piece, and the margin column stays clear. An interval
    // outside the piece becomes empty.
    if (from < left) from = left;
    if (to > left + (long long)pieceDims.cx) to = left + (long long)pieceDims.cx;
    for (long long column = from; column < to; ++column)
        level0[(size_t)row * pieceDims.cx + (column - left)] = 255;
}

} // namespace

CIGrFont::~CIGrFont() {
    // The colour ramps are kept only for the fonts' sake: every one goes with any font.
    FntRampCacheTrim(true);
    // Unlinked before the test below, so that an empty list means this was the last font.
    m_link.Unlink();
    if (!Module().fonts.Head()) ReleaseSheets();
    for (u32 i = 0; i < m_ranges.Count(); ++i) {
        GrFontRange *range = m_ranges[i];
        FreeGlyphs(range);
        FREE(range->m_path);
        delete range;
    }
}

namespace {

// Linking makes the font visible to GrFontTrimRanges and keeps the sheets alive while it exists.
CIGrFont *NewFont(const ImgDims &cellDims, u32 levelFlags) {
    auto *font = NEW(CIGrFont)();
    font->m_cellDims = cellDims;
    font->m_levelFlags = levelFlags;
    Module().fonts.Link(font, LIST_LINK_BEFORE, nullptr);
    return font;
}

HGrFont Register(CIGrFont *font) {
    ASSERT(PropIsInteractive());
    return (HGrFont)HandleCreate(font, "HGrFont", GR_FONT_ACCESS_KEY, nullptr, nullptr);
}

GrFontRange *NewRange(u32 state, u32 first, u32 end) {
    auto *range = NEW(GrFontRange)();
    range->m_state = state;
    range->m_path = nullptr;
    range->m_first = first;
    range->m_end = end;
    range->m_lastUse = Module().clock;
    range->m_data = nullptr;
    range->m_bytes = 0;
    FntGlyphTableInit(&range->m_table);
    return range;
}

} // namespace

// Automatic levels set every flag bit. The font starts without ranges, so until GrFontAddRange its
// characters are all laid out as spaces.
HGrFont GrFontCreate(bool autoLevels, const ImgDims &cellDims) {
    return Register(NewFont(cellDims, autoLevels ? 0xFFFFFFFF : LEVEL_FLAGS_FIXED));
}

HGrFont GrFontCreateDefault() {
    u32 first, bytes;
    const u8 *data;
    ImgDims cellDims;
    FntGetBuiltinFont(&first, &data, &bytes, &cellDims);
    CIGrFont *font = NewFont(cellDims, LEVEL_FLAGS_FIXED);
    // Starts empty, with end equal to first; the loop moves m_end on by one per glyph. From first
    // 0x20, three glyphs would give an end of 0x23.
    GrFontRange *range = NewRange(GR_FONT_RANGE_BUILTIN, first, first);
    // Copied to the heap so that FreeGlyphs can release it like data read from a file.
    range->m_data = (u8 *)ALLOC(bytes);
    memcpy(range->m_data, data, bytes);
    range->m_bytes = bytes;
    // The range ends after its last glyph; the program's own data must decode whole.
    FntGlyphTableSetMask(&range->m_table, 128);
    const u8 *end = range->m_data + bytes;
    for (u32 offset = 0; offset < bytes; ++range->m_end) {
        FntGlyph glyph;
        // Range index 0 is the place this range takes in m_ranges below.
        u32 size = FntGlyphInit(&glyph, range->m_data, end, offset, 0);
        ASSERTMSG(size && offset + size <= bytes, "index <= sourceBytes");
        // When the assertion is continued, the glyphs entered so far are kept; going on with size
        // 0 would loop forever.
        if (!size) break;
        FntGlyphTableInsert(&range->m_table, range->m_end, &glyph);
        offset += size;
    }
    font->m_ranges.Add(range);
    font->m_dirty = 1;
    return Register(font);
}

void GrFontAddRange(HGrFont font, u32 first, u32 end, const wchar *path) {
    CIGrFont *ptr = Lookup(font);
    ASSERT(path);
    // The end is exclusive, so 0x10000 lets a range reach character 0xFFFF.
    ASSERT(first < end && end <= 0x10000);
    GrFontRange *range = NewRange(GR_FONT_RANGE_PENDING, first, end);
    range->m_path = StrDup(path);
    // Ranges are only appended. m_current, m_previous and the index given to the glyphs are
    // positions in this array, so removing or reordering entries would break them.
    ptr->m_ranges.Add(range);
    ptr->m_current = ptr->m_previous = -1;
}

ImgDims GrFontGetCellSize(HGrFont font) {
    return Lookup(font)->m_cellDims;
}

void GrFontMeasureText(HGrFont font, const wchar *text, u32 length, f32 maxWidth, f32 height, u32 flags,
                       u32 *chars, f32 *width) {
    CIGrFont *ptr = Lookup(font);
    ASSERT(text);
    ASSERT(height > 0);
    ASSERTMSG(chars || width, "chars || width");
    const f32 cellHeight = (f32)ptr->m_cellDims.cy;
    // The maximum in cell pixels, rounded to the nearest pixel.
    const double pixels = ((double)cellHeight * maxWidth + height * 0.5) / height;
    u32 maxPixels = 0xFFFFFFFF;
    // A double outside the range of u32 must not be converted. Larger values, and NaN, leave the
    // limit open; negative ones become 0.
    if (pixels < 4294967296.0) maxPixels = pixels > 0 ? (u32)pixels : 0;
    Layout layout = LayOut(ptr, text, length, flags, maxPixels, nullptr);
    if (chars) *chars = layout.chars;
    if (width) *width = cellHeight > 0 ? (f32)layout.width * height / cellHeight : 0;
}

HGrModel GrFontBuildModel(HGrFont font, const wchar *text, u32 length, f32 height, const GrVec3 &position,
                          const GrRect &bounds, u32 color, u32 flags) {
    CIGrFont *ptr = Lookup(font);
    ASSERT(text);
    ASSERT(height > 0);
    if (!ptr || !text || !(height > 0)) return nullptr;
    GrFontModule &module = Module();
    ++module.builds;

    // The first walk loads every range the text needs; the second places the glyphs with settled levels.
    LayOut(ptr, text, length, flags, 0xFFFFFFFF, nullptr);
    TArray<Placed> placed{32};
    // The ranges are in memory by now, so this walk loads nothing and its positions match the
    // levels used for the ramp.
    const u32 lineWidth = LayOut(ptr, text, length, flags, 0xFFFFFFFF, &placed).width;
    const u32 cellHeight = ptr->m_cellDims.cy;

    FntBand band;
    FntBandInit(&band, height, {position.x, position.y}, bounds, {lineWidth, cellHeight});
    u32 pageCount;
    ImgDims pageDims, lastPageDims;
    FntBandLayoutPages(&band, &pageCount, &pageDims, &lastPageDims, nullptr, nullptr);
    TArray<void **> pages{4};
    for (u32 page = 0; page < pageCount; ++page) {
        const ImgDims &dims = page + 1 == pageCount ? lastPageDims : pageDims;
        void **levels = ImgAlloc(PAGE_FORMAT, dims, 1, nullptr);
        // The pieces need not cover the page, so what they leave must already be transparent.
        memset(levels[0], 0, (size_t)dims.cx * dims.cy * PAGE_BYTES_PER_PIXEL);
        pages.Add(levels);
    }

    // Set before FntRampGet, which needs it to turn colours into page pixels.
    FntRampSetPixelFunc(PixelFromArgb);
    const u32 *ramp = FntRampGet(PAGE_FORMAT, color, {ptr->m_black, ptr->m_low}, {ptr->m_white, ptr->m_high});

    // Render each band piece, with its lines, and convert it into its page.
    u32 pieceCount = 0, smallestTop = 0xFFFFFFFF, largestBottom = 0;
    ImgDims pieceDims;
    FntRect clip;
    for (; FntBandPiece(&band, pieceCount, &pieceDims, &clip, nullptr); ++pieceCount) {
        u8 *level0 = FntBandClear(&band, pieceDims);
        // Line column clip.x0 (the margin column, -1 for the first piece) is band column 0.
        const long long left = (i32)clip.x0;
        for (u32 i = 0; i < placed.Count(); ++i) {
            const Placed &p = placed[i];
            const ImgDims dims = FntGlyphGetDims(p.glyph, p.data);
            // The part of the glyph inside this piece, in glyph columns. With left 100 and p.x 90,
            // from is 10 and drawing starts at piece column 0; the first ten columns belong to an
            // earlier piece.
            const long long from = left > (long long)p.x ? left - p.x : 0, to = (long long)clip.x1 - p.x;
            if (to <= from || from >= dims.cx) continue;
            const FntRect glyphClip = {(u32)from, clip.y0, (u32)(to < dims.cx ? to : dims.cx), clip.y1};
            FntGlyphDraw(p.glyph, level0 + (p.x + from - left), p.data, pieceDims.cx, glyphClip);
        }
        const u32 bottom = clip.y1 < cellHeight ? clip.y1 : cellHeight;
        if (bottom > clip.y0) {
            // The last cell row inside the clip, counted from the piece's top: for rows 0 to 40
            // and a cell height of 32 it is row 31.
            const u32 lineRow = bottom - 1 - clip.y0;
            if (flags & GR_TEXT_UNDERLINE) {
                DrawLine(level0, pieceDims, left, 0, lineWidth, lineRow);
            } else {
                for (u32 i = 0; i < placed.Count(); ++i) {
                    const Placed &p = placed[i];
                    if (!p.underline) continue;
                    DrawLine(level0, pieceDims, left, p.x, p.x + FntGlyphUnderline(p.glyph, p.data), lineRow);
                }
            }
            if (flags & GR_TEXT_STRIKE)
                DrawLine(level0, pieceDims, left, 0, lineWidth, (bottom - clip.y0) / 2);
        }
        if (clip.y0 < smallestTop) smallestTop = clip.y0;
        if (bottom > largestBottom) largestBottom = bottom;
        u32 page;
        FntPos pos;
        FntBandPiecePos(&band, pieceCount, &page, &pos);
        const ImgDims &dims = page + 1 == pageCount ? lastPageDims : pageDims;
        // Each piece is converted before the next one clears the band's shared buffer. The row
        // length is that of the page, which may be the shorter last one.
        FontConvert((u8 *const *)pages[page], pos, dims.cx, FntBandLevels(&band), pieceDims, 1, flags, ramp,
                    PAGE_BYTES_PER_PIXEL);
    }

    // Pages into the sheets. A single band needs only the rows it drew, in whole groups of four.
    TArray<CIGrTexture *> cells{4};
    TArray<ImgRect> rects{4};
    for (u32 page = 0; page < pageCount; ++page) {
        const ImgDims &dims = page + 1 == pageCount ? lastPageDims : pageDims;
        ImgDims cellDims = dims;
        if (pieceCount <= 1) {
            u32 rows = largestBottom > smallestTop ? largestBottom - smallestTop : 0;
            // Adds one to four rows to reach a multiple of four: 12 and 13 both become 16. The
            // page height still limits the result.
            rows = (rows + 4) & ~3u;
            if (rows < 4) rows = 4;
            if (rows > dims.cy) rows = dims.cy;
            cellDims.cy = rows;
        }
        ImgRect rect;
        cells.Add(PlacePage(pages[page], dims, cellDims, &rect));
        rects.Add(rect);
        FREE(pages[page]);
    }

    // The quads, their texture coordinates moved from the page into its sheet cell.
    TArray<FntVertex> vertices{64};
    TArray<u16> indices{64};
    TArray<u32> pageEnds{4};
    FntGeoBuild(height, position, bounds, {lineWidth, cellHeight}, &band, pieceCount, &vertices, &indices,
                &pageEnds);
    FntBandFree(&band);
    const f32 sheetSize = (f32)GR_FONT_SHEET_SIZE, halfTexel = 1.0f / (2 * sheetSize);
    TArray<CIGrGeoset *> geosets{4};
    TArray<CIGrMaterial *> materials{4};
    for (u32 page = 0; page < pageCount; ++page) {
        const ImgDims &dims = page + 1 == pageCount ? lastPageDims : pageDims;
        const ImgRect &rect = rects[page];
        // pageEnds has one more entry than there are pages: a page's vertices run from its own
        // entry to the next.
        const u32 first = pageEnds[page], end = pageEnds[page + 1];
        for (u32 v = first; v < end; ++v) {
            FntVertex &vertex = vertices[v];
            // For a page 128 wide at x0 64, u 0.5 becomes (64 + 64) / 256 = 0.5, then moves half a
            // texel right on even vertices and left on odd ones. Four vertices per piece keep the
            // parity the same on every page.
            vertex.u =
                (vertex.u * (f32)dims.cx + (f32)rect.x0) / sheetSize + ((v & 1) ? -halfTexel : halfTexel);
            vertex.v = (vertex.v * (f32)dims.cy + (f32)rect.y0) / sheetSize + halfTexel;
        }
        CIGrIdObject *texture = cells[page];
        const u32 texOp = PAGE_TEXOP, texFlags = PAGE_TEXTURE_FLAGS;
        materials.Add(IGrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, PAGE_MATERIAL_FLAGS,
                                        GR_SORT_DEFAULT));
        // The page's quads: six indices per piece, counted from the page's first vertex.
        geosets.Add(IGrGeosetCreate(end - first, PAGE_FVF, vertices.Ptr() + first, (end - first) / 4 * 6,
                                    indices.Ptr() + first / 4 * 6, 0));
    }
    // A position the geoset refuses (not finite) gives no model; the refusal is logged.
    bool complete = true;
    for (u32 page = 0; page < pageCount; ++page) complete = complete && geosets[page];
    CIGrModel *model = complete ? GrModelCreateInternal(pageCount, (CIGrIdObject *const *)geosets.Ptr(),
                                                        materials.Ptr(), nullptr, nullptr)
                                : nullptr;
    // Drops the references held here, on success and failure alike; a finished model keeps what it
    // needs by its own.
    for (u32 page = 0; page < pageCount; ++page) {
        cells[page]->Release();
        materials[page]->Release();
        if (geosets[page]) geosets[page]->Release();
    }
    if (!model) return nullptr;
    IGrModelSetLayer(model, TEXT_LAYER);
    if (pageCount) IGrModelResetTransform(model, 0);
    ASSERT(PropIsInteractive());
    auto handle = (HGrModel)HandleCreate(model, "HGrModel", GR_MODEL_ACCESS_KEY, nullptr, nullptr);
    // The handle keeps the model from here on.
    model->Release();
    return handle;
}

void GrFontTrimRanges() {
    GrFontModule &module = Module();
    for (CIGrFont *font = module.fonts.Head(); font; font = module.fonts.Next(font)) {
        for (u32 i = 0; i < font->m_ranges.Count(); ++i) {
            GrFontRange *range = font->m_ranges[i];
            if (range->m_state != GR_FONT_RANGE_LOADED) continue;
            // The unsigned difference stays right when the millisecond clock wraps around.
            if (module.clock - range->m_lastUse <= GR_FONT_RANGE_IDLE_MS) continue;
            // m_dirty is left alone: the levels stay as they were, so text keeps its look, until a
            // reload sets it.
            FreeGlyphs(range);
            range->m_state = GR_FONT_RANGE_UNLOADED;
        }
    }
}

void GrFontFrameUpdate() {
    GrFontModule &module = Module();
    g_grCounter[GR_COUNTER_FONTS] += module.sheets.Count();
    const u32 now = TimeGetMs();
    const u32 builds = module.builds;
    // The first hot frame only raises hotFrames; later ones also add their builds. With 500 builds
    // a frame, pressure goes 0, then 500 lowered to 499, then 999, which passes the limit and is
    // reset.
    if (builds > HOT_FRAME_BUILDS) {
        if (module.hotFrames) module.pressure += builds;
        ++module.hotFrames;
    } else {
        if (module.hotFrames) --module.hotFrames;
        module.pressure += builds;
    }
    if (module.pressure >= PRESSURE_LIMIT) {
        // Where a developer build would trace "GrFontBuildModel(): Extremely frequent calls. %u pages
        // allocated." with the sheet count.
        module.pressure = 0;
    } else if (now - module.lastUpdate > PRESSURE_RESET_MS) {
        module.pressure = 0;
    } else if (module.pressure) {
        --module.pressure;
    }
    module.lastUpdate = now;
    module.builds = 0;
    // From here on, lookups stamp their ranges with this time.
    module.clock = now;
}

void GrFontRegister() {
    static const GrFontProcs s_procs = {GrFontFrameUpdate};
    g_grFontSeam.Register(&s_procs);
}

u32 GrFontGetSheetCount() {
    return Module().sheets.Count();
}

u64 GrFontGetSheetFreeTexels(u32 sheet) {
    return GrTextureSheetFreeTexels(Module().sheets[sheet]);
}

u32 GrFontGetRangeState(HGrFont font, u32 range) {
    return Lookup(font)->m_ranges[range]->m_state;
}

// Loads nothing, so derived levels reflect only the ranges read so far.
GrFontLevels GrFontGetLevels(HGrFont font) {
    CIGrFont *ptr = Lookup(font);
    if (ptr->m_dirty) RecomputeLevels(ptr);
    return {ptr->m_black,   ptr->m_low,        ptr->m_white, ptr->m_high,
            ptr->m_spacing, ptr->m_spaceWidth, ptr->m_middle};
}
