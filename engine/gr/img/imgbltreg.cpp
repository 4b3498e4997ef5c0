// The blitter registry and its whole registration table: one row per (destination format, source format,
// options) the module converts directly.
#include "engine/gr/img/imgbltint.h"

CImgRegistry &ImgBltRegistry() {
    static CImgRegistry g_imgBlitters;
    return g_imgBlitters;
}

namespace {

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
    ROW(ARGB8888, ARGB8888, GR_BLT_BLEND, g_imgBltBlendArgb8888),

    ROW(XRGB8888, ARGB8888, 0, g_imgBltReduceXrgb8888),
    ROW(XRGB8888, XRGB8888, 0, g_imgBltCopy4),
    ROW(XRGB8888, XRGB8888, GR_BLT_BLEND, g_imgBltBlendArgb8888),

    ROW(ARGB4444, ARGB8888, 0, g_imgBltReduceArgb4444),
    ROW(ARGB4444, ARGB4444, 0, g_imgBltCopy2),
    ROW(ARGB4444, A8, 0, g_imgBltA8ToArgb4444),
    ROW(ARGB4444, ARGB4444, GR_BLT_BLEND, g_imgBltBlendArgb4444),

    ROW(ARGB1555, ARGB8888, 0, g_imgBltReduceArgb1555),
    ROW(ARGB1555, ARGB1555, 0, g_imgBltCopy2),
    ROW(ARGB1555, ARGB1555, GR_BLT_BLEND, g_imgBltBlendArgb1555),

    ROW(RGB888, ARGB8888, 0, g_imgBltReduceRgb888),
    ROW(RGB888, RGB888, 0, g_imgBltCopy3),
    ROW(RGB888, P8, 0, g_imgBltP8ToRgb888),
    ROW(RGB888, RGB888, GR_BLT_BLEND, g_imgBltCopy3),

    ROW(RGB565, ARGB8888, 0, g_imgBltReduceRgb565),
    ROW(RGB565, RGB565, 0, g_imgBltCopy2),
    ROW(RGB565, L8, 0, g_imgBltL8ToRgb565),
    ROW(RGB565, RGB565, GR_BLT_BLEND, g_imgBltCopy2),

    ROW(RGB555, ARGB8888, 0, g_imgBltReduceRgb555),
    ROW(RGB555, RGB555, 0, g_imgBltCopy2),
    ROW(RGB555, RGB555, GR_BLT_BLEND, g_imgBltCopy2),

    ROW(R32F, R32F, 0, g_imgBltCopy4),

    ROW(AL88, ARGB8888, 0, g_imgBltReduceAl88),
    ROW(AL88, AL88, 0, g_imgBltCopy2),
    ROW(AL88, AL88, GR_BLT_BLEND, g_imgBltBlendAl88),

    ROW(AL44, ARGB8888, 0, g_imgBltReduceAl44),
    ROW(AL44, AL44, 0, g_imgBltCopy1),
    ROW(AL44, AL44, GR_BLT_BLEND, g_imgBltBlendAl44),

    ROW(AL8, ARGB8888, 0, g_imgBltReduceLuminance),
    ROW(AL8, AL8, 0, g_imgBltCopy1),
    ROW(AL8, AL8, GR_BLT_BLEND, g_imgBltBlendAl8),

    ROW(L8, ARGB8888, 0, g_imgBltReduceLuminance),
    ROW(L8, L8, 0, g_imgBltCopy1),
    ROW(L8, L8, GR_BLT_BLEND, g_imgBltCopy1),

    ROW(A8, ARGB8888, 0, g_imgBltReduceA8),
    ROW(A8, A8, 0, g_imgBltCopy1),
    ROW(A8, A8, GR_BLT_BLEND, g_imgBltBlendA8),

    ROW(P8, ARGB8888, 0, g_imgBltReduceP8),
    ROW(P8, P8, 0, g_imgBltCopy1),
    ROW(P8, P8, GR_BLT_BLEND, g_imgBltBlendP8),

    ROW(VU88, ARGB8888, 0, g_imgBltReduceVu88),
    ROW(VU88, VU88, 0, g_imgBltCopy2),
    ROW(VU88, VU88, GR_BLT_BLEND, g_imgBltCopy2),

    // Block formats onto themselves.
    ROW(DXT1, DXT1, 0, g_imgBltCopyBlock8),
    ROW(DXT2, DXT2, 0, g_imgBltCopyBlock16),
    ROW(DXT3, DXT3, 0, g_imgBltCopyBlock16),
    ROW(DXT4, DXT4, 0, g_imgBltCopyBlock16),
    ROW(DXT5, DXT5, 0, g_imgBltCopyBlock16),
    ROW(DXTA, DXTA, 0, g_imgBltCopyBlock8),
    ROW(DXTA, DXTA, GR_BLT_BLEND, g_imgBltCopyBlock8),
    ROW(DXTL, DXTL, 0, g_imgBltCopyBlock16),
    ROW(DXTL, DXTL, GR_BLT_BLEND, g_imgBltCopyBlock16),
    ROW(DXTN, DXTN, 0, g_imgBltCopyBlock16),
};

#undef ROW

} // namespace
