// The blitter registry and its whole registration table: one row per (destination format, source format,
// options) the module converts directly.
#include "engine/gr/img/imgbltint.h"

// Gives access to the one registry, built on the first call. That call comes at the latest from
// the first row of the table below, so a registration made during start-up finds a finished
// registry, even when it is made from another source file. The registry is complete before the
// first row is constructed, and objects of static storage are destroyed in the opposite order, so
// it also outlives every row at exit. A plain global in place of the local static would lose the
// first guarantee for other source files.
CImgRegistry &ImgBltRegistry() {
    static CImgRegistry g_imgBlitters;
    return g_imgBlitters;
}

namespace {

// Short names for the flag values used by the block formats at the end of the table. A combination
// is a value of its own and has its own row: DXT 1 from ARGB 8888 is listed plain, with blending,
// with KEEP_ALPHA, with BLEND_KEEP_ALPHA and with KEEP_COLOR, and each of these names a different
// blitter. A new combination therefore needs a new row as well as a new constant, because the
// table does not derive one case from another.
constexpr u32 KEEP_ALPHA = GR_BLT_PRESERVE_DEST_ALPHA, KEEP_COLOR = GR_BLT_PRESERVE_DEST_RGB,
              BLEND_KEEP_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
              BLEND_KEEP_COLOR = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

// Builds the initialiser of one registration, destination first. ROW(DXT1, DXT3, 0,
// g_imgBltDxt3ToDxt1) becomes the registry, the blitter's address, GR_FORMAT_DXT1, GR_FORMAT_DXT3
// and 0, so swapping the formats still compiles but registers the wrong direction. Every format in
// the table has a row into ARGB 8888, and all but R32F have one back, so ARGB 8888 can link pairs
// that have no row of their own. Where the source has no alpha, as in RGB 565 onto itself, the
// blending row names the plain copy, since an opaque source simply replaces the destination.
#define ROW(dest, source, flags, blitter)                                                                    \
    { ImgBltRegistry(), &(blitter), GR_FORMAT_##dest, GR_FORMAT_##source, flags }

// Made at start-up, before any blit; taken down at exit in the opposite order.
CImgRegistration s_registrations[] = {
    // Into ARGB 8888: every packed format.
    ROW(ARGB8888, ARGB8888, 0, g_imgBltCopy4),
    ROW(ARGB8888, XRGB8888, 0, g_imgBltXrgb8888ToArgb8888),
    ROW(ARGB8888, ARGB4444, 0, g_imgBltExpandArgb4444),
    ROW(ARGB8888, ARGB1555, 0, g_imgBltExpandArgb1555),
    ROW(ARGB8888, RGB888, 0, g_imgBltExpandRgb888),
    ROW(ARGB8888, RGB565, 0, g_imgBltExpandRgb565),
    ROW(ARGB8888, RGB555, 0, g_imgBltExpandRgb555),
    ROW(ARGB8888, R32F, 0, g_imgBltExpandR32f),
    ROW(ARGB8888, AL88, 0, g_imgBltExpandAl88),
    ROW(ARGB8888, AL44, 0, g_imgBltExpandAl44),
    ROW(ARGB8888, AL8, 0, g_imgBltExpandAl8),
    ROW(ARGB8888, L8, 0, g_imgBltExpandL8),
    ROW(ARGB8888, A8, 0, g_imgBltExpandA8),
    ROW(ARGB8888, P8, 0, g_imgBltExpandP8),
    ROW(ARGB8888, VU88, 0, g_imgBltExpandVu88),
    ROW(ARGB8888, DXT1, 0, g_imgBltDecodeDxt1),
    ROW(ARGB8888, DXT2, 0, g_imgBltDecodeDxt2),
    ROW(ARGB8888, DXT3, 0, g_imgBltDecodeDxt3),
    ROW(ARGB8888, DXT4, 0, g_imgBltDecodeDxt4),
    ROW(ARGB8888, DXT5, 0, g_imgBltDecodeDxt5),
    ROW(ARGB8888, DXTA, 0, g_imgBltDecodeDxta),
    ROW(ARGB8888, DXTL, 0, g_imgBltDecodeDxtl),
    ROW(ARGB8888, DXTN, 0, g_imgBltDecodeDxtn),
    ROW(ARGB8888, ARGB8888, GR_BLT_BLEND, g_imgBltBlendArgb8888),

    ROW(XRGB8888, ARGB8888, 0, g_imgBltReduceXrgb8888),
    ROW(XRGB8888, XRGB8888, 0, g_imgBltCopy4),
    ROW(XRGB8888, ARGB8888, GR_BLT_BLEND, g_imgBltBlendArgb8888),
    ROW(XRGB8888, XRGB8888, GR_BLT_BLEND, g_imgBltBlendArgb8888),

    ROW(ARGB4444, ARGB8888, 0, g_imgBltReduceArgb4444),
    ROW(ARGB4444, ARGB4444, 0, g_imgBltCopy2),
    ROW(ARGB4444, A8, 0, g_imgBltA8ToArgb4444),
    ROW(ARGB4444, DXT2, 0, g_imgBltDxt2ToArgb4444),
    ROW(ARGB4444, DXT3, 0, g_imgBltDxt3ToArgb4444),
    ROW(ARGB4444, DXT4, 0, g_imgBltDxt4ToArgb4444),
    ROW(ARGB4444, DXT5, 0, g_imgBltDxt5ToArgb4444),
    ROW(ARGB4444, DXTA, 0, g_imgBltDxtaToArgb4444),
    ROW(ARGB4444, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoArgb4444),
    ROW(ARGB4444, ARGB4444, GR_BLT_BLEND, g_imgBltBlendArgb4444),

    ROW(ARGB1555, ARGB8888, 0, g_imgBltReduceArgb1555),
    ROW(ARGB1555, ARGB1555, 0, g_imgBltCopy2),
    ROW(ARGB1555, DXT1, 0, g_imgBltDxt1ToArgb1555),
    ROW(ARGB1555, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoArgb1555),
    ROW(ARGB1555, ARGB1555, GR_BLT_BLEND, g_imgBltBlendArgb1555),

    ROW(RGB888, ARGB8888, 0, g_imgBltReduceRgb888),
    ROW(RGB888, RGB888, 0, g_imgBltCopy3),
    ROW(RGB888, P8, 0, g_imgBltP8ToRgb888),
    ROW(RGB888, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoRgb888),
    ROW(RGB888, RGB888, GR_BLT_BLEND, g_imgBltCopy3),

    ROW(RGB565, ARGB8888, 0, g_imgBltReduceRgb565),
    ROW(RGB565, RGB565, 0, g_imgBltCopy2),
    ROW(RGB565, L8, 0, g_imgBltL8ToRgb565),
    ROW(RGB565, DXT1, 0, g_imgBltDxt1ToRgb565),
    ROW(RGB565, DXTL, 0, g_imgBltDxtlToRgb565),
    ROW(RGB565, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoRgb565),
    ROW(RGB565, RGB565, GR_BLT_BLEND, g_imgBltCopy2),

    ROW(RGB555, ARGB8888, 0, g_imgBltReduceRgb555),
    ROW(RGB555, RGB555, 0, g_imgBltCopy2),
    ROW(RGB555, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoRgb555),
    ROW(RGB555, RGB555, GR_BLT_BLEND, g_imgBltCopy2),

    ROW(R32F, R32F, 0, g_imgBltCopy4),

    ROW(AL88, ARGB8888, 0, g_imgBltReduceAl88),
    ROW(AL88, AL88, 0, g_imgBltCopy2),
    ROW(AL88, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoAl88),
    ROW(AL88, AL88, GR_BLT_BLEND, g_imgBltBlendAl88),

    ROW(AL44, ARGB8888, 0, g_imgBltReduceAl44),
    ROW(AL44, AL44, 0, g_imgBltCopy1),
    ROW(AL44, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoAl44),
    ROW(AL44, AL44, GR_BLT_BLEND, g_imgBltBlendAl44),

    ROW(AL8, ARGB8888, 0, g_imgBltReduceLuminance),
    ROW(AL8, AL8, 0, g_imgBltCopy1),
    ROW(AL8, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoAl8),
    ROW(AL8, AL8, GR_BLT_BLEND, g_imgBltBlendAl8),

    ROW(L8, ARGB8888, 0, g_imgBltReduceLuminance),
    ROW(L8, L8, 0, g_imgBltCopy1),
    ROW(L8, DXT1, 0, g_imgBltDxt1ToL8),
    ROW(L8, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoL8),
    ROW(L8, L8, GR_BLT_BLEND, g_imgBltCopy1),

    ROW(A8, ARGB8888, 0, g_imgBltReduceA8),
    ROW(A8, A8, 0, g_imgBltCopy1),
    ROW(A8, DXT1, 0, g_imgBltDxt1ToA8),
    ROW(A8, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoA8),
    ROW(A8, A8, GR_BLT_BLEND, g_imgBltBlendA8),

    ROW(P8, ARGB8888, 0, g_imgBltReduceP8),
    ROW(P8, P8, 0, g_imgBltCopy1),
    ROW(P8, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoP8),
    ROW(P8, P8, GR_BLT_BLEND, g_imgBltBlendP8),

    ROW(VU88, ARGB8888, 0, g_imgBltReduceVu88),
    ROW(VU88, VU88, 0, g_imgBltCopy2),
    ROW(VU88, VU88, GR_BLT_BLEND, g_imgBltCopy2),

    // Block formats: decoded above; encoded, transcoded and blended here.
    ROW(DXT1, ARGB8888, 0, g_imgBltEncodeDxt1),
    ROW(DXT1, DXT1, 0, g_imgBltCopyBlock8),
    ROW(DXT1, DXT3, 0, g_imgBltDxt3ToDxt1),
    ROW(DXT1, DXTL, 0, g_imgBltDxtlToDxt1),
    ROW(DXT1, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoDxt1),
    ROW(DXT1, DXT1, GR_BLT_BLEND, g_imgBltBlendDxt1),
    ROW(DXT1, DXT2, GR_BLT_BLEND, g_imgBltBlendDxt2IntoDxt1),
    ROW(DXT1, DXT3, GR_BLT_BLEND, g_imgBltBlendDxt3IntoDxt1),
    ROW(DXT1, ARGB8888, KEEP_ALPHA, g_imgBltEncodeDxt1KeepAlpha),
    ROW(DXT1, ARGB8888, BLEND_KEEP_ALPHA, g_imgBltBlendIntoDxt1KeepAlpha),
    ROW(DXT1, DXT1, BLEND_KEEP_ALPHA, g_imgBltBlendDxt1KeepAlpha),
    ROW(DXT1, DXT5, BLEND_KEEP_ALPHA, g_imgBltBlendDxt5IntoDxt1KeepAlpha),
    ROW(DXT1, ARGB8888, KEEP_COLOR, g_imgBltEncodeDxt1KeepColor),
    ROW(DXT1, DXT1, KEEP_COLOR, g_imgBltDxt1Mask),

    ROW(DXT2, ARGB8888, 0, g_imgBltEncodeDxt2),
    ROW(DXT2, DXT2, 0, g_imgBltCopyBlock16),
    ROW(DXT2, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoDxt2),
    ROW(DXT2, DXT2, GR_BLT_BLEND, g_imgBltBlendDxt2),
    ROW(DXT2, ARGB8888, BLEND_KEEP_ALPHA, g_imgBltBlendIntoDxt2KeepAlpha),
    ROW(DXT2, DXT2, BLEND_KEEP_ALPHA, g_imgBltBlendDxt2KeepAlpha),

    ROW(DXT3, ARGB8888, 0, g_imgBltEncodeDxt3),
    ROW(DXT3, DXT3, 0, g_imgBltCopyBlock16),
    ROW(DXT3, DXT1, 0, g_imgBltDxt1ToDxt3),
    ROW(DXT3, DXT5, 0, g_imgBltDxt5ToDxt3),
    ROW(DXT3, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoDxt3),
    ROW(DXT3, DXT2, GR_BLT_BLEND, g_imgBltBlendDxt2IntoDxt3),
    ROW(DXT3, DXT3, GR_BLT_BLEND, g_imgBltBlendDxt3),
    ROW(DXT3, ARGB8888, BLEND_KEEP_ALPHA, g_imgBltBlendIntoDxt3KeepAlpha),
    ROW(DXT3, DXT2, BLEND_KEEP_ALPHA, g_imgBltBlendDxt2IntoDxt3KeepAlpha),
    ROW(DXT3, DXT3, BLEND_KEEP_ALPHA, g_imgBltBlendDxt3KeepAlpha),
    ROW(DXT3, ARGB8888, KEEP_COLOR, g_imgBltEncodeDxt3Alpha),
    ROW(DXT3, DXT3, KEEP_COLOR, g_imgBltCopyDxtAlpha),
    ROW(DXT3, DXTA, KEEP_COLOR, g_imgBltDxtaToDxt3Alpha),

    ROW(DXT4, ARGB8888, 0, g_imgBltEncodeDxt4),
    ROW(DXT4, DXT4, 0, g_imgBltCopyBlock16),
    ROW(DXT4, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoDxt4),
    ROW(DXT4, DXT4, GR_BLT_BLEND, g_imgBltBlendDxt4),
    ROW(DXT4, ARGB8888, BLEND_KEEP_ALPHA, g_imgBltBlendIntoDxt4KeepAlpha),
    ROW(DXT4, DXT4, BLEND_KEEP_ALPHA, g_imgBltBlendDxt4KeepAlpha),

    ROW(DXT5, ARGB8888, 0, g_imgBltEncodeDxt5),
    ROW(DXT5, ARGB4444, 0, g_imgBltEncodeDxt5From4444),
    ROW(DXT5, DXT1, 0, g_imgBltDxt1ToDxt5),
    ROW(DXT5, DXT5, 0, g_imgBltCopyBlock16),
    ROW(DXT5, DXTA, 0, g_imgBltDxtaToDxt5),
    ROW(DXT5, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoDxt5),
    ROW(DXT5, ARGB4444, GR_BLT_BLEND, g_imgBltBlend4444IntoDxt5),
    ROW(DXT5, DXT5, GR_BLT_BLEND, g_imgBltBlendDxt5),
    ROW(DXT5, ARGB8888, BLEND_KEEP_ALPHA, g_imgBltBlendIntoDxt5KeepAlpha),
    ROW(DXT5, DXT5, BLEND_KEEP_ALPHA, g_imgBltBlendDxt5KeepAlpha),
    ROW(DXT5, ARGB8888, KEEP_COLOR, g_imgBltEncodeDxt5Alpha),
    ROW(DXT5, DXT5, KEEP_COLOR, g_imgBltCopyDxtAlpha),
    ROW(DXT5, DXTA, KEEP_COLOR, g_imgBltDxtaToDxt5Alpha),
    ROW(DXT5, DXT5, BLEND_KEEP_COLOR, g_imgBltBlendDxt5KeepColor),

    ROW(DXTA, ARGB8888, 0, g_imgBltEncodeDxta),
    ROW(DXTA, DXTA, 0, g_imgBltCopyBlock8),
    ROW(DXTA, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoDxta),
    ROW(DXTA, DXTA, GR_BLT_BLEND, g_imgBltCopyBlock8),
    ROW(DXTA, ARGB8888, BLEND_KEEP_ALPHA, g_imgBltBlendIntoDxtaKeepAlpha),

    ROW(DXTL, ARGB8888, 0, g_imgBltEncodeDxtl),
    ROW(DXTL, DXTL, 0, g_imgBltCopyBlock16),
    ROW(DXTL, ARGB8888, GR_BLT_BLEND, g_imgBltBlendIntoDxtl),
    ROW(DXTL, DXTL, GR_BLT_BLEND, g_imgBltCopyBlock16),
    ROW(DXTL, ARGB8888, BLEND_KEEP_ALPHA, g_imgBltBlendIntoDxtlKeepAlpha),

    ROW(DXTN, ARGB8888, 0, g_imgBltEncodeDxtn),
    ROW(DXTN, DXTN, 0, g_imgBltCopyBlock16),
};

#undef ROW

} // namespace
