// The agent view's picture tests (and avdemo's): a picture compared with golden/NAME.bmp, every channel of
// every pixel within a tolerance (or all but a few pixels); TN_UPDATE_GOLDENS=1 writes the picture as the
// golden instead.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgfile.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace avtest {

// The picture against dir/NAME.bmp: pixels with a channel more than tolerance off are counted, and at most
// allowedOff of them pass.
inline void GoldenIn(const std::string &dir, const std::vector<u32> &pixels, u32 width, u32 height,
                     const std::string &name, u32 tolerance, u32 allowedOff = 0) {
    ASSERT_EQ(pixels.size(), (size_t)width * height) << name;
    const std::string path = dir + "/" + name + ".bmp";
    const char *update = getenv("TN_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        const void *levels[1] = {pixels.data()};
        TArray<u8> bytes;
        ASSERT_TRUE(ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, ImgDims{width, height}, 1, &bytes));
        std::filesystem::create_directories(dir);
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.Ptr(), 1, bytes.Count(), file);
        fclose(file);
        return;
    }
    const std::string file = TestReadFile(path);
    ASSERT_FALSE(file.empty()) << path << " (TN_UPDATE_GOLDENS=1 writes it)";
    u32 format = 0, levels = 0;
    ImgDims dims = {};
    ASSERT_TRUE(ImgBmpProbe(file.data(), (u32)file.size(), &format, &dims, &levels));
    ASSERT_EQ(dims.cx, width);
    ASSERT_EQ(dims.cy, height);
    std::vector<u32> golden((size_t)width * height);
    void *bits[1] = {golden.data()};
    ImgBmpRead(file.data(), (u32)file.size(), format, dims, 1, bits, nullptr);
    u32 off = 0;
    for (size_t i = 0; i < golden.size(); ++i)
        for (u32 shift = 0; shift < 24; shift += 8) {
            const i32 a = (i32)((pixels[i] >> shift) & 0xFF), b = (i32)((golden[i] >> shift) & 0xFF);
            if (std::abs(a - b) > (i32)tolerance) {
                ++off;
                break;
            }
        }
    EXPECT_LE(off, allowedOff) << name;
}

#ifdef TN_AV_GOLDEN_DIR
inline void Golden(const std::vector<u32> &pixels, u32 width, u32 height, const std::string &name,
                   u32 tolerance = 2) {
    GoldenIn(TN_AV_GOLDEN_DIR, pixels, width, height, name, tolerance);
}
#endif

} // namespace avtest
