// The host map: a text file of lines "name address" (a dotted IPv4 address, or "-" for a name that has
// none; '#' starts a comment) that names the addresses of hosts before the system's resolver is asked.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

#include <cstdio>

// A host map's lines are shorter than this; a longer one, or one holding a zero byte, is skipped whole.
constexpr u32 HOST_MAP_LINE_CHARS = 512;

// Reads a host map: a name listed there (compared ignoring case) takes the addresses of all its lines, in
// file order, appended to found; true when the map lists the name. Lines of another form are skipped.
bool HostMapRead(FILE *map, const char *hostName, TArray<u32> *found);
