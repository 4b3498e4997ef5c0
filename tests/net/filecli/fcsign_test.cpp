/*
 * Runs the key text parser over one good key and several near misses, and checks both its answer
 * and the bytes it leaves behind.
 */
#include "net/filecli/fcsign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The program key setting: exactly 64 hexadecimal digits of either case; anything else leaves the key as
// it was.
TEST(FcProgramKey, OnlySixtyFourHexDigitsAreAKey) {
    const std::string digits = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {digits, true},
        {digits.substr(0, 63), false},
        {digits + "0", false},
        {digits.substr(0, 10) + "g" + digits.substr(11), false},
        {digits.substr(0, 20) + " " + digits.substr(21), false},
        {"", false},
    };
    for (const Case &c : cases) {
        u8 key[CRYPT_ED25519_PUBLIC_KEY_BYTES];
        // The fill value occurs nowhere in the parsed key, so a partial write shows: the text with
        // the g has five good bytes before its bad digit, and none of them may reach the key.
        memset(key, 0xa5, sizeof(key));
        EXPECT_EQ(FcProgramKeyFromText(c.text.c_str(), key), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(key[0], 0x00);
            EXPECT_EQ(key[5], 0x55);
            EXPECT_EQ(key[31], 0xff);
        } else {
            for (u8 b : key) EXPECT_EQ(b, 0xa5) << c.text;
        }
    }
}

} // namespace
