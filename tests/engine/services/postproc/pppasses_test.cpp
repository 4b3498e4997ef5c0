// The pass materials drawn on the software device: each pass's shaders and sampler and render states as
// its AMAT data carries them, over 64 x 48 test images, against the pass's formula computed here.
#include "engine/services/postproc/postproc.h"
#include "tests/engine/services/postproc/pppassrun.h"
#include "tests/platform/d3d9/pd3dtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace pppasses_test {

namespace {

constexpr u32 W = 64, H = 48, QW = W / 4, QH = H / 4;

// An image of floats 0..1 (red, green, blue), stored as 8-bit texels.
struct Image {
    u32 width = 0, height = 0;
    std::vector<u32> texels; // XRGB

    f32 Channel(i32 x, i32 y, u32 c) const {
        // Coordinates outside the image are pulled to the nearest edge texel, which is clamped
        // addressing; Sample depends on it for neighbours at -1 or at the width.
        x = x < 0 ? 0 : x >= (i32)width ? (i32)width - 1 : x;
        y = y < 0 ? 0 : y >= (i32)height ? (i32)height - 1 : y;
        return (f32)((texels[(size_t)y * width + x] >> (16 - 8 * c)) & 0xFF) / 255.0f;
    }
    // Linear filtering with clamped addressing; texel centres at half-integers.
    void Sample(f32 u, f32 v, bool linear, f32 out[3]) const {
        const f32 x = u * (f32)width, y = v * (f32)height;
        for (u32 c = 0; c < 3; ++c) {
            if (!linear) {
                out[c] = Channel((i32)floorf(x), (i32)floorf(y), c);
                continue;
            }
            // Taking off half a texel puts whole numbers at texel centres. At u = 0, gx is -0.5,
            // so x0 is -1 and tx 0.5, and clamping makes both neighbours texel 0. The floorf
            // matters: a plain cast would turn -0.5 into 0.
            const f32 gx = x - 0.5f, gy = y - 0.5f, fx = floorf(gx), fy = floorf(gy), tx = gx - fx,
                      ty = gy - fy;
            const i32 x0 = (i32)fx, y0 = (i32)fy;
            const f32 top = Channel(x0, y0, c) + (Channel(x0 + 1, y0, c) - Channel(x0, y0, c)) * tx;
            const f32 bottom =
                Channel(x0, y0 + 1, c) + (Channel(x0 + 1, y0 + 1, c) - Channel(x0, y0 + 1, c)) * tx;
            out[c] = top + (bottom - top) * ty;
        }
    }
};

// Smooth colour waves, so that the distortion's resampling differs from the formula only by rounding.
Image Waves(u32 width, u32 height, f32 phase) {
    Image image{width, height, {}};
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            u32 texel = 0;
            for (u32 c = 0; c < 3; ++c) {
                // The values stay within 0.1..0.9, so they fit a byte without clamping, and each
                // channel has its own wave speed, so swapped channels would show.
                const f32 value =
                    0.5f + 0.4f * sinf(phase + (f32)x * (0.15f + 0.05f * c) + (f32)y * (0.2f - 0.04f * c));
                texel |= (u32)lrintf(value * 255.0f) << (16 - 8 * c);
            }
            image.texels.push_back(texel);
        }
    return image;
}

// The weights add up to 1, so a grey keeps its value as its luminance.
const f32 LUM[3] = {0.2125f, 0.7154f, 0.0721f};
f32 Lum(const f32 c[3]) {
    return c[0] * LUM[0] + c[1] * LUM[1] + c[2] * LUM[2];
}

// One set of values feeds both sides of a comparison: the pass gets them by name through Of, and
// the formulas read the same fields.
struct Constants {
    f32 screenDimsInv[4] = {1.0f / W, 1.0f / H, 0, 0};
    f32 blurParams[4] = {1.0f / QW, 1.0f / QH, 0, 1};
    f32 bloom[4] = {0.7f, 0.7f, 0.7f, 0.7f};
    f32 saturation[4] = {0.4f, 0.4f, 0.4f, 0.4f};
    f32 tint[4] = {1.0f, 0.6f, 0.2f, 0.75f};
    // One minus the tint for each colour: 1 - 0.6 = 0.4 for green. The fourth value, the tint's
    // strength, is the same 0.75 in both.
    f32 tintComp[4] = {0.0f, 0.4f, 0.8f, 0.75f};
    f32 distort[4] = {0.04f, 3.0f * 3.14159265f, 1.3f, 0};
    // Offset, scale, and the opacity in the fourth place. Since 0.1 + 0.8 * 0.5 = 0.5, the zoom is
    // about the centre.
    f32 motion[4] = {0.1f, 0.8f, 0, 0.6f};

    const f32 *Of(const std::string &name) const {
        // Offsets, not addresses: the map is built once and shared by every Constants object, so a
        // field is found by adding its offset to this. A constant that a pass newly asks for needs
        // an entry here.
        static const std::map<std::string, size_t> s_offsets = {
            {"ScreenDimsInv", offsetof(Constants, screenDimsInv)},
            {"BlurParams", offsetof(Constants, blurParams)},
            {"BloomAmount", offsetof(Constants, bloom)},
            {"PostProcSaturation", offsetof(Constants, saturation)},
            {"PostProcTintColor", offsetof(Constants, tint)},
            {"PostProcTintColorComp", offsetof(Constants, tintComp)},
            {"DistortAFT", offsetof(Constants, distort)},
            {"MotionBlur", offsetof(Constants, motion)}};
        auto it = s_offsets.find(name);
        EXPECT_NE(it, s_offsets.end()) << name;
        return (const f32 *)((const u8 *)this + it->second);
    }
};

class PostProcPassTest : public Pd3dDeviceTest {
protected:
    void SetUp() override {
        Pd3dTestReset();
        Pd3dProfile profile;
        ASSERT_TRUE(Pd3dProfileBuiltIn("soft", &profile));
        Start(profile, TestWindowedParams(W, H));
    }
    IDirect3DTexture9 *Upload(const Image &image) {
        IDirect3DTexture9 *texture = Texture(image.width, image.height, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Copies row by row because the locked pitch may be wider than width * 4 bytes.
        for (u32 y = 0; y < image.height; ++y)
            memcpy((u8 *)locked.pBits + y * locked.Pitch, &image.texels[(size_t)y * image.width],
                   image.width * 4);
        texture->UnlockRect(0);
        return texture;
    }
    // Draws the pass over a destination of the size (cleared to background), with the images as its
    // textures; the destination's pixels.
    std::vector<u32> Draw(u32 pass, const std::vector<const Image *> &sources, u32 width, u32 height,
                          const Constants &constants = {}, u32 background = 0) {
        IDirect3DTexture9 *target =
            Texture(width, height, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
        IDirect3DSurface9 *surface = nullptr;
        target->GetSurfaceLevel(0, &surface);
        EXPECT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        std::vector<IDirect3DTexture9 *> textures;
        for (const Image *image : sources) textures.push_back(Upload(*image));
        EXPECT_TRUE(DrawPassOnDevice(m_device, pass, ReadPass(pass), textures, surface,
                                     [&](const std::string &name) { return constants.Of(name); }));
        std::vector<u32> pixels;
        u32 gotWidth = 0, gotHeight = 0;
        EXPECT_TRUE(Pd3dTestReadSurface(surface, &gotWidth, &gotHeight, &pixels));
        EXPECT_EQ(gotWidth, width);
        EXPECT_EQ(gotHeight, height);
        IDirect3DSurface9 *back = nullptr;
        // GetBackBuffer and GetSurfaceLevel each hand out a reference, so both surfaces are
        // released here as well as the textures. The back buffer is bound again first, so the
        // target is no longer set on the device when it is let go.
        m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        m_device->SetRenderTarget(0, back);
        back->Release();
        surface->Release();
        target->Release();
        for (auto *texture : textures) texture->Release();
        return pixels;
    }
    // Every pixel within 2/255 of the formula's colour for its (x, y) in 0..1 (i / width, j / height).
    void Expect(const std::vector<u32> &pixels, u32 width, u32 height,
                const std::function<void(f32 x, f32 y, f32 out[3])> &formula) {
        // Only the largest difference is kept, so a wrong pass reports one failure with its pixel
        // rather than thousands.
        u32 worst = 0, worstAt = 0;
        for (u32 j = 0; j < height; ++j)
            for (u32 i = 0; i < width; ++i) {
                f32 want[3];
                // Direct3D 9 puts pixel centres at whole numbers, so pixel i of a full-target quad
                // sees i / width with no half added; the formulas add the half-texel offset
                // themselves.
                formula((f32)i / width, (f32)j / height, want);
                for (u32 c = 0; c < 3; ++c) {
                    // The target stores 0..1, so a formula that overshoots, as additive bloom can,
                    // is clipped before comparing.
                    const f32 clamped = want[c] < 0 ? 0 : want[c] > 1 ? 1 : want[c];
                    const i32 got = (i32)((pixels[j * width + i] >> (16 - 8 * c)) & 0xFF);
                    const u32 diff = (u32)abs(got - (i32)lrintf(clamped * 255.0f));
                    if (diff > worst) worst = diff, worstAt = j * width + i;
                }
            }
        EXPECT_LE(worst, 2u) << "at pixel (" << worstAt % width << ", " << worstAt / width << ")";
    }
};

const Image s_scene = Waves(W, H, 0.3f);
const Image s_bloom = Waves(QW, QH, 1.7f);

TEST_F(PostProcPassTest, DownsampleAveragesFourByFourAndWeightsByLuminance) {
    const auto pixels = Draw(POSTPROC_PASS_DOWNSAMPLE, {&s_scene}, QW, QH);
    const f32 d[2] = {1.0f / W, 1.0f / H};
    Expect(pixels, QW, QH, [&](f32 x, f32 y, f32 out[3]) {
        // Offsets are in scene texels from the corner of the 4 x 4 block. An offset of 1 falls on
        // the border between texels 0 and 1, so one linear tap averages 2 x 2 texels, and the four
        // taps at 1 and 3 cover all 16.
        const f32 offsets[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
        f32 a[3] = {0, 0, 0};
        for (auto &o : offsets) {
            f32 t[3];
            s_scene.Sample(x + d[0] * o[0], y + d[1] * o[1], true, t);
            for (u32 c = 0; c < 3; ++c) a[c] += t[c] / 4;
        }
        // A grey of 0.5 goes out as 0.25, so dark areas contribute little.
        const f32 l = Lum(a);
        for (u32 c = 0; c < 3; ++c) out[c] = a[c] * l;
    });
}

TEST_F(PostProcPassTest, BlursTakeFourWeightedTapsAlongTheirAxis) {
    // The weights sum to about 1, which keeps the brightness, and the offsets times their weights
    // sum to about 0, so the blur does not shift the picture although its taps are uneven.
    const f32 offsets[4] = {-2.24766f, -0.444672f, 1.33924f, 3.0f};
    const f32 weights[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
    Constants constants;
    constants.blurParams[3] = 1.5f; // the spread
    for (bool vertical : {false, true}) {
        const auto pixels =
            Draw(vertical ? POSTPROC_PASS_BLUR_V : POSTPROC_PASS_BLUR_H, {&s_bloom}, QW, QH, constants);
        const f32 *b = constants.blurParams;
        Expect(pixels, QW, QH, [&](f32 x, f32 y, f32 out[3]) {
            // The half texel moves the tap to a texel centre, and s turns an offset into texture
            // space: horizontally 1.5 / 16 = 0.09375, so the tap at 3.0 lands 4.5 texels away.
            const f32 u = x + b[0] / 2, v = y + b[1] / 2, s = b[3] * (vertical ? b[1] : b[0]);
            out[0] = out[1] = out[2] = 0;
            for (u32 k = 0; k < 4; ++k) {
                f32 t[3];
                s_bloom.Sample(vertical ? u : u + s * offsets[k], vertical ? v + s * offsets[k] : v, true, t);
                for (u32 c = 0; c < 3; ++c) out[c] += weights[k] * t[c];
            }
        });
    }
}

// The composing passes sample the scene at uv0 = (x, y) + d/2 and the bloom at uv1 = (x, y) + d/8.
void Inputs(f32 x, f32 y, f32 t0[3], f32 t1[3]) {
    // Pixel i plus half a texel is the centre of scene texel i, so filtering returns that texel
    // unchanged. The bloom is four times coarser and gets blended: pixel 4 reads at 4.125 / 4 =
    // 1.03 bloom texels, about midway between the centres of texels 0 and 1.
    s_scene.Sample(x + 0.5f / W, y + 0.5f / H, true, t0);
    s_bloom.Sample(x + 0.125f / W, y + 0.125f / H, true, t1);
}

TEST_F(PostProcPassTest, ComposingPassesFollowTheirFormulas) {
    const Constants k;
    const f32 bloom = k.bloom[0], sat = k.saturation[0];
    using Formula = std::function<void(const f32 *, const f32 *, f32 *)>;
    // Desaturates first (g), then mixes a multiply by the tint (p) with a screen by it (q),
    // leaning to q by squared luminance. For grey 0.5 and the green tint 0.6: p = 0.3, q = 0.8,
    // mixed = 0.3 + 0.5 * 0.25 = 0.425, and strength 0.75 gives 0.44375 before bloom is added.
    const auto tint = [&](const f32 *t0, const f32 *t1, f32 *out) {
        const f32 l = Lum(t0);
        for (u32 c = 0; c < 3; ++c) {
            const f32 g = l + (t0[c] - l) * sat, p = g * k.tint[c], q = 1 - (1 - g) * k.tintComp[c];
            const f32 mixed = p + (q - p) * l * l;
            out[c] = g + (mixed - g) * k.tint[3] + t1[c] * bloom;
        }
    };
    const struct {
        u32 pass;
        Formula formula;
    } cases[] = {
        {POSTPROC_PASS_COPY, [](const f32 *t0, const f32 *, f32 *out) { memcpy(out, t0, 12); }},
        {POSTPROC_PASS_BLOOM,
         [&](const f32 *t0, const f32 *t1, f32 *out) {
             for (u32 c = 0; c < 3; ++c) out[c] = t0[c] + t1[c] * bloom;
         }},
        {POSTPROC_PASS_BLOOM_SCREEN,
         [&](const f32 *t0, const f32 *t1, f32 *out) {
             // Screening cannot pass 1: with t0 = t1 = 0.5 it gives 1 - 0.65 * 0.5 = 0.675, where
             // plain addition gives 0.85.
             for (u32 c = 0; c < 3; ++c) out[c] = 1 - (1 - t1[c] * bloom) * (1 - t0[c]);
         }},
        {POSTPROC_PASS_COLOR,
         [&](const f32 *t0, const f32 *t1, f32 *out) {
             const f32 l = Lum(t0);
             for (u32 c = 0; c < 3; ++c) out[c] = l + (t0[c] - l) * sat + t1[c] * bloom;
         }},
        {POSTPROC_PASS_TINT, tint},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pass);
        const auto pixels = Draw(c.pass, {&s_scene, &s_bloom}, W, H, k);
        Expect(pixels, W, H, [&](f32 x, f32 y, f32 out[3]) {
            f32 t0[3], t1[3];
            Inputs(x, y, t0, t1);
            c.formula(t0, t1, out);
        });
    }
}

TEST_F(PostProcPassTest, MotionBlurBlendsTheZoomedPreviousFrameByItsOpacity) {
    const Constants k;
    const u32 background = 0x00204060;
    const auto pixels = Draw(POSTPROC_PASS_MOTION_BLUR, {&s_scene}, W, H, k, background);
    Expect(pixels, W, H, [&](f32 x, f32 y, f32 out[3]) {
        f32 t[3];
        // Reads the span 0.1..0.9 of the image, so the picture appears enlarged about its centre.
        s_scene.Sample((x + 0.5f / W) * k.motion[1] + k.motion[0], (y + 0.5f / H) * k.motion[1] + k.motion[0],
                       true, t);
        const f32 back[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f};
        for (u32 c = 0; c < 3; ++c) out[c] = t[c] * k.motion[3] + back[c] * (1 - k.motion[3]);
    });
}

// The distortion's grid, displaced as the formula says, rasterized here: each pixel takes the undisplaced
// (x, y) of the point of the displaced triangle it lies in, and the tint formula there.
TEST_F(PostProcPassTest, DistortionMovesTheGridByItsWaves) {
    const Constants k;
    const auto pixels = Draw(POSTPROC_PASS_DISTORT, {&s_scene, &s_bloom}, W, H, k);
    // An even count keeps every vertex off the centre: i / 39 is never 0.5, so r is never 0 in the
    // divisions below. The count must match the grid that the pass draws.
    const u32 side = 40;
    const f32 A = k.distort[0], F = k.distort[1], T = k.distort[2], r2 = sqrtf(2.0f);
    std::vector<f32> px, py; // displaced positions
    for (u32 j = 0; j < side; ++j)
        for (u32 i = 0; i < side; ++i) {
            const f32 x = (f32)i / (side - 1), y = (f32)j / (side - 1), xp = x - 0.5f, yp = y - 0.5f;
            const f32 r = sqrtf(xp * xp + yp * yp);
            const f32 ex = fminf(x, 1 - x), ey = fminf(y, 1 - y);
            // Full strength from a tenth inside the border, fading to 0 on it, so the picture's
            // edges stay put: at x = 1 / 39 the factor for x is about 0.256.
            f32 falloff = fminf(10 * ex, 1) * fminf(10 * ey, 1);
            if (falloff < 0.001f) falloff = 0;
            // Three waves: s0 runs out from the centre, s1 and s2 along the two diagonals. Each
            // pushes along its own direction, and the division by 3 averages them.
            const f32 s0 = A * sinf(r * F + T), s1 = A * r2 * sinf(r2 * (xp + yp) * F + T),
                      s2 = A * r2 * sinf(r2 * (yp - xp) * F + T);
            px.push_back(x + falloff / 3 * (xp / r * s0 + s1 - s2));
            py.push_back(y + falloff / 3 * (yp / r * s0 + s1 + s2));
        }
    const f32 sat = k.saturation[0], bloom = k.bloom[0];
    u32 checked = 0;
    // All ones marks a pixel that no triangle claimed; those are left out of the comparison.
    std::vector<u32> at(W * H, 0xFFFFFFFF);
    std::vector<f32> ux(W * H), uy(W * H);
    for (u32 j = 0; j + 1 < side; ++j)
        for (u32 i = 0; i + 1 < side; ++i) {
            const u32 c = j * side + i;
            const u32 tris[2][3] = {{c, c + 1, c + side}, {c + side, c + 1, c + side + 1}};
            for (auto &t : tris) {
                for (u32 pj = 0; pj < H; ++pj)
                    for (u32 pi = 0; pi < W; ++pi) {
                        const f32 qx = (f32)pi / W, qy = (f32)pj / H;
                        const f32 ax = px[t[0]], ay = py[t[0]], bx = px[t[1]], by = py[t[1]], cx = px[t[2]],
                                  cy = py[t[2]];
                        // The determinant is twice the signed area. l1 and l2 are the weights of
                        // the second and third corners and the first has the rest up to 1, so a
                        // point is inside when none of the three is negative.
                        const f32 det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
                        const f32 l1 = ((qx - ax) * (cy - ay) - (cx - ax) * (qy - ay)) / det;
                        const f32 l2 = ((bx - ax) * (qy - ay) - (qx - ax) * (by - ay)) / det;
                        // Inside with a margin: pixels on an edge are left to the device's fill rule.
                        if (l1 < 1e-3f || l2 < 1e-3f || l1 + l2 > 1 - 1e-3f) continue;
                        const u32 p = pj * W + pi;
                        // The vertex number gives back its undisplaced place: the column is the
                        // remainder by 40 and the row the quotient, each over 39.
                        const f32 x0 = (f32)(t[0] % side) / (side - 1), y0 = (f32)(t[0] / side) / (side - 1);
                        const f32 x1 = (f32)(t[1] % side) / (side - 1), y1 = (f32)(t[1] / side) / (side - 1);
                        const f32 x2 = (f32)(t[2] % side) / (side - 1), y2 = (f32)(t[2] / side) / (side - 1);
                        ux[p] = x0 + l1 * (x1 - x0) + l2 * (x2 - x0);
                        uy[p] = y0 + l1 * (y1 - y0) + l2 * (y2 - y0);
                        at[p] = 1;
                    }
            }
        }
    u32 worst = 0;
    for (u32 p = 0; p < W * H; ++p) {
        if (at[p] == 0xFFFFFFFF) continue;
        ++checked;
        f32 t0[3], t1[3];
        Inputs(ux[p], uy[p], t0, t1);
        const f32 l = Lum(t0);
        for (u32 c = 0; c < 3; ++c) {
            const f32 g = l + (t0[c] - l) * sat, pp = g * k.tint[c], q = 1 - (1 - g) * k.tintComp[c];
            f32 want = g + (pp + (q - pp) * l * l - g) * k.tint[3] + t1[c] * bloom;
            want = want < 0 ? 0 : want > 1 ? 1 : want;
            const i32 got = (i32)((pixels[p] >> (16 - 8 * c)) & 0xFF);
            const u32 diff = (u32)abs(got - (i32)lrintf(want * 255.0f));
            if (diff > worst) worst = diff;
        }
    }
    // Skipped pixels must not hollow out the test: more than 2304 of the 3072 have to be compared.
    EXPECT_GT(checked, W * H * 3 / 4);
    EXPECT_LE(worst, 2u);
    // The waves moved the picture: the middle differs from the undistorted tint pass.
    const auto plain = Draw(POSTPROC_PASS_TINT, {&s_scene, &s_bloom}, W, H, k);
    // The plain draw has the same images and constants as the distorted one, so a pixel that
    // differs comes from the displaced grid.
    u32 moved = 0;
    for (u32 p = 0; p < W * H; ++p) moved += plain[p] != pixels[p];
    EXPECT_GT(moved, W * H / 4);
}

} // namespace

} // namespace pppasses_test
