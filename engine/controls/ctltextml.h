// The markup of the marked-up text control: the tag language of its decoded texts and the walk that lays
// a marked-up text out run by run. The walk draws nothing itself; it hands every run of plain text to a
// snippet function and every image to an image function, so one walk serves drawing, measuring, building
// children and collecting anchors. Text is UTF-16. The walk keeps global state (the tag stack and the
// bullet): walks never overlap, and all of them run on the frame system's thread.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmaterial.h"

// How a run of text looks: the base record of a control plus what the open tags add.
struct CtlTextMlStyle {
    u32 anchorValue;      // the innermost anchor's value, -1 when it gave none
    u32 anchorColor;      // ARGB
    u32 anchorTextFlags;  // text flags of anchor text
    u32 anchorHoverColor; // ARGB
    u32 textColor;        // ARGB; 0 = the text style's own colour
    u32 textFlags;        // added to the text style's flags: 1 bold, 0x80 strike-through, 0x100 underline
    i32 textStyle;        // frame text style, -1 = the frame's own
    u32 indentLevel;
    u32 inAnchor;
    wchar anchorText[128]; // the anchor's "text=" value, empty when none
};

namespace CtlTextMl {

// Tag ids; the keyword table gives opening names the id plus TAG_OPEN and closing names the id plus
// TAG_CLOSE; single tags carry the bare id.
enum : u32 {
    TAG_BR = 0,
    TAG_BRX = 1,
    TAG_IMG = 2,
    TAG_P = 3,
    TAG_QUOTE = 4,
    TAG_A = 5,
    TAG_B = 6,
    TAG_C = 7,
    TAG_FONT = 8,
    TAG_INDENT = 9,
    TAG_LI = 10,
    TAG_U = 11,
    TAG_S = 12,
};
constexpr u32 TAG_OPEN = 0x40000000;
constexpr u32 TAG_CLOSE = 0xC0000000;

// Parameter indexes: bit n of specifiedParams is set when parameter n was given.
enum : u32 {
    PARAM_HALIGN = 0,
    PARAM_ART_SIZE = 1,
    PARAM_CONSUME_V = 2,
    PARAM_FILE_ID = 3,
    PARAM_COLOR = 4,
    PARAM_SIZE = 5,
    PARAM_HOVER_COLOR = 6,
    PARAM_TEXT_FLOW = 7,
    PARAM_VIEW_POS = 8,
    PARAM_VIEW_SIZE = 9,
    PARAM_VALUE = 10,
    PARAM_TEXT = 11,
};
constexpr u32 TAG_PARAMS = 12;
// halign, artSize, viewPos and viewSize: what an image tag has once its defaults are filled in.
constexpr u32 REQUIRED_TAG_PARAMS = 0x303;

// Alignments of "halign=".
enum : u32 { HALIGN_CENTER = 1, HALIGN_LEFT = 2, HALIGN_RIGHT = 3 };

constexpr u32 TEXT_PARAM_CHARS = 128;

struct ParamSeries {
    u32 specifiedParams;
    FrameVec2 artSize;
    u32 halign;
    u32 consumeV;
    u32 fileId;
    u32 textFlow;
    u32 color;
    FrameVec2 size;
    u32 hoverColor;
    FrameVec2 viewPos;
    FrameVec2 viewSize;
    u32 value;
    wchar text[TEXT_PARAM_CHARS];

    bool Has(u32 param) const { return specifiedParams & (1u << param); }
};

// Lays out up to *charCount characters of text inside rect, starting at the pen (an offset from the
// rect's top-left corner: x to the right, y downward as a value <= 0); moves the pen to where the text
// ended, writes the bounds of what it produced and writes back how many characters it consumed (never more
// than it was given).
using SnippetFunc = void (*)(const CtlTextMlStyle &style, const FrameRect &rect, FrameVec2 *pen,
                             FrameRect *content, u32 *charCount, const wchar *text, void *context);
// Places one image: its bottom-left corner at position, size big, showing the view rectangle (position and
// size in art pixels) of art of artSize.
using ImageFunc = void (*)(const CtlTextMlStyle &style, HGrMaterial material, FrameVec2 position,
                           FrameVec2 size, FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 viewSize,
                           void *context);

// Lays the text out inside bounds; *extent (when given) receives the union of every produced content
// rectangle, {0, 0, 0, 0} when nothing was produced. imageFunc may be null: image tags are then skipped.
void Markup(const CtlTextMlStyle &baseStyle, float defaultLineHeight, const FrameRect &bounds,
            FrameRect *extent, const wchar *text, const HGrMaterial *images, u32 imageCount,
            ImageFunc imageFunc, SnippetFunc snippetFunc, void *context);

// Parses a parameter list; answers the position of the ">" that ends it, or of the text's end.
const wchar *ConvertParamSeries(const wchar *text, ParamSeries *params);
// Parses one unsigned or colour value; answers the position after it, or null (and *value = -1).
const wchar *ConvertParamUnsigned(const wchar *text, u32 *value, bool warnSeparators);
// Parses "(a, b)" into dimensionCount floats; answers the position after it, or null.
const wchar *ConvertParamCoordinateFloat(const wchar *text, u32 dimensionCount, float *coordinateStart);
// One image tag; answers whether an image was placed (false: the tag was ignored and rect, pen and
// content are as they were).
bool MarkupTagImage(const ParamSeries &params, const CtlTextMlStyle &style, float lineHeight, FrameRect *rect,
                    FrameVec2 *pen, FrameRect *content, const HGrMaterial *images, u32 imageCount,
                    const wchar *tagText, ImageFunc imageFunc, void *context);

} // namespace CtlTextMl

// The bullet of list items: art file name or null (no bullet art), art size, view position, view size (also
// the default bullet size) and the offset of the bullet from its place.
void CtlTextMlSetBullet(const wchar *artFilename, FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 viewSize,
                        FrameVec2 offset);
// A material showing an image file, or null when the file cannot be made into one.
HGrMaterial CtlTextMlLoadImage(const wchar *filename);

// ---- The marked-up text control: holds a coded text, has it decoded and lays it out with the markup;
// anchors become text-button children (child code 2, one per line) and images pictures (child code 1 inside
// an anchor, else 0). Notifies 6 anchor list ready (CTLTEXTML_STYLE_LINK_LIST; value1 the entry count,
// value2 a CtlTextMlAnchorList *), 7 anchor clicked (value1 the anchor's value, value2 the child's own
// value2), 8 decoded text to filter (value2: a TArray<wchar> * the parent may edit), 9 decoded text laid out
// (value1 the decode request parameter).
#include "base/rtl/array.h"

constexpr u32 CTLTEXTML_STYLE_SINGLE_LINE = 0x2000;
constexpr u32 CTLTEXTML_STYLE_LINK_LIST = 0x4000;
constexpr u32 CTLTEXTML_STYLE_LINK_PRESS = 0x8000;

// Class messages.
enum : u32 {
    CTLTEXTML_MSG_REFILTER = 70,               // decodes the text again so the parent filters it anew
    CTLTEXTML_MSG_GET_ANCHOR_TEXT = 71,        // data: CtlTextMlAnchorTextData; out: u32 characters
    CTLTEXTML_MSG_GET_ANCHOR_PARAM_TEXT = 72,  // data: CtlTextMlAnchorTextData; out: u32 characters
    CTLTEXTML_MSG_GET_DECODED_TEXT = 73,       // out: TArray<wchar> *
    CTLTEXTML_MSG_GET_CODED_TEXT = 74,         // out: TArray<wchar> *
    CTLTEXTML_MSG_SET_ANCHOR_COLOR = 75,       // data: const u32 * ARGB
    CTLTEXTML_MSG_SET_ANCHOR_TEXT_FLAGS = 76,  // data: the text flags
    CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR = 77, // data: const u32 * ARGB
    CTLTEXTML_MSG_SET_COLOR = 78,              // data: const u32 * ARGB
    CTLTEXTML_MSG_SET_FILTER = 79,             // data: flag
    CTLTEXTML_MSG_SET_TEXT_FLAGS = 80,         // data: the text flags
    CTLTEXTML_MSG_SET_CODED_TEXT = 82,         // data: coded text
    CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES = 83,  // data: CtlTextMlImageTextData
};

namespace CtlTextMl {
// The anchor of one anchor button, kept in the control's pool.
struct AnchorParam {
    u32 value;
    wchar text[TEXT_PARAM_CHARS];
};
} // namespace CtlTextMl

// One entry of the anchor list (notification 6).
struct CtlTextMlAnchor {
    u32 value;
    wchar *text; // owned by the control
};
struct CtlTextMlAnchorList {
    const CtlTextMlAnchor *anchors; // null when the list is empty
    u32 count;
};
// Data of CTLTEXTML_MSG_GET_ANCHOR_TEXT and _GET_ANCHOR_PARAM_TEXT; the answer is the characters in the
// buffer.
struct CtlTextMlAnchorTextData {
    u32 value;
    wchar *buffer;
    u32 bufferChars;
};
// Data of CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES.
struct CtlTextMlImageTextData {
    const wchar *codedText;
    u32 imageCount;
    const wchar *const *imageFilenames;
};

// Create parameter: the coded text, or null.
i32 CtlTextMlProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 CtlTextMlGetAnchorText(u32 frameId, u32 value, wchar *buffer, u32 bufferChars);
u32 CtlTextMlGetAnchorParamText(u32 frameId, u32 value, wchar *buffer, u32 bufferChars);
void CtlTextMlGetDecodedText(u32 frameId, TArray<wchar> *decodedText);
void CtlTextMlGetCodedText(u32 frameId, TArray<wchar> *codedText);
void CtlTextMlSetCodedText(u32 frameId, const wchar *codedText);
