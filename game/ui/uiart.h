// Small art elements shared by the game's panels: the selection and highlight frame around list entries
// and icons, the bordered art panel behind dialogs, the caption buttons of the game window, the loading
// screen's bottom bar and a quad with several texture-coordinate sets. Art is named by archive file id.
#pragma once

#include "base/core/types.h"
#include "base/rtl/file.h"
#include "engine/frame/frame.h"

typedef struct HGrGeoset__ *HGrGeoset;

// The archive path of an art file id, for the frame calls that take art by path.
struct UiArtFile {
    explicit UiArtFile(u32 fileId) { MakeArchiveFilePath(fileId, path); }
    operator const wchar *() const { return path; }
    wchar path[3];
};

// Adds the selection frame (16 x 16 art, nine parts) around rect grown by 2 on every side: art for
// highlighted only, selected only, or both. Adds nothing and answers 0 when neither flag is set, else 1.
i32 UiArtDrawSelection(u32 frameId, const FrameRect &rect, u32 layer, bool selected, bool highlighted,
                       HGrModel *modelOut);

// The bordered art panel, a class pushed on dialog panels.
i32 UiArtFrameProc(const FrameMsgHdr &hdr, void *data, void *out);

// A caption button of the game window (base CtlBtnProc): style 0x800000 minimise, 0x1000000 restore,
// neither exit.
constexpr u32 UI_CAPTION_STYLE_MINIMIZE = 0x800000;
constexpr u32 UI_CAPTION_STYLE_RESTORE = 0x1000000;
i32 UiCaptionButtonProc(const FrameMsgHdr &hdr, void *data, void *out);

// The loading screen's bottom bar over a frame of size {w, h}: two caps of 384 units and the band between
// them stretched, 128 units high along the frame's top.
void UiArtDrawBottomBar(u32 frameId, FrameVec2 size, u32 layer);

// A geoset of one quad of size {w, h} with count texture-coordinate sets, set i covering texSizes[i] from
// texOrigins[i]. The caller closes it.
HGrGeoset UiArtQuadGeoset(FrameVec2 size, u32 count, const FrameVec2 *texSizes, const FrameVec2 *texOrigins);
