// The picture and the image-list picture, and the controls' start-up registrations.
#include "engine/controls/ctlimg.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

// Draws two kinds of picture as frame procedures. Each procedure keeps one record per frame, built
// on the create message and freed on the destroy message; the record owns its own handle reference
// to the material or image list. The exported setters and the list getter only send a message to
// the frame, and the procedure does the work on the record. Paint also stores where the picture
// lies, and the point conversion messages read that rectangle later, so their answers follow the
// last completed layout.
constexpr u32 LAYER_IMAGE = 5;
constexpr u32 LAYER_IMAGE_MASK = 1u << LAYER_IMAGE;
constexpr u32 TEXTURE_TRANSFORM = 3;

// The material is a duplicated handle owned by the record. The transforms are kept apart from the
// image: SetImage leaves them alone, so they go on applying to the next material.
struct ImgRecord {
    FrameVec2 naturalSize;
    // May reach beyond the frame when the picture is cropped, since it covers the cut-off parts
    // too.
    FrameRect imageRect; // where the whole region lay after the last paint
    HGrMaterial material;
    FrameVec2 regionSize;
    FrameVec2 regionPos;
    TArray<CtlImgTransform> transforms{4};
};

// Takes its own reference to the material, so the sender keeps and closes its own. A null material
// is allowed and makes Paint draw nothing. The natural size feeds the measure message, which is
// why the position is updated as well as the contents invalidated.
void SetImage(u32 frameId, ImgRecord *record, const CtlImgSetImageData &image) {
    HandleCloseSafe(record->material);
    record->material = image.material ? (HGrMaterial)HandleDuplicate(image.material) : nullptr;
    record->naturalSize = image.naturalSize;
    record->regionSize = image.regionSize;
    record->regionPos = image.regionPos;
    FrameInvalidate(frameId);
    FrameUpdatePosition(frameId);
}

// Works out a quad in the frame and a part of the texture region to show on it, according to the
// styles. Crop styles are tested before the fit style and win over it; with none of them the
// region is stretched over the whole frame.
void Paint(u32 frameId, ImgRecord *record, const FramePaintData &paint) {
    if (!record->material || !(paint.layers & LAYER_IMAGE_MASK)) return;
    FrameUpdatePosition(frameId);
    const float w = paint.width, h = paint.height;
    FrameRect quad = {0, 0, w, h};
    FrameVec2 regionSize = record->regionSize;
    FrameVec2 regionPos = record->regionPos;
    record->imageRect = quad;
    const float frameAspect = w / h;
    const float imageAspect = record->naturalSize.x / record->naturalSize.y;
    // Cropping keeps the quad at full frame size and shrinks the region instead; a and b are the
    // shares of its width and height that stay visible. A 200 x 100 frame with a square image
    // gives a = 1 and b = 0.5, so half the region's height is shown.
    if (FrameTestStyles(frameId, CTL_IMG_STYLE_CROP | CTL_IMG_STYLE_CROP_CENTER)) {
        float a, b;
        if (imageAspect < frameAspect) {
            a = 1;
            b = imageAspect / frameAspect;
        } else {
            a = frameAspect / imageAspect;
            b = 1;
        }
        regionSize = {record->regionSize.x * a, record->regionSize.y * b};
        // The size the whole region would have at this scale: 200 / 1 by 100 / 0.5 is 200 x 200 in
        // the example above.
        const FrameVec2 size = {w / a, h / b};
        if (FrameTestStyles(frameId, CTL_IMG_STYLE_CROP)) {
            record->imageRect = {0, 0, size.x, size.y};
        } else {
            // Half of the hidden share is skipped on each side: with b = 0.5 the region starts a
            // quarter of its height further on, and the image rectangle becomes {0, -50, 200,
            // 150}. If both crop styles are set, the branch above is taken and nothing is centred.
            regionPos = {record->regionPos.x + record->regionSize.x / 2 * (1 - a),
                         record->regionPos.y + record->regionSize.y / 2 * (1 - b)};
            const FrameVec2 pos = {(w - size.x) / 2, (h - size.y) / 2};
            record->imageRect = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
        }
    } else if (FrameTestStyles(frameId, CTL_IMG_STYLE_FIT)) {
        // Fitting shrinks the quad along one axis and keeps the whole region. A 200 x 100 frame
        // with a square image gives k = {0.5, 1} and the quad {50, 0, 150, 100}.
        const FrameVec2 k = frameAspect > imageAspect ? FrameVec2{imageAspect / frameAspect, 1}
                                                      : FrameVec2{1, frameAspect / imageAspect};
        const FrameVec2 pos = {w * (1 - k.x) / 2, h * (1 - k.y) / 2};
        quad = {pos.x, pos.y, pos.x + w * k.x, pos.y + h * k.y};
        record->imageRect = quad;
    }
    HGrModel model = nullptr;
    FrameAddTexture(frameId, quad, record->material, regionSize, regionPos, LAYER_IMAGE, &model);
    if (!model) return;
    for (u32 i = 0; i < record->transforms.Count(); ++i) {
        const CtlImgTransform &transform = record->transforms[i];
        // Each entry starts again from identity, so the matrices of different slots don't
        // accumulate.
        GrTransformIdentity(TEXTURE_TRANSFORM);
        GrTransformMultiply(TEXTURE_TRANSFORM, transform.matrix[0], transform.matrix[1], transform.matrix[2]);
        GrModelSetTextureTransform(model, transform.slot);
    }
    HandleClose(model);
}

// Every message other than press and hover is reported as 8, so a new caller with another message
// needs its own code here.
void Notify(const FrameMsgHdr &hdr, void *data) {
    u32 code = hdr.msgId == FRAME_MSG_MOUSE_DOWN ? 7 : hdr.msgId == FRAME_MSG_MOUSE_HOVER ? 6 : 8;
    // The message data is a pointer: it goes in the pointer-wide value.
    FrameNotifyParent(hdr.frameId, code, 0, (unsigned_ptr)data);
}

// The frame id is stored because SetListImage gets only the record and has to invalidate the
// frame. An index of (u32)-1 means no image: paint then draws nothing and measure answers zero.
struct ImageListRecord {
    u32 frameId;
    HFrameImageList imageList;
    u32 imageIndex;
};

void SetListImage(ImageListRecord *record, const CtlImageListImage &image) {
    ASSERTMSG(image.imageList, "image.imageList");
    HandleCloseSafe(record->imageList);
    record->imageList = (HFrameImageList)HandleDuplicate(image.imageList);
    record->imageIndex = image.imageIndex;
    FrameInvalidateLayers(record->frameId, LAYER_IMAGE_MASK);
}

const FrameMarkerImageProcs s_markerImage = {CtlImgProc, CtlImgSetImage};

} // namespace

i32 CtlImgProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ImgRecord *record = CtlInstance<ImgRecord>::Create(hdr);
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        // The data points to the create parameter, itself a pointer that may be null; the picture
        // then starts without an image.
        if (auto *image = *(const CtlImgSetImageData **)data) SetImage(hdr.frameId, record, *image);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        ImgRecord *record = CtlInstance<ImgRecord>::Ptr(hdr);
        HandleCloseSafe(record->material);
        CtlInstance<ImgRecord>::Destroy(hdr);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        FrameVec2 size = CtlInstance<ImgRecord>::Ptr(hdr)->naturalSize;
        // Shrinks in two steps that keep the proportions, and never enlarges. A natural size of
        // 400 x 200 with 100 x 40 available becomes 100 x 50 by width, then 80 x 40 by height.
        if (size.x > measure.availWidth) {
            size.y = measure.availWidth / size.x * size.y;
            size.x = measure.availWidth;
        }
        if (size.y > measure.availHeight) {
            size.x = size.x * measure.availHeight / size.y;
            size.y = measure.availHeight;
        }
        *measure.size = size;
        return 0;
    }
    case FRAME_MSG_PAINT:
        Paint(hdr.frameId, CtlInstance<ImgRecord>::Ptr(hdr), *(const FramePaintData *)data);
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_DRAG_END: Notify(hdr, data); return 0;
    case CTL_IMG_MSG_IMAGE_TO_FRAME: {
        const CtlImgPointData &point = *(const CtlImgPointData *)data;
        // Image points have y running opposite to frame points, hence 1 - y. With the rectangle
        // {0, -50, 200, 150}, the point (0.5, 0.75) lands at (100, 0).
        const FrameRect &r = CtlInstance<ImgRecord>::Ptr(hdr)->imageRect;
        *point.result = {point.x * (r.x1 - r.x0) + r.x0, (1 - point.y) * (r.y1 - r.y0) + r.y0};
        return 0;
    }
    case CTL_IMG_MSG_FRAME_TO_IMAGE: {
        const CtlImgPointData &point = *(const CtlImgPointData *)data;
        const FrameRect &r = CtlInstance<ImgRecord>::Ptr(hdr)->imageRect;
        // An empty rectangle would divide by zero, so it answers {0, 0}. Points outside the
        // rectangle are not clamped and give values below 0 or above 1.
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        *point.result =
            w == 0 || h == 0 ? FrameVec2{0, 0} : FrameVec2{(point.x - r.x0) / w, 1 - (point.y - r.y0) / h};
        return 0;
    }
    case CTL_IMG_MSG_SET_IMAGE:
        SetImage(hdr.frameId, CtlInstance<ImgRecord>::Ptr(hdr), *(const CtlImgSetImageData *)data);
        return 0;
    case CTL_IMG_MSG_SET_TRANSFORMS: {
        const CtlImgTransformsData &transforms = *(const CtlImgTransformsData *)data;
        CtlInstance<ImgRecord>::Ptr(hdr)->transforms.Copy(transforms.transforms, transforms.count);
        FrameInvalidate(hdr.frameId);
        return 0;
    }
    }
    return 0;
}

void CtlImgSetImage(u32 frameId, HGrMaterial material, FrameVec2 naturalSize, FrameVec2 regionSize,
                    FrameVec2 regionPos) {
    CtlImgSetImageData image{material, regionSize, regionPos, naturalSize};
    FrameSendMessage(frameId, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
}

i32 CtlImageListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!obj");
        ImageListRecord *record = NEW(ImageListRecord){hdr.frameId, nullptr, (u32)-1};
        *hdr.param = record;
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        if (auto *image = *(const CtlImageListImage **)data) SetListImage(record, *image);
        break;
    }
    case FRAME_MSG_DESTROY: {
        auto *record = (ImageListRecord *)*hdr.param;
        ASSERTMSG(record, "obj");
        HandleCloseSafe(record->imageList);
        delete record;
        *hdr.param = nullptr;
        break;
    }
    case FRAME_MSG_PAINT: {
        auto *record = CtlInstanceFromMsg<ImageListRecord>(hdr);
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (record->imageList && record->imageIndex != (u32)-1) {
            FrameAddImage(hdr.frameId, {0, 0, paint.width, paint.height}, record->imageList,
                          record->imageIndex, LAYER_IMAGE, nullptr);
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        auto *record = CtlInstanceFromMsg<ImageListRecord>(hdr);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        if (record->imageList && record->imageIndex != (u32)-1) {
            // The dimensions are asked of the list, not of the index, and are not limited to the
            // available space.
            FrameImageDims dims = FrameImageListGetImageDims(record->imageList);
            *measure.size = {(float)dims.x, (float)dims.y};
        } else {
            *measure.size = {0, 0};
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_DRAG_END: Notify(hdr, data); break;
    case CTL_IMAGELIST_MSG_GET_IMAGE: {
        ASSERTMSG(out, "image");
        auto *record = CtlInstanceFromMsg<ImageListRecord>(hdr);
        auto *answer = (CtlImageListImage *)out;
        // The receiver gets a reference of its own and must close it; the record keeps its
        // reference.
        answer->imageList = record->imageList ? (HFrameImageList)HandleDuplicate(record->imageList) : nullptr;
        answer->imageIndex = record->imageIndex;
        break;
    }
    case CTL_IMAGELIST_MSG_GET_INDEX:
        ASSERTMSG(out, "imageIndex");
        *(u32 *)out = CtlInstanceFromMsg<ImageListRecord>(hdr)->imageIndex;
        break;
    case CTL_IMAGELIST_MSG_SET_INDEX: {
        auto *record = CtlInstanceFromMsg<ImageListRecord>(hdr);
        ASSERTMSG(record->imageList, "m_imageList");
        // The index travels in the data pointer's value itself, so data must not be dereferenced
        // here.
        record->imageIndex = (u32)(unsigned_ptr)data;
        FrameInvalidateLayers(hdr.frameId, LAYER_IMAGE_MASK);
        break;
    }
    case CTL_IMAGELIST_MSG_SET_IMAGE:
        SetListImage(CtlInstanceFromMsg<ImageListRecord>(hdr), *(const CtlImageListImage *)data);
        break;
    }
    // The frame may have gone away while its message was handled, for instance through a parent's
    // reaction to Notify; the base procedure is called only while it still exists.
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlImageListGetImage(u32 frameId, HFrameImageList *imageList, u32 *imageIndex) {
    // Starts as null and 0, which is what the caller gets if nothing fills the answer in. A
    // reference the caller doesn't ask for is closed here so that it doesn't leak.
    CtlImageListImage answer{nullptr, 0};
    FrameSendMessage(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, &answer);
    if (imageList) {
        *imageList = answer.imageList;
    } else {
        HandleCloseSafe(answer.imageList);
    }
    if (imageIndex) *imageIndex = answer.imageIndex;
}

void CtlImageListSetImage(u32 frameId, HFrameImageList imageList, u32 imageIndex) {
    CtlImageListImage image{imageList, imageIndex};
    FrameSendMessage(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image, nullptr);
}

void CtlStartup() {
    FrameRegisterMarkerImage(&s_markerImage);
}
