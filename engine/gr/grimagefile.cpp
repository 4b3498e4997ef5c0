// The file variants of the image functions: they open, read or write, and close their file within the
// call.
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grimage.h"

bool GrImageLoad(const wchar *path, void ***levels, u32 **palette, u32 *format, ImgDims *dims,
                 u32 *levelCount) {
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    // Decoding no bytes resets all the outputs, so a missing file looks to the caller like any
    // other failed decode.
    if (!file) return GrImageDecode(0, nullptr, levels, palette, format, dims, levelCount);
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    bool found = GrImageDecode(bytes, data, levels, palette, format, dims, levelCount);
    // The decoder reads straight from the locked data, so the unlock has to follow it, and the
    // close has to follow the unlock.
    FileUnlockData(file, data);
    HandleClose(file);
    return found;
}

bool GrImageSave(const wchar *fileName, const void *const *levels, const u32 *palette, u32 format,
                 const ImgDims &dims, u32 levelCount) {
    ASSERTMSG(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
              "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    TArray<u8> bytes;
    // Encoding into memory comes first: an unknown extension or a failed writer returns before the
    // target file is opened for writing.
    if (!GrImageEncode(&bytes, fileName, levels, palette, format, dims, levelCount)) return false;
    HFile file = FileOpen(fileName, FILE_OPEN_WRITE, nullptr);
    if (!file) return false;
    FileWrite(file, bytes.Ptr(), bytes.Count());
    HandleClose(file);
    return true;
}
