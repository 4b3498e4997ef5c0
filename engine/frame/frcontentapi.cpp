// The frame API's content calls: models built over snapped rectangles (image-list images, texture regions,
// outlines, art and nine-part art), existing models and laid-out text added to a content layer, invalidation,
// opacity and fades; and the language and text-scale changes.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"

#include <cmath>

namespace {

// Calls that take a frame id resolve it here first and give up on null. An id of 0 is reported
// under zeroText, and an id without a live record under its own message. The validity test has to
// come first because FrameFromId asserts it.
FrameRecord *ApiFrame(u32 id, const char *zeroText = "frameId") {
    if (!CHECKMSG_REPORT(id, zeroText)) return nullptr;
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "Validate(id)")) return nullptr;
    return FrameFromId(id);
}

bool LayerOk(u32 layer) {
    return CHECKMSG_REPORT(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
}

// The layer owns the model; with a model out the caller gets it too and holds its own reference.
void AddBuilt(FrameRecord *frame, HGrModel model, u32 layer, HGrModel *modelOut) {
    // Written before the null test, so a failed build reaches the caller as null and nothing is
    // added to the layer.
    if (modelOut) *modelOut = model;
    if (!model) return;
    // The last argument is 1 only when no handle went back to the caller, leaving the layer as the
    // sole holder of the built reference.
    FrameContentAddModels(frame, 1, &model, layer, modelOut ? 0 : 1);
}

bool ArtOk(FrameImageDims artDims) {
    // Every condition is checked before anything is done.
    const bool x = CHECKMSG_REPORT(MathIsPow2(artDims.x), "MathIsPow2(artDims.x)");
    // Results are kept in variables because && would stop at the first failure; this way each
    // broken condition is reported. 256 by 128 passes, 128 by 256 fails the order test, and 256 by
    // 100 fails on y.
    const bool y = CHECKMSG_REPORT(MathIsPow2(artDims.y), "MathIsPow2(artDims.y)");
    const bool order = CHECKMSG_REPORT(artDims.x >= artDims.y, "artDims.x >= artDims.y");
    return x && y && order;
}

// The UI screen size from the window's size, and every frame placed again.
void ResetScreen() {
    u32 window[2] = {0, 0};
    EventGetWindowSize(window);
    // A window without width or height leaves the previous screen size in force, but the frames
    // are still placed again.
    if (window[0] && window[1]) FrameSetScreenSize(window[0], window[1]);
    FrameRectInvalidateAll();
}

} // namespace

FrameRect FrameSnapRectToPixel(const FrameRect &rect) {
    const float pixel = FrameRectGetPixel();
    // Rounds each edge up to a whole pixel, with a hundredth of a pixel of slack. With a pixel of
    // 0.5, 1.2 becomes 1.5 while 1.004 becomes 1.0. Edges are snapped separately, so a thin
    // rectangle can collapse: with a pixel of 1, both 0.1 and 0.4 become 1.
    auto snap = [pixel](float v) { return std::ceil(v / pixel - 0.01f) * pixel; };
    return {snap(rect.x0), snap(rect.y0), snap(rect.x1), snap(rect.y1)};
}

void FrameAddImage(u32 frameId, const FrameRect &rect, HFrameImageList imgList, u32 index, u32 layer,
                   HGrModel *modelOut) {
    // Cleared first so that each early return below leaves the caller with null and not an old
    // handle.
    if (modelOut) *modelOut = nullptr;
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !LayerOk(layer) || !CHECKMSG_REPORT(imgList, "imgList")) return;
    FrameVec2 dims, pos;
    HGrMaterial material = FrameImageListGetImage(imgList, index, &dims, &pos);
    if (!CHECKMSG_REPORT(material, "material")) return;
    HGrModel model =
        FrameModelQuad(FrameSnapRectToPixel(rect), {pos.x, pos.y}, {pos.x + dims.x, pos.y + dims.y}, material);
    // Closed before the model is checked, so the reference from the list is released on the
    // failing path as well.
    HandleClose(material);
    if (!CHECKMSG_REPORT(model, "model")) return;
    AddBuilt(frame, model, layer, modelOut);
}

void FrameAddTexture(u32 frameId, const FrameRect &rect, HGrMaterial material, FrameVec2 size, FrameVec2 pos,
                     u32 layer, HGrModel *modelOut) {
    if (modelOut) *modelOut = nullptr;
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !LayerOk(layer) || !CHECKMSG_REPORT(material, "material")) return;
    // The material belongs to the caller and is not closed here, unlike the one FrameAddImage gets
    // from its list.
    HGrModel model =
        FrameModelQuad(FrameSnapRectToPixel(rect), {pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}, material);
    AddBuilt(frame, model, layer, modelOut);
}

void FrameAddColorRect(const FrameColorRectData &data) {
    if (data.model) *data.model = nullptr;
    FrameRecord *frame = ApiFrame(data.frameId, "frame");
    if (!frame || !LayerOk(data.layer)) return;
    AddBuilt(frame, FrameModelOutline(FrameSnapRectToPixel(data.rect), data.color, data.pattern), data.layer,
             data.model);
}

void FrameAddArt(u32 frameId, const FrameRect &rect, const wchar *artFilename, FrameImageDims artDims,
                 FrameImageDims artPos, FrameImageDims artSize, u32 materialValue, u32 materialFlags, u32 layer,
                 HGrModel *modelOut) {
    if (modelOut) *modelOut = nullptr;
    FrameRecord *frame = ApiFrame(frameId);
    const bool named = CHECKMSG_REPORT(artFilename, "artFilename");
    if (!ArtOk(artDims) || !named || !frame || !LayerOk(layer)) return;
    const FrameRect r = FrameSnapRectToPixel(rect);
    // Tested after snapping, since snapping can make the edges meet; such a rectangle adds
    // nothing, reports nothing and leaves modelOut null.
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    AddBuilt(frame,
             FrameModelArtQuad(r, artFilename, {artDims.x, artDims.y}, {artPos.x, artPos.y},
                               {artSize.x, artSize.y}, materialValue, materialFlags),
             layer, modelOut);
}

void FrameAddArtGridEx(u32 frameId, const FrameRect &rect, const FrameRect &gridRect, const wchar *artFilename,
                       FrameImageDims artDims, u32 materialValue, u32 materialFlags, u32 layer, HGrModel *modelOut) {
    if (modelOut) *modelOut = nullptr;
    FrameRecord *frame = ApiFrame(frameId);
    const bool named = CHECKMSG_REPORT(artFilename, "artFilename");
    if (!ArtOk(artDims) || !named || !frame || !LayerOk(layer)) return;
    AddBuilt(frame,
             FrameModelArtGrid(FrameSnapRectToPixel(rect), gridRect, artFilename, {artDims.x, artDims.y},
                               materialValue, materialFlags),
             layer, modelOut);
}

void FrameAddArtGrid(u32 frameId, const FrameRect &rect, const wchar *artFilename, FrameImageDims artDims,
                     u32 materialValue, u32 materialFlags, u32 layer, HGrModel *modelOut) {
    // Splits the art into equal thirds. Valid sides are powers of two and do not divide by three,
    // so the division is done in float: 64 by 32 gives 21.33 and 10.67. FrameAddArtGridEx does the
    // checks.
    const float w = (float)artDims.x / 3, h = (float)artDims.y / 3;
    FrameAddArtGridEx(frameId, rect, {w, h, w, h}, artFilename, artDims, materialValue, materialFlags, layer,
                      modelOut);
}

void FrameAddModels(u32 frameId, u32 count, const HGrModel *models, u32 layer) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !LayerOk(layer) || !CHECKMSG_REPORT(!count || models, "!modelCount || models")) return;
    // An empty list is valid, even with a null pointer, and does nothing. The 0 leaves the
    // caller's references with the caller, as in AddBuilt.
    if (count) FrameContentAddModels(frame, count, models, layer, 0);
}

i32 FrameAddContent(u32 frameId, u32 kind, u32 value, const FrameRect &rect, u32 layer, void **modelOut) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return 0;
    // The request lives on the stack and is good only during the send. The frame's message
    // handling decides what is built, and its result is returned; a bad frame id also gives 0.
    FrameAddContentData add{kind, value, rect, layer, modelOut};
    return FrameMsgSend(frame, FRAME_MSG_ADD_CONTENT, &add, nullptr);
}

void FrameInvalidate(u32 frameId) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameContentInvalidate(frame, 0, 0);
}

void FrameInvalidateLayers(u32 frameId, u32 layerMask) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(layerMask, "flags")) return;
    FrameContentInvalidateMask(frame, layerMask);
}

void FrameSetOpacity(u32 frameId, float opacity) {
    FrameRecord *frame = ApiFrame(frameId);
    // NaN fails the first comparison, so it is turned away along with values outside 0 to 1.
    if (!frame || !CHECKMSG_REPORT(opacity >= 0, "opacity >= 0") || !CHECKMSG_REPORT(opacity <= 1, "opacity <= 1"))
        return;
    FrameContentSetOpacity(frame, opacity);
}

float FrameGetOpacity(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    // A bad id gives 0, the same answer as a fully transparent frame.
    return frame ? frame->m_content.m_opacity : 0;
}

void FrameFadeOpacity(u32 frameId, float sourceOpacity, float targetOpacity, float seconds, u32 flags) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(sourceOpacity >= 0 && sourceOpacity <= 1, "sourceOpacity") ||
        !CHECKMSG_REPORT(targetOpacity >= 0 && targetOpacity <= 1, "targetOpacity") ||
        !CHECKMSG_REPORT(seconds >= 0, "seconds"))
        return;
    FrameContentFade(frame, sourceOpacity, targetOpacity, seconds, flags);
}

void FrameFreeAllModels() {
    FrameModelFlushArt();
}

// Text into a layer.
void FrameAddText(u32 frameId, const wchar *text, u32 chars, const FrameRect &rect, u32 layoutFlags, i32 style,
                  u32 fontFlags, u32 color, FrameTextParams *params, TArray<HGrModel> *models, u32 layer) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(text, "text")) return;
    TArray<HGrModel> temporary{16};
    TArray<HGrModel> *list = models ? models : &temporary;
    // The caller's list may already hold models, and only those laid out by this call go to the
    // layer: with 3 present and 2 added, first is 3 and added is 2.
    const u32 first = list->Count();
    FrameTextLayout(frame, text, chars, &rect, layoutFlags, style, fontFlags, color, params, list);
    const u32 added = list->Count() - first;
    // Ptr is read after the layout because a growing array can move its storage. Handles in the
    // temporary list have no other holder, hence the 1.
    if (added) FrameContentAddModels(frame, added, list->Ptr() + first, layer, models ? 0 : 1);
}

void FrameAddTextEx(u32 frameId, const FrameAddTextExData &data) {
    FrameAddText(frameId, data.text, data.chars, data.rect, data.layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                 data.fontFlags, 0, data.params, data.models, 6);
}

// Language and text scale.
void FrameSetLanguage(u32 language, u32 flags) {
    // Bit 0 skips the font and screen work, but the titles and the broadcast still follow. The
    // fonts change first, so handlers of the message already find the new language.
    if (!(flags & 1)) {
        FrameFontSetLanguage(language);
        ResetScreen();
    }
    FrameNonclientRedecodeTitles();
    // Compared as a whole value, not as a bit: flags 2 sends 1, while 0, 1 and 3 send 0.
    FrameLanguageMsgData data{language, flags == 2 ? 1u : 0u};
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE, &data, nullptr);
}

void FrameSetTextScale(i32 step) {
    // The scale must be in place before ResetScreen has the frames placed again.
    FrameFontSetScale(step);
    ResetScreen();
}

void FrameNonclientInvalidate(FrameRecord *frame) {
    FrameContentInvalidate(frame, 0, 0);
}
