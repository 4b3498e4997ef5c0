/*
 * Hands out a set of imaging procedures by name and encodes caller-owned 32-bit rows to JPEG
 * through libjpeg. The path runs from PgLoadLibrary, which answers a fixed handle, through
 * PgGetProc to the procedures, and then from a wrapped bitmap through Compress into a memory
 * buffer that goes to the caller's stream in one Write. The atomics hold the scripted state: the
 * PgTest functions set it, and the load, start-up and encoder procedures read it. Nothing here
 * makes a caller start the library before using the other procedures.
 */
#include "platform/gdiplus/pgdiplus.h"

#include "base/core/heap.h"
#include "platform/gdiplus/pgptest.h"

#include <atomic>
#include <cstring>

#ifdef TN_WITH_LIBJPEG
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#endif

struct PgLibraryTag {};
// Only describes the caller's pixels: scan0 must stay valid up to the last save, and stride is the
// distance between rows in bytes.
struct PgBitmap {
    i32 width, height, stride;
    u8 *scan0;
};

namespace {

#ifdef TN_WITH_LIBJPEG
constexpr bool HAS_ENCODER = true;
#else
constexpr bool HAS_ENCODER = false;
#endif

constexpr PgGuid JPEG_CLSID = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr PgGuid BMP_CLSID = {0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr PgGuid JPEG_FORMAT = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr PgGuid BMP_FORMAT = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
// Used when a save brings no quality parameter.
constexpr int DEFAULT_QUALITY = 75;

const PgCodecInfo s_jpeg = {JPEG_CLSID,
                            JPEG_FORMAT,
                            u"Built-in JPEG Codec",
                            nullptr,
                            u"JPEG",
                            u"*.JPG;*.JPEG;*.JPE;*.JFIF",
                            u"image/jpeg",
                            0x10007,
                            1,
                            0,
                            0,
                            nullptr,
                            nullptr};
const PgCodecInfo s_bmp = {BMP_CLSID,
                           BMP_FORMAT,
                           u"Built-in BMP Codec",
                           nullptr,
                           u"BMP",
                           u"*.BMP;*.DIB;*.RLE",
                           u"image/bmp",
                           0x10007,
                           1,
                           0,
                           0,
                           nullptr,
                           nullptr};

// Only the address matters: it is the handle that PgLoadLibrary gives and PgGetProc compares with.
PgLibraryTag s_library;
std::atomic<bool> s_present{HAS_ENCODER}, s_jpegListed{true};
std::atomic<PgStatus> s_startupStatus{PG_OK};
std::atomic<u32> s_startups{0}, s_shutdowns{0}, s_loads{0};

PgStatus Startup(unsigned_ptr *token, const PgStartupInput *input, void *) {
    // Counted before the arguments are checked, so a rejected start-up is counted too.
    ++s_startups;
    if (!token || !input || input->version != 1) return PG_INVALID_PARAMETER;
    // Read once, so the token and the returned status agree even if a test changes the setting in
    // between. A scripted failure sets the token to 0, while bad arguments leave it untouched.
    PgStatus status = s_startupStatus;
    *token = status == PG_OK ? 1 : 0;
    return status;
}

void Shutdown(unsigned_ptr) {
    ++s_shutdowns;
}

PgStatus GetImageEncodersSize(u32 *count, u32 *bytes) {
    if (!count || !bytes) return PG_INVALID_PARAMETER;
    *count = s_jpegListed ? 2 : 1;
    *bytes = *count * (u32)sizeof(PgCodecInfo);
    return PG_OK;
}

PgStatus GetImageEncoders(u32 count, u32 bytes, PgCodecInfo *encoders) {
    u32 own = s_jpegListed ? 2 : 1;
    // The count must match exactly, so a list that changed since the size call is refused; a
    // larger byte size is accepted.
    if (!encoders || count != own || bytes < own * sizeof(PgCodecInfo)) return PG_INVALID_PARAMETER;
    // The BMP record comes first, so a caller has to search the list for the JPEG one and cannot
    // take index 0.
    encoders[0] = s_bmp;
    if (own == 2) encoders[1] = s_jpeg;
    return PG_OK;
}

PgStatus CreateBitmapFromScan0(i32 width, i32 height, i32 stride, u32 pixelFormat, u8 *scan0,
                               PgBitmap **bitmap) {
    // A row needs 4 bytes a pixel, so a width of 100 takes a stride of 400 or more, and a negative
    // (bottom-up) stride is refused. The product is 64-bit because a width of 1000000000 needs
    // 4000000000, which does not fit in an i32.
    if (!bitmap || width <= 0 || height <= 0 || !scan0 || pixelFormat != PG_PIXEL_FORMAT_32BPP_RGB ||
        stride < 4 * (i64)width)
        return PG_INVALID_PARAMETER;
    *bitmap = NEW(PgBitmap){width, height, stride, scan0};
    return PG_OK;
}

PgStatus DisposeImage(PgBitmap *image) {
    if (!image) return PG_INVALID_PARAMETER;
    // Frees the description only; the pixels stay the caller's.
    delete image;
    return PG_OK;
}

#ifdef TN_WITH_LIBJPEG
// The manager must stay the first member: libjpeg hands back a pointer to it, and OnJpegError
// casts that to the whole struct to reach the jump buffer.
struct ErrorJump {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. Jumping back
// to the setjmp in Compress turns the error into a false result.
void OnJpegError(j_common_ptr info) {
    longjmp(((ErrorJump *)info->err)->jump, 1);
}
// Keeps libjpeg from printing its messages to stderr.
void OnJpegMessage(j_common_ptr) {}

// Compresses the bitmap into a buffer libjpeg allocates (freed by the caller with free). Only trivially
// destructible locals live here, because errors leave by longjmp.
bool Compress(const PgBitmap &bitmap, int quality, unsigned char **out, unsigned long *outBytes) {
    jpeg_compress_struct info;
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    // Set before the first libjpeg call that can fail, because OnJpegError needs a filled jump
    // buffer.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outBytes);
    info.image_width = (JDIMENSION)bitmap.width;
    info.image_height = (JDIMENSION)bitmap.height;
    // Four bytes a pixel in the order blue, green, red, unused, as in PG_PIXEL_FORMAT_32BPP_RGB,
    // so rows go in without conversion.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // Reads in_color_space, so it comes after that is set; it also sets a quality of its own, so
    // the wanted quality has to follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The offset is computed in 64 bits so that a large image does not wrap; row 3 at a stride
        // of 400 starts at byte 1200. jpeg_write_scanlines advances next_scanline, which ends the
        // loop.
        JSAMPROW row = bitmap.scan0 + (u64)info.next_scanline * (u32)bitmap.stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
#endif

PgStatus SaveImageToStream(PgBitmap *image, PgStream *stream, const PgGuid *clsid,
                           const PgEncoderParameters *params) {
    if (!image || !stream || !clsid) return PG_INVALID_PARAMETER;
    // Checked before the parameters, so the BMP encoder, though listed, answers PG_FILE_NOT_FOUND
    // whatever parameters come with it.
    if (!PgGuidEqual(*clsid, JPEG_CLSID) || !s_jpegListed) return PG_FILE_NOT_FOUND;
    int quality = DEFAULT_QUALITY;
    for (u32 i = 0; params && i < params->count; ++i) {
        const PgEncoderParameter &p = params->parameter[i];
        // Other parameters are ignored; if quality is given more than once, the last one counts.
        if (!PgGuidEqual(p.guid, PG_ENCODER_QUALITY)) continue;
        if (p.type != PG_PARAM_TYPE_LONG || p.numberOfValues != 1 || !p.value) return PG_INVALID_PARAMETER;
        i32 value;
        // Copied as bytes because the untyped pointer promises no alignment.
        memcpy(&value, p.value, 4);
        if (value < 0 || value > 100) return PG_INVALID_PARAMETER;
        quality = value;
    }
#ifdef TN_WITH_LIBJPEG
    unsigned char *out = nullptr;
    unsigned long outBytes = 0;
    bool encoded = Compress(*image, quality, &out, &outBytes);
    PgStatus status = encoded ? PG_OK : PG_GENERIC_ERROR;
    if (encoded) {
        u32 written = 0;
        // The size is tested first because Write takes a 32-bit length. A short write counts as a
        // failure even when the stream reports success.
        if (outBytes > 0xFFFFFFFFu || stream->Write(out, (u32)outBytes, &written) != PG_S_OK ||
            written != outBytes)
            status = PG_WIN32_ERROR;
    }
    free(out);
    return status;
#else
    (void)quality;
    return PG_FILE_NOT_FOUND;
#endif
}

} // namespace

PgLibrary PgLoadLibrary(const char *name) {
    // Counts failed loads too.
    ++s_loads;
    if (!s_present || !name || strcmp(name, "gdiplus.dll")) return nullptr;
    return &s_library;
}

void *PgGetProc(PgLibrary library, const char *name) {
    // The result is untyped, so the caller must cast it to the matching Pg...Proc type; names are
    // compared case-sensitively.
    if (library != &s_library || !name) return nullptr;
    struct Entry {
        const char *name;
        void *proc;
    } const entries[] = {
        {"PgStartup", (void *)Startup},
        {"PgShutdown", (void *)Shutdown},
        {"PgGetImageEncodersSize", (void *)GetImageEncodersSize},
        {"PgGetImageEncoders", (void *)GetImageEncoders},
        {"PgCreateBitmapFromScan0", (void *)CreateBitmapFromScan0},
        {"PgSaveImageToStream", (void *)SaveImageToStream},
        {"PgDisposeImage", (void *)DisposeImage},
    };
    for (const Entry &entry : entries)
        if (!strcmp(entry.name, name)) return entry.proc;
    return nullptr;
}

// The handle is a static object, so there is nothing to release.
void PgFreeLibrary(PgLibrary) {}

bool PgTestEncoderBuilt() {
    return HAS_ENCODER;
}

void PgTestReset() {
    s_present = HAS_ENCODER;
    s_jpegListed = true;
    s_startupStatus = PG_OK;
    s_startups = s_shutdowns = 0;
}

void PgTestSetLibraryPresent(bool present) {
    // A build without libjpeg cannot be made present, since SaveImageToStream has no encoder to
    // run there.
    s_present = present && HAS_ENCODER;
}

void PgTestSetStartupStatus(PgStatus status) {
    s_startupStatus = status;
}

void PgTestSetJpegEncoderListed(bool listed) {
    s_jpegListed = listed;
}

u32 PgTestStartupCount() {
    return s_startups;
}
u32 PgTestShutdownCount() {
    return s_shutdowns;
}
u32 PgTestLoadCount() {
    return s_loads;
}
