// The device's back buffer as a BMP file, for the tools that show frames.
#pragma once

#include "engine/gr/grdev.h"
#include "engine/gr/img/imgfile.h"
#include "tools/toolfile.h"

#include <vector>

// The back buffer of the device at its size, as XRGB 8888 rows; false when the device has no size or the
// file could not be written.
inline bool ToolSaveCapture(HGrDevice device, const char *path) {
    const ImgDims dims = {GrDeviceGetMetric(device, GR_METRIC_WIDTH), GrDeviceGetMetric(device, GR_METRIC_HEIGHT)};
    if (!dims.cx || !dims.cy) return false;
    std::vector<u32> pixels((size_t)dims.cx * dims.cy);
    GrDeviceCaptureBackBuffer(device, GR_FORMAT_ARGB8888, dims, pixels.data());
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    if (!ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, dims, 1, &bytes)) return false;
    return ToolWriteFile(path, bytes.Ptr(), bytes.Count());
}
