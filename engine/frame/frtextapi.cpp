// The frame API's text, title, cursor calls: argument checks, the frame looked up, the work handed to the text
// layer, the non-client texts and the cursor part.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/frame/frint.h"

namespace {

// Turns an id into its record. A zero id and a stale one are reported separately, and both give
// null, on which the callers return without doing anything.
FrameRecord *ApiFrame(u32 id) {
    if (!CHECKMSG_REPORT(id, "frameId")) return nullptr;
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "Validate(id)")) return nullptr;
    return FrameFromId(id);
}

} // namespace

// At least one of params and models must be given, as FrameTextLayout asserts.
void FrameCreateTextModels(u32 frameId, const wchar *text, u32 chars, const FrameRect &rect, u32 layoutFlags,
                           i32 style, u32 fontFlags, u32 color, FrameTextParams *params,
                           TArray<HGrModel> *models) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(text, "text")) return;
    FrameTextLayout(frame, text, chars, &rect, layoutFlags, style, fontFlags, color, params, models);
}

// Runs the full layout without building models and returns the size of the bounds. A bad frame or
// null text gives a zero size.
FrameVec2 FrameMeasureText(u32 frameId, const wchar *text, u32 chars, const FrameRect &rect, u32 layoutFlags,
                           i32 style, u32 fontFlags, const FrameTextParams *params) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(text, "text")) return {0, 0};
    FrameRect local{0, 0, 0, 0};
    FrameTextParams copy{};
    // The copy keeps the caller's flags unchanged, but its pointers still lead to the caller's
    // data, so a pen passed in is moved by measuring too.
    if (params) copy = *params;
    // Bounds are needed for the result. If the caller asked for them as well, they are written to
    // the caller's rectangle and read back from there.
    if (!(copy.flags & FRAME_TEXT_PARAM_BOUNDS)) {
        copy.flags |= FRAME_TEXT_PARAM_BOUNDS;
        copy.bounds = &local;
    }
    FrameTextLayout(frame, text, chars, &rect, layoutFlags, style, fontFlags, 0, &copy, nullptr);
    const FrameRect &b = *copy.bounds;
    // The bounds are still inside out when no line was laid out: a rectangle from 0, 0 to 100, 50
    // leaves 100, 50, 0, 0, which would give a negative size.
    if (b.x0 > b.x1 || b.y0 > b.y1) return {0, 0};
    return {b.x1 - b.x0, b.y1 - b.y0};
}

void FrameSetTextStyle(u32 frameId, i32 style) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    FrameTextSetStyle(frame, style);
    // Sent after the style is stored, so a handler that asks for the text height gets the new one.
    FrameMsgSend(frame, FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

// Uses the frame's own style, and gives 0 for a bad frame.
float FrameGetTextHeight(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? FrameTextStyleLineHeight((i32)frame->m_textStyle) : 0;
}

float FrameTextStyleGetHeight(i32 style) {
    // The default style stands for a frame's own, and there is no frame here to take it from;
    // FrameGetTextHeight covers that case.
    if (!CHECKMSG_REPORT(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT")) return 0;
    return FrameTextStyleLineHeight(style);
}

bool FrameIsTextScaleAuto() {
    return false;
}

float FrameGetTextScaleFactor() {
    return FrameFontGetScaleFactor();
}

// Titles and hot keys.
void FrameSetTitle(u32 frameId, const wchar *codedTitle) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(codedTitle, "encodedTitle")) return;
    FrameNonclientSetTitle(frame, codedTitle);
}

void FrameSetHotkey(u32 frameId, const wchar *codedHotkey) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(codedHotkey, "encodedHotkey")) return;
    FrameNonclientSetHotkey(frame, codedHotkey);
}

// A bad id gives a literal rather than null, so the result can be read without a check.
const wchar *FrameGetTitle(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? FrameNonclientGetTitle(frame) : u"";
}

const wchar *FrameGetHotkey(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? FrameNonclientGetHotkey(frame) : u"";
}

// Cursors.
void FrameSetCursor(u32 frameId, u32 cursor) {
    // Checked here because cursor is an index that must stay below FRAME_CURSORS.
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS")) return;
    FrameCursorSetSystem(frame, cursor);
}

void FrameSetCursorArt(u32 frameId, const wchar *artFilename, FrameCursorHotSpot hotSpot) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(artFilename, "artFilename")) return;
    FrameCursorSetArt(frame, artFilename, hotSpot);
}

void FrameSetCursorFile(u32 frameId, const wchar *filename) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(filename, "filename")) return;
    FrameCursorSetFile(frame, filename);
}

void FrameSetCursorTexture(u32 frameId, HGrTexture texture) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(texture, "texture")) return;
    FrameCursorSetTexture(frame, texture);
}

void FrameClearCursor(u32 frameId) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameCursorClear(frame);
}

// Applies to a system cursor rather than to one frame, so only the index and the file name are
// checked.
void FrameSetSystemCursorFile(u32 cursor, const wchar *filename, FrameCursorHotSpot hotSpot) {
    if (!CHECKMSG_REPORT(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS") ||
        !CHECKMSG_REPORT(filename, "filename"))
        return;
    FrameCursorSetSystemFile(cursor, filename, hotSpot);
}

// Only the sign of delta counts: 1 and 3 both pass true, while 0 and negative values pass false.
void FrameShowCursor(i32 delta) {
    FrameCursorShow(delta > 0);
}

