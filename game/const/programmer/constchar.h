// Country and state lists of the account screens: two-letter codes and name texts by list index.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

constexpr u32 CONST_COUNTRIES = 196;
constexpr u32 CONST_STATES = 61;

// Null for an index beyond the list.
const wchar *ConstCountryGetCode(u32 index);
const TextCoded *ConstCountryGetName(u32 index);
const wchar *ConstStateGetCode(u32 index);
const TextCoded *ConstStateGetName(u32 index);
