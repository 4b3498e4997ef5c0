// Inside the image module: the converter objects the registration table lists, and the pixel rules the
// converters share.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgblt.h"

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

// Per colour byte min(255, a + b) of two colours whose alpha bytes are 0; alpha 0.
u32 ImgAddSaturate(u32 a, u32 b);

// Block decoders into ARGB 8888 and into packed formats.
extern const ImgBlitter &g_imgBltDecodeDxt1, &g_imgBltDecodeDxt2, &g_imgBltDecodeDxt3, &g_imgBltDecodeDxt4,
    &g_imgBltDecodeDxt5, &g_imgBltDecodeDxta, &g_imgBltDecodeDxtl, &g_imgBltDecodeDxtn;
extern const ImgBlitter &g_imgBltDxt1ToRgb565, &g_imgBltDxt1ToArgb1555, &g_imgBltDxt1ToL8, &g_imgBltDxt1ToA8,
    &g_imgBltDxt2ToArgb4444, &g_imgBltDxt3ToArgb4444, &g_imgBltDxt4ToArgb4444, &g_imgBltDxt5ToArgb4444,
    &g_imgBltDxtaToArgb4444, &g_imgBltDxtlToRgb565;
// Block encoders from ARGB 8888: whole blocks, the alpha block alone, DXT1 keeping part of the destination.
extern const ImgBlitter &g_imgBltEncodeDxt1, &g_imgBltEncodeDxt2, &g_imgBltEncodeDxt3, &g_imgBltEncodeDxt4,
    &g_imgBltEncodeDxt5, &g_imgBltEncodeDxta, &g_imgBltEncodeDxtl, &g_imgBltEncodeDxtn;
extern const ImgBlitter &g_imgBltEncodeDxt3Alpha, &g_imgBltEncodeDxt5Alpha, &g_imgBltEncodeDxt1KeepColor,
    &g_imgBltEncodeDxt1KeepAlpha;
extern const ImgBlitter &g_imgBltDxtaToDxt5, &g_imgBltDxtaToDxt5Alpha, &g_imgBltDxtaToDxt3Alpha;
extern const ImgBlitter &g_imgBltBlendDxt1, &g_imgBltBlendDxt1KeepAlpha;

// Blending ARGB 8888 into packed formats and into block formats (KeepAlpha: the destination alpha stays).
extern const ImgBlitter &g_imgBltBlendIntoArgb4444, &g_imgBltBlendIntoArgb1555, &g_imgBltBlendIntoRgb888,
    &g_imgBltBlendIntoRgb565, &g_imgBltBlendIntoRgb555, &g_imgBltBlendIntoAl88, &g_imgBltBlendIntoAl44,
    &g_imgBltBlendIntoAl8, &g_imgBltBlendIntoL8, &g_imgBltBlendIntoA8, &g_imgBltBlendIntoP8;
extern const ImgBlitter &g_imgBltBlendIntoDxt1, &g_imgBltBlendIntoDxt2, &g_imgBltBlendIntoDxt3,
    &g_imgBltBlendIntoDxt4, &g_imgBltBlendIntoDxt5, &g_imgBltBlendIntoDxta, &g_imgBltBlendIntoDxtl;
extern const ImgBlitter &g_imgBltBlendIntoDxt1KeepAlpha, &g_imgBltBlendIntoDxt2KeepAlpha,
    &g_imgBltBlendIntoDxt3KeepAlpha, &g_imgBltBlendIntoDxt4KeepAlpha, &g_imgBltBlendIntoDxt5KeepAlpha,
    &g_imgBltBlendIntoDxtaKeepAlpha, &g_imgBltBlendIntoDxtlKeepAlpha;
extern const ImgBlitter &g_imgBltBlend4444IntoDxt5, &g_imgBltEncodeDxt5From4444;
// Block formats blended onto block formats.
extern const ImgBlitter &g_imgBltBlendDxt2, &g_imgBltBlendDxt2KeepAlpha, &g_imgBltBlendDxt3,
    &g_imgBltBlendDxt3KeepAlpha, &g_imgBltBlendDxt4, &g_imgBltBlendDxt4KeepAlpha, &g_imgBltBlendDxt5,
    &g_imgBltBlendDxt5KeepAlpha, &g_imgBltBlendDxt5KeepColor, &g_imgBltBlendDxt2IntoDxt3,
    &g_imgBltBlendDxt2IntoDxt3KeepAlpha, &g_imgBltBlendDxt2IntoDxt1, &g_imgBltBlendDxt3IntoDxt1,
    &g_imgBltBlendDxt5IntoDxt1KeepAlpha;
// Transcoders between block formats, the DXT1 mask and the alpha-block copy.
extern const ImgBlitter &g_imgBltDxt1ToDxt3, &g_imgBltDxt1ToDxt5, &g_imgBltDxt3ToDxt1, &g_imgBltDxt5ToDxt3,
    &g_imgBltDxtlToDxt1, &g_imgBltDxt1Mask, &g_imgBltCopyDxtAlpha;
