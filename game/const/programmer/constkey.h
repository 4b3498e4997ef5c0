// Key tables: the default key bindings and the names of keys. Key codes below 117 are the system's keys
// (base/os/osinput.h, 116 meaning no key); codes from CONST_KEY_FIRST below CONST_KEY_TERM are the
// game's own key codes.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

constexpr u32 CONST_KEY_FIRST = 128;
constexpr u32 CONST_KEY_TERM = 298;
constexpr u32 CONST_KEY_NONE = 116;
// Bindable actions: one key code each, in action order.
constexpr u32 CONST_KEY_BINDINGS = 117;

const u32 *ConstKeyGetDefaultBindings();
// The name of a game key code (asserted to be one). A key of a numbered family carries its number as
// parameter 1 and, for the families 1 to 7, the family as parameter 2.
const TextCoded *ConstKeyGetName(u32 key);
// The name of any key code. A code that is no key of either range (it may come from stored bindings)
// gives the no-key text.
const TextCoded *ConstKeyGetDisplayName(u32 key);
