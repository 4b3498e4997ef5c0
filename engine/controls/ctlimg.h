// Pictures: a region of a material's texture drawn stretched, letter-boxed or cropped to the frame
// (CtlImgProc), and one image of a frame image list (CtlImageListProc). Both are mouse-transparent when
// created; with mouse hit tests turned on they notify 7 on a press, 6 on hovering and 8 at a drag's end,
// with the message data in value2.
#pragma once

#include "engine/controls/ctldef.h"
#include "engine/gr/grmaterial.h"

constexpr u32 CTL_IMG_STYLE_CROP_CENTER = 0x2000;
constexpr u32 CTL_IMG_STYLE_CROP = 0x4000;
constexpr u32 CTL_IMG_STYLE_FIT = 0x8000;

// Class messages of the picture.
enum : u32 {
    CTL_IMG_MSG_IMAGE_TO_FRAME = 70, // data: CtlImgPointData, a normalised image point
    CTL_IMG_MSG_FRAME_TO_IMAGE = 71, // data: CtlImgPointData, a frame point
    CTL_IMG_MSG_SET_IMAGE = 72,      // data: CtlImgSetImageData
    CTL_IMG_MSG_SET_TRANSFORMS = 73, // data: CtlImgTransformsData
};
// Class messages of the image-list picture.
enum : u32 {
    CTL_IMAGELIST_MSG_GET_IMAGE = 70, // out: {HFrameImageList (a new reference), u32 index}
    CTL_IMAGELIST_MSG_GET_INDEX = 71, // out: u32
    CTL_IMAGELIST_MSG_SET_INDEX = 72, // data: the image index
    CTL_IMAGELIST_MSG_SET_IMAGE = 73, // data: CtlImageListImage
};

// Data of CTL_IMG_MSG_SET_IMAGE and create parameter of the picture.
struct CtlImgSetImageData {
    HGrMaterial material;
    FrameVec2 regionSize; // texture units: {1, 1} at {0, 0} is the whole texture
    FrameVec2 regionPos;
    FrameVec2 naturalSize;
};
// CTL_IMG_MSG_IMAGE_TO_FRAME and _FRAME_TO_IMAGE: a point in, the converted point out.
struct CtlImgPointData {
    float x, y;
    FrameVec2 *result;
};
// One texture transform of CTL_IMG_MSG_SET_TRANSFORMS: the slot of the quad model and three rows of four
// floats.
struct CtlImgTransform {
    u32 slot;
    float matrix[3][4];
};
struct CtlImgTransformsData {
    u32 count;
    const CtlImgTransform *transforms;
};

i32 CtlImgProc(const FrameMsgHdr &hdr, void *data, void *out);
void CtlImgSetImage(u32 frameId, HGrMaterial material, FrameVec2 naturalSize, FrameVec2 regionSize,
                    FrameVec2 regionPos);

// Create parameter of the image-list picture and data of CTL_IMAGELIST_MSG_SET_IMAGE.
typedef struct HFrameImageList__ *HFrameImageList;
struct CtlImageListImage {
    HFrameImageList imageList;
    u32 imageIndex;
};
i32 CtlImageListProc(const FrameMsgHdr &hdr, void *data, void *out);
// The list (a new reference the caller closes, or null) and the index; either out may be null.
void CtlImageListGetImage(u32 frameId, HFrameImageList *imageList, u32 *imageIndex);
void CtlImageListSetImage(u32 frameId, HFrameImageList imageList, u32 imageIndex);
