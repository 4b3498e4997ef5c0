/*
 * Decides whether a downloaded program image may be started, by checking it against an Ed25519
 * signature read from the archive. The check reads the signature, then fetches the key, then
 * verifies, and the first step that fails ends it with its own code. The key's text comes from the
 * environment or the registry; a built-in key stands in when neither gives usable text.
 */
#include "net/filecli/fcsign.h"

#include "base/os/osreg.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "net/filecli/fcdep.h"

#include <cstdlib>
#include <cstring>

namespace {

// The local peers' signing key's public half (tools/peers/file signs with its private half).
constexpr u8 LOCAL_PEERS_KEY[CRYPT_ED25519_PUBLIC_KEY_BYTES] = {
    0x4c, 0xf7, 0x9b, 0x16, 0x94, 0x1a, 0x46, 0xf6, 0xe7, 0x7a, 0xf9, 0x14, 0x79, 0xf0, 0x63, 0x42,
    0xc4, 0xf2, 0xfd, 0x1a, 0x37, 0x4a, 0x52, 0x5e, 0xa5, 0x81, 0x8d, 0x64, 0xdd, 0x78, 0x7e, 0x81};

const char KEY_ENV[] = "TN_PROGRAM_SIGNING_KEY";
const wchar KEY_VALUE[] = u"ProgramSigningKey";
const wchar PROGRAM_KEY[] = u"Software\\Kestrova\\Tarnhollow";
constexpr u32 KEY_TEXT_CHARS = 2 * CRYPT_ED25519_PUBLIC_KEY_BYTES;

i32 HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// The digits are gathered in a local array, so key stays untouched when a later digit is bad. The
// pair "4c" gives 4 * 16 + 12 = 76.
bool FcProgramKeyFromText(const char *text, u8 key[CRYPT_ED25519_PUBLIC_KEY_BYTES]) {
    if (strlen(text) != KEY_TEXT_CHARS) return false;
    u8 parsed[CRYPT_ED25519_PUBLIC_KEY_BYTES];
    for (u32 i = 0; i < CRYPT_ED25519_PUBLIC_KEY_BYTES; ++i) {
        i32 hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        parsed[i] = (u8)(hi * 16 + lo);
    }
    memcpy(key, parsed, sizeof(parsed));
    return true;
}

void FcGetProgramKey(u8 key[CRYPT_ED25519_PUBLIC_KEY_BYTES]) {
    // Of the two spare places one is for the terminator and one for a 65th character, so an
    // overlong setting fails the length check instead of being cut to 64.
    char text[KEY_TEXT_CHARS + 2] = {};
    const char *env = getenv(KEY_ENV);
    // An empty variable counts as unset and the registry is asked; a malformed one does not fall
    // back to the registry.
    if (env && *env) {
        StrCopyA(text, env, arrsize(text));
    } else if (OsRegKey reg = OsRegOpenKey(OS_REG_USER, PROGRAM_KEY, OS_REG_READ)) {
        wchar value[KEY_TEXT_CHARS + 2] = {};
        OsRegGetString(reg, KEY_VALUE, arrsize(value), value);
        OsRegCloseKey(reg);
        StrToUtf8(text, value, arrsize(text));
    }
    if (text[0] && FcProgramKeyFromText(text, key)) return;
    if (text[0])
        LogPrintfA(2, "ProgramSigningKey: not %u hexadecimal digits; the local peers' key is used",
                   KEY_TEXT_CHARS);
    memcpy(key, LOCAL_PEERS_KEY, sizeof(LOCAL_PEERS_KEY));
}

u32 FcCheckProgramSignature(HArchive archive, u32 bytes, const void *image) {
    u8 signature[CRYPT_ED25519_SIGNATURE_BYTES];
    u32 signatureBytes = 0;
    if (HFile file = FileOpenInArchive(archive, FILECLI_BASE_PROGRAM_SIGNATURE, 0, FILE_OPEN_READ, nullptr)) {
        const void *data = FileLockData(file, &signatureBytes);
        // The size is compared before the copy because the array is fixed. An archive without the
        // file leaves signatureBytes at 0 and ends in the branch below.
        if (signatureBytes == sizeof(signature)) memcpy(signature, data, sizeof(signature));
        FileUnlockData(file, data);
        HandleClose(file);
    }
    if (signatureBytes != sizeof(signature)) {
        LogPrintfA(1,
                   "Download: the program image has no signature (%u bytes); it is not started, the "
                   "installed program is kept",
                   signatureBytes);
        return FC_SIGNATURE_MISSING;
    }
    u8 key[CRYPT_ED25519_PUBLIC_KEY_BYTES];
    FcGetProgramKey(key);
    if (!CryptEd25519Verify(key, signature, bytes, image)) {
        LogPrintfA(1, "Download: the program image's signature does not verify; it is not started, the "
                      "installed program is kept");
        return FC_SIGNATURE_BAD;
    }
    return FC_SIGNATURE_VALID;
}
