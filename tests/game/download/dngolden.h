// Golden pictures of plain windows: what a window shows, read back pixel by pixel, against a binary PPM
// beside the test. TN_UPDATE_GOLDENS=1 writes the pictures anew instead.
#pragma once

#include "platform/window/pwtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns a window into tightly packed RGB rows, top row first, and compares them with a stored
// picture of the same layout. In update mode the picture is written and the test is marked
// skipped, so nothing is compared.
inline std::vector<u8> DnReadWindow(PwWindow window, i32 width, i32 height) {
    std::vector<u8> rgb((size_t)width * height * 3);
    for (i32 y = 0; y < height; ++y) {
        for (i32 x = 0; x < width; ++x) {
            PwColor c = 0;
            PwTestReadPixel(window, x, y, &c);
            // In a 512 wide window, pixel (1,2) starts at byte (2 * 512 + 1) * 3 = 3075.
            u8 *p = &rgb[((size_t)y * width + x) * 3];
            p[0] = (u8)c;         // red
            p[1] = (u8)(c >> 8);  // green
            p[2] = (u8)(c >> 16); // blue
        }
    }
    return rgb;
}

inline void DnExpectGolden(const std::string &path, PwWindow window, i32 width, i32 height) {
    std::vector<u8> rgb = DnReadWindow(window, width, height);
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        FILE *out = fopen(path.c_str(), "wb");
        ASSERT_TRUE(out) << path;
        fprintf(out, "P6\n%d %d\n255\n", width, height);
        fwrite(rgb.data(), 1, rgb.size(), out);
        fclose(out);
        GTEST_SKIP() << "wrote " << path;
    }
    FILE *in = fopen(path.c_str(), "rb");
    ASSERT_TRUE(in) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
    int w = 0, h = 0, max = 0;
    ASSERT_EQ(fscanf(in, "P6 %d %d %d", &w, &h, &max), 3);
    // Takes exactly the one whitespace byte after the maximum; skipping more could swallow pixel
    // bytes that look like spaces.
    fgetc(in);
    std::vector<u8> golden((size_t)w * h * 3);
    size_t read = fread(golden.data(), 1, golden.size(), in);
    fclose(in);
    ASSERT_EQ(read, golden.size());
    // Both sizes must match before the loop, which indexes golden by rgb's length.
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    u32 off = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // The count rises only for differing pixels; the first five are listed, the rest only
        // counted.
        if (memcmp(&rgb[i], &golden[i], 3) && ++off <= 5)
            ADD_FAILURE() << path << ": pixel " << (i / 3) % width << "," << (i / 3) / width << " differs";
    }
    EXPECT_EQ(off, 0u) << path;
}
