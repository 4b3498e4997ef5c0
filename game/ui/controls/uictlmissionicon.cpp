/*
 * Shows a map's icon through a picture child, with a caption child unless a style turns it off. A
 * map id comes in with the create parameter or with the set-map message, and both ways end in
 * UiCtlMissionIconSetMap, which finds the icon file, builds a material from it and sends that to
 * the picture child. The picture must therefore exist before a map is set. The chosen map is not
 * stored in the object; it lives on only as the picture's material.
 */
#include "game/ui/controls/uictlmissionicon.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/download/dnapi.h"
#include "game/ui/controls/uictlskin.h"

#include <algorithm>

namespace {

constexpr u32 CHILD_PICTURE = 0, CHILD_CAPTION = 1;
constexpr u32 CAPTION_TEXT = 691;
constexpr u32 CAPTION_STYLE = 8;
constexpr u32 CAPTION_COLOR = 0xFFE6E6E6;
constexpr u32 NO_ICON_COLOR = 0xFFFF00FF;
constexpr u32 MATERIAL_FLAGS = 0x3E0;

} // namespace

void UiCtlMissionIcon::OnCreate(void *data) {
    // The message's first word is the create parameter, itself a pointer to the map id. It may be
    // null, and the picture then starts without an image.
    const u32 *mapId = *(const u32 *const *)data;
    const u32 picture = FrameCreate(m_frameId, 0x80, CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
    FrameSetLayer(picture, 1);
    if (!FrameTestStyles(m_frameId, UI_MISSION_ICON_STYLE_NO_HIGHLIGHT))
        FrameSubclass(picture, UiCtlHighlightProc, 1);
    if (!FrameTestStyles(m_frameId, UI_MISSION_ICON_STYLE_NO_CAPTION)) {
        const u32 caption = FrameCreate(m_frameId, 0xA4080, CHILD_CAPTION, CtlTextProc,
                                        (void *)TextEncodeId(CAPTION_TEXT), nullptr);
        FrameSetTextStyle(caption, CAPTION_STYLE);
        const u32 color = CAPTION_COLOR;
        CtlTextSetColor(caption, &color);
    }
    // Comes after the children are made, since the picture is looked up by its child code.
    // MISSIONS stands for no map and is skipped here, which avoids the log line a call would
    // write.
    if (mapId && *mapId != MISSIONS) UiCtlMissionIconSetMap(m_frameId, *mapId);
    FrameSetMouseFlags(m_frameId, 0, ~0u);
}

// Asks for the largest square that fits: 200 by 120 available gives 120 by 120.
void UiCtlMissionIcon::OnMeasure(void *data) {
    const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
    const float side = std::min(measure.availWidth, measure.availHeight);
    *measure.size = {side, side};
}

void UiCtlMissionIconSetMap(u32 frameId, u32 mapId) {
    // Map ids come from servers: one past the table leaves the picture as it is.
    if (mapId >= MISSIONS) {
        LogPrintfA(2, "Mission icon: map %u is not in the mission table", mapId);
        return;
    }
    // Map 0 takes its file from the constant, without a table lookup.
    const u32 fileId = mapId ? ConstMissionGetClientData(mapId)->iconFile : UI_MISSION_ICON_MAP0_FILE;
    HGrMaterial material = nullptr;
    if (!fileId) {
        // A map whose table entry has no icon file gets plain magenta instead of keeping the
        // previous map's picture.
        material = GrMaterialCreateSolidColorFlags(NO_ICON_COLOR, MATERIAL_FLAGS, 0);
    } else {
        DownloadRequest(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
        wchar path[3];
        MakeArchiveFilePath(fileId, path);
        HGrTexture texture = GrTextureLoad(path, 0);
        const u32 op = 7, layerFlags = 402;
        material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
        // The material is built by now, so this function's handle to the texture is no longer
        // needed.
        HandleClose(texture);
    }
    CtlImgSetImageData image{material, {1, 1}, {0, 0}, {256, 256}};
    FrameSendMessage(FrameGetChild(frameId, CHILD_PICTURE), CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
    // Both branches leave one material handle to close. It must stay open until the message has
    // been sent.
    HandleClose(material);
}

i32 UiCtlMissionIconInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<UiCtlMissionIcon>(hdr, data, out);
}

i32 UiCtlMissionIconProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MISSION_ICON_MSG_SET_MAP) {
        // The map id is the data pointer's own value, not something it points at.
        UiCtlMissionIconSetMap(hdr.frameId, (u32)(unsigned_ptr)data);
        return 0;
    }
    return UiCtlMissionIconInstanceProc(hdr, data, out);
}
