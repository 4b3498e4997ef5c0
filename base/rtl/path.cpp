/*
 * Each edit of a path splits it into drive, directory, name and extension through the
 * operating-system seam, then joins the wanted parts into dst, with null for the parts left out.
 * PathCombine has nothing to split and copies its two inputs instead.
 */
#include "base/rtl/path.h"

#include "base/core/assert.h"
#include "base/core/seam.h"
#include "base/rtl/rtlos.h"
#include "base/rtl/str.h"

namespace {

// The parts of a path as PathSplit leaves them; splitting first lets the result go back into the
// source buffer.
struct PathParts {
    wchar m_drive[PATH_PART_CHARS];
    wchar m_dir[PATH_PART_CHARS];
    wchar m_fname[PATH_PART_CHARS];
    wchar m_ext[PATH_PART_CHARS];

    explicit PathParts(const wchar *src) {
        // All four buffers must hold PATH_PART_CHARS characters, since no size is passed along.
        g_rtlOsSeam.Get()->pathSplit(src, m_drive, m_dir, m_fname, m_ext);
    }
};

} // namespace

void PathGetDir(wchar *dst, const wchar *src, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    PathParts parts(src);
    g_rtlOsSeam.Get()->pathMake(dst, dstChars, parts.m_drive, parts.m_dir, nullptr, nullptr);
}

void PathGetFileNameExt(wchar *dst, const wchar *src, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    PathParts parts(src);
    g_rtlOsSeam.Get()->pathMake(dst, dstChars, nullptr, nullptr, parts.m_fname, parts.m_ext);
}

void PathRemoveExt(wchar *dst, const wchar *src, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    PathParts parts(src);
    g_rtlOsSeam.Get()->pathMake(dst, dstChars, parts.m_drive, parts.m_dir, parts.m_fname, nullptr);
}

void PathSetExt(wchar *dst, const wchar *src, const wchar *ext, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    // Unlike src, ext is not copied before the join, so writing dst would overwrite it while it is
    // still being read.
    ASSERT(dst != ext);
    PathParts parts(src);
    g_rtlOsSeam.Get()->pathMake(dst, dstChars, parts.m_drive, parts.m_dir, parts.m_fname, ext);
}

void PathSetDefaultExt(wchar *dst, const wchar *src, const wchar *ext, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERT(src);
    ASSERT(dst != ext);
    PathParts parts(src);
    // The split leaves an empty m_ext when src has no extension; only then is ext used.
    g_rtlOsSeam.Get()->pathMake(dst, dstChars, parts.m_drive, parts.m_dir, parts.m_fname,
                                parts.m_ext[0] ? parts.m_ext : ext);
}

void PathCombine(wchar *dst, const wchar *dir, const wchar *name, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    ASSERTMSG(dir, "src");
    ASSERTMSG(name, "src");
    // Copies first, so that dst may be either input.
    wchar dirCopy[MAX_PATH], nameCopy[MAX_PATH];
    StrCopy(dirCopy, dir, MAX_PATH);
    StrCopy(nameCopy, name, MAX_PATH);
    // The whole name goes in as the file name part, so an extension within it stays where it is
    // and none is added.
    g_rtlOsSeam.Get()->pathMake(dst, dstChars, nullptr, dirCopy, nameCopy, nullptr);
}

void PathGetExecutableDir(wchar *dst, u32 dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar exe[MAX_PATH];
    g_rtlOsSeam.Get()->pathGetExecutable(exe, MAX_PATH);
    PathGetDir(dst, exe, dstChars);
}
