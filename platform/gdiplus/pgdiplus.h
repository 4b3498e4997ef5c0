// Stands in for the imaging library the screenshots are written with: a library found by name at run time
// ("gdiplus.dll"), started and shut down, that lists its image encoders by MIME type, wraps caller memory
// of 32-bit rows as a bitmap and saves a bitmap into a caller's write-only stream with an encoder. Only a
// JPEG encoder exists; it encodes with libjpeg-turbo when the build found it, and without it the library
// is absent (the load answers null).
#pragma once

#include "base/core/types.h"

using PgStatus = u32;
constexpr PgStatus PG_OK = 0;
constexpr PgStatus PG_GENERIC_ERROR = 1;
constexpr PgStatus PG_INVALID_PARAMETER = 2;
constexpr PgStatus PG_OUT_OF_MEMORY = 3;
constexpr PgStatus PG_WIN32_ERROR = 7;
constexpr PgStatus PG_FILE_NOT_FOUND = 10;
constexpr PgStatus PG_UNKNOWN_IMAGE_FORMAT = 13;

// Stream results: success, and "not implemented".
constexpr i32 PG_S_OK = 0;
constexpr i32 PG_E_NOTIMPL = (i32)0x80004001u;

struct PgGuid {
    u32 data1;
    u16 data2, data3;
    u8 data4[8];
};
inline bool PgGuidEqual(const PgGuid &a, const PgGuid &b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (u32 i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}

// The quality parameter of the JPEG encoder: one value of type PG_PARAM_TYPE_LONG, 0 to 100.
constexpr PgGuid PG_ENCODER_QUALITY = {
    0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr u32 PG_PARAM_TYPE_LONG = 4;
// 32 bits per pixel, bytes blue, green, red and one unused.
constexpr u32 PG_PIXEL_FORMAT_32BPP_RGB = 0x22009;

struct PgStartupInput {
    u32 version; // 1
    void *debugCallback;
    i32 suppressBackgroundThread;
    i32 suppressExternalCodecs;
};

struct PgCodecInfo {
    PgGuid clsid, formatId;
    const wchar *codecName, *dllName, *formatDescription, *filenameExtension, *mimeType;
    u32 flags, version, sigCount, sigSize;
    const u8 *sigPattern, *sigMask;
};

struct PgEncoderParameter {
    PgGuid guid;
    u32 numberOfValues, type;
    void *value;
};
struct PgEncoderParameters {
    u32 count;
    PgEncoderParameter parameter[1];
};

// The write-only stream a save writes to.
class PgStream {
public:
    virtual i32 Read(void *data, u32 bytes, u32 *read) = 0;
    virtual i32 Write(const void *data, u32 bytes, u32 *written) = 0;
    virtual i32 Seek(i64 move, u32 origin, u64 *position) = 0;
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    ~PgStream() = default;
};

struct PgBitmap;
struct PgLibraryTag;
using PgLibrary = PgLibraryTag *;

// The library's procedures, found by name.
using PgStartupProc = PgStatus (*)(unsigned_ptr *token, const PgStartupInput *input, void *output);
using PgShutdownProc = void (*)(unsigned_ptr token);
using PgGetImageEncodersSizeProc = PgStatus (*)(u32 *count, u32 *bytes);
// Fills bytes (as the size call gave) with count codec records.
using PgGetImageEncodersProc = PgStatus (*)(u32 count, u32 bytes, PgCodecInfo *encoders);
// The bitmap refers to scan0 (not copied) until it is disposed.
using PgCreateBitmapFromScan0Proc = PgStatus (*)(i32 width, i32 height, i32 stride, u32 pixelFormat,
                                                 u8 *scan0, PgBitmap **bitmap);
using PgSaveImageToStreamProc = PgStatus (*)(PgBitmap *image, PgStream *stream, const PgGuid *clsid,
                                             const PgEncoderParameters *params);
using PgDisposeImageProc = PgStatus (*)(PgBitmap *image);

// Null when the library is absent.
PgLibrary PgLoadLibrary(const char *name);
// "PgStartup", "PgShutdown", "PgGetImageEncodersSize", "PgGetImageEncoders", "PgCreateBitmapFromScan0",
// "PgSaveImageToStream", "PgDisposeImage"; null for other names.
void *PgGetProc(PgLibrary library, const char *name);
void PgFreeLibrary(PgLibrary library);
