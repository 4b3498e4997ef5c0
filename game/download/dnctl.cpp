/*
 * Paints the download windows' controls into a buffer of blue, green, red byte triples and decodes
 * the compiled-in images they show. The DownloadNew functions create the controls, and Draw later
 * writes them either straight into the clipped pixels or through AlertBlendRect and DrawText.
 * Values and texts that change are kept in the control's data, so replacing that data alters what
 * the next Draw shows. Image controls get their texels from DownloadImageTexels, which
 * decompresses and decodes on first use and then answers from a cache shared by the whole program.
 */
#include "game/download/dnctl.h"

#include "base/compress/cmpapi.h"
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/str.h"

#include <cstring>

namespace {

constexpr u32 BAR_FULL = 4096;
constexpr u32 PERCENT_TEXT_FLAGS = OS_TEXT_CENTER | OS_TEXT_VCENTER | ALERT_TEXT_BOLD;
// The sweep rises over this many steps and falls over as many, so SWEEP_WIDTH has to stay twice
// this number.
constexpr u32 RAMP_STEPS = 64;
constexpr i32 SWEEP_WIDTH = 128;

// Bytes in one row of 3-byte pixels, rounded up to a multiple of four: a width of 5 needs 15 bytes
// and gets 16.
u32 Stride(u32 width) {
    return (width * 3 + 3) & ~3u;
}

// Does no bounds check: callers pass only coordinates that Clip has left inside the window.
u8 *PixelAt(AlertWindow *window, u8 *pixels, i32 x, i32 y) {
    return pixels + (size_t)y * Stride(window->m_width) + (size_t)x * 3;
}

// The rectangle clipped to the window; false when nothing is left.
bool Clip(AlertWindow *window, const PwRect &rect, PwRect *out) {
    out->left = rect.left < 0 ? 0 : rect.left;
    out->top = rect.top < 0 ? 0 : rect.top;
    out->right = rect.right > (i32)window->m_width ? (i32)window->m_width : rect.right;
    out->bottom = rect.bottom > (i32)window->m_height ? (i32)window->m_height : rect.bottom;
    return out->left < out->right && out->top < out->bottom;
}

// Reads the control's data as a u32. Absent or shorter data counts as 0, which leaves a bar empty
// and the sweep undrawn.
u32 ValueOf(const AlertControl *control) {
    u32 value = 0;
    if (control->m_data && control->m_bytes >= sizeof(value)) memcpy(&value, control->m_data, sizeof(value));
    return value;
}

u32 Expand565(u16 c) {
    u32 r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 255,
    // where a plain shift would stop at 248, and 16 becomes 132.
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000 | r << 16 | g << 8 | b;
}

// Weighted average of each colour channel, with opaque alpha. The weights must add up to the
// divisor, or a channel could spill into the next one. Half the divisor is added to round: 100 and
// 0 at weights 2 and 1 give (200 + 1) / 3 = 67.
u32 Mix(u32 c0, u32 c1, u32 w0, u32 w1, u32 divisor) {
    u32 out = 0xFF000000;
    for (u32 shift = 0; shift < 24; shift += 8) {
        u32 a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
        out |= ((a * w0 + b * w1 + divisor / 2) / divisor) << shift;
    }
    return out;
}

class BorderControl : public AlertControl {
public:
    BorderControl(const PwRect &rect, u32 argb) : AlertControl(0, rect, 0), m_color(argb) {}
    void Draw(AlertWindow *window, u8 *pixels) override {
        const PwRect &r = m_rect;
        u32 w = window->m_width, h = window->m_height;
        AlertBlendRect(pixels, w, h, {r.left, r.top, r.right, r.top + 2}, m_color);
        AlertBlendRect(pixels, w, h, {r.left, r.bottom - 2, r.right, r.bottom}, m_color);
        // The side strips run between the top and bottom ones, so no corner is blended twice.
        AlertBlendRect(pixels, w, h, {r.left, r.top + 2, r.left + 2, r.bottom - 2}, m_color);
        AlertBlendRect(pixels, w, h, {r.right - 2, r.top + 2, r.right, r.bottom - 2}, m_color);
    }
    u32 m_color;
};

// Draws a compiled-in image, tiled over its rectangle. It either replaces the pixels below or,
// when modulating, multiplies them.
class ImageControl : public AlertControl {
public:
    ImageControl(const PwRect &rect, const DownloadImage *image, bool modulate)
        : AlertControl(0, rect, 0), m_image(image), m_modulate(modulate) {}
    void Draw(AlertWindow *window, u8 *pixels) override {
        // Whole 4 x 4 blocks only, repeated from the top-left corner.
        PwRect area{m_rect.left, m_rect.top, m_rect.left + (m_width / 4) * 4,
                    m_rect.top + (m_height / 4) * 4};
        const u32 *texels = DownloadImageTexels(*m_image);
        PwRect clip;
        // An image with broken data, or a rectangle smaller than one block either way, draws
        // nothing.
        if (!texels || m_width < 4 || m_height < 4 || !Clip(window, area, &clip)) return;
        for (i32 y = clip.top; y < clip.bottom; ++y) {
            // Offsets count from the area's own corner and not the clipped one, so an image partly
            // outside the window keeps its tiling. The clipped area never starts before the area,
            // so the difference cannot be negative.
            const u32 *row = texels + (size_t)((u32)(y - area.top) % m_image->height) * m_image->width;
            u8 *p = PixelAt(window, pixels, clip.left, y);
            for (i32 x = clip.left; x < clip.right; ++x, p += 3) {
                u32 t = row[(u32)(x - area.left) % m_image->width];
                // Scales what is already in the buffer by texel / 255: white leaves it as it was,
                // and 200 under a texel of 128 becomes 100. Alpha plays no part here.
                if (m_modulate) {
                    p[0] = (u8)((p[0] * (t & 0xFF) + 128) / 255);
                    p[1] = (u8)((p[1] * ((t >> 8) & 0xFF) + 128) / 255);
                    p[2] = (u8)((p[2] * ((t >> 16) & 0xFF) + 128) / 255);
                } else if (t >> 24) {
                    p[0] = (u8)t;
                    p[1] = (u8)(t >> 8);
                    p[2] = (u8)(t >> 16);
                }
            }
        }
    }
    // Not owned. It must outlive the control, and its address is also the key of the decoded
    // cache.
    const DownloadImage *m_image;
    bool m_modulate;
};

class PatternControl : public AlertControl {
public:
    PatternControl(const PwRect &rect, u32 count, const u32 *argb) : AlertControl(0, rect, 0) {
        // Draw takes the column modulo the count, so an empty pattern would divide by zero.
        ASSERTMSG(count, "patternCount");
        SetData(argb, count * (u32)sizeof(u32));
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        PwRect clip;
        if (!Clip(window, m_rect, &clip)) return;
        const u32 *colors = (const u32 *)m_data;
        u32 count = m_bytes / (u32)sizeof(u32);
        for (i32 y = clip.top; y < clip.bottom; ++y) {
            u8 *p = PixelAt(window, pixels, clip.left, y);
            for (i32 x = clip.left; x < clip.right; ++x, p += 3) {
                // The colour depends on the column alone, which gives vertical stripes counted
                // from the control's left edge.
                u32 c = colors[(u32)(x - m_rect.left) % count];
                p[0] = (u8)c;
                p[1] = (u8)(c >> 8);
                p[2] = (u8)(c >> 16);
            }
        }
    }
};

class BarControl : public AlertControl {
public:
    BarControl(u32 id, const PwRect &rect, u32 argb, u32 value) : AlertControl(id, rect, 0), m_color(argb) {
        SetData(&value, sizeof(value));
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        u32 value = ValueOf(this);
        if (value > BAR_FULL) value = BAR_FULL;
        // The product is taken in 64 bits so that it cannot overflow. A width of 300 at value 1024
        // fills 75 pixels.
        i32 width = (i32)((u64)(u32)m_width * value / BAR_FULL);
        AlertBlendRect(pixels, window->m_width, window->m_height,
                       {m_rect.left, m_rect.top, m_rect.left + width, m_rect.bottom}, m_color);
    }
    u32 m_color;
};

class PercentBarControl : public AlertControl {
public:
    PercentBarControl(u32 id, const PwRect &rect, u32 frame, u32 text, u32 value)
        : AlertControl(id, rect, 0), m_frame(frame), m_text(text) {
        SetData(&value, sizeof(value));
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        // The frame takes 2 pixels on each side, which is why the fill below works with the width
        // less 4.
        BorderControl(m_rect, m_frame).Draw(window, pixels);
        u32 value = ValueOf(this);
        if (value > 100) value = 100;
        i32 inner = m_width - 4;
        if (inner > 0) {
            // Rounds to the nearest pixel: a control 54 wide has 50 inside, and 33 percent fills
            // (1650 + 50) / 100 = 17.
            i32 fill = (i32)((value * (u32)inner + 50) / 100);
            AlertBlendRect(pixels, window->m_width, window->m_height,
                           {m_rect.left + 2, m_rect.top + 2, m_rect.left + 2 + fill, m_rect.bottom - 2},
                           m_frame);
        }
        char text[16];
        StrPrintfA(text, sizeof(text), "%u%%", value);
        // Drawn last so that the number stays readable over the fill.
        window->DrawText(pixels, m_rect, m_text, PERCENT_TEXT_FLAGS, text);
    }
    u32 m_frame, m_text;
};

// A line of text that acts as a button: it can be pressed and reached by tab, changes colour with
// the focus and is underlined under the mouse.
class OptionControl : public AlertControl {
public:
    OptionControl(u32 id, const PwRect &rect, u32 argb, u32 focus, u32 textFlags, u32 extraFlags,
                  const char *text)
        : AlertControl(id, rect, extraFlags | ALERT_CTL_PRESSABLE | ALERT_CTL_HOVER | ALERT_CTL_TAB_STOP),
          m_color(argb), m_focusColor(focus), m_textFlags(textFlags) {
        SetData(text, StrLenA(text) + 1);
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        u32 flags = m_textFlags | ((m_flags & ALERT_CTL_UNDER_MOUSE) ? ALERT_TEXT_UNDERLINE : 0);
        window->DrawText(pixels, m_rect, (m_flags & ALERT_CTL_FOCUSED) ? m_focusColor : m_color, flags,
                         Text());
    }
    u32 m_color, m_focusColor, m_textFlags;
};

// A diagonal band of light that moves right and down as the position grows. It shifts pixels from
// colour B towards colour A and touches only those whose colour lies between C and B, so the rest
// of the picture stays unchanged.
class SweepControl : public AlertControl {
public:
    SweepControl(u32 id, const PwRect &rect, u32 a, u32 b, u32 c, u32 position)
        : AlertControl(id, rect, 0), m_b(b), m_c(c) {
        SetData(&position, sizeof(position));
        for (u32 k = 0; k < RAMP_STEPS; ++k) {
            for (u32 ch = 0; ch < 3; ++ch) {
                i32 delta = (i32)((a >> (ch * 8)) & 0xFF) - (i32)((b >> (ch * 8)) & 0xFF);
                // Step 0 adds nothing and step 63 the whole difference, so a pixel of exactly
                // colour B becomes colour A at the band's centre. The arithmetic is signed because
                // A may be darker than B in a channel.
                m_ramp[k][ch] = (i32)k * delta / (i32)(RAMP_STEPS - 1);
            }
        }
    }
    void Draw(AlertWindow *window, u8 *pixels) override {
        i32 position = (i32)ValueOf(this);
        PwRect clip;
        if (!position || !Clip(window, m_rect, &clip)) return;
        for (i32 y = clip.top; y < clip.bottom; ++y) {
            u8 *p = PixelAt(window, pixels, clip.left, y);
            for (i32 x = clip.left; x < clip.right; ++x, p += 3) {
                // Distance along the diagonal from the control's corner. At position 100 the band
                // reaches from there to 99 and is strongest at 36, which is position less 64.
                i32 d = (x - m_rect.left) + (y - m_rect.top);
                if (d <= position - SWEEP_WIDTH || d >= position) continue;
                // Looks at the pixel as the earlier controls left it, so the picture to be lit has
                // to be drawn before the sweep.
                if (!Between(p)) continue;
                i32 off = d + (i32)RAMP_STEPS - position;
                if (off < 0) off = -off;
                if (off > (i32)RAMP_STEPS - 1) off = (i32)RAMP_STEPS - 1;
                // The offset from the centre is turned round here: 0 picks the strongest step and
                // 63 the one that adds nothing.
                const i32 *ramp = m_ramp[RAMP_STEPS - 1 - (u32)off];
                for (u32 ch = 0; ch < 3; ++ch) {
                    i32 v = p[ch] + ramp[ch];
                    p[ch] = (u8)(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            }
        }
    }
    // Each channel between colour C's and colour B's, inclusive.
    bool Between(const u8 *p) const {
        for (u32 ch = 0; ch < 3; ++ch) {
            u32 lo = (m_c >> (ch * 8)) & 0xFF, hi = (m_b >> (ch * 8)) & 0xFF;
            // Either colour may be the greater one, and this can differ from channel to channel.
            if (lo > hi) {
                u32 t = lo;
                lo = hi;
                hi = t;
            }
            if (p[ch] < lo || p[ch] > hi) return false;
        }
        return true;
    }
    u32 m_b, m_c;
    i32 m_ramp[RAMP_STEPS][3]; // blue, green, red
};

struct DecodedImage {
    const DownloadImage *image;
    u32 *texels; // null when the data is broken
};
// Decoded once, kept until the program ends.
struct DecodedImages {
    ~DecodedImages() {
        for (u32 i = 0; i < list.Count(); ++i) {
            if (list[i].texels) FREE(list[i].texels);
        }
    }
    TArray<DecodedImage> list{4};
} s_decoded;

} // namespace

bool DownloadDecodeDxt1(const u8 *blocks, u32 bytes, u32 width, u32 height, u32 *texels) {
    // A block packs 16 texels into 8 bytes, half a byte per texel: 512 x 84 takes 21504 bytes.
    if (width % 4 || height % 4 || bytes != width * height / 2) return false;
    for (u32 by = 0; by < height / 4; ++by) {
        for (u32 bx = 0; bx < width / 4; ++bx, blocks += 8) {
            u16 e0 = (u16)(blocks[0] | blocks[1] << 8), e1 = (u16)(blocks[2] | blocks[3] << 8);
            u32 c[4];
            c[0] = Expand565(e0);
            c[1] = Expand565(e1);
            // The order of the two packed 16-bit values selects the block's mode, so they are
            // compared as stored and not after widening.
            if (e0 > e1) {
                c[2] = Mix(c[0], c[1], 2, 1, 3);
                c[3] = Mix(c[0], c[1], 1, 2, 3);
            } else {
                c[2] = Mix(c[0], c[1], 1, 1, 2);
                c[3] = 0;
            }
            u32 indices = (u32)blocks[4] | (u32)blocks[5] << 8 | (u32)blocks[6] << 16 | (u32)blocks[7] << 24;
            for (u32 y = 0; y < 4; ++y) {
                for (u32 x = 0; x < 4; ++x) {
                    // Two bits per texel, the first texel in the lowest bits: column 1 of row 2
                    // uses bits 18 and 19.
                    texels[(by * 4 + y) * width + bx * 4 + x] = c[(indices >> ((y * 4 + x) * 2)) & 3];
                }
            }
        }
    }
    return true;
}

const u32 *DownloadImageTexels(const DownloadImage &image) {
    for (u32 i = 0; i < s_decoded.list.Count(); ++i) {
        // Found by address, not content. A null entry is returned as well, so a broken image is
        // not tried again.
        if (s_decoded.list[i].image == &image) return s_decoded.list[i].texels;
    }
    DecodedImage entry{&image, nullptr};
    u32 blockBytes = image.width * image.height / 2;
    // The sizes have to agree before anything is allocated or decompressed, since the block buffer
    // is sized from the image's width and height.
    if (image.outputBytes == blockBytes && CmpSizesValid(image.outputBytes, image.compressedBytes)) {
        u8 *blocks = (u8 *)ALLOC(blockBytes);
        u32 *texels = (u32 *)ALLOC(image.width * image.height * (u32)sizeof(u32));
        if (CmpDecompress(blocks, blockBytes, image.data, image.compressedBytes, nullptr, 0) &&
            DownloadDecodeDxt1(blocks, blockBytes, image.width, image.height, texels)) {
            // From here the cache owns the texels; they are freed when it is destroyed. The blocks
            // are only needed for the decoding.
            entry.texels = texels;
        } else {
            FREE(texels);
        }
        FREE(blocks);
    }
    s_decoded.list.Add(entry);
    return entry.texels;
}

AlertControl *DownloadNewButton(u32 id, const PwRect &rect, u32 faceArgb, u32 textArgb, u32 extraFlags,
                                const char *label) {
    AlertControl *button = AlertNewButton(id, rect, faceArgb, textArgb, extraFlags, label);
    // Takes the hover flag off again after the kit has made the button.
    AlertControlSetFlags(button, 0, ALERT_CTL_HOVER);
    return button;
}

AlertControl *DownloadNewBorder(const PwRect &rect, u32 argb) {
    return NEW(BorderControl)(rect, argb);
}

AlertControl *DownloadNewImage(const PwRect &rect, const DownloadImage *image) {
    return NEW(ImageControl)(rect, image, false);
}

AlertControl *DownloadNewModulatingImage(const PwRect &rect, const DownloadImage *image) {
    return NEW(ImageControl)(rect, image, true);
}

AlertControl *DownloadNewPattern(const PwRect &rect, u32 count, const u32 *argb) {
    return NEW(PatternControl)(rect, count, argb);
}

AlertControl *DownloadNewBar(u32 id, const PwRect &rect, u32 argb, u32 value) {
    return NEW(BarControl)(id, rect, argb, value);
}

AlertControl *DownloadNewPercentBar(u32 id, const PwRect &rect, u32 frameArgb, u32 textArgb, u32 value) {
    return NEW(PercentBarControl)(id, rect, frameArgb, textArgb, value);
}

AlertControl *DownloadNewOption(u32 id, const PwRect &rect, u32 argb, u32 focusArgb, u32 textFlags,
                                u32 extraFlags, const char *text) {
    return NEW(OptionControl)(id, rect, argb, focusArgb, textFlags, extraFlags, text);
}

AlertControl *DownloadNewSweep(u32 id, const PwRect &rect, u32 argbA, u32 argbB, u32 argbC, u32 position) {
    return NEW(SweepControl)(id, rect, argbA, argbB, argbC, position);
}
