// The markup walk: tags, parameters, values, colour classes, diagnostics and the layout of a marked-up
// text into a rectangle (y grows upward; the text starts at the top and moves down).
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/tokentable.h"
#include "engine/controls/ctlmlint.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

using namespace CtlTextMl;

namespace {

// How a parameter's value is written, which is what ConvertParamSeries switches on to pick a
// reader. KIND_COLOR goes through the same reader as KIND_UNSIGNED; the two differ in which error
// is logged when the value can't be read.
enum ParamKind : u32 { KIND_ALIGNMENT, KIND_COORDINATE, KIND_UNSIGNED, KIND_COLOR, KIND_TEXT };

// Indexed by parameter number, so the rows must stay in the order of the PARAM_ constants. A
// shifted row would send a value to the wrong reader.
constexpr ParamKind s_paramKinds[TAG_PARAMS] = {
    KIND_ALIGNMENT, KIND_COORDINATE, KIND_UNSIGNED,   KIND_UNSIGNED,   KIND_COLOR,    KIND_COORDINATE,
    KIND_COLOR,     KIND_UNSIGNED,   KIND_COORDINATE, KIND_COORDINATE, KIND_UNSIGNED, KIND_TEXT,
};

// Keyword tables, built on first use. Names are tried in this order: the first that is a prefix wins.
const CTokenTable &TagTable() {
    // A longer name must stand before a shorter one that begins it. With "<b" ahead of "<br", the
    // text "<br>" would open a bold tag and leave "r" to be read as a parameter name.
    static const CTokenPair pairs[] = {
        {u"<brx", TAG_BRX},
        {u"<br", TAG_BR},
        {u"<img", TAG_IMG},
        {u"<p", TAG_P},
        {u"<quote", TAG_QUOTE},
        {u"<a", (i32)(TAG_A | TAG_OPEN)},
        {u"</a", (i32)(TAG_A | TAG_CLOSE)},
        {u"<b", (i32)(TAG_B | TAG_OPEN)},
        {u"</b", (i32)(TAG_B | TAG_CLOSE)},
        {u"<c", (i32)(TAG_C | TAG_OPEN)},
        {u"</c", (i32)(TAG_C | TAG_CLOSE)},
        {u"<font", (i32)(TAG_FONT | TAG_OPEN)},
        {u"</font", (i32)(TAG_FONT | TAG_CLOSE)},
        {u"<indent", (i32)(TAG_INDENT | TAG_OPEN)},
        {u"</indent", (i32)(TAG_INDENT | TAG_CLOSE)},
        {u"<li", (i32)(TAG_LI | TAG_OPEN)},
        {u"</li", (i32)(TAG_LI | TAG_CLOSE)},
        {u"<u", (i32)(TAG_U | TAG_OPEN)},
        {u"</u", (i32)(TAG_U | TAG_CLOSE)},
        {u"<s", (i32)(TAG_S | TAG_OPEN)},
        {u"</s", (i32)(TAG_S | TAG_CLOSE)},
    };
    static CTokenTable s_table;
    // The initialiser of this static runs once, on the first call, and fills the table declared
    // above it. The comma expression is there to turn the Init call into a value that a static can
    // hold.
    static bool s_built = (s_table.Init(arrsize(pairs), pairs), true);
    (void)s_built;
    return s_table;
}

const CTokenTable &ParamTable() {
    // The "=" belongs to the name, so "size (8,8)" is not a size parameter. The bare "=" is the
    // tag's own value, as in "<c=#FF0000>" or "<quote=5>".
    static const CTokenPair pairs[] = {
        {u"halign=", PARAM_HALIGN},
        {u"artSize=", PARAM_ART_SIZE},
        {u"consumeV=", PARAM_CONSUME_V},
        {u"fileId=", PARAM_FILE_ID},
        {u"color=", PARAM_COLOR},
        {u"size=", PARAM_SIZE},
        {u"hoverColor=", PARAM_HOVER_COLOR},
        {u"textFlow=", PARAM_TEXT_FLOW},
        {u"viewPos=", PARAM_VIEW_POS},
        {u"viewSize=", PARAM_VIEW_SIZE},
        {u"=", PARAM_VALUE},
        {u"text=", PARAM_TEXT},
    };
    static CTokenTable s_table;
    static bool s_built = (s_table.Init(arrsize(pairs), pairs), true);
    (void)s_built;
    return s_table;
}

const CTokenTable &AlignTable() {
    // Keywords are matched as prefixes of the remaining text, with nothing required after them.
    // Whatever follows the keyword is then read as the next parameter name.
    static const CTokenPair pairs[] = {
        {u"center", HALIGN_CENTER},
        {u"left", HALIGN_LEFT},
        {u"right", HALIGN_RIGHT},
    };
    static CTokenTable s_table;
    static bool s_built = (s_table.Init(arrsize(pairs), pairs), true);
    (void)s_built;
    return s_table;
}

const CTokenTable &ColorTable() {
    // Class names for "@" values, each an opaque colour with alpha in the top byte. The casts are
    // needed because a token value is signed; ConvertParamUnsigned casts it back.
    static const CTokenPair pairs[] = {
        {u"CinName", (i32)0xFFFFD373},       {u"ItemCommon", (i32)0xFFFFFFFF},
        {u"ItemEnhance", (i32)0xFFA0F5F8},   {u"ItemUncommon", (i32)0xFFB38AEC},
        {u"ItemRare", (i32)0xFFFFD24F},      {u"ItemUnique", (i32)0xFF00FF00},
        {u"ItemUniquePvp", (i32)0xFFED1C24}, {u"ItemDull", (i32)0xFFA0A0A0},
        {u"ItemBasic", (i32)0xFFFFFFFF},     {u"ItemBonus", (i32)0xFFA0F5F8},
        {u"ItemAssign", (i32)0xFF6CC16D},    {u"ItemCustom", (i32)0xFFA0A0A0},
        {u"ItemRestrict", (i32)0xFFF67D4D},  {u"ItemSell", (i32)0xFFFFFF00},
        {u"Label", (i32)0xFFFFEAB8},         {u"Quest", (i32)0xFF00FF00},
        {u"SkillDull", (i32)0xFFA0A0A0},     {u"Warning", (i32)0xFFED0002},
    };
    static CTokenTable s_table;
    static bool s_built = (s_table.Init(arrsize(pairs), pairs), true);
    (void)s_built;
    return s_table;
}

// One open tag with a copy of its parameters, kept until its closing tag so that the style can be
// rebuilt from scratch after any change of the stack.
struct TagEntry {
    // The tag number without its TAG_OPEN and TAG_CLOSE bits, so that a closing tag compares equal
    // to its opening one.
    u32 tagId;
    ParamSeries params;
};

// The open tags of the running walk; emptied at the start of every walk, its storage kept.
TArray<TagEntry> &TagStack() {
    // One stack serves every walk, so walks can't be nested: a callback that called Markup would
    // empty the outer walk's open tags.
    static TArray<TagEntry> s_stack{1};
    return s_stack;
}

// An image that narrows the text rectangle, remembered until CtlTextMlFlowPop finds that the text
// has passed its bottom.
struct FlowEntry {
    // Nonzero when the text returns to the full width on a new line once the image is passed. Zero
    // leaves the column and the pen as they are.
    u32 textFlow;
    FrameRect image;
};

bool IsSpace(wchar ch) {
    // The range 9 to 13 runs from tab to carriage return, so line breaks inside a tag separate
    // parameters too.
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

const wchar *SkipSpace(const wchar *text) {
    while (IsSpace(*text)) ++text;
    return text;
}

// To the next white space, ">" or the end.
const wchar *SkipItem(const wchar *text) {
    while (*text && *text != '>' && !IsSpace(*text)) ++text;
    return text;
}

// Returns -1 for anything that is no hex digit, the terminator included, so digit loops stop at
// the end of the text without a test of their own.
int HexDigit(wchar ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Diagnostics: formatted, cut after the first ">" so that a context shows up to the end of its tag, and
// logged with severity 2.
void Diagnose(const wchar *format, ...) {
    ASSERTMSG(format, "format");
    wchar line[LOG_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintf(line, arrsize(line), format, args);
    va_end(args);
    // The write to close[1] stays inside the buffer, because a found ">" has at least the
    // terminator after it.
    if (wchar *close = StrChr(line, '>')) close[1] = 0;
    // The finished line goes through "%s" because it quotes user text, in which a percent sign
    // would otherwise be taken as a format.
    LogPrintf(2, u"%s", line);
}

bool RectIsEmpty(const FrameRect &rect) {
    // An inverted rectangle counts as empty as well. MarkupTagImage relies on this test to report
    // that no column is left beside an image.
    return rect.x0 >= rect.x1 || rect.y0 >= rect.y1;
}

float LineHeightOf(const CtlTextMlStyle &style, float defaultLineHeight) {
    // A style of -1 means no named style is set, and the height given by the caller applies.
    return style.textStyle == -1 ? defaultLineHeight : FrameTextStyleGetHeight(style.textStyle);
}

// A name value of "@" or "$": up to the next white space or ">" (at most 79 characters).
const wchar *ReadName(const wchar *text, wchar (&name)[80], bool *tooLong) {
    u32 count = 0;
    *tooLong = false;
    // An overlong name is still walked to its end while the characters beyond 79 are dropped. The
    // flag lets the caller refuse it instead of looking up a cut name.
    while (*text && *text != '>' && !IsSpace(*text)) {
        if (count < arrsize(name) - 1) {
            name[count++] = *text;
        } else {
            *tooLong = true;
        }
        ++text;
    }
    name[count] = 0;
    return text;
}

u8 LightenChannel(u32 color, u32 shift) {
    u32 channel = (color >> shift) & 0xFF;
    // Adds 30 and stops at 255, so a bright channel doesn't wrap round to dark: 96 becomes 126,
    // while 240 becomes 255.
    return (u8)(channel > 225 ? 255 : channel + 30);
}

// The current style from the base style and every open tag, bottom up.
void CtlTextMlStyleFromTags(const CtlTextMlStyle &base, CtlTextMlStyle *style) {
    *style = base;
    const TArray<TagEntry> &stack = TagStack();
    // Later entries override earlier ones, so the innermost colour or font wins. Indent levels add
    // up instead, and a nested list moves further in.
    for (u32 i = 0; i < stack.Count(); ++i) {
        const ParamSeries &params = stack[i].params;
        switch (stack[i].tagId) {
        case TAG_A:
            style->inAnchor = 1;
            // An anchor without a value gets (u32)-1, so a value left by an outer anchor doesn't
            // show through.
            style->anchorValue = params.Has(PARAM_VALUE) ? params.value : (u32)-1;
            if (params.Has(PARAM_COLOR)) {
                u32 color = params.color;
                style->anchorColor = color;
                // Without a hover colour of its own, the anchor gets its colour lightened channel
                // by channel, alpha kept: 0xFF60C8F0 gives 0xFF7EE6FF. This must run before the
                // explicit hoverColor below, which overwrites it.
                style->anchorHoverColor = (color & 0xFF000000) | ((u32)LightenChannel(color, 16) << 16) |
                                          ((u32)LightenChannel(color, 8) << 8) | LightenChannel(color, 0);
            }
            if (params.Has(PARAM_HOVER_COLOR)) style->anchorHoverColor = params.hoverColor;
            if (params.Has(PARAM_TEXT)) {
                StrCopy(style->anchorText, params.text, arrsize(style->anchorText));
            } else {
                // Cleared because the style may still hold the text of an outer anchor or of the
                // base style.
                style->anchorText[0] = 0;
            }
            break;
        case TAG_B: style->textFlags |= 1; break;
        case TAG_U: style->textFlags |= 0x100; break;
        case TAG_S: style->textFlags |= 0x80; break;
        // A colour tag without a readable value falls back to opaque white, not to the surrounding
        // colour.
        case TAG_C: style->textColor = params.Has(PARAM_VALUE) ? params.value : 0xFFFFFFFF; break;
        case TAG_FONT: style->textStyle = params.Has(PARAM_VALUE) ? (i32)params.value : -1; break;
        // A list item indents exactly like an indent tag; its bullet is drawn by Markup when the
        // tag is opened.
        case TAG_INDENT:
        case TAG_LI: style->indentLevel += 1; break;
        }
    }
}

// Drops the images the text has passed (their bottom at or above the rectangle's bottom); text that
// flowed beside one of them goes back to the full width on a new line.
void CtlTextMlFlowPop(const FrameRect &bounds, float lineHeight, FrameRect *rect, FrameVec2 *pen,
             TArray<FlowEntry> *flow) {
    bool removed = false;
    bool flowingRemoved = false;
    for (u32 i = 0; i < flow->Count();) {
        const FlowEntry &entry = (*flow)[i];
        // While text runs beside images, rect.y0 is the highest of their bottoms. With bottoms at
        // 100 and 60 it is 100: the first image is dropped, the second is kept, and the bottom
        // then moves down to 60.
        if (rect->y0 > entry.image.y0) {
            ++i;
            continue;
        }
        if (entry.textFlow) {
            pen->x = 0;
            // The side is given back only where this image had taken it: a left edge that lies
            // right of the image's left edge was pushed there by the image.
            if (rect->x0 > entry.image.x0) rect->x0 = bounds.x0;
            if (rect->x1 < entry.image.x1) rect->x1 = bounds.x1;
            flowingRemoved = true;
        }
        removed = true;
        // The index stays where it is, since an unordered delete may put another entry into this
        // slot. The entry reference must not be used after this line.
        flow->DeleteUnordered(i);
    }
    if (!removed) return;
    rect->y0 = bounds.y0;
    if (flowingRemoved) {
        // Starts the new line one line height plus the 2 units of line gap below the pen. Done
        // once after the loop, so passing several images together still moves down by one line.
        rect->y1 = rect->y1 + pen->y - lineHeight - 2;
        pen->y = 0;
    }
    // The bottom was just opened to that of the bounds; the images that are left raise it again,
    // so the text stops at the next one to end.
    for (u32 i = 0; i < flow->Count(); ++i) rect->y0 = std::max(rect->y0, (*flow)[i].image.y0);
}

void EndLine(FrameRect *rect, FrameVec2 *pen, float drop) {
    // The pen is an offset from the top left of the rectangle, with y going negative. A top of
    // 200, a pen at -30 and a drop of 14 put the new top at 156, and the pen then starts again
    // from zero.
    rect->y1 = rect->y1 + pen->y - drop;
    *pen = {0, 0};
}

} // namespace

CtlTextMlBullet &CtlTextMlGetBullet() {
    // One bullet for all texts. It is handed out by reference, so a change made through it applies
    // to every list item opened afterwards.
    static CtlTextMlBullet s_bullet{};
    return s_bullet;
}

// Reads "#RRGGBB", "@class", "$style", "0x" hex or decimal digits. Returns the position after the
// value, or null when it can't be read, with the value then left at (u32)-1.
const wchar *CtlTextMl::ConvertParamUnsigned(const wchar *text, u32 *value, bool warnSeparators) {
    ASSERTMSG(value, "value");
    const wchar *start = text;
    *value = (u32)-1;
    if (*text == '#') {
        u32 rgb = 0;
        // Exactly six digits are needed, and the alpha is set to 255: "#32F00d" gives 0xFF32F00D.
        // A text that ends early fails at its terminator, before anything behind it is read.
        for (u32 i = 1; i <= 6; ++i) {
            int digit = HexDigit(text[i]);
            if (digit < 0) {
                Diagnose(
                    u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text "
                    u"that should be a set of six hex digits. Both upper and lower case letters are "
                    u"accepted. Example of a correct number: \"#32F00d\". Context: \"%s\".",
                    start);
                return nullptr;
            }
            rgb = rgb << 4 | (u32)digit;
        }
        *value = 0xFF000000 | rgb;
        return text + 7;
    }
    if (*text == '@' || *text == '$') {
        wchar name[80];
        bool tooLong;
        const wchar *end = ReadName(text + 1, name, &tooLong);
        if (tooLong) return nullptr;
        i32 found = -1;
        if (*text == '@') {
            // 0xFFFFFFFF is a class value too, so the answer of Find tells a match, not the value.
            if (!ColorTable().Find(name, &found)) return nullptr;
        } else {
            // A style number, not a colour. Here -1 is no valid result, unlike in the colour
            // table, so the value itself can tell a miss.
            found = FrameTextStyleFind(name);
            if (found == -1) return nullptr;
        }
        *value = (u32)found;
        return end;
    }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        u32 result = 0;
        // Eight digits fill the 32 bits, so the shift can't lose any. No alpha is added in this
        // form: "0xFF0000" gives 0x00FF0000, whereas "#FF0000" is opaque.
        for (u32 i = 0; i < 8; ++i, ++text) {
            int digit = HexDigit(*text);
            if (digit < 0) break;
            result = result << 4 | (u32)digit;
        }
        *value = result;
        return text;
    }
    if (*text >= '0' && *text <= '9') {
        u32 result = 0;
        for (; *text >= '0' && *text <= '9'; ++text) result = result * 10 + (u32)(*text - '0');
        // The number ends at the separator: "1,337" gives 1 and returns the position of the comma.
        // Coordinates turn the warning off, because there a comma properly divides the dimensions.
        if ((*text == ',' || *text == '.') && warnSeparators) {
            Diagnose(
                u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside "
                u"of text for an unsigned integer. If this is because of a numerical substitution being "
                u"made during text decoding, please use \"[nosep]\" to remove these digit serperators. "
                u"Context: \"%s\".",
                start);
        }
        *value = result;
        return text;
    }
    return nullptr;
}

const wchar *CtlTextMl::ConvertParamCoordinateFloat(const wchar *text, u32 dimensionCount,
                                                    float *coordinateStart) {
    ASSERTMSG(coordinateStart, "coordinateStart");
    const wchar *start = text;
    if (*text != '(') {
        Diagnose(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                 u"parenthesis. Example: \"(200, 100)\" Context: \"%s\".",
                 start);
        return nullptr;
    }
    ++text;
    // For "(200, 100)" the first round reads 200 and steps over the comma, and the second skips
    // the space and reads 100. Signs and fractions are refused: "-5" is no unsigned number, and
    // "1.5" stops at the point where a comma is expected.
    for (u32 i = 0; i < dimensionCount; ++i) {
        text = SkipSpace(text);
        u32 value;
        const wchar *end = ConvertParamUnsigned(text, &value, false);
        if (!end) {
            Diagnose(
                u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
                u"dimension(s) could be parsed out. Context: \"%s\".",
                dimensionCount, i, start);
            // The dimensions not read are set to 0, so the caller's array is filled from this
            // point on even though the call fails.
            for (u32 j = i; j < dimensionCount; ++j) coordinateStart[j] = 0;
            return nullptr;
        }
        coordinateStart[i] = (float)value;
        text = SkipSpace(end);
        if (i + 1 < dimensionCount) {
            if (*text != ',') {
                Diagnose(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was "
                         u"expected, but "
                         u"could not be found. Context: \"%s\".",
                         text);
                for (u32 j = i + 1; j < dimensionCount; ++j) coordinateStart[j] = 0;
                return nullptr;
            }
            ++text;
        }
    }
    if (*text == ')' || *text == '>') return text + 1;
    // Returned without a step, so that the caller still finds the terminator and doesn't run past
    // it.
    if (!*text) return text;
    Diagnose(
        u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the coordinate's "
        u"end was not found after %u dimensions were parsed out. Context: \"%s\".",
        dimensionCount, dimensionCount, start);
    return nullptr;
}

// Reads parameters up to the ">" or the end of the text and returns that position without stepping
// over it. Errors are logged and skipped, so one bad parameter doesn't cost the tag its others.
const wchar *CtlTextMl::ConvertParamSeries(const wchar *text, ParamSeries *params) {
    ASSERTMSG(params, "paramSeries");
    // A field of the series counts only when its bit is set here, so readers must ask Has before
    // they use it.
    params->specifiedParams = 0;
    const wchar *listStart = text;
    for (;;) {
        text = SkipSpace(text);
        if (!*text || *text == '>') break;
        const wchar *item = text;
        i32 param;
        if (!ParamTable().MatchPrefix(&text, &param)) {
            Diagnose(
                u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".",
                item);
            // The item starts with neither white space nor ">", so the skip moves at least one
            // character and the loop can't stall on a bad name.
            text = SkipItem(text);
            continue;
        }
        ASSERTMSG((u32)param < TAG_PARAMS, "tagParam < TAG_PARAMS");
        if (params->Has((u32)param)) {
            // The value is left where it is: the next round reads it as a name.
            Diagnose(
                u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full "
                u"Context: \"%s\".",
                listStart);
            continue;
        }
        const wchar *end = nullptr;
        const wchar *error = nullptr;
        switch (s_paramKinds[param]) {
        case KIND_ALIGNMENT: {
            i32 align;
            // Matching works on a copy, so that a failure leaves the text at the value for the
            // skip below.
            const wchar *cursor = text;
            if (AlignTable().MatchPrefix(&cursor, &align)) {
                params->halign = (u32)align;
                end = cursor;
            }
            error =
                u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".";
            break;
        }
        case KIND_COORDINATE: {
            float coordinate[2];
            end = ConvertParamCoordinateFloat(text, 2, coordinate);
            if (end) {
                FrameVec2 *field = param == PARAM_ART_SIZE   ? &params->artSize
                                   : param == PARAM_SIZE     ? &params->size
                                   : param == PARAM_VIEW_POS ? &params->viewPos
                                                             : &params->viewSize;
                *field = {coordinate[0], coordinate[1]};
            }
            error = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
                    u"\"%s\".";
            break;
        }
        case KIND_UNSIGNED:
        case KIND_COLOR: {
            u32 value;
            end = ConvertParamUnsigned(text, &value, true);
            if (end) {
                switch (param) {
                case PARAM_CONSUME_V: params->consumeV = value; break;
                case PARAM_FILE_ID: params->fileId = value; break;
                case PARAM_COLOR: params->color = value; break;
                case PARAM_HOVER_COLOR: params->hoverColor = value; break;
                case PARAM_TEXT_FLOW: params->textFlow = value; break;
                // What remains of the unsigned kind is the tag's own "=" value.
                default: params->value = value; break;
                }
            }
            // A value written as a colour ("#" or "@") that fails is reported as a colour whatever the
            // parameter.
            error =
                s_paramKinds[param] == KIND_COLOR || *text == '#' || *text == '@'
                    ? u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\"."
                    : u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: "
                      u"\"%s\".";
            break;
        }
        case KIND_TEXT: {
            // Runs to the next ">"; the value keeps its first TEXT_PARAM_CHARS - 1 characters.
            u32 count = 0;
            // White space doesn't end this value, so "text=" has to be the last parameter of its
            // tag: anything written after it becomes part of the text.
            while (*text && *text != '>') {
                if (count < TEXT_PARAM_CHARS - 1) params->text[count++] = *text;
                ++text;
            }
            params->text[count] = 0;
            end = text;
            break;
        }
        }
        if (end) {
            // The bit is set after the value was read, so a parameter that failed counts as not
            // given, and a later correct one of the same name is accepted.
            params->specifiedParams |= 1u << param;
            text = end;
        } else {
            Diagnose(error, item);
            text = SkipItem(text);
        }
    }
    return text;
}

// Places one image at the top of the rectangle and cuts its space out of it. Returns false when
// the tag shows nothing. An empty rectangle on return means that the text continues below the
// image, while any other is the column left beside it.
bool CtlTextMl::MarkupTagImage(const ParamSeries &params, const CtlTextMlStyle &style, float lineHeight,
                               FrameRect *rect, FrameVec2 *pen, FrameRect *content, const HGrMaterial *images,
                               u32 imageCount, const wchar *tagText, ImageFunc imageFunc, void *context) {
    if (params.Has(PARAM_VIEW_SIZE) && !params.Has(PARAM_ART_SIZE)) {
        Diagnose(
            u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without "
            u"also specifying the artwork size. Context: \"%s\".",
            tagText);
    }
    if (params.Has(PARAM_VALUE) && params.Has(PARAM_FILE_ID)) {
        Diagnose(
            u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index "
            u"and a file ID. Only one will be used. Context: \"%s\".",
            tagText);
    }
    HGrMaterial material = nullptr;
    if (params.Has(PARAM_VALUE)) {
        // This also covers a missing image table, as with a count of 0 every index is refused
        // before the table is read.
        if (params.value >= imageCount) {
            Diagnose(u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u "
                     u"image filenames have been specified (max image index = %u). Context: \"%s\".",
                     params.value, imageCount, imageCount ? imageCount - 1 : 0, tagText);
            return false;
        }
        // A table entry whose file could not be loaded is null; its tags show nothing.
        if (!images[params.value]) return false;
        // Takes a reference of its own, so that the material is closed the same way below whether
        // it came from the table or was loaded from a file. Any new exit after this point must
        // close it too.
        material = (HGrMaterial)HandleDuplicate(images[params.value]);
    } else if (params.Has(PARAM_FILE_ID)) {
        if (!params.fileId || !ArchiveHasStream(nullptr, params.fileId, 0)) {
            Diagnose(u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not "
                     u"exist in this client's archive. Context: \"%s\".",
                     params.fileId, tagText);
            return false;
        }
        wchar path[3];
        MakeArchiveFilePath(params.fileId, path);
        material = CtlTextMlLoadImage(path);
        if (!material) {
            // The archive holds the file but it is no image: logged like a missing file, the tag ignored.
            Diagnose(
                u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u could not be "
                u"loaded as an image. Context: \"%s\".",
                params.fileId, tagText);
            return false;
        }
    } else {
        Diagnose(
            u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
            u"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
            tagText);
        return false;
    }
    if (!params.Has(PARAM_SIZE)) {
        Diagnose(u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
                 u"Example: \"size=(32,32)\" Context: \"%s\".",
                 tagText);
        HandleClose(material);
        return false;
    }
    ParamSeries expandedParams = params;
    // The defaults show the whole artwork at its placement size. An art size left out takes the
    // placement size, as does the view size, and the view starts at 0.
    if (!expandedParams.Has(PARAM_HALIGN)) expandedParams.halign = HALIGN_LEFT;
    if (!expandedParams.Has(PARAM_ART_SIZE)) expandedParams.artSize = params.size;
    if (!expandedParams.Has(PARAM_VIEW_POS)) expandedParams.viewPos = {0, 0};
    if (!expandedParams.Has(PARAM_VIEW_SIZE)) expandedParams.viewSize = params.size;
    if (!expandedParams.Has(PARAM_CONSUME_V)) expandedParams.consumeV = 0;
    expandedParams.specifiedParams |= REQUIRED_TAG_PARAMS;
    ASSERTMSG(REQUIRED_TAG_PARAMS == (expandedParams.specifiedParams & REQUIRED_TAG_PARAMS),
              "REQUIRED_TAG_PARAMS == (expandedParams.specifiedParams & REQUIRED_TAG_PARAMS)");
    const FrameVec2 &size = expandedParams.size;
    const FrameVec2 &artSize = expandedParams.artSize;
    const FrameVec2 &viewSize = expandedParams.viewSize;
    if (!(size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0 && viewSize.x > 0 && viewSize.y > 0)) {
        Diagnose(u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than "
                 u"zero. Context: \"%s\".",
                 tagText);
        HandleClose(material);
        return false;
    }
    if (pen->x > 0) {
        pen->x = 0;
        pen->y -= lineHeight;
    }
    FrameVec2 position;
    // The position is the lower left corner. With the top at 300 and a height of 32, the image
    // covers 268 to 300.
    position.y = rect->y1 + pen->y - size.y;
    switch (expandedParams.halign) {
    // In a rectangle from 0 to 200 an image 32 wide starts at 84.
    case HALIGN_CENTER: position.x = (rect->x0 + rect->x1) / 2 - size.x / 2; break;
    case HALIGN_RIGHT: position.x = rect->x1 - size.x; break;
    default: position.x = rect->x0; break;
    }
    if (imageFunc)
        imageFunc(style, material, position, size, artSize, expandedParams.viewPos, viewSize, context);
    *content = {position.x, position.y, position.x + size.x, position.y + size.y};
    HandleClose(material);
    if (expandedParams.halign == HALIGN_CENTER) {
        // Empty: the text continues below the image at the full width.
        rect->y1 -= size.y;
        rect->x0 = rect->x1 = 0;
        return true;
    }
    if (expandedParams.halign == HALIGN_RIGHT) {
        rect->x1 -= size.x;
    } else {
        rect->x0 += size.x;
    }
    // The column is as high as the image. With consumeV the top then drops by the same height,
    // which leaves the rectangle empty and so tells Markup to continue below the image.
    rect->y0 = rect->y1 - size.y;
    if (expandedParams.consumeV) rect->y1 -= size.y;
    return true;
}

// Walks the text once, sending runs to snippetFunc and images to imageFunc, and joins their bounds
// into extent. A null imageFunc leaves out images and bullets. The rectangle shrinks and moves as
// lines end and images are placed, and the pen is relative to its top left corner.
void CtlTextMl::Markup(const CtlTextMlStyle &baseStyle, float defaultLineHeight, const FrameRect &bounds,
                       FrameRect *extent, const wchar *text, const HGrMaterial *images, u32 imageCount,
                       ImageFunc imageFunc, SnippetFunc snippetFunc, void *context) {
    ASSERTMSG(text, "text");
    ASSERTMSG(snippetFunc, "snippetFunc");
    TArray<TagEntry> &stack = TagStack();
    stack.Truncate(0);
    TArray<FlowEntry> flow{12};
    CtlTextMlStyle style = baseStyle;
    FrameRect rect = bounds;
    FrameVec2 pen = {0, 0};
    FrameRect total = {0, 0, 0, 0};
    bool haveTotal = false;
    u32 literalCount = 0;
    bool textOutput = false;
    bool stop = false;
    bool restyle = false;
    // Taken from the default height, so that a font change inside a list doesn't shift its indent.
    // A height of 14 gives 42 per level.
    const float indentWidth = 3 * defaultLineHeight;
    const CtlTextMlBullet &bullet = CtlTextMlGetBullet();

    while (*text && !stop) {
        float lineHeight = LineHeightOf(style, defaultLineHeight);
        float advance = lineHeight + 2;
        // A changed stack takes effect one round later, because the line in progress has to be
        // ended with the height of the old style before the new one applies.
        if (restyle) {
            u32 oldIndent = style.indentLevel;
            CtlTextMlStyleFromTags(baseStyle, &style);
            restyle = false;
            float newHeight = LineHeightOf(style, defaultLineHeight);
            if (newHeight != lineHeight) {
                EndLine(&rect, &pen, lineHeight);
                lineHeight = newHeight;
                advance = lineHeight + 2;
            }
            // The levels are subtracted as floats because closing a tag makes the difference
            // negative, which would wrap in u32: from level 1 to 0 at a width of 42, the left edge
            // moves by -42.
            rect.x0 += ((float)style.indentLevel - (float)oldIndent) * indentWidth;
        }
        FrameRect content = {0, 0, 0, 0};

        // While quoted characters remain, "<" is ordinary text.
        if (*text == '<' && !literalCount) {
            const wchar *tagText = text;
            i32 tag;
            if (!TagTable().MatchPrefix(&text, &tag)) {
                // The skip stops at the ">", so the parameter reader below finds an empty list and
                // the whole unknown tag is stepped over.
                Diagnose(u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", tagText);
                while (*text && *text != '>') ++text;
            }
            ParamSeries params;
            text = ConvertParamSeries(text, &params);
            ASSERTMSG(text, "text");
            ASSERTMSG(!*text || *text == '>', "L'>' == *text");
            if (*text) ++text;
            u32 tagId = (u32)tag;
            if (tag == -1) {
                // An unknown tag has no effect.
            } else if ((tagId & TAG_CLOSE) == TAG_OPEN) {
                stack.Add(TagEntry{tagId & ~TAG_CLOSE, params});
                restyle = true;
                if ((tagId & ~TAG_CLOSE) == TAG_LI) {
                    EndLine(&rect, &pen, lineHeight);
                    content.y0 -= advance;
                    FrameVec2 size = params.Has(PARAM_SIZE) ? params.size : bullet.viewSize;
                    // The item's indent isn't in rect.x0 yet, so one indent width is added to find
                    // the text edge. With x0 at 0, a line height of 14, a bullet 8 wide and no
                    // offset, the bullet starts at 27 and ends at 35, 7 short of the text at 42.
                    FrameVec2 position = {rect.x0 - size.x - defaultLineHeight / 2 + indentWidth +
                                              bullet.offset.x,
                                          rect.y1 - size.y + bullet.offset.y};
                    if (imageFunc) {
                        imageFunc(style, bullet.material, position, size, bullet.artSize, bullet.viewPos,
                                  bullet.viewSize, context);
                    }
                }
            } else if ((tagId & TAG_CLOSE) == TAG_CLOSE) {
                u32 id = tagId & ~TAG_CLOSE;
                // Closes the innermost open tag of this kind, wherever it lies in the stack. The
                // order of the others must be kept, since the style is rebuilt bottom up. A
                // closing tag with no partner removes nothing.
                for (u32 i = stack.Count(); i--;) {
                    if (stack[i].tagId == id) {
                        stack.DeleteOrdered(i);
                        break;
                    }
                }
                restyle = true;
            } else {
                switch (tagId) {
                case TAG_BR:
                    EndLine(&rect, &pen, lineHeight);
                    content.y0 -= advance;
                    break;
                case TAG_BRX:
                    // One and a half lines, snapped to a pixel so that the following lines don't
                    // start between pixels.
                    EndLine(&rect, &pen, FrameSnapToPixel(1.5f * lineHeight));
                    content.y0 -= FrameSnapToPixel(1.5f * advance);
                    break;
                case TAG_P:
                    EndLine(&rect, &pen, 2 * lineHeight);
                    content.y0 -= 2 * advance;
                    break;
                // The next so many characters are taken as plain text; without a count, the rest
                // of the text is.
                case TAG_QUOTE: literalCount = params.Has(PARAM_VALUE) ? params.value : (u32)-1; break;
                case TAG_IMG: {
                    if (!imageFunc) break;
                    // Once text has been laid out, the image goes below the line in progress: a
                    // top of 200, a pen at -16 and a line height of 14 give 168. An image ahead of
                    // all text stays at the top.
                    if (textOutput) rect.y1 = rect.y1 + pen.y - lineHeight - 2;
                    pen = {0, 0};
                    // The image works on a copy, so a tag that is refused leaves the column as it
                    // was.
                    FrameRect imageRect = rect;
                    if (!MarkupTagImage(params, style, lineHeight, &imageRect, &pen, &content, images,
                                        imageCount, tagText, imageFunc, context)) {
                        break;
                    }
                    if (RectIsEmpty(imageRect)) {
                        // Just the new top is taken over. The x range of the copy may have been
                        // cleared to signal emptiness and must not replace the real one.
                        rect.y1 = imageRect.y1;
                    } else {
                        // The higher bottom wins, so that a tall image doesn't extend the column
                        // past an image already beside the text or past the bounds.
                        rect = {imageRect.x0, std::max(rect.y0, imageRect.y0), imageRect.x1, imageRect.y1};
                        flow.Add(FlowEntry{params.Has(PARAM_TEXT_FLOW) ? params.textFlow : 1, content});
                    }
                    break;
                }
                }
            }
        } else {
            u32 ideal;
            if (literalCount) {
                // The count is limited to what is left of the text, as it may be larger or the
                // "all the rest" value.
                ideal = std::min(literalCount, StrLen(text));
                literalCount -= ideal;
            } else {
                ideal = 0;
                while (text[ideal] && text[ideal] != '<') ++ideal;
            }
            // The snippet rectangle holds one more line than fits in the remaining rectangle.
            FrameRect snippetRect = rect;
            float lines = (rect.y1 - rect.y0) / advance;
            float fraction = lines - std::floor(lines);
            // At a height of 40 and an advance of 16, 2.5 lines fit; the bottom drops by 8 and the
            // rectangle holds 3. At 32 exactly 2 fit, and it drops by a full 16, again to 3.
            snippetRect.y0 = rect.y0 - (1 - fraction) * advance;
            // Goes in as the length of the run and comes back as the number of characters laid
            // out.
            u32 consumed = ideal;
            snippetFunc(style, snippetRect, &pen, &content, &consumed, text, context);
            // A run's bounds start on a whole pixel, while the next run is fitted from the pen as it stands:
            // the content reaches the pen too, so that the text laid out at its measured width breaks where
            // the measure broke it.
            if (consumed && !RectIsEmpty(content)) content.x1 = std::max(content.x1, snippetRect.x0 + pen.x);
            // The column beside an image is used up when the content reaches a full line below its
            // bottom, or when the run was cut short. The remaining text can then go on in the
            // space below.
            if (content.y0 + lineHeight <= rect.y0 || consumed < ideal)
                CtlTextMlFlowPop(bounds, lineHeight, &rect, &pen, &flow);
            ASSERTMSG(consumed <= ideal, "outputSnippetCharCount <= idealSnippetCharCount");
            if (consumed) {
                textOutput = true;
                if (text[consumed - 1] == 10) {
                    pen.x = 0;
                    rect.y1 -= advance;
                    // The line feed is part of the run, so its line is added to the run's bounds
                    // and counts in the extent.
                    content.y0 -= advance;
                }
            }
            text += consumed;
            // A cut run is taken up again in the next round if an image had limited its space. The
            // walk ends when the bottom of the bounds was the limit, or when nothing was consumed,
            // since the same text would then come round forever.
            if (consumed < ideal && (snippetRect.y0 <= bounds.y0 || !consumed)) stop = true;
        }

        if (!RectIsEmpty(content)) {
            // The first bounds replace the zero rectangle; joining them with it would stretch the
            // extent to the origin.
            if (!haveTotal) {
                total = content;
                haveTotal = true;
            } else {
                total = {std::min(total.x0, content.x0), std::min(total.y0, content.y0),
                         std::max(total.x1, content.x1), std::max(total.y1, content.y1)};
            }
        }
    }
    // A text that lays out nothing reports a zero rectangle at the origin, not one at the bounds.
    if (extent) *extent = total;
}
