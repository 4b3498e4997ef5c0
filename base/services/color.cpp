/*
 * Converts colours between RGB and HSL in floats and averages byte triples in integers.
 * ColorHslToRgb derives two bounds, p and q, and has ColorHueToChannel place each channel between
 * them with the hue shifted by a third of a turn. ColorRgbToHsl goes the other way.
 */
#include "base/services/color.h"

#include "base/core/assert.h"

namespace {

// Slightly below one third and two thirds (single-precision floats), kept exactly so that computed
// colours agree to the last bit.
constexpr float THIRD = 0.333333f;
constexpr float TWO_THIRDS = 0.666666f;

// Corrects by a single turn, enough for a hue in 0..1 shifted by a third: -0.2 becomes 0.8.
inline float WrapUnit(float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    return t;
}

} // namespace

void ColorAverageRgb(u32 count, const u8 *triples, u8 *out) {
    ASSERT(count > 0);
    ASSERT(triples);
    ASSERT(out);
    for (u32 k = 0; k < 3; ++k) {
        u32 sum = 0;
        for (u32 i = 0; i < count; ++i) sum += 255u - triples[3 * i + k];
        // Truncating the average of the complements rounds the result up: 10 and 11 give 245 + 244
        // = 489, 489 / 2 = 244, and 255 - 244 = 11.
        out[k] = (u8)(255u - sum / count);
    }
}

float ColorHueToChannel(float p, float q, float t) {
    t = WrapUnit(t);
    float v;
    if (6 * t < 1) {
        v = p + (q - p) * 6 * t;
    } else if (2 * t < 1) {
        v = q;
    } else if (3 * t < 2) {
        v = p + (q - p) * (TWO_THIRDS - t) * 6;
    } else {
        v = p;
    }
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void ColorHslToRgb(float h, float s, float l, float *r, float *g, float *b) {
    ASSERT(r && g && b);
    if (s == 0) {
        *r = *g = *b = l;
        return;
    }
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    *r = ColorHueToChannel(p, q, h + THIRD);
    *g = ColorHueToChannel(p, q, h);
    *b = ColorHueToChannel(p, q, h - THIRD);
}

void ColorRgbToHsl(float r, float g, float b, float *h, float *s, float *l) {
    ASSERT(h && s && l);
    float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    *l = (max + min) / 2;
    float d = max - min;
    // Grey has no hue, and leaving here avoids dividing by a zero d below.
    if (d == 0) {
        *h = *s = 0;
        return;
    }
    *s = *l < 0.5f ? d / (max + min) : d / (2 - max - min);
    float dr = (d / 2 + (max - r) / 6) / d;
    float dg = (d / 2 + (max - g) / 6) / d;
    float db = (d / 2 + (max - b) / 6) / d;
    float hue;
    if (r == max) {
        hue = db - dg;
    } else if (g == max) {
        hue = dr + THIRD - db;
    } else {
        hue = dg + TWO_THIRDS - dr;
    }
    *h = WrapUnit(hue);
}
