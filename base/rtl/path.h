// Path editing on wide paths, built on the path splitter and joiner of the operating-system layer
// (reached through base/rtl/rtlos.h). Every routine writes a terminated result cut to dstChars characters
// (dstChars must not be 0), with '/' as separator; the destination may be the source buffer.
#pragma once

#include "base/core/types.h"

// Size of a path buffer in characters.
constexpr u32 MAX_PATH = 260;
// Size of each part PathSplit writes (at most 255 characters and the terminator).
constexpr u32 PATH_PART_CHARS = 256;

// Drive and directory of src (with the trailing separator).
void PathGetDir(wchar *dst, const wchar *src, u32 dstChars);
// File name and extension of src.
void PathGetFileNameExt(wchar *dst, const wchar *src, u32 dstChars);
// src without its extension.
void PathRemoveExt(wchar *dst, const wchar *src, u32 dstChars);
// src with its extension replaced by ext (with or without the leading '.'); dst must not be ext.
void PathSetExt(wchar *dst, const wchar *src, const wchar *ext, u32 dstChars);
// src with ext added only when src has no extension; dst must not be ext.
void PathSetDefaultExt(wchar *dst, const wchar *src, const wchar *ext, u32 dstChars);
// dir joined with name; dst may be the same buffer as either.
void PathCombine(wchar *dst, const wchar *dir, const wchar *name, u32 dstChars);
// Drive and directory of the running executable.
void PathGetExecutableDir(wchar *dst, u32 dstChars);
