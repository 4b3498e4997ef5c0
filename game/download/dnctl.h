// The download windows' control kinds, on the dialog kit of the alert (game/alert/alertctl.h): borders,
// compiled-in images (plain and modulating), colour patterns, bars, percent bars, options and the sweep
// of the connecting animation. Their buttons do not follow the mouse.
#pragma once

#include "base/core/types.h"
#include "game/alert/alertctl.h"

// A compiled-in image: DXT1 blocks (width x height / 2 bytes) compressed with the base coder.
struct DownloadImage {
    u32 width, height;
    u32 compressedBytes;
    const u8 *data;
    u32 outputBytes;
};
// The images (dnimages.cpp, made by tools/dnart).
extern const DownloadImage g_downloadLogo;   // 460 x 136
extern const DownloadImage g_downloadBanner; // 512 x 84
extern const DownloadImage g_downloadFolder; // 16 x 16
extern const DownloadImage g_downloadEmblem; // 80 x 64

// Decodes DXT1 blocks into ARGB texels (width x height, rows top first): the end colours widened by
// repeating their top bits; four colours when the first end colour is the greater, else three and a
// transparent (0) fourth. False when the sizes do not match.
bool DownloadDecodeDxt1(const u8 *blocks, u32 bytes, u32 width, u32 height, u32 *texels);
// The image's decoded texels (decoded once and kept), or null when its data is broken.
const u32 *DownloadImageTexels(const DownloadImage &image);

AlertControl *DownloadNewButton(u32 id, const PwRect &rect, u32 faceArgb, u32 textArgb, u32 extraFlags,
                                const char *label);
AlertControl *DownloadNewBorder(const PwRect &rect, u32 argb);
AlertControl *DownloadNewImage(const PwRect &rect, const DownloadImage *image);
AlertControl *DownloadNewModulatingImage(const PwRect &rect, const DownloadImage *image);
AlertControl *DownloadNewPattern(const PwRect &rect, u32 count, const u32 *argb);
// Value 0..4096 (a u32 of data).
AlertControl *DownloadNewBar(u32 id, const PwRect &rect, u32 argb, u32 value);
// Value 0..100 (a u32 of data).
AlertControl *DownloadNewPercentBar(u32 id, const PwRect &rect, u32 frameArgb, u32 textArgb, u32 value);
AlertControl *DownloadNewOption(u32 id, const PwRect &rect, u32 argb, u32 focusArgb, u32 textFlags,
                                u32 extraFlags, const char *text);
// Position (a u32 of data): nothing is drawn while it is 0.
AlertControl *DownloadNewSweep(u32 id, const PwRect &rect, u32 argbA, u32 argbB, u32 argbC, u32 position);
