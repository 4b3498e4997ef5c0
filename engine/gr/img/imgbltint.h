// Inside the image module: the converter objects the registration table lists, and the pixel rules the
// converters share.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgblt.h"

// Luminance of an ARGB 8888 pixel. The weights add up to 65793, so white gives 255 and a grey x gives x.
inline u32 ImgLuminance(u32 argb) {
    return (((argb >> 16) & 0xff) * 14443 + ((argb >> 8) & 0xff) * 46649 + (argb & 0xff) * 4701) >> 16;
}

// The blend rule on two ARGB 8888 pixels: each colour channel mixed by the source alpha reduced to 16
// levels, the larger alpha kept.
u32 ImgBlendArgb(u32 source, u32 dest);

// Packed-format converters.
extern const ImgBlitter &g_imgBltCopy1, &g_imgBltCopy2, &g_imgBltCopy3, &g_imgBltCopy4;
extern const ImgBlitter &g_imgBltCopyBlock8, &g_imgBltCopyBlock16;
extern const ImgBlitter &g_imgBltXrgb8888ToArgb8888, &g_imgBltP8ToRgb888, &g_imgBltL8ToRgb565,
    &g_imgBltA8ToArgb4444;
// Expansion into ARGB 8888 from the source format.
extern const ImgBlitter &g_imgBltExpandArgb4444, &g_imgBltExpandArgb1555, &g_imgBltExpandRgb888,
    &g_imgBltExpandRgb565, &g_imgBltExpandRgb555, &g_imgBltExpandR32f, &g_imgBltExpandAl88,
    &g_imgBltExpandAl44, &g_imgBltExpandAl8, &g_imgBltExpandL8, &g_imgBltExpandA8, &g_imgBltExpandP8,
    &g_imgBltExpandVu88;
// Reduction from ARGB 8888 to the destination format (one for AL 8 and L 8).
extern const ImgBlitter &g_imgBltReduceXrgb8888, &g_imgBltReduceArgb4444, &g_imgBltReduceArgb1555,
    &g_imgBltReduceRgb888, &g_imgBltReduceRgb565, &g_imgBltReduceRgb555, &g_imgBltReduceAl88,
    &g_imgBltReduceAl44, &g_imgBltReduceLuminance, &g_imgBltReduceA8, &g_imgBltReduceP8, &g_imgBltReduceVu88;
// Blending onto the same format (ARGB 8888 serves XRGB 8888 too).
extern const ImgBlitter &g_imgBltBlendArgb8888, &g_imgBltBlendArgb4444, &g_imgBltBlendArgb1555,
    &g_imgBltBlendAl88, &g_imgBltBlendAl44, &g_imgBltBlendAl8, &g_imgBltBlendA8, &g_imgBltBlendP8;
