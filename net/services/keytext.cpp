// The key settings' texts: hexadecimal digits of a fixed count, read into their blocks. Kept apart from what
// uses the keys so that the settings' readers can be checked alone.
#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "net/msg/msgutil.h"
#include "net/services/lumenetencrypt.h"

#include <cstring>

namespace {

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Exactly 2 * bytes hexadecimal digits, the first byte first, into out; false (out unchanged) otherwise.
bool HexBytes(const char *text, u8 *out, u32 bytes) {
    if (StrLenA(text) != 2 * bytes) return false;
    u8 parsed[LOGIN_KEY_BYTES > MSG_KEY_PARAM_BYTES ? LOGIN_KEY_BYTES : MSG_KEY_PARAM_BYTES];
    ASSERT(bytes <= sizeof(parsed));
    for (u32 k = 0; k < bytes; ++k) {
        int high = HexValue(text[2 * k]), low = HexValue(text[2 * k + 1]);
        if (high < 0 || low < 0) return false;
        parsed[k] = (u8)(high << 4 | low);
    }
    memcpy(out, parsed, bytes);
    return true;
}

} // namespace

bool MsgKeyParamsFromText(const char *text, u8 block[MSG_KEY_PARAM_BYTES]) {
    ASSERT(text);
    ASSERT(block);
    return HexBytes(text, block, MSG_KEY_PARAM_BYTES);
}

bool LoginKeyModulusFromText(const char *text, u8 modulus[LOGIN_KEY_BYTES]) {
    ASSERT(text);
    ASSERT(modulus);
    u8 parsed[LOGIN_KEY_BYTES];
    if (!HexBytes(text, parsed, LOGIN_KEY_BYTES)) return false;
    // A modulus shorter than 2048 bits would give blocks the server cannot take.
    if (!(parsed[0] & 0x80)) return false;
    // Most significant first in the text, least significant first in memory.
    for (u32 k = 0; k < LOGIN_KEY_BYTES; ++k) modulus[k] = parsed[LOGIN_KEY_BYTES - 1 - k];
    return true;
}
