// Which characters a player may type into chat, by territory.
#pragma once

#include "base/core/types.h"

// Failure flags of the chat text check.
constexpr u32 CHAT_TEXT_FAIL_CUT = 0x01;       // the text did not end within dst
constexpr u32 CHAT_TEXT_FAIL_CONTROL = 0x02;   // a control character or one in no block
constexpr u32 CHAT_TEXT_FAIL_TERRITORY = 0x08; // not allowed for the territory
constexpr u32 CHAT_TEXT_INVALID = 138;         // the result when any flag is set

// Copies src into dst (maxDstChars with the terminator), replacing characters that are not allowed with
// '#'. A territory above 7 counts as 0; 7 allows everything. unrestricted allows every block and every
// national set of the ideographs (an ideograph in none still fails). 0 or CHAT_TEXT_INVALID.
u32 GmChatTextValidate(wchar *dst, const wchar *src, u32 maxDstChars, u32 territory, bool unrestricted,
                       u32 *failureFlags);
