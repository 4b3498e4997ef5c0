// Colour conversions between RGB and HSL, and the average of a run of RGB triples.
#pragma once

#include "base/core/types.h"

// The average of count (> 0) RGB byte triples, rounded up.
void ColorAverageRgb(u32 count, const u8 *triples, u8 *out);
// Hue, saturation and lightness, each 0..1, to red, green and blue, each 0..1, and back.
void ColorHslToRgb(float h, float s, float l, float *r, float *g, float *b);
float ColorHueToChannel(float p, float q, float t);
void ColorRgbToHsl(float r, float g, float b, float *h, float *s, float *l);
