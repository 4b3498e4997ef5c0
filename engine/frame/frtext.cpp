// The frame text layer: the interface fonts (one set per language and text-scale step, addressed by font
// slot), the text styles, line breaking and layout into one text model per line, and the decoding of coded
// strings on behalf of frames.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"
#include "engine/gr/grfont.h"
#include "engine/text/text.h"

#include <cmath>

namespace {

// One font definition; fileCount 0 with height 0 is undefined.
struct FrameFontData {
    // Height is what marks a slot as defined: gaps made while growing are zeroed, and lookups step
    // past them.
    u32 flags;
    u32 width, height;
    u32 fileCount;
    u32 firstFileName; // index into s_fileNames
    u32 firstRange;    // index into s_ranges
};
using FrameFontSlots = TArray<FrameFontData>;
// language -> scale step -> slot
TArray<TArray<FrameFontSlots *> *> s_fontLanguages;
// Names lie back to back, each with its terminator, so a definition needs only the index of its
// first character and its file count.
TArray<wchar> s_fileNames;
// One entry per file name, appended in the same order, so file i of a definition uses range
// firstRange + i.
TArray<FrameFontRange> s_ranges;

// The font cache is keyed by slot alone, so a change of language or scale has to clear it.
u32 s_curLanguage;
i32 s_curScale;

// Each entry owns its font handle, and a null font means the slot has not been built yet.
struct FrameFontCacheEntry {
    HGrFont font;
    u32 flags;
    u32 pixelHeight;
};
TArray<FrameFontCacheEntry> s_fontCache;

TArray<FrameTextStyle> s_styleData;
// Returned while no style is defined. Its color has zero alpha, so a layout made then must bring
// its own color.
const FrameTextStyle s_noStyle = {0, 0, 0, nullptr};

// A pending decode, keyed by (frame id, param) in its first two words.
struct FrameDecodeRecord {
    u32 frameId;
    u32 param;
    THashLink link;
};
THashDeclare<FrameDecodeRecord, HashKeyU64, offsetof(FrameDecodeRecord, link)> s_decodes;

// Must match how the first two words of FrameDecodeRecord read as one little-endian u64: frame id
// 5 with param 2 gives 0x0000000200000005.
u64 DecodeKey(u32 frameId, u32 param) {
    return (u64)frameId | (u64)param << 32;
}

// Falls back instead of failing: a language that is out of range or has no steps becomes language
// 0, and the step is clamped to the steps present. With three steps, -2 gives index 0 and 5 gives
// index 2. The result is null only when language 0 has no steps either, and the slot array
// returned may still be empty.
FrameFontSlots *FrameFontGetRecords(u32 language, i32 step) {
    if (!s_fontLanguages.Count()) return nullptr;
    if (language >= s_fontLanguages.Count() || !s_fontLanguages[language]->Count()) language = 0;
    TArray<FrameFontSlots *> &steps = *s_fontLanguages[language];
    if (!steps.Count()) return nullptr;
    u32 index = step < 0 ? 0 : (u32)step;
    if (index >= steps.Count()) index = steps.Count() - 1;
    return steps[index];
}

void FrameFontCacheClear() {
    for (u32 i = 0; i < s_fontCache.Count(); ++i) HandleCloseSafe(s_fontCache[i].font);
    s_fontCache.Clear();
}

// New entries are zeroed because FontCacheGet reads a null font as not built. Going from 2 entries
// to slot 5 zeroes entries 2 to 5.
void CacheEnsure(u32 slot) {
    if (slot < s_fontCache.Count()) return;
    u32 old = s_fontCache.Count();
    s_fontCache.SetCount(slot + 1);
    s_fontCache.ZeroRange(old, slot + 1 - old);
}

// The slot's cache entry, built on first use.
const FrameFontCacheEntry &FontCacheGet(u32 slot) {
    // Growing first matters: the index chosen below is never above slot, so the array does not
    // grow again and the references into it hold.
    CacheEnsure(slot);
    if (s_fontCache[slot].font) return s_fontCache[slot];
    FrameFontSlots *defs = FrameFontGetRecords(s_curLanguage, s_curScale);
    u32 index;
    if (!defs || !defs->Count()) {
        // No fonts at all: the built-in font serves every slot from entry 0.
        index = 0;
        if (!s_fontCache[0].font) s_fontCache[0] = {GrFontCreateDefault(), 0, 14};
    } else {
        // A slot past the end uses the last definition, and an undefined one the nearest defined
        // slot below it. With only slots 0 and 3 defined, slot 2 resolves to 0 and slot 9 to 3.
        index = slot < defs->Count() ? slot : defs->Count() - 1;
        while (index && !(*defs)[index].height) --index;
        // The search stops at slot 0 whether or not that is defined, so a set that has any slots
        // must define slot 0.
        ASSERTMSG((*defs)[index].height != 0, "(*fontDataArray)[fontDataIndex].height != 0");
        // The font is built under the index it resolved to, so several slots that fall back to the
        // same definition share one build.
        if (!s_fontCache[index].font) {
            const FrameFontData &data = (*defs)[index];
            FrameFontCacheEntry entry{nullptr, data.flags, 0};
            if (data.fileCount) {
                entry.font = GrFontCreate(false, {data.width, data.height});
                const wchar *name = s_fileNames.Ptr() + data.firstFileName;
                for (u32 i = 0; i < data.fileCount; ++i) {
                    const FrameFontRange &range = s_ranges[data.firstRange + i];
                    // A file with an empty name adds no range, but the step below still passes its
                    // terminator to stay in line with the ranges.
                    if (*name) GrFontAddRange(entry.font, range.first & 0xffff, range.last & 0xffff, name);
                    name += StrLen(name) + 1;
                }
                // With files, the height comes from the cell size of the font as built, not from
                // the height that was asked for.
                entry.pixelHeight = GrFontGetCellSize(entry.font).cy;
            } else {
                // A definition without files uses the built-in font and takes its height from the
                // definition.
                entry.font = GrFontCreateDefault();
                entry.pixelHeight = data.height;
            }
            s_fontCache[index] = entry;
        }
    }
    // A slot that fell back gets its own duplicate handle, so FrameFontCacheClear can close every
    // entry once without tracking sharing. Its flags are 0, not those of the definition it
    // borrowed.
    if (slot != index) {
        s_fontCache[slot] = {(HGrFont)HandleDuplicate(s_fontCache[index].font), 0, s_fontCache[index].pixelHeight};
    }
    return s_fontCache[slot];
}

float DefaultLineHeight() {
    return FrameTextStyleLineHeight(0);
}

// Pending decodes go with the frame, so none of them stays in the table under its id.
void TextStyleDestroy(FrameRecord *frame) {
    FrameDecodeCancelFrame(frame);
}

void StateNothing(FrameRecord *, u32, u32) {}

// Completion callback for TextDecode. The id and param are copied out first because the record is
// deleted before the message goes out; a handler may then start a new decode under the same key
// without meeting the old record. The id is checked since the frame may be gone by now.
void FrameDecodeDone(void *param, const wchar *text) {
    FrameDecodeRecord *record = (FrameDecodeRecord *)param;
    const u32 frameId = record->frameId;
    FrameStringMsgData data{record->param, text};
    s_decodes.Unlink(record);
    delete record;
    if (FrameIdIsValid(frameId)) FrameMsgSend(FrameFromId(frameId), FRAME_MSG_STRING, &data, nullptr);
}

// Line-breaking tables, sorted.
const u16 s_lineStartTable[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0};
// A line may not end with one of these, so no break is placed right after them; the table above
// holds those a line may not begin with. TableHas needs both in ascending order.
const u16 s_lineEndTable[] = {0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C,
                              0x2035, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x301D,
                              0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6};
// Entries added or removed have to be matched here, which catches one lost by accident.
static_assert(sizeof(s_lineStartTable) / sizeof(u16) == 71);
static_assert(sizeof(s_lineEndTable) / sizeof(u16) == 23);

// Binary search over the half-open range lo to hi. Looking for 0x3010 among the 23 line-end
// entries probes 11, 17, 14 and then 13, where it is found.
bool TableHas(const u16 *table, u32 count, u32 c) {
    u32 lo = 0, hi = count;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (table[mid] == c) return true;
        if (table[mid] < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

// The consumed count includes the whitespace swallowed at the break, the drawn count does not. If
// "ab cd" breaks at its space, drawn is 2 and consumed is 3.
struct LineRec {
    const wchar *start;
    u32 drawn, consumed;
    float width;
};

} // namespace

// Fonts.
void FrameFontDefine(u32 language, u32 scaleStep, u32 slot, u32 flags, const u32 extents[2], u32 fileCount,
                     const wchar *const *fileNames, const FrameFontRange *charRange) {
    ASSERTMSG(extents[1], "extents.y");
    ASSERTMSG(!fileCount || fileNames, "!fileCount || filenames");
    ASSERTMSG(!fileCount || charRange, "!fileCount || charRange");
    while (s_fontLanguages.Count() <= language) s_fontLanguages.Add(NEW(TArray<FrameFontSlots *>){64});
    TArray<FrameFontSlots *> &steps = *s_fontLanguages[language];
    while (steps.Count() <= scaleStep) steps.Add(NEW(FrameFontSlots){64});
    FrameFontSlots &slots = *steps[scaleStep];
    // Slots may be defined in any order; those skipped over are zeroed and so count as undefined.
    if (slots.Count() <= slot) {
        u32 old = slots.Count();
        slots.SetCount(slot + 1);
        slots.ZeroRange(old, slot + 1 - old);
    }
    FrameFontData &data = slots[slot];
    // A slot that has files cannot be defined a second time.
    ASSERTMSG(data.fileCount == 0, "data->fileCount == 0");
    data.flags = flags;
    data.width = extents[0];
    data.height = extents[1];
    data.fileCount = fileCount;
    // Indices are stored rather than pointers because both arrays can move as later definitions
    // are added.
    data.firstFileName = s_fileNames.Count();
    data.firstRange = s_ranges.Count();
    for (u32 i = 0; i < fileCount; ++i) {
        const wchar *name = fileNames[i] ? fileNames[i] : u"";
        s_fileNames.AddCount(name, StrLen(name) + 1);
        s_ranges.Add(charRange[i]);
    }
}

// Each output is optional. The font returned is a duplicate that the caller has to close, and the
// height is converted from pixels by the size of one pixel.
void FrameFontGet(u32 slot, HGrFont *font, float *height, u32 *flags) {
    const FrameFontCacheEntry &entry = FontCacheGet(slot);
    if (font) *font = (HGrFont)HandleDuplicate(entry.font);
    if (height) *height = FrameRectGetPixel() * (float)entry.pixelHeight;
    if (flags) *flags = entry.flags;
}

// Negative steps shrink by a tenth each, so -3 gives 0.7; at -10 the factor would reach 0, hence
// the assertion. Other steps compare slot 0 of the current set with slot 0 of language 0, step 0:
// heights 18 and 12 give 1.5.
float FrameFontGetScaleFactor() {
    ASSERTMSG(s_curScale > -10, "s_curScale > -10");
    if (s_curScale < 0) return 1.0f + 0.1f * (float)s_curScale;
    FrameFontSlots *base = FrameFontGetRecords(0, 0);
    FrameFontSlots *now = FrameFontGetRecords(s_curLanguage, s_curScale);
    // Without two different sets to compare, or with a zero base height to divide by, the factor
    // is 1.
    if (base == now || !base || !now || !base->Count() || !now->Count() || !(*base)[0].height) return 1.0f;
    return (float)(*now)[0].height / (float)(*base)[0].height;
}

void FrameFontSetLanguage(u32 language) {
    s_curLanguage = language;
    FrameFontCacheClear();
}

void FrameFontSetScale(i32 step) {
    ASSERTMSG(step > -10, "s_curScale > -10");
    s_curScale = step;
    FrameFontCacheClear();
}

// Only reports the current step; nothing is recomputed here.
i32 FrameRefreshTextScale() {
    return s_curScale;
}

// Closes the cached fonts but keeps the definitions, so a later lookup can build them again.
// FrameTextReset drops both.
void FrameFontShutdown() {
    FrameFontCacheClear();
}

// Styles.
void FrameTextStyleSet(u32 style, u32 fontSlot, u32 flags, const u8 *color, const wchar *markupTag) {
    // FrameTextStyleGet skips styles with zero alpha, so a style stored that way could not be
    // selected.
    ASSERTMSG(color[3] != 0, "color.a != 0");
    while (s_styleData.Count() <= style) s_styleData.Add({0, 0, 0xFFFFFFFF, nullptr});
    // The first color byte goes into the lowest bits and alpha into the top: 0x10, 0x20, 0x30,
    // 0xFF become 0xFF302010.
    s_styleData[style] = {fontSlot, flags,
                          (u32)color[0] | (u32)color[1] << 8 | (u32)color[2] << 16 | (u32)color[3] << 24,
                          markupTag};
}

// Styles without a tag are skipped, the lowest matching index wins, and -1 means no match.
i32 FrameTextStyleFind(const wchar *markupTag) {
    ASSERTMSG(markupTag, "textMlFontTag");
    for (u32 i = 0; i < s_styleData.Count(); ++i) {
        if (s_styleData[i].markupTag && !StrCmpI(s_styleData[i].markupTag, markupTag)) return (i32)i;
    }
    return -1;
}

// An index past the end takes the last style, so with five styles 9 becomes 4. A negative style
// cast to unsigned by a caller ends up there too.
const FrameTextStyle &FrameTextStyleGet(u32 style) {
    if (!s_styleData.Count()) return s_noStyle;
    if (style >= s_styleData.Count()) style = s_styleData.Count() - 1;
    while (style && !(s_styleData[style].color >> 24)) --style;
    ASSERTMSG(s_styleData[style].color >> 24, "s_styleData[style].color.a != 0");
    return s_styleData[style];
}

float FrameTextStyleLineHeight(i32 style) {
    float height = 0;
    FrameFontGet(FrameTextStyleGet((u32)style).fontSlot, nullptr, &height, nullptr);
    return height;
}

void FrameTextSetStyle(FrameRecord *frame, i32 style) {
    frame->m_textStyle = (u32)style;
}

// Of the glyph effects 0x01, 0x08, 0x40 and 0x10 only the first present in that order stays.
u32 FrameTextCombineFontFlags(u32 flags) {
    static const u32 order[] = {0x01, 0x08, 0x40, 0x10};
    const u32 all = 0x01 | 0x08 | 0x40 | 0x10;
    // For example, 0x4A holds 0x40, 0x08 and 0x02. 0x08 comes first in the order, so 0x40 is
    // dropped and the result is 0x0A.
    for (u32 bit : order) {
        if (flags & bit) return (flags & ~all) | bit;
    }
    return flags;
}

// Breaking.
bool FrameTextIsCjk(u32 c) {
    // Ideographs, kana, Hangul syllables and full-width forms, which can be broken between
    // characters without a space.
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

bool FrameTextCanBreakBefore(const wchar *position, const wchar *lineStart) {
    const u32 c = *position;
    // At the start of a line there is no previous character to look at, and only whitespace may be
    // broken on, since swallowing it still moves the text forward.
    if (position == lineStart) return c <= 32;
    const u32 q = position[-1];
    // Without whitespace here, one of the two neighbors has to be CJK; this keeps words in other
    // scripts whole.
    if (c > 32 && !FrameTextIsCjk(c) && !FrameTextIsCjk(q)) return false;
    if (TableHas(s_lineStartTable, sizeof(s_lineStartTable) / sizeof(u16), c)) return false;
    if (TableHas(s_lineEndTable, sizeof(s_lineEndTable) / sizeof(u16), q)) return false;
    return true;
}

// Takes one line from cursor and returns where the next one begins, lowering remaining by the
// characters passed. The measured fit is cut at a newline, then moved back to the nearest allowed
// break. The offset is the space already used on the line and narrows only the first measurement.
const wchar *FrameTextFitLine(const wchar *cursor, u32 *remaining, float width, float offset, u32 layoutFlags,
                              HGrFont font, float height, u32 fontFlags, u32 *drawn, float *lineWidth) {
    u32 n = 0;
    float fitWidth = 0;
    GrFontMeasureText(font, cursor, *remaining, width - offset, height, fontFlags, &n, &fitWidth);
    *lineWidth = fitWidth;
    if (layoutFlags & FRAME_TEXT_SINGLE_LINE) {
        *drawn = n;
        *remaining -= n;
        return cursor + n;
    }
    const wchar *e = cursor + n;
    // A newline inside the fitted part ends the line early; being whitespace, it is then swallowed
    // as the break character.
    for (const wchar *p = cursor; p < cursor + n; ++p) {
        if (*p == '\n') {
            e = p;
            break;
        }
    }
    const wchar *next;
    u32 lineDrawn;
    // The rest of the text fits, so no break is looked for and trailing spaces stay drawn.
    if (!*e || (u32)(e - cursor) == *remaining) {
        lineDrawn = (u32)(e - cursor);
        next = e;
    } else {
        const wchar *b = e;
        while (b >= cursor && !FrameTextCanBreakBefore(b, cursor)) --b;
        if (b >= cursor) {
            // Whitespace at the break belongs to this line and is not shown on the next, while a
            // CJK character at the break starts the next line.
            next = *b <= 32 ? b + 1 : b;
            const wchar *end = b;
            while (end > cursor && end[-1] <= 32) --end;
            lineDrawn = (u32)(end - cursor);
        } else if (offset > 0) {
            // No break fits beside the text already on this line, so the line stays empty and the
            // same text is tried again at full width below. Only the first line has an offset, so
            // this happens once at most.
            lineDrawn = 0;
            next = cursor;
        } else {
            // A word wider than a whole line is cut where the measurement stopped.
            lineDrawn = (u32)(e - cursor);
            next = e;
        }
    }
    // The first measurement covered n characters, so a shorter line is measured again; with
    // nothing drawn its width is 0.
    if (lineDrawn != n) {
        float measured = 0;
        if (lineDrawn) GrFontMeasureText(font, cursor, lineDrawn, width, height, fontFlags, nullptr, &measured);
        *lineWidth = measured;
    }
    *drawn = lineDrawn;
    *remaining -= (u32)(next - cursor);
    return next;
}

void FrameTextLayout(FrameRecord *frame, const wchar *text, u32 chars, const FrameRect *rectIn, u32 layoutFlags,
                     i32 style, u32 extraFontFlags, u32 color, FrameTextParams *paramsIn,
                     TArray<HGrModel> *models) {
    ASSERTMSG(text, "text");
    ASSERTMSG(paramsIn || models, "params || models");
    // The default style means the one set on the frame, or style 0 when there is no frame.
    const u32 styleIndex = style == FRAME_TEXT_STYLE_DEFAULT ? (frame ? frame->m_textStyle : 0) : (u32)style;
    const FrameTextStyle &styleRec = FrameTextStyleGet(styleIndex);
    HGrFont font = nullptr;
    float fontHeight = 0;
    u32 fontFlags = 0;
    FrameFontGet(styleRec.fontSlot, &font, &fontHeight, &fontFlags);
    ASSERTMSG(fontHeight != 0, "fontHeight");
    fontFlags = FrameTextCombineFontFlags(extraFontFlags | styleRec.flags | fontFlags);
    // Zero alpha asks for the style's own color.
    if (!(color >> 24)) {
        color = styleRec.color;
        ASSERTMSG(color >> 24, "color.a");
    }
    FrameTextParams zero{};
    FrameTextParams &params = paramsIn ? *paramsIn : zero;
    const bool wantBounds = params.flags & FRAME_TEXT_PARAM_BOUNDS;
    const bool wantChars = params.flags & FRAME_TEXT_PARAM_CHARS;
    const bool wantLines = params.flags & FRAME_TEXT_PARAM_LINE_DATA;
    FrameVec2 *pen = (params.flags & FRAME_TEXT_PARAM_PEN) ? params.pen : nullptr;
    if (wantBounds) ASSERTMSG(params.bounds, "params->bounds");
    if (wantChars) ASSERTMSG(params.chars, "params->chars");
    if (wantLines) ASSERTMSG(params.lineData, "params->lineData");

    FrameRect rect = *rectIn;
    // Y grows upward and y1 is the top edge. The pen's y is an offset from that top, negative once
    // lines have been laid out, and the result is kept from falling below the bottom edge.
    if (pen) rect.y1 = std::max(rect.y0, pen->y + rect.y1);
    float availWidth = 0, availHeight = 0;
    if (rect.x0 <= rect.x1 && rect.y0 <= rect.y1) {
        availWidth = rect.x1 - rect.x0;
        availHeight = rect.y1 - rect.y0;
    }
    u32 maxLines;
    if (layoutFlags & FRAME_TEXT_SINGLE_LINE) {
        maxLines = 1;
    } else if (availHeight > 4194303.0f) {
        maxLines = 1000;
    } else {
        // Each line but the last carries a gap of 2, so n lines need n * (height + 2) - 2. The
        // result is rounded: height 14 in a space of 40 gives 42 / 16 = 2.625, so 3 lines, and at
        // least one line is laid out.
        maxLines = (u32)std::lround((availHeight + 2) / (fontHeight + 2));
        if (!maxLines) maxLines = 1;
    }

    TArray<LineRec> lines{16};
    const wchar *cursor = text;
    u32 remaining = chars;
    // The line limit also ends the loop when a line takes no characters.
    while (lines.Count() < maxLines && remaining && *cursor) {
        const float offset = pen && !lines.Count() ? pen->x : 0;
        LineRec line{cursor, 0, 0, 0};
        cursor = FrameTextFitLine(cursor, &remaining, availWidth, offset, layoutFlags, font, fontHeight, fontFlags,
                                  &line.drawn, &line.width);
        line.consumed = (u32)(cursor - line.start);
        lines.Add(line);
    }

    if (wantLines) params.lineData->Reserve(lines.Count());
    if (wantChars) *params.chars = (u32)(cursor - text);
    // Starts inside out so that the min and max below can grow it around the lines. If no line
    // follows it stays that way, which FrameMeasureText checks for.
    if (wantBounds) *params.bounds = {rect.x1, rect.y1, rect.x0, rect.y0};

    const float pixel = FrameRectGetPixel();
    float y;
    if (layoutFlags & FRAME_TEXT_BOTTOM) {
        // Places the first line so that the last one ends on the bottom edge: three lines of
        // height 14 above y0 = 0 start at 32.
        y = rect.y0 + (float)(lines.Count() - 1) * (fontHeight + 2);
    } else if (layoutFlags & FRAME_TEXT_VCENTER) {
        // Centers the whole block: two lines of 14 are 30 high, so between 0 and 100 the first has
        // its lower edge at 50 + 15 - 14 = 51.
        y = (rect.y0 + rect.y1) / 2 + ((float)lines.Count() * (fontHeight + 2) - 2) / 2 - fontHeight;
    } else {
        y = rect.y1 - fontHeight;
    }
    y = std::min(y, rect.y1);

    for (u32 i = 0; i < lines.Count(); ++i) {
        const LineRec &line = lines[i];
        float x;
        if (layoutFlags & FRAME_TEXT_RIGHT)
            x = rect.x1 - line.width;
        else if (layoutFlags & FRAME_TEXT_CENTER)
            x = (rect.x0 + rect.x1) / 2 - line.width / 2;
        else
            x = rect.x0;
        if (pen) {
            if (!i) {
                // The bounds take in the indent before the pen, so the start of the line is
                // recorded before x is shifted.
                if (wantBounds) params.bounds->x0 = x;
                // Centered text moves by half the pen offset, which centers it in what is left of
                // the line. In a width of 100 with the pen at 20, a line of 40 moves from 30 to 40
                // and so spans 40 to 80.
                x += (layoutFlags & (FRAME_TEXT_CENTER | FRAME_TEXT_RIGHT)) == FRAME_TEXT_CENTER ? pen->x / 2
                                                                                                 : pen->x;
            } else {
                pen->y -= fontHeight + 2 * pixel;
            }
            // Leaves the pen at the end of this line, relative to the left edge, so another call
            // can continue from there.
            pen->x = x + line.width - rect.x0;
        }
        // Snaps the origin to whole pixels: with a pixel of 0.5, 3.3 becomes 3.5. The bounds and
        // line data use the snapped values too.
        const float ys = std::nearbyint(y / pixel) * pixel;
        const float xs = std::nearbyint(x / pixel) * pixel;
        const FrameRect lineRect{xs, ys, xs + line.width, ys + fontHeight};
        if (wantBounds) {
            FrameRect &b = *params.bounds;
            b.x0 = std::min(b.x0, lineRect.x0);
            b.y0 = std::min(b.y0, lineRect.y0);
            b.x1 = std::max(b.x1, lineRect.x1);
            b.y1 = std::max(b.y1, lineRect.y1);
        }
        if (wantLines) {
            params.lineData->Add(
                {line.start, line.drawn, line.consumed, lineRect.x0, lineRect.y0, lineRect.x1, lineRect.y1});
        }
        if (models && fontHeight != 0) {
            HGrModel model = GrFontBuildModel(font, line.start, line.drawn, fontHeight, {xs, ys, 0},
                                              {lineRect.x0, lineRect.y0, lineRect.x1, lineRect.y1}, color,
                                              fontFlags);
            if (model) models->Add(model);
        }
        y -= fontHeight + 2 * pixel;
    }
    // Closes the duplicate from FrameFontGet, so an early return added above would have to do the
    // same.
    HandleClose(font);
}

// Decoding.
void FrameDecodeString(u32 frameId, const wchar *codedString, u32 param) {
    ASSERTMSG(codedString, "string");
    const u64 key = DecodeKey(frameId, param);
    // A frame has one pending decode per param, and a newer request replaces the older. The cancel
    // has to come before the delete because the decoder was given this record as its callback
    // parameter.
    if (FrameDecodeRecord *old = s_decodes.Find(key)) {
        TextDecodeCancel(FrameDecodeDone, old);
        s_decodes.Unlink(old);
        delete old;
    }
    FrameDecodeRecord *record = NEW(FrameDecodeRecord){frameId, param, {}};
    // Linked before decoding starts, because FrameDecodeDone unlinks and deletes the record. It
    // must not be touched after TextDecode.
    s_decodes.Add(record, HashU64(key));
    TextDecode(codedString, FrameDecodeDone, record);
}

void FrameDecodeCancelFrame(FrameRecord *frame) {
    const u32 frameId = frame->m_msg.m_id;
    for (FrameDecodeRecord *record = s_decodes.Head(); record;) {
        // The next record is fetched first, since this one may be deleted.
        FrameDecodeRecord *next = s_decodes.Next(record);
        if (record->frameId == frameId) {
            TextDecodeCancel(FrameDecodeDone, record);
            s_decodes.Unlink(record);
            delete record;
        }
        record = next;
    }
}

u32 FrameDecodePendingCount() {
    u32 count = 0;
    for (FrameDecodeRecord *record = s_decodes.Head(); record; record = s_decodes.Next(record)) ++count;
    return count;
}

// Frees the step and slot arrays, which are held by pointer, and empties the name and range arrays
// together with the definitions that index them. Fonts and styles can then be defined from
// scratch.
void FrameTextReset() {
    FrameFontCacheClear();
    for (u32 language = 0; language < s_fontLanguages.Count(); ++language) {
        TArray<FrameFontSlots *> *steps = s_fontLanguages[language];
        for (u32 step = 0; step < steps->Count(); ++step) delete (*steps)[step];
        delete steps;
    }
    s_fontLanguages.Clear();
    s_fileNames.Clear();
    s_ranges.Clear();
    s_styleData.Clear();
    s_curLanguage = 0;
    s_curScale = 0;
}

namespace {
// Definitions live as long as the program.
struct FrameTextAtExit {
    // Declared after the arrays in this file, so it is destroyed before them and they still exist
    // when the reset runs.
    ~FrameTextAtExit() { FrameTextReset(); }
} s_atExit;
} // namespace

void FrameTextRegister() {
    // Static because the seam is handed its address, which has to outlive this call.
    static const FrameTextStyleProcs procs = {StateNothing, DefaultLineHeight, TextStyleDestroy};
    g_frameTextStyleSeam.Register(&procs);
    static const FrameFontProcs fonts = {FrameFontGetScaleFactor, FrameFontShutdown};
    g_frameFontSeam.Register(&fonts);
}
