// JPEG writing through the imaging library of platform/gdiplus, loaded once per process on first use.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/gr/img/imgfile.h"
#include "platform/gdiplus/pgdiplus.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr u32 JPEG_QUALITY = 95;
// The encoder list is a few records; anything larger is not trusted.
constexpr u32 MAX_ENCODER_BYTES = 8192;

// A write-only stream that appends to a byte array.
class ImgJpegStream final : public PgStream {
public:
    explicit ImgJpegStream(TArray<u8> *output) : m_output(output) {}
    i32 Read(void *, u32, u32 *) override { return PG_E_NOTIMPL; }
    // Appends straight to the caller's array, so a save that fails midway can leave bytes there.
    i32 Write(const void *data, u32 bytes, u32 *written) override {
        m_output->AddCount((const u8 *)data, bytes);
        if (written) *written = bytes;
        return PG_S_OK;
    }
    i32 Seek(i64, u32, u64 *) override { return PG_E_NOTIMPL; }
    // The stream lives on the stack of ImgJpegWrite, so counting references must never destroy it;
    // the fixed answer 1 keeps it out of the library's hands.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }

private:
    TArray<u8> *m_output;
};

// A null library means the encoder is unavailable; the other two fields count only when it is set.
struct JpegLibrary {
    PgLibrary library = nullptr;
    unsigned_ptr token = 0;
    PgGuid encoder = {};
};
JpegLibrary s_jpeg;
// Makes concurrent first writers wait until loading has ended, so they see s_jpeg complete.
std::once_flag s_jpegOnce;

// Compares without regard to ASCII case and needs the whole string to match. A shorter string
// stops at its terminator, which differs from the expected letter, and the final test refuses a
// longer one.
bool MimeIsJpeg(const wchar *mime) {
    static const char jpeg[] = "image/jpeg";
    if (!mime) return false;
    u32 i = 0;
    for (; jpeg[i]; ++i) {
        wchar c = mime[i];
        if (c >= 'A' && c <= 'Z') c = (wchar)(c + 32);
        if (c != (wchar)jpeg[i]) return false;
    }
    return !mime[i];
}

// The class identifier of the library's JPEG encoder.
bool ImgJpegFindEncoder(PgLibrary library, PgGuid *clsid) {
    auto getSize = (PgGetImageEncodersSizeProc)PgGetProc(library, "PgGetImageEncodersSize");
    auto getEncoders = (PgGetImageEncodersProc)PgGetProc(library, "PgGetImageEncoders");
    ASSERTMSG(getSize && getEncoders, "getImageEncodersSize && getImageEncoders");
    u32 count = 0, bytes = 0;
    if (getSize(&count, &bytes) != PG_OK || !bytes || bytes > MAX_ENCODER_BYTES) return false;
    // The buffer must hold count whole records before the loop below may index them; the 64-bit
    // product cannot wrap.
    if ((u64)count * sizeof(PgCodecInfo) > bytes) return false;
    auto *encoders = (PgCodecInfo *)ALLOC(bytes);
    bool found = false;
    if (getEncoders(count, bytes, encoders) == PG_OK) {
        for (u32 i = 0; i < count && !found; ++i) {
            if (MimeIsJpeg(encoders[i].mimeType)) {
                *clsid = encoders[i].clsid;
                found = true;
            }
        }
    }
    // The identifier was copied by value, so nothing of the list is needed after this.
    FREE(encoders);
    return found;
}

void ShutdownAtExit() {
    // Shutdown has to come before the unload, because its code lies in the library.
    auto shutdown = (PgShutdownProc)PgGetProc(s_jpeg.library, "PgShutdown");
    if (shutdown) shutdown(s_jpeg.token);
    PgFreeLibrary(s_jpeg.library);
    s_jpeg.library = nullptr;
}

// Loads and starts the library; on any failure it stays unloaded, and is not tried again.
void LoadJpegLibrary() {
    PgLibrary library = PgLoadLibrary("gdiplus.dll");
    if (!library) return;
    auto startup = (PgStartupProc)PgGetProc(library, "PgStartup");
    auto shutdown = (PgShutdownProc)PgGetProc(library, "PgShutdown");
    PgStartupInput input = {1, nullptr, 0, 1};
    unsigned_ptr token = 0;
    // Both entry points are required before starting, so a library that could not be shut down
    // again is never started.
    if (!startup || !shutdown || startup(&token, &input, nullptr) != PG_OK) {
        PgFreeLibrary(library);
        return;
    }
    PgGuid encoder;
    if (!ImgJpegFindEncoder(library, &encoder)) {
        shutdown(token);
        PgFreeLibrary(library);
        return;
    }
    // Set only after every step has succeeded, so each early return leaves library null and
    // ImgJpegWrite answers false.
    s_jpeg.library = library;
    s_jpeg.token = token;
    s_jpeg.encoder = encoder;
    // Registered on success alone, so the handler has a started library to close.
    atexit(ShutdownAtExit);
}

} // namespace

bool ImgJpegWrite(const void *const *levelBits, const u32 *, u32 format, const ImgDims &dims, u32 levels,
                  TArray<u8> *output) {
    if (format != GR_FORMAT_XRGB8888 || levels != 1 || !dims.cx || !dims.cy) return false;
    // The largest width gives 4 * 0x1FFFFFFF = 0x7FFFFFFC, which still fits; one pixel more would
    // give 0x80000000.
    if (dims.cx > 0x1FFFFFFF || dims.cy > 0x7FFFFFFF) return false; // the stride is a signed 32-bit value
    std::call_once(s_jpegOnce, LoadJpegLibrary);
    if (!s_jpeg.library) return false;
    auto createBitmap = (PgCreateBitmapFromScan0Proc)PgGetProc(s_jpeg.library, "PgCreateBitmapFromScan0");
    auto saveImage = (PgSaveImageToStreamProc)PgGetProc(s_jpeg.library, "PgSaveImageToStream");
    auto disposeImage = (PgDisposeImageProc)PgGetProc(s_jpeg.library, "PgDisposeImage");
    ASSERTMSG(createBitmap && saveImage && disposeImage, "createBitmap && saveImage && disposeImage");
    PgBitmap *bitmap = nullptr;
    if (createBitmap((i32)dims.cx, (i32)dims.cy, (i32)(4 * dims.cx), PG_PIXEL_FORMAT_32BPP_RGB,
                     (u8 *)levelBits[0], &bitmap) != PG_OK)
        return false;
    // The parameter block holds a pointer to this variable, so it must live until saveImage
    // returns.
    i32 quality = JPEG_QUALITY;
    PgEncoderParameters params = {1, {{PG_ENCODER_QUALITY, 1, PG_PARAM_TYPE_LONG, &quality}}};
    ImgJpegStream stream(output);
    PgStatus status = saveImage(bitmap, &stream, &s_jpeg.encoder, &params);
    // The bitmap is released whether or not the save worked, and before the caller can free the
    // pixels it was made from.
    disposeImage(bitmap);
    return status == PG_OK;
}
