// libFuzzer target for the key settings' texts (the key-exchange parameter block and the login key's
// modulus): the input as the setting's text, checked against a plain model: exactly two digits a byte, every
// one hexadecimal, the modulus's top bit set, its bytes turned round; a refused text leaves the block as it
// was.
#include "net/msg/msgutil.h"
#include "net/services/lumenetencrypt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes of the text, or nothing when it is not 2 * count hexadecimal digits.
std::vector<u8> Model(const std::string &text, size_t count) {
    if (text.size() != 2 * count) return {};
    std::vector<u8> bytes;
    for (size_t k = 0; k < count; ++k) {
        std::string pair = text.substr(2 * k, 2);
        if (!isxdigit((unsigned char)pair[0]) || !isxdigit((unsigned char)pair[1])) return {};
        bytes.push_back((u8)strtoul(pair.c_str(), nullptr, 16));
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Short inputs reach the lengths: the first byte, when it is '*', repeats the rest up to the length the
    // second byte picks.
    std::string text((const char *)data, size);
    if (size >= 3 && data[0] == '*') {
        size_t length = data[1] & 1 ? 2 * LOGIN_KEY_BYTES : 2 * MSG_KEY_PARAM_BYTES;
        std::string unit = text.substr(2);
        text.clear();
        while (text.size() < length) text += unit;
        text.resize(length);
        if (data[1] & 2) text[data[2] % length] = 'g';
    }
    text = text.substr(0, strnlen(text.c_str(), text.size()));

    u8 block[MSG_KEY_PARAM_BYTES];
    memset(block, 0x5A, sizeof(block));
    std::vector<u8> expected = Model(text, MSG_KEY_PARAM_BYTES);
    bool parsed = MsgKeyParamsFromText(text.c_str(), block);
    if (parsed != !expected.empty()) abort();
    for (u32 k = 0; k < MSG_KEY_PARAM_BYTES; ++k)
        if (block[k] != (parsed ? expected[k] : 0x5A)) abort();

    u8 modulus[LOGIN_KEY_BYTES];
    memset(modulus, 0x5A, sizeof(modulus));
    expected = Model(text, LOGIN_KEY_BYTES);
    if (!expected.empty() && !(expected[0] & 0x80)) expected.clear();
    parsed = LoginKeyModulusFromText(text.c_str(), modulus);
    if (parsed != !expected.empty()) abort();
    for (u32 k = 0; k < LOGIN_KEY_BYTES; ++k)
        if (modulus[k] != (parsed ? expected[LOGIN_KEY_BYTES - 1 - k] : 0x5A)) abort();
    return 0;
}
